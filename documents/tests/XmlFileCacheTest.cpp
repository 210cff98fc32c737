// The disk cache's folder layout, names and purge rules, on the file system of the test's own data
// folder (the fetches themselves are tested against simulated printers by vedraquery_printers.py).
#include "documents/XmlFileCache.h"

#include "documents/KvResultCodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "foundation/utils/FileUtils.h"
#include "foundation/utils/PathUtils.h"
#include "foundation/utils/SafePathSegment.h"
#include "foundation/utils/ZandtConfig.h"
#include "io/iostack/StubConnection.h"

namespace {

using KvDeviceModel::CXmlFileCache;
using KvUtils::CPathUtils;
using KvUtils::TDisposablePtr;

// Creates the parent folders first; ASSERT_NE in a void helper returns from the helper only, so a
// failed open skips the write.
void WriteFile(const std::wstring& path, const char* text)
{
    CPathUtils::CreatePathHierarchy(CPathUtils::StripFilename(path), nullptr);
    FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(nullptr, file);
    std::fputs(text, file);
    std::fclose(file);
}

// Each test gets its own root under the temp folder, named with the process id and a counter,
// holding a product folder whose config.ini points DataFolder at root\data.
class DiskCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        m_root = CPathUtils::CombinePath(temp, L"kvdocs-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                                   std::to_wstring(++s_counter));
        m_data = CPathUtils::CombinePath(m_root, L"data");
        const std::wstring product = CPathUtils::CombinePath(m_root, L"product");
        CPathUtils::CreatePathHierarchy(product, nullptr);
        const std::wstring ini = CPathUtils::CombinePath(product, L"config.ini");
        ::WritePrivateProfileStringW(L"Directories", L"DataFolder", m_data.c_str(), ini.c_str());
        KvUtils::CZandtConfig::ResetCache();  // the data folder is cached per process
        KvUtils::CZandtConfig::SetProductFolder(product);

        // The stub and client are AddRef'd here and Disposed in TearDown, client first, before the
        // whole root tree is removed.
        m_stub = new KvTest::CIOStub();
        m_stub->AddRef();
        m_client = new KvIOStack::CHTTPClient(m_stub);
        m_client->AddRef();
    }
    void TearDown() override
    {
        m_client->Dispose();
        m_stub->Dispose();
        KvUtils::CFileUtils::RemoveDirectoryTree(m_root, true);
    }

    // Returns the cache even when Initialize gives a non-S_OK result, so tests can pass an
    // expected failure code and still use the object.
    TDisposablePtr<CXmlFileCache> Cache(const std::wstring& name, const std::wstring& key, HRESULT expected = S_OK)
    {
        TDisposablePtr<CXmlFileCache> cache = TDisposablePtr<CXmlFileCache>::Share(new CXmlFileCache());
        EXPECT_EQ(expected, cache->Initialize(name, key, m_stub, m_client));
        return cache;
    }

    // Counts fixture set-ups in this process so two tests never share a root folder.
    static int s_counter;
    std::wstring m_root;
    std::wstring m_data;
    KvTest::CIOStub* m_stub = nullptr;
    KvIOStack::CHTTPClient* m_client = nullptr;
};
int DiskCache::s_counter = 0;

// Plain serials pass through unchanged; keys holding dots only, separators, a drive, a reserved
// device name, a trailing dot or a tilde are rewritten, and every result must pass
// IsSafePathSegment.
TEST(DiskCacheNames, DeviceKeysBecomeOneSafeSegmentEach)
{
    struct Case {
        const wchar_t* key;
        bool unchanged;
    } cases[] = {
        {L"SIM2345678", true}, {L"021122AABBCC", true}, {L"..", false}, {L".", false},
        {L"a\\b", false},      {L"a/b", false},         {L"C:", false}, {L"CON", false},
        {L"serial.", false},   {L"a~b", false},
    };
    for (const Case& c : cases) {
        const std::wstring segment = CXmlFileCache::FolderSegmentFor(c.key);
        EXPECT_TRUE(KvUtils::IsSafePathSegment(segment)) << std::string(segment.begin(), segment.end());
        EXPECT_EQ(c.unchanged, segment == c.key);
    }
    // Texts that clean to the same form still get folders of their own.
    EXPECT_NE(CXmlFileCache::FolderSegmentFor(L"a/b"), CXmlFileCache::FolderSegmentFor(L"a\\b"));
    // The rewritten form must also differ from a key that already looks like a plain replacement,
    // so a cleaned key cannot collide with a real one.
    EXPECT_NE(CXmlFileCache::FolderSegmentFor(L"a/b"), CXmlFileCache::FolderSegmentFor(L"a_b"));
}

// FileForUri joins the folder and the URI's segments with backslashes, dropping empty segments; a
// URI that climbs out, names a drive or device, carries a query, or has no segment gives an empty
// result.
TEST(DiskCacheNames, OnlyUrisThatStayBelowTheFolderHaveAFile)
{
    struct Case {
        const wchar_t* uri;
        const wchar_t* file;
    } cases[] = {
        {L"/DevMgmt/ProductConfigCap.xml", L"F\\DevMgmt\\ProductConfigCap.xml"},
        {L"DevMgmt//x.xml", L"F\\DevMgmt\\x.xml"},
        {L"/DevMgmt/../../evil.xml", L""},
        {L"/C:/evil.xml", L""},
        {L"/DevMgmt/CON", L""},
        {L"/Jobs/JobList?state=all", L""},
        {L"/", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.file, CXmlFileCache::FileForUri(L"F", c.uri)) << std::string(c.uri, c.uri + wcslen(c.uri));
}

TEST_F(DiskCache, TheLayoutNamesTheModelAndTheDevice)
{
    auto cache = Cache(L"Sim Printer\\Alpha", L"SIM1");
    // The model name is percent-encoded in the path (space as %20, backslash as %5C), while the
    // mutex name keeps the raw text with the backslash turned into '#' and the parts joined by
    // '#'.
    EXPECT_EQ(CPathUtils::CombinePath(m_data, L"Sim%20Printer%5CAlpha\\XmlFileCache\\SIM1"), cache->GetCacheRootPath());
    EXPECT_EQ(L"Global\\XmlFileCache#Sim Printer#Alpha#SIM1", cache->GetMutexName());
    EXPECT_TRUE(CPathUtils::DirectoryExists(cache->GetCacheRootPath()));
}

// When the data folder's last component already equals the model name, the cache folder goes
// straight under the data folder.
TEST_F(DiskCache, ADataFolderThatEndsWithTheNameAddsNoLevel)
{
    const std::wstring name = CPathUtils::GetFileName(m_data);
    auto cache = Cache(name, L"SIM1");
    EXPECT_EQ(CPathUtils::CombinePath(m_data, L"XmlFileCache\\SIM1"), cache->GetCacheRootPath());
}

// A second Initialize for the same model and key shares the mutex name and deletes the first one's
// files, but leaves the folders in place.
TEST_F(DiskCache, InitializingPurgesFilesAndKeepsFolders)
{
    auto first = Cache(L"Model", L"SIM1");
    const std::wstring folder = first->GetCacheRootPath();
    WriteFile(folder + L"\\DevMgmt\\ProductConfigCap.xml", "old");
    WriteFile(folder + L"\\top.xml", "old");
    auto second = Cache(L"Model", L"SIM1");
    EXPECT_EQ(first->GetMutexName(), second->GetMutexName());
    EXPECT_FALSE(KvUtils::CFileUtils::FileExists(folder + L"\\DevMgmt\\ProductConfigCap.xml"));
    EXPECT_FALSE(KvUtils::CFileUtils::FileExists(folder + L"\\top.xml"));
    EXPECT_TRUE(CPathUtils::DirectoryExists(folder + L"\\DevMgmt"));
}

TEST_F(DiskCache, AHostileDeviceKeyPurgesNothingOutsideItsFolder)
{
    const std::wstring outside = CPathUtils::CombinePath(m_data, L"Model\\keep.xml");
    const std::wstring sibling = CPathUtils::CombinePath(m_data, L"Model\\XmlFileCache\\SIM2\\keep.xml");
    WriteFile(outside, "keep");
    WriteFile(sibling, "keep");
    // Each hostile key must give a root exactly one segment below XmlFileCache, so the purge at
    // Initialize reaches neither the model folder nor another device's folder.
    for (const wchar_t* key : {L"..", L"..\\..", L".\\", L"SIM2\\..", L"*"}) {
        auto cache = Cache(L"Model", key);
        const std::wstring base = CPathUtils::CombinePath(m_data, L"Model\\XmlFileCache\\");
        EXPECT_EQ(0u, cache->GetCacheRootPath().find(base));
        EXPECT_EQ(std::wstring::npos, cache->GetCacheRootPath().find(L'\\', base.size()));
    }
    EXPECT_TRUE(KvUtils::CFileUtils::FileExists(outside));
    EXPECT_TRUE(KvUtils::CFileUtils::FileExists(sibling));
}

TEST_F(DiskCache, PurgingFilesAndArguments)
{
    auto cache = Cache(L"Model", L"SIM1");
    // PurgeFile returns E_FAIL for a file that was never there, S_OK even for a read-only file,
    // and E_INVALIDARG for a URI that would leave the folder.
    EXPECT_EQ(E_FAIL, cache->PurgeFile(L"/DevMgmt/Never.xml"));
    WriteFile(cache->GetCacheRootPath() + L"\\DevMgmt\\Once.xml", "x");
    ::SetFileAttributesW((cache->GetCacheRootPath() + L"\\DevMgmt\\Once.xml").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(S_OK, cache->PurgeFile(L"/DevMgmt/Once.xml"));
    EXPECT_EQ(E_INVALIDARG, cache->PurgeFile(L"/../x.xml"));

    TDisposablePtr<CXmlFileCache> unused = TDisposablePtr<CXmlFileCache>::Share(new CXmlFileCache());
    // An uninitialized cache reports ServiceError_NotInitialized from PurgeCache but E_UNEXPECTED
    // from OpenSession.
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, unused->PurgeCache());
    EXPECT_EQ(E_UNEXPECTED, unused->OpenSession(nullptr, 100));
    std::wstring eTag;
    std::string text;
    KvDeviceModel::XmlFileTimes times;
    EXPECT_EQ(E_INVALIDARG, cache->GetStringForUri(L"", false, eTag, text, times, nullptr, true));
    // Empty model names and empty device keys are both rejected by Initialize with E_INVALIDARG.
    Cache(L"", L"SIM1", E_INVALIDARG);
    Cache(L"Model", L"", E_INVALIDARG);
}

// A file already on disk is returned byte for byte, so the 0x1A and CR LF bytes must survive
// without text-mode translation; the stale ETag is cleared, and both times are filled with the
// same seconds value.
TEST_F(DiskCache, ADiskCopyReadsBackByteForByte)
{
    auto cache = Cache(L"Model", L"SIM1");
    // A UTF-16 body whose bytes hold 0x1A and a CR LF pair across two characters (U+0D00, U+000A).
    // (A hex escape takes every hex digit after it: "\x00" and "a" are separate literals.)
    const std::string body("\xFF\xFE<\x00" "a\x00>\x00\x1A\x01\x00\x0D\x0A\x00<\x00/\x00" "a\x00>\x00", 22);
    const std::wstring path = cache->GetCacheRootPath() + L"\\DevMgmt\\Copy.xml";
    CPathUtils::CreatePathHierarchy(CPathUtils::StripFilename(path), nullptr);
    FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(nullptr, file);
    std::fwrite(body.data(), 1, body.size(), file);
    std::fclose(file);

    std::wstring eTag = L"\"stale\"";
    std::string text;
    KvDeviceModel::XmlFileTimes times;
    ASSERT_EQ(S_OK, cache->GetStringForUri(L"/DevMgmt/Copy.xml", false, eTag, text, times, nullptr, true));
    EXPECT_EQ(body, text);
    EXPECT_TRUE(eTag.empty());
    EXPECT_GE(times.Updated.wYear, 2020);
    EXPECT_EQ(times.Updated.wSecond, times.Expires.wSecond);
}

TEST_F(DiskCache, SessionsPassThroughWithTheirFailuresMapped)
{
    auto cache = Cache(L"Model", L"SIM1");
    EXPECT_EQ(S_OK, cache->OpenSession(nullptr, 500));
    EXPECT_EQ(S_OK, cache->CloseSession());
    // Once the stub is told to fail opens, the cache returns its own ServiceError_OpenFailed
    // instead of the stub's failure.
    m_stub->ForceOpenFail(true);
    EXPECT_EQ(KvErrorCode::ServiceError_OpenFailed, cache->OpenSession(nullptr, 500));
}

TEST_F(DiskCache, AnAbandonedCacheMutexIsTakenOver)
{
    auto cache = Cache(L"Model", L"SIM1");
    // The thread takes the named mutex and ends without releasing it, which leaves it abandoned;
    // PurgeCache must still acquire it, succeed and delete the file.
    std::thread holder([&] {
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, cache->GetMutexName().c_str());
        ::WaitForSingleObject(mutex, INFINITE);
        ::CloseHandle(mutex);  // the thread ends holding it
    });
    holder.join();
    WriteFile(cache->GetCacheRootPath() + L"\\x.xml", "x");
    EXPECT_EQ(S_OK, cache->PurgeCache());
    EXPECT_FALSE(KvUtils::CFileUtils::FileExists(cache->GetCacheRootPath() + L"\\x.xml"));
}

// Initialize points the stub's response files at the canned model folder under RootPath, and the
// stub is set to read files that have no header.
TEST_F(DiskCache, TheTestConnectionIsPointedAtTheCannedModelFolder)
{
    auto cache = Cache(L"Model", L"SIM1");
    const std::wstring expected =
        CPathUtils::CombinePath(cache->RootPath(), CXmlFileCache::kCannedModelFolder, true);
    EXPECT_EQ(expected, m_stub->GetResponseFilePath());
    EXPECT_FALSE(m_stub->GetOptions()->m_bFileIncludesHeader);
}

} // namespace
