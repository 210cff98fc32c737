// The fetch and payload templates of ProductConfigDynHelperInternal.h trace under the header's own
// name, whichever of the helper's sources instantiates them and however the sources are batched:
// with only "productconfigdynhelperinternal.h" switched on, every read and payload shows the
// template's lines and none of the operation that called it. A program with a Wine prefix of its
// own: its settings are in the registry, written before the first line of any module.
#include "documents/tests/DocumentsTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "confighelpers/tests/DetailedLog.h"
#include "documents/ProductInfo.h"

namespace {

using namespace KvDeviceModel;
using namespace KvDocumentsTest;
using KvUtils::TDisposablePtr;
using ::testing::HasSubstr;
using ::testing::Not;

const wchar_t* const kType = L"vedra:orvVedraProductConfigDyn";
const wchar_t* const kUri = L"/DevMgmt/ProductConfigDyn.xml";

const char* const kInformation =
    "<prdcfgdyn:ProductInformation><dd:ServiceID>20157</dd:ServiceID></prdcfgdyn:ProductInformation>";
const char* const kSettings = "<prdcfgdyn2:ProductSettings><dd:TimeStamp>2021-03-04T05:06:07Z</dd:TimeStamp>"
                              "</prdcfgdyn2:ProductSettings>";

TEST(ProductConfigTrace, EveryFetchAndPayloadFollowsTheHeadersSettingsNotItsCallers)
{
    KvNetTest::CSourceFileLog log(L"VedraCommon", {L"productconfigdynhelperinternal.h"});
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    struct Case {
        const char* proves;
        const char* traced;  // the template's trace
        const char* caller;  // the calling operation: its source file is off
        std::function<void(CProductConfigDynDataAdaptorHelper&)> call;
    } const cases[] = {
        {"a read of the helper's own source", "ReadProductConfig", "GetServiceID",
         [](CProductConfigDynDataAdaptorHelper& helper) {
             std::wstring serviceId;
             helper.GetServiceID(serviceId, nullptr);
         }},
        {"a read of the settings source", "ReadProductConfig", "GetProductTime",
         [](CProductConfigDynDataAdaptorHelper& helper) {
             std::wstring time;
             helper.GetProductTime(time, nullptr);
         }},
        {"a payload of the helper's own source", "ConstructSettingsPayload", "GetTimeStampCmd",
         [](CProductConfigDynDataAdaptorHelper& helper) {
             const SYSTEMTIME time = {2024, 2, 4, 29, 13, 5, 9, 0};
             TDisposablePtr<IXmlDocument> document;
             helper.GetTimeStampCmd(time, false, 0, document.Receive());
         }},
        {"a payload of the settings source", "ConstructSettingsPayload", "GetProductTimePayload",
         [](CProductConfigDynDataAdaptorHelper& helper) {
             TDisposablePtr<IXmlDocument> document;
             helper.GetProductTimePayload(L"2021-03-04T05:06:07", document.Receive());
         }},
    };
    for (const Case& c : cases) {
        const size_t before = log.Text().size();
        {
            CPrinterDocuments printer;
            printer.Serve(kType, kUri, Document("prdcfgdyn2:ProductConfigDyn", std::string(kInformation) + kSettings));
            CProductConfigDynDataAdaptorHelper helper(&printer.Cache());
            c.call(helper);
        }
        const std::string lines = log.Text().substr(before);
        const std::string traced = std::string("CProductConfigDynDataAdaptorHelper::") + c.traced;
        EXPECT_THAT(lines, HasSubstr("(->) " + traced)) << c.proves;
        EXPECT_THAT(lines, HasSubstr("(<-) " + traced)) << c.proves;
        EXPECT_THAT(lines, Not(HasSubstr(c.caller))) << c.proves;
    }
    ::CoUninitialize();
}

} // namespace
