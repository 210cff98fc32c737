#pragma once
// Start types of Windows services (the Function Discovery services are re-enabled with it).

#include <string>

namespace KvUtils {

class CServiceControl {
public:
    // True when the service's start type is SERVICE_DISABLED; false also when it cannot be read.
    static bool DoQuerySvcDisabled(const std::wstring& serviceName);
    // Sets the start type to SERVICE_DEMAND_START, leaving type and error control unchanged.
    static void DoEnableSvc(const std::wstring& serviceName);
};

} // namespace KvUtils
