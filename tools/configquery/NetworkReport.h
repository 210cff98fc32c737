#pragma once
// configquery --network and --cloud: a printer's Wi-Fi, network and network-apps settings, and its
// cloud printing, usage-data consent and own web firmware update.
#include "config/ConfigService.h"  // Winsock 2 before windows.h

#include "tools/configquery/Report.h"

namespace KvConfigQuery {

// Within an open session. False when a question failed; a feature the printer lacks shows as the
// code's name and is no failure. With scanWifi a printer with a Wi-Fi adapter is asked for the
// networks it sees, which switches its radio on.
bool ReportNetwork(KvDeviceModel::IConfigService* service, bool scanWifi, CReport& report);
bool ReportCloud(KvDeviceModel::IConfigService* service, CReport& report);
// The printer's cloud registration: "RegisterCloud: <code>" and the printer's ID by its last four
// characters. False when it failed.
bool RegisterCloud(KvDeviceModel::IConfigService* service, CReport& report);
// The printer looks for a web firmware update: "CheckWebFirmware: <code>" and the state it reached.
bool CheckWebFirmware(KvDeviceModel::IConfigService* service, CReport& report);

} // namespace KvConfigQuery
