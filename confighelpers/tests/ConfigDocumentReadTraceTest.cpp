// The read template of ConfigDocumentRead.h traces under the header's own name, whichever helper's
// source instantiates it and however the sources are batched: with only "configdocumentread.h"
// switched on, every read shows the template's lines and none of the helper that called it. A
// program with a Wine prefix of its own: its settings are in the registry, written before the first
// line of any module.
#include "confighelpers/tests/ConfigHelpersTestSupport.h"  // Winsock 2 before windows.h

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "confighelpers/ConsumableConfigCapDataAdaptorHelper.h"
#include "confighelpers/ConsumableConfigDynDataAdaptorHelper.h"
#include "confighelpers/tests/DetailedLog.h"
#include "documents/VedraResourceTable.h"

using namespace KvDeviceModel;
using namespace KvConfigHelpersTest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string DynDocument()
{
    return ConfigDocument("ccdyn:ConsumableConfigDyn",
                          "<ccdyn:ProductConsumableInfo><dd:IK>123</dd:IK></ccdyn:ProductConsumableInfo>"
                          "<ccdyn:ConsumableInfo><dd:ConsumableLabelCode>K</dd:ConsumableLabelCode></ccdyn:ConsumableInfo>");
}

void ServeDyn(CConfigPrinter& printer)
{
    printer.Serve(VedraResources::ConsumableConfigDyn.ResourceType, L"/DevMgmt/ConsumableConfigDyn.xml", DynDocument());
}

TEST(ConfigDocumentReadTrace, EveryReadFollowsTheHeadersSettingsNotItsCallers)
{
    KvNetTest::CSourceFileLog log(L"VEDRA_Config", {L"configdocumentread.h"});
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    struct Case {
        const char* proves;
        const char* caller;  // the calling helper's trace: its source file is off
        std::function<void(CConfigPrinter&)> read;
    } const cases[] = {
        {"a read of the actions source (the first batch)", "GetExtendedWarrantyKey",
         [](CConfigPrinter& printer) {
             ServeDyn(printer);
             CConsumableConfigDynDataAdaptorHelper helper(&printer.Cache());
             std::wstring key;
             helper.GetExtendedWarrantyKey(key, nullptr);
         }},
        {"a read in a session of the supplies source (the next batch)", "GetInkSupplyInfos",
         [](CConfigPrinter& printer) {
             ServeDyn(printer);
             CConsumableConfigDynDataAdaptorHelper helper(&printer.Cache());
             InkSupplyList supplies;
             helper.GetInkSupplyInfos(supplies, nullptr);
         }},
        {"a read through a function object of the capabilities source", "GetSupportedConsumableCategories",
         [](CConfigPrinter& printer) {
             printer.Serve(VedraResources::ConsumableConfigCap.ResourceType, L"/DevMgmt/ConsumableConfigCap.xml",
                           ConfigDocument("cccap:ConsumableConfigCap", ""));
             CConsumableConfigCapDataAdaptorHelper helper(&printer.Cache());
             std::set<int32_t> categories;
             helper.GetSupportedConsumableCategories(categories, nullptr);
         }},
    };
    for (const Case& c : cases) {
        const size_t before = log.Text().size();
        CConfigPrinter printer;
        c.read(printer);
        const std::string lines = log.Text().substr(before);
        EXPECT_THAT(lines, HasSubstr("(->) KvDeviceModel::ExtractDocumentDataT")) << c.proves;
        EXPECT_THAT(lines, HasSubstr("(<-) KvDeviceModel::ExtractDocumentDataT")) << c.proves;
        EXPECT_THAT(lines, Not(HasSubstr(c.caller))) << c.proves;
    }
    ::CoUninitialize();
}

} // namespace
