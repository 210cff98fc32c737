// The configuration service's document factory aggregator: its 60 registrations, lookups by
// resource type, and a failed registration failing the service start with its code and log lines.
#include "config/tests/TestDevice.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <vector>

#include "config/ConfigService.h"
#include "documents/KvResultCodes.h"

using namespace KvDeviceModel;
using KvConfigTest::CTestDevice;
using KvUtils::TDisposablePtr;

namespace {

const wchar_t kFailingType[] = L"vedra:orvVedraProductStatusDyn";

// Refuses the registration of one resource type, as a registration that runs out of room would.
class CRefusingAggregator : public CConfigXmlDocumentFactoryAggregator {
protected:
    // Returns E_INVALIDARG only for kFailingType and defers every other type to the base class, so
    // Initialize meets exactly one refusal; the test expects Initialize to report E_FAIL while the
    // log records 0x80070057, the value of E_INVALIDARG.
    HRESULT RegisterFactory(IXsdFactory* factory) override
    {
        return factory->GetResourceType() == kFailingType ? E_INVALIDARG
                                                          : CConfigXmlDocumentFactoryAggregator::RegisterFactory(factory);
    }
};

class CServiceWithRefusingAggregator : public CConfigService {
protected:
    // The local AddRef holds the new aggregator while QueryInterface fills factory; Dispose then
    // drops that local reference, leaving the object's lifetime to what was handed to the caller.
    HRESULT CreateXmlDocumentFactoryAggregator(IXmlDocumentFactory** factory) override
    {
        auto* aggregator = new CRefusingAggregator();
        aggregator->AddRef();
        const HRESULT hr = QueryInterface(aggregator, factory);
        aggregator->Dispose();
        return hr;
    }
};

// Sends a root element that no schema expects, so the error code tells the cases apart: a
// registered type reaches its factory and fails with VedraError_UnexpectedRootElement, while an
// unknown type yields ServiceError_NoXsdFactory.
HRESULT LookUp(IXmlDocumentFactory* factory, const std::wstring& type)
{
    TDisposablePtr<IXmlDocument> document;
    return factory->DeserializeFromText(type, "<unrelated/>", document.Receive());
}

// Trace lines of this test program go to a file of its own while the object lives.
class CCapturedLog {
public:
    // Deletes any earlier capture file so Text sees only this run's lines, then writes the log
    // settings under a key named after the executable, and Expire makes both log modules reread
    // them.
    CCapturedLog()
    {
        wchar_t folder[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, folder);
        m_file = std::wstring(folder) + L"kv_config_tests_capture.log";
        DeleteFileW(m_file.c_str());
        wchar_t program[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
        std::wstring name(program, length);
        // find_last_of returns npos when there is no separator, and npos + 1 wraps to 0, so the
        // whole name is kept.
        m_key = L"Software\\Orv\\Kv\\Logging\\" + name.substr(name.find_last_of(L"\\/") + 1);
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        // The byte count includes the terminating null: a 30-character path is stored as (30 + 1)
        // * 2 = 62 bytes.
        RegSetValueExW(key, L"LogFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_file.c_str()),
                       static_cast<DWORD>((m_file.size() + 1) * sizeof(wchar_t)));
        const DWORD categories = 0xA0;  // errors and caught exceptions
        RegSetValueExW(key, L"LogCategories", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&categories), sizeof(categories));
        RegCloseKey(key);
        Expire();
    }
    // Removing the key and expiring again stops later tests from writing here; the capture file
    // itself is left on disk.
    ~CCapturedLog()
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str());
        Expire();
    }
    std::wstring Text() const
    {
        // Full sharing lets the file be read while the logger may still hold it open.
        HANDLE file = CreateFileW(m_file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return L"";
        std::vector<char> bytes(GetFileSize(file, nullptr));
        DWORD read = 0;
        if (!bytes.empty())
            ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(file);
        // The bytes are read as UTF-16; integer division drops an odd trailing byte, so 9 bytes
        // give 4 characters, and an empty file gives an empty string.
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
    }

private:
    static void Expire()
    {
        KvLogModule_ConfigService().ExpireSettings();
        KvLogModule_VEDRA_Config().ExpireSettings();
    }
    std::wstring m_file;
    std::wstring m_key;
};

} // namespace

TEST(ConfigAggregator, RegistersSixtyDistinctTypesAndAnswersNoXsdFactoryForOthers)
{
    // A set drops duplicate rows, so two rows naming the same type would bring the count below 60.
    std::set<std::wstring> types;
    for (size_t row = 0; row < CConfigXmlDocumentFactoryAggregator::kFactoryCount; ++row)
        types.insert(CConfigXmlDocumentFactoryAggregator::RowResourceType(row));
    EXPECT_EQ(60u, types.size());

    // The AddRef gives this test the one reference that Dispose releases at the end.
    auto* aggregator = new CConfigXmlDocumentFactoryAggregator();
    aggregator->AddRef();
    ASSERT_EQ(S_OK, aggregator->Initialize());
    for (const std::wstring& type : types)
        EXPECT_EQ(KvErrorCode::VedraError_UnexpectedRootElement, LookUp(aggregator, type))
            << std::string(type.begin(), type.end());

    // This type is in none of the rows, so lookup, empty creation and file deserialization must
    // each answer NoXsdFactory.
    const std::wstring unlisted = L"fwu:WebFirmwareUpdateElementType/WebFirmwareUpdateAction";
    TDisposablePtr<IXmlDocument> document;
    EXPECT_EQ(KvErrorCode::ServiceError_NoXsdFactory, LookUp(aggregator, unlisted));
    EXPECT_EQ(KvErrorCode::ServiceError_NoXsdFactory, aggregator->CreateEmptyDocument(unlisted, document.Receive()));
    EXPECT_EQ(KvErrorCode::ServiceError_NoXsdFactory, aggregator->Deserialize(unlisted, L"C:\\none.xml", document.Receive()));

    // A second start replaces all 60 factories and leaks none of the first ones.
    const size_t live = KvUtils::CDisposableSet::Count();
    // The count of live disposables taken before the second Initialize must match the count after
    // it.
    ASSERT_EQ(S_OK, aggregator->Initialize());
    EXPECT_EQ(live, KvUtils::CDisposableSet::Count());
    aggregator->Dispose();
}

TEST(ConfigAggregator, OneClassServingTwoTypesGivesEachDocumentItsOwnType)
{
    auto* aggregator = new CConfigXmlDocumentFactoryAggregator();
    aggregator->AddRef();
    ASSERT_EQ(S_OK, aggregator->Initialize());
    // Each type makes an empty document, serializes it and parses the text back; the parsed
    // document must report the type it was created for.
    const wchar_t* types[] = {L"io:IoMgmtResourceType/EthernetAdapter", L"io:IoMgmtResourceType/WifiAdapter",
                              L"io:IoMgmtResourceType/Profile", L"io:IoMgmtResourceType/ActiveProfile"};
    for (const wchar_t* type : types) {
        TDisposablePtr<IXmlDocument> empty;
        ASSERT_EQ(S_OK, aggregator->CreateEmptyDocument(type, empty.Receive()));
        std::string text;
        ASSERT_EQ(S_OK, empty->Serialize(text));
        TDisposablePtr<IXmlDocument> parsed;
        ASSERT_EQ(S_OK, aggregator->DeserializeFromText(type, text, parsed.Receive()));
        std::wstring got;
        parsed->GetResourceType(got);
        EXPECT_EQ(std::wstring(type), got);
    }
    aggregator->Dispose();
}

TEST(ConfigAggregator, FailedRegistrationFailsTheServiceStartWithItsCodeAndLogLines)
{
    CCapturedLog log;
    auto* aggregator = new CRefusingAggregator();
    aggregator->AddRef();
    // The aggregator reports E_FAIL, not the E_INVALIDARG its registration returned, yet it keeps
    // the registrations it did make.
    EXPECT_EQ(E_FAIL, aggregator->Initialize());
    // The other 59 are in place.
    EXPECT_EQ(KvErrorCode::ServiceError_NoXsdFactory, LookUp(aggregator, kFailingType));
    EXPECT_EQ(KvErrorCode::VedraError_UnexpectedRootElement, LookUp(aggregator, L"vedra:orvVedraProductConfigDyn"));
    EXPECT_EQ(KvErrorCode::VedraError_UnexpectedRootElement, LookUp(aggregator, L"ob:OOBEResourceType/Status"));
    aggregator->Dispose();

    CTestDevice device(L"127.67.1.1:8080", L"CFG0001");
    auto* service = new CServiceWithRefusingAggregator();
    service->AddRef();
    // The service turns the aggregator failure into ServiceError_FactoryInitFailed, and the cache
    // request that follows must find nothing.
    EXPECT_EQ(KvErrorCode::ServiceError_FactoryInitFailed,
              service->Initialize(&device, nullptr, {KvDeviceManager::DeviceFunction_Management}));
    IXmlDocumentCache* cache = nullptr;
    EXPECT_EQ(E_FAIL, service->GetXmlDocumentCache(&cache));  // nothing of the stack is left
    service->Dispose();

    // Both the aggregator's line, naming the refused factory class and its HRESULT, and the
    // service's own line must be in the capture.
    const std::wstring text = log.Text();
    EXPECT_NE(std::wstring::npos,
              text.find(L"CConfigXmlDocumentFactoryAggregator::Initialize -- failed to register "
                        L"CProductStatusDynXmlDocumentFactory, HR = 0x80070057"))
        << std::string(text.begin(), text.end());
    EXPECT_NE(std::wstring::npos, text.find(L"Unable to initialize ConfigXmlFactory"));
}
