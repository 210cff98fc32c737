#pragma once
// configquery --network and --cloud: a printer's Wi-Fi, network and network-apps settings, and its
// cloud printing, usage-data consent and own web firmware update.
#include "config/ConfigService.h"  // Winsock 2 before windows.h

#include "tools/configquery/Report.h"

namespace KvConfigQuery {

// Within an open session. False when a question failed; a feature the printer lacks shows as the
// code's name and is no failure.
bool ReportNetwork(KvDeviceModel::IConfigService* service, CReport& report);
bool ReportCloud(KvDeviceModel::IConfigService* service, CReport& report);

} // namespace KvConfigQuery
