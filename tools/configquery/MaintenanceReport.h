#pragma once
// configquery --maintenance: what a printer offers for maintenance (its pen-alignment mode, the
// pages it prints on request and those it prints only from its front panel) and which jobs the
// job factory hands out for it.
#include "config/ConfigService.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>

#include "tools/configquery/Report.h"

namespace KvConfigQuery {

// Within an open session. False when a question failed; a job the printer does not offer shows
// as the code's name and is no failure.
bool ReportMaintenance(KvDeviceModel::IConfigService* service, CReport& report);

// "10 configurationPage" for a page id (the id alone when it has no name).
std::wstring PageText(int32_t pageId);

} // namespace KvConfigQuery
