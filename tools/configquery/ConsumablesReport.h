#pragma once
// configquery --consumables: a printer's supplies, consumable actions, capabilities, ink usage,
// media handling and subscription, and the writes a support engineer may ask for.
#include "config/ConfigService.h"  // Winsock 2 before windows.h

#include <string>

#include "tools/configquery/Report.h"

namespace KvConfigQuery {

struct ConsumablesRequest {
    bool report = false;
    int antiTheft = -1;  // -1 unchanged, 0 off, 1 on
    bool acknowledgeDefaults = false;
    bool setOfferStatus = false;
    std::wstring offerStatus;

    bool Any() const { return report || antiTheft >= 0 || acknowledgeDefaults || setOfferStatus; }
};

// Within an open session. False when a question or write failed; a feature the printer lacks is
// reported as "not supported" and is no failure.
bool ReportConsumables(KvDeviceModel::IConfigService* service, const ConsumablesRequest& request, CReport& report);

} // namespace KvConfigQuery
