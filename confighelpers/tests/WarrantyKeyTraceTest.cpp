// With trace logging switched on for every module (trace_run.py sets it up in a prefix of its
// own), reading the extended-warranty key, readable or not, and the documents that carry it leaves
// no trace of its value.
#include "confighelpers/tests/ConfigHelpersTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <cstdlib>

#include "confighelpers/ConsumableConfigDynDataAdaptorHelper.h"
#include "documents/VedraResourceTable.h"

using namespace KvDeviceModel;
using namespace KvConfigHelpersTest;

namespace {

const wchar_t kSecret[] = L"7319284650172839";

// Reads the whole trace file as UTF-16. It shares read, write and delete access, so a log that is
// still open can be read. A missing file gives an empty text, and an odd last byte is dropped.
std::wstring ReadUtf16File(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::wstring();
    // Only the low 32 bits of the size are asked for, and the buffer is sized from them.
    std::vector<char> bytes(GetFileSize(file, nullptr));
    DWORD read = 0;
    if (!bytes.empty())
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / 2);
}

// A ConsumableConfigDyn document with the key in dd:IK, plus one consumable with label K, so both
// helper reads below have something to walk.
std::string KeyDocument(const std::string& key)
{
    return ConfigDocument("ccdyn:ConsumableConfigDyn",
                          "<ccdyn:ProductConsumableInfo><dd:IK>" + key +
                              "</dd:IK></ccdyn:ProductConsumableInfo><ccdyn:ConsumableInfo><dd:ConsumableLabelCode>K"
                              "</dd:ConsumableLabelCode></ccdyn:ConsumableInfo>");
}

// Four key forms: the bare digits and a leading minus read as integers. A trailing letter or a
// leading x fail with E_FAIL and produce the "not an integer" trace line.
TEST(WarrantyKeyTrace, TheKeyNeverReachesTheTrace)
{
    const char* logFile = std::getenv("KV_CONFIGHELPERS_TRACE_LOG");
    ASSERT_NE(nullptr, logFile) << "run through trace_run.py";
    const std::string secret = KvDocumentsTest::Utf8(kSecret);
    const struct {
        std::string key;
        HRESULT result;
    } cases[] = {{secret, S_OK}, {"-" + secret, S_OK}, {secret + "Z", E_FAIL}, {"x" + secret, E_FAIL}};
    for (const auto& c : cases) {
        CConfigPrinter printer;
        printer.Serve(VedraResources::ConsumableConfigDyn.ResourceType, L"/DevMgmt/ConsumableConfigDyn.xml",
                      KeyDocument(c.key));
        CConsumableConfigDynDataAdaptorHelper helper(&printer.Cache());
        std::wstring key;
        EXPECT_EQ(c.result, helper.GetExtendedWarrantyKey(key, nullptr)) << c.key;
        if (SUCCEEDED(c.result))
            EXPECT_NE(std::wstring::npos, key.find(kSecret));
        InkSupplyList supplies;
        std::vector<PendingConsumableAction> actions;
        // The result is ignored; the call only makes the helper walk the document that holds the
        // key, so its trace output is checked as well.
        helper.GetInkSupplyInfoAndActions(supplies, actions, nullptr);
    }
    // The byte path from the environment is widened one char per wchar_t, so only an ASCII path is
    // taken correctly.
    const std::wstring trace = ReadUtf16File(std::wstring(logFile, logFile + strlen(logFile)));
    // Asserts first, so an empty or untraced file cannot make the absence check below pass.
    ASSERT_NE(std::wstring::npos, trace.find(L"GetExtendedWarrantyKey")) << "the trace is not on";
    EXPECT_NE(std::wstring::npos, trace.find(L"dd:IK is not an integer"));
    EXPECT_EQ(std::wstring::npos, trace.find(kSecret));
}

} // namespace
