// Scan calibration over the shared calibration session.
#include "config/ScanCalibration.h"

#include "config/ConfigLog.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

HRESULT CScanCalibration::StartScanCalibration(KvUtils::IProgress* progress)
{
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::CScanCalibration::StartScanCalibration");
    // A printer still reporting a failed scan has its old job found and cancelled first.
    return KV_LOG_RETURN(StartSession(CalibrationState_ScanError, CalibrationState_ScanError, CalibrationState_Scanning,
                                      progress));
}

HRESULT CScanCalibration::GetScanCalibrationState(int32_t* state, KvUtils::IProgress* progress)
{
    KvUtils::CProgressAggregator steps(progress, 1);
    return ReadCalibrationState(state, &steps);
}

} // namespace KvDeviceModel
