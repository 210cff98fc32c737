#pragma once
// configquery --run-job: one maintenance job run on a printer the way a caller of the job
// interfaces runs it (start, wait, read its states, finish), each step printed with its code.
#include "config/ConfigService.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/configquery/Report.h"

namespace KvConfigQuery {

enum class JobKind { None, Page, Clean, Verify, Align, ScanCalibrate };

struct JobRequest {
    JobKind kind = JobKind::None;
    int32_t number = 0;                                // the page id, or the cleaning level
    std::vector<std::pair<int32_t, int32_t>> choices;  // manual alignment: pattern id, choice id
    bool chooseGiven = false;
    bool cancelAfterStart = false;
    // How long a wait may last; a printer's cleaning at the highest level takes minutes.
    DWORD waitMs = 300000;
};

// "page:N" (N one of the printer status report's, diagnostics, line-feed calibration,
// print-quality, rib-smear cleaning and wireless pages: 10, 12, 27, 35, 37, 44), "clean:L",
// "verify", "align" or "scan-calibrate". False with the reason in error.
bool ParseJob(const std::wstring& text, JobRequest& request, std::wstring& error);
// "P=C,..." : for each pattern id the id of the choice made. False with the reason in error.
bool ParseChoices(const std::wstring& text, JobRequest& request, std::wstring& error);
// The combination of options: --choose only with align, --cancel-after-start only with a job.
bool CheckJobRequest(const JobRequest& request, std::wstring& error);

// Within an open session. True when every step of the run succeeded.
bool RunJob(KvDeviceModel::IConfigService* service, const JobRequest& request, CReport& report);

} // namespace KvConfigQuery
