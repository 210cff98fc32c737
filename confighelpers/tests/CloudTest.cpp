// Cloud printing: the capabilities, the administrator's settings, the registration and its waits,
// and the bodies sent, byte for byte.
#include "confighelpers/tests/NetTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "confighelpers/NimbuloConfigCapDataAdaptorHelper.h"

namespace {

using namespace KvDeviceModel;
using namespace KvNetTest;

const wchar_t kCap[] = L"nimb:NimbuloResourceType/NimbuloConfigCap";

TEST(NimbuloConfigCap, RegistrationNeedsItsCapabilityAndOptInFollowsBoth)
{
    struct Case {
        const char* proves;
        std::string body;
        HRESULT registration;
        bool supported;
        bool optIn;
        HRESULT adminOptIn;
    } const cases[] = {
        {"both", "<nimbcap:AllowedServicesSupport/><nimbcap:RegistrationStateSupport/>", S_OK, true, true, S_OK},
        {"registration only", "<nimbcap:RegistrationStateSupport/>", S_OK, true, false,
         KvErrorCode::ServiceError_ResourceNotAccessible},
        {"opt-in only", "<nimbcap:AllowedServicesSupport/>", KvErrorCode::ServiceError_ResourceNotAccessible, false, false,
         S_OK},
    };
    for (const Case& c : cases) {
        CNetPrinter printer;
        printer.Serve(kCap, L"/Nimbulo/Cap", "nimbcap:NimbuloConfigCap", c.body);
        CNimbuloConfigCapDataAdaptorHelper helper(printer.Cache());
        bool supported = true;
        bool optIn = false;
        EXPECT_EQ(c.registration, helper.IsCloudRegistrationSupported(supported, optIn, nullptr)) << c.proves;
        EXPECT_EQ(c.supported, supported) << c.proves;
        EXPECT_EQ(c.optIn, optIn) << c.proves;
        bool admin = true;
        EXPECT_EQ(c.adminOptIn, helper.IsAdminOptInSupported(admin, nullptr)) << c.proves;
        EXPECT_EQ(SUCCEEDED(c.adminOptIn), admin) << c.proves;
    }
    CNimbuloConfigCapDataAdaptorHelper none(nullptr);
    bool supported = true;
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, none.IsAdminOptInSupported(supported, nullptr));
    EXPECT_FALSE(supported);
}

} // namespace
