// The disk cache of one printer's rarely changing documents, in front of its HTTP client.
#include "foundation/winapi/KernelApi.h"

#include "documents/XmlFileCache.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "documents/KvResultCodes.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/KernelObjectUtils.h"
#include "foundation/utils/PathUtils.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/SafePathSegment.h"
#include "foundation/utils/StringUtils.h"
#include "io/iostack/StubConnection.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;

// Joined under m_wstrRootPath by Initialize and handed to a stub connection as the folder its
// canned replies are read from.
const wchar_t* const CXmlFileCache::kCannedModelFolder = L"SimPrinter-Alpha";

namespace {

// The shared security attributes, freed on scope exit.
class CGlobalSecurity {
public:
    // The attributes are made at construction and the result is kept, so callers check Result()
    // before relying on Get().
    CGlobalSecurity() : m_hr(KvUtils::CKernelObjectUtils::CreateGlobalSecurityAttributes(m_attributes)) {}
    ~CGlobalSecurity()
    {
        if (SUCCEEDED(m_hr) && m_attributes.lpSecurityDescriptor)
            g_pKernelApi->LocalFree(m_attributes.lpSecurityDescriptor);
    }
    // A copy would leave two owners of one descriptor, each freeing it in its destructor.
    CGlobalSecurity(const CGlobalSecurity&) = delete;
    CGlobalSecurity& operator=(const CGlobalSecurity&) = delete;
    HRESULT Result() const { return m_hr; }
    // Null after a failed creation; the Win32 calls it is passed to then use default security,
    // which is how UpdateCache goes on without checking Result().
    LPSECURITY_ATTRIBUTES Get() { return SUCCEEDED(m_hr) ? &m_attributes : nullptr; }

private:
    SECURITY_ATTRIBUTES m_attributes = {};
    HRESULT m_hr;
};

// Releases the cache mutex on every way out of a scope that acquired it.
class CMutexRelease {
public:
    // Runs the given release once, from the destructor, so a return or an exception anywhere after
    // acquisition still releases. GetStringForUri builds one on the heap only once it has
    // acquired; the purge methods build one on the stack.
    explicit CMutexRelease(std::function<void()> release) : m_release(std::move(release)) {}
    ~CMutexRelease() { m_release(); }
    CMutexRelease(const CMutexRelease&) = delete;
    CMutexRelease& operator=(const CMutexRelease&) = delete;

private:
    std::function<void()> m_release;
};

// GetSystemTime gives UTC, and the FILETIME built from it is the same form that
// ObtainFileModificationTime takes from a file's last-write time.
KvUtils::SystemTimeWrapper UtcNow()
{
    SYSTEMTIME now = {};
    g_pKernelApi->GetSystemTime(&now);
    FILETIME fileTime = {};
    ::SystemTimeToFileTime(&now, &fileTime);
    return KvUtils::SystemTimeWrapper(fileTime);
}

// Resolves to an absolute path, folding "." and ".." segments, so IsInsideCache compares where
// paths really lead; returns empty on failure.
std::wstring FullPath(const std::wstring& path)
{
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // When the buffer is too small, the call returns the size needed including the terminator, so
    // one retry at that size is enough. A 300-character result first returns 301, the buffer grows
    // to 302, and the second call returns 300. A result that still doesn't fit gives empty.
    if (length >= buffer.size()) {
        buffer.resize(length + 1);
        length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    }
    return length == 0 || length >= buffer.size() ? std::wstring() : std::wstring(buffer.data(), length);
}

// The size test comes first so the unsigned subtraction cannot wrap; the compare is
// case-sensitive, and an empty tail always matches.
bool EndsWith(const std::wstring& text, const std::wstring& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The whole text, in pieces a single write can take.
bool WriteWhole(HANDLE file, const std::string& text)
{
    // WriteFile counts bytes in a DWORD, so the text goes out in pieces of at most 1 GiB; empty
    // text writes nothing and succeeds.
    const DWORD kPiece = 1u << 30;
    size_t done = 0;
    while (done < text.size()) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(text.size() - done, kPiece));
        DWORD moved = 0;
        // A write that moves zero bytes counts as a failure, or the loop would never end; a
        // partial write just advances done, and the rest is sent again.
        if (!g_pKernelApi->WriteFile(file, text.data() + done, piece, &moved, nullptr) || moved == 0)
            return false;
        done += moved;
    }
    return true;
}

} // namespace

// Without an executable folder, the relative path stays as it is and resolves against the current
// directory.
CXmlFileCache::CXmlFileCache() : m_pHTTPClient(nullptr), m_hCacheMutex(nullptr)
{
    const std::wstring executableFolder = KvUtils::CPathUtils::GetPathOfExecutable();
    const std::wstring canned = L"TestData\\DeviceModel\\CannedXmlFiles";
    m_wstrRootPath = executableFolder.empty() ? canned : KvUtils::CPathUtils::CombinePath(executableFolder, canned);
}

CXmlFileCache::~CXmlFileCache()
{
    // The client AddRef'd in Initialize is handed back with Dispose, as Initialize does when it
    // replaces a client.
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    m_pHTTPClient = nullptr;
    // A mutex can only be released through an open handle: release, then close.
    Terminate();
    if (m_hCacheMutex)
        g_pKernelApi->CloseHandle(m_hCacheMutex);
    m_hCacheMutex = nullptr;
}

// Maps any text to one folder name. Text that is already a safe segment and has no '~' comes back
// unchanged; anything else becomes its safe form, cut short, plus a '~' tag of its hash. Names
// passed through never hold '~', so they cannot equal a tagged name. Two texts with the same safe
// form still get different folders unless their hashes collide.
std::wstring CXmlFileCache::FolderSegmentFor(const std::wstring& text)
{
    if (KvUtils::IsSafePathSegment(text) && text.find(L'~') == std::wstring::npos)
        return text;
    // FNV-1a over the UTF-16 code units: a stable tag for the original text.
    uint32_t hash = 2166136261u;
    for (wchar_t ch : text) {
        hash ^= static_cast<uint16_t>(ch);
        hash *= 16777619u;
    }
    wchar_t tag[16] = {};
    // %08X of a 32-bit value gives exactly eight hex digits, so the tag is always nine characters
    // and fits the zeroed buffer with its terminator.
    _snwprintf(tag, 15, L"~%08X", hash);
    std::wstring safe = KvUtils::ToSafePathSegment(text);
    if (safe.empty())
        safe = L"device";
    // The safe form is cut so that, together with the nine-character tag, the segment is at most
    // kMaxPathSegmentLength long.
    const size_t room = KvUtils::kMaxPathSegmentLength - std::wcslen(tag);
    if (safe.size() > room)
        safe.resize(room);
    return safe + tag;
}

// Splits the URI on both slash kinds and joins each non-empty segment under folder, so leading,
// doubled and trailing separators drop out: "/a//b.xml" gives folder\a\b.xml. Any unsafe segment,
// or a URI with no segment such as "/", gives empty, which callers take to mean the URI has no
// file.
std::wstring CXmlFileCache::FileForUri(const std::wstring& folder, const std::wstring& uri)
{
    std::wstring path = folder;
    size_t start = 0;
    bool any = false;
    // The <= lets the last segment run to the end of the string; after it, start becomes size + 1
    // and the loop stops. A trailing separator yields one empty segment, which is skipped.
    while (start <= uri.size()) {
        size_t end = uri.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
            end = uri.size();
        const std::wstring segment = uri.substr(start, end - start);
        if (!segment.empty()) {
            if (!KvUtils::IsSafePathSegment(segment))
                return std::wstring();
            path = KvUtils::CPathUtils::CombinePath(path, segment);
            any = true;
        }
        start = end + 1;
    }
    return any ? path : std::wstring();
}

// Order matters: the mutex must exist before PurgeCache acquires it, and EvaluateCachePath must
// set the printer folder before PurgeCache empties it. The client is stored last, so any failure
// before that leaves the previous client in use. A purge that succeeds starts the printer folder
// empty, so documents are then fetched from the printer afresh.
HRESULT CXmlFileCache::Initialize(const std::wstring& name, const std::wstring& deviceKey,
                                  KvIOStack::IDeviceConnection* connection, KvIOStack::IHTTPClient* client)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::Initialize");
    if (name.empty() || deviceKey.empty() || connection == nullptr || client == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    try {
        m_wstrCacheName = name;
        // The mapped key is what names both the mutex and the printer folder, so two processes
        // given the same key share both.
        m_wstrDeviceKey = FolderSegmentFor(deviceKey);
        if (m_wstrDeviceKey != deviceKey)
            KV_LOG_WARNING(L"The device key is not one safe path segment; the cache uses %s", m_wstrDeviceKey.c_str());

        CGlobalSecurity security;
        if (FAILED(security.Result())) {
            KV_LOG_ERROR(L"CXmlFileCache::Initialize: failed to create security attributes for mutex.");
            return KV_LOG_RETURN(security.Result());
        }
        // The names may come from the printer and be of any length: the object name shortens them.
        const std::wstring mutexText = L"XmlFileCache#" + m_wstrCacheName + L"#" + m_wstrDeviceKey;
        HRESULT hr = KvUtils::CKernelObjectUtils::GenerateObjectName(mutexText, m_wstrMutexName);
        if (FAILED(hr)) {
            KV_LOG_ERROR(L"CXmlFileCache::Initialize: failed to generate mutex name.");
            return KV_LOG_RETURN(hr);
        }
        // The handle is made on the first successful pass only; later calls keep it.
        if (m_hCacheMutex == nullptr) {
            m_hCacheMutex = g_pKernelApi->CreateMutex(security.Get(), FALSE, m_wstrMutexName.c_str());
            // CreateMutex opens a mutex of that name if one exists, but fails with
            // ERROR_ACCESS_DENIED when the caller may not have full access to it. Opening with
            // just SYNCHRONIZE and MUTEX_MODIFY_STATE still allows waiting on the mutex and
            // releasing it.
            if (m_hCacheMutex == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED)
                m_hCacheMutex = g_pKernelApi->OpenMutex(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, m_wstrMutexName.c_str());
            if (m_hCacheMutex == nullptr) {
                const DWORD error = ::GetLastError();
                KV_LOG_ERROR(L"CXmlFileCache::Initialize: failed to create mutex, ERR=%ld", error);
                return KV_LOG_RETURN(HRESULT_FROM_WIN32(error));
            }
        }
        hr = EvaluateCachePath(m_wstrCacheName, m_wstrDeviceKey, security.Get());
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);

        // The result is ignored: a failed purge leaves the old files in place, but Initialize
        // still succeeds.
        PurgeCache();

        // When the connection also implements KvTest::IStubOptions, its replies come from the
        // canned folder, whose files hold bodies without headers.
        if (auto* stub = dynamic_cast<KvTest::IStubOptions*>(connection)) {
            const std::wstring folder = KvUtils::CPathUtils::CombinePath(m_wstrRootPath, kCannedModelFolder, true);
            stub->SetResponseFilePath(folder.c_str());
            stub->SetFileIncludesHeader(false);
        }
        // AddRef comes before the old client's Dispose, so passing the client already held leaves
        // the reference taken here in place.
        client->AddRef();
        if (m_pHTTPClient)
            m_pHTTPClient->Dispose();
        m_pHTTPClient = client;
        return KV_LOG_RETURN(S_OK);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

// Picks <base>\XmlFileCache\<deviceKey>. The base is the data folder itself when it already ends
// with the cache name, with or without a trailing backslash; otherwise it is a folder under the
// data folder named from the URL-encoded name. If the folders cannot be created, the root path is
// cleared, so GetStringForUri skips the disk and the purge methods return
// ServiceError_NotInitialized.
HRESULT CXmlFileCache::EvaluateCachePath(const std::wstring& name, const std::wstring& deviceKey,
                                         LPSECURITY_ATTRIBUTES attributes)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::EvaluateCachePath");
    const std::wstring dataFolder = KvUtils::CPathUtils::GetKvornDataDirectory();
    std::wstring base;
    if (EndsWith(dataFolder, name) || EndsWith(dataFolder, name + L"\\")) {
        base = dataFolder;
    } else {
        // The name may come from the printer too: one safe segment, like the device key.
        base = KvUtils::CPathUtils::CombinePath(dataFolder, FolderSegmentFor(KvUtils::CStringUtils::UrlEncode(name)));
    }
    // m_wstrCacheBase is kept on its own so IsInsideCache can check that the printer folder sits
    // directly inside it.
    m_wstrCacheBase = KvUtils::CPathUtils::CombinePath(base, L"XmlFileCache");
    m_wstrCacheRootPath = KvUtils::CPathUtils::CombinePath(m_wstrCacheBase, deviceKey);
    KV_LOG_INFO(4, L"EvaluateCachePath: m_wstrCacheRootPath = %s", m_wstrCacheRootPath.c_str());
    const HRESULT hr = KvUtils::CPathUtils::CreatePathHierarchy(m_wstrCacheRootPath, attributes);
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Failed to create path hierarchy for the XML file cache: %s", m_wstrCacheRootPath.c_str());
        m_wstrCacheRootPath.clear();
        return KV_LOG_RETURN(hr);
    }
    return KV_LOG_RETURN(S_OK);
}

// True only for a folder exactly one level below the cache base: the prefix must match
// case-insensitively, the next character must be a backslash, and no backslash may follow. With
// base C:\D\XmlFileCache, C:\D\XmlFileCache\Dev1 passes, while the base itself, ...\Dev1\Sub and
// C:\D\XmlFileCacheX\Dev1 fail. An empty base fails every folder.
bool CXmlFileCache::IsInsideCache(const std::wstring& folder) const
{
    const std::wstring base = FullPath(m_wstrCacheBase);
    const std::wstring full = FullPath(folder);
    return !base.empty() && full.size() > base.size() + 1 && _wcsnicmp(full.c_str(), base.c_str(), base.size()) == 0 &&
           full[base.size()] == L'\\' && full.find(L'\\', base.size() + 1) == std::wstring::npos;
}

// ReleaseMutex succeeds only for the thread that owns the mutex, so it fails on a thread that
// holds nothing; that is logged at info level and S_OK is returned regardless.
HRESULT CXmlFileCache::Terminate()
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::Terminate");
    if (m_hCacheMutex && !g_pKernelApi->ReleaseMutex(m_hCacheMutex))
        KV_LOG_INFO(4, L"CXmlFileCache::ReleaseMutex: failed to release cache mutex, ERR=%ld.", ::GetLastError());
    return KV_LOG_RETURN(S_OK);
}

// Needs a client stored by Initialize. The client's busy, open and not-installed codes become the
// service's own, an abort is passed on as it is, and any other failure becomes E_FAIL.
HRESULT CXmlFileCache::OpenSession(KvUtils::CProgressAggregator* progress, DWORD timeoutMs)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::OpenSession");
    if (m_pHTTPClient == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    const HRESULT hr = m_pHTTPClient->OpenSession(progress, timeoutMs);
    if (SUCCEEDED(hr))
        return KV_LOG_RETURN(hr);
    if (hr == Error_IO_Busy)
        return KV_LOG_RETURN(Error_DeviceBusy);
    if (hr == Error_IO_Open_Fail) {
        KV_LOG_ERROR(L"HTTP OpenSession failed.");
        return KV_LOG_RETURN(ServiceError_OpenFailed);
    }
    if (hr == Error_DeviceNotInstalled) {
        KV_LOG_ERROR(L"HTTP OpenSession failed. with Error_DeviceNotInstalled");
        return KV_LOG_RETURN(ServiceError_DeviceNotInstalled);
    }
    if (hr == Error_Aborted)
        return KV_LOG_RETURN(hr);
    KV_LOG_ERROR(L"HTTP client layer reported OpenSession failure %ld", hr);
    return KV_LOG_RETURN(E_FAIL);
}

HRESULT CXmlFileCache::CloseSession()
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::CloseSession");
    if (m_pHTTPClient == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    return KV_LOG_RETURN(m_pHTTPClient->CloseSession());
}

// The named mutex is shared by every process that uses the same cache name and device key, so it
// orders their reads, writes and purges of the printer folder. Each success must be matched by one
// ReleaseCacheMutex, which CMutexRelease does. The owning thread may acquire it again, and then
// needs as many releases.
HRESULT CXmlFileCache::AcquireCacheMutex()
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::AcquireCacheMutex");
    if (m_hCacheMutex == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    // A timeout, a failed wait or any other result gives E_FAIL, and the caller must not release.
    const DWORD wait = g_pKernelApi->WaitForSingleObject(m_hCacheMutex, kCacheMutexTimeoutMs);
    switch (wait) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder ended; the folder's files are whole or missing
        return KV_LOG_RETURN(S_OK);
    case WAIT_TIMEOUT:
        KV_LOG_ERROR(L"CXmlFileCache::AcquireMutex: unexpected timout waiting for mutex.");
        return KV_LOG_RETURN(E_FAIL);
    case WAIT_FAILED:
        KV_LOG_ERROR(L"CXmlFileCache::AcquireMutex: wait for mutex failed with ERR=%ld", ::GetLastError());
        return KV_LOG_RETURN(E_FAIL);
    default:
        KV_LOG_ERROR(L"CXmlFileCache::AcquireMutex: unexpected return code from mutex wait: %ld", wait);
        return KV_LOG_RETURN(E_FAIL);
    }
}

// Returns nothing: it runs from CMutexRelease destructors, where a failure can only be logged.
void CXmlFileCache::ReleaseCacheMutex()
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::ReleaseCacheMutex");
    if (m_hCacheMutex && !g_pKernelApi->ReleaseMutex(m_hCacheMutex))
        KV_LOG_ERROR(L"CXmlFileCache::ReleaseMutex: failed to release cache mutex, ERR=%ld.", ::GetLastError());
}

// A disk hit returns the file's bytes at once, with the mutex held only for the read. On a miss,
// the mutex stays held through the fetch and the write, so another process waiting on the same
// printer folder then finds the new file. The caller's eTag goes out as If-None-Match; on success
// it holds the reply's tag, or is empty after a disk read. Bypassing the cache, or a URI with no
// file of its own, skips the mutex and the disk.
HRESULT CXmlFileCache::GetStringForUri(const std::wstring& uri, bool bypassCache, std::wstring& eTag, std::string& text,
                                       XmlFileTimes& times, KvUtils::CProgressAggregator* progress, bool drainChannel)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::GetStringForUri");
    try {
        KvUtils::CProgressAggregator step(progress, 1);
        text.clear();
        if (uri.empty())
            return KV_LOG_RETURN(E_INVALIDARG);
        // A URI that has no file of its own is read from the printer every time.
        const bool useDisk = !bypassCache && !m_wstrCacheRootPath.empty() &&
                             !FileForUri(m_wstrCacheRootPath, uri).empty();
        std::unique_ptr<CMutexRelease> hold;
        if (useDisk) {
            HRESULT hr = AcquireCacheMutex();
            if (FAILED(hr))
                return KV_LOG_RETURN(hr);
            hold.reset(new CMutexRelease([this] { ReleaseCacheMutex(); }));
            hr = GetStringFromCache(uri, eTag, text, times);
            // Only a missing or stale entry falls through to the fetch; a read error, such as a
            // file that cannot be opened, is returned as it is, without asking the printer.
            if (hr != VedraError_CacheEntryNotFound && hr != VedraError_CacheEntryStale)
                return KV_LOG_RETURN(hr);
        }
        // Fetched into a local so the caller's times stay untouched when the fetch fails.
        XmlFileTimes fetched;
        const HRESULT hr = GetStringFromHttp(uri, eTag, text, fetched, &step, drainChannel);
        if (FAILED(hr)) {
            KV_LOG_ERROR(L"CXmlFileCache:: GetStringForUri: GetStringFromHttp failed hr = 0x%08X", hr);
            return KV_LOG_RETURN(hr);
        }
        times = fetched;
        // A failed write is only logged, and the caller still gets the fetched text.
        if (useDisk) {
            const HRESULT written = UpdateCache(uri, text);
            if (FAILED(written))
                KV_LOG_ERROR(L"Failed to update cache for %s, HR = 0x%08X", uri.c_str(), written);
        }
        return KV_LOG_RETURN(hr);
    } catch (const std::bad_alloc&) {
        text.clear();
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        text.clear();
        KV_LOG_EXCEPTION(L"Exception while reading %s", uri.c_str());
        return KV_LOG_RETURN(E_FAIL);
    }
}

// A URI with no file, or no file on disk yet, gives VedraError_CacheEntryNotFound, the code that
// sends the caller to the printer. The whole file is read in 8 KiB pieces and handed over only
// after a clean read; the eTag is cleared because the file stores none.
HRESULT CXmlFileCache::GetStringFromCache(const std::wstring& uri, std::wstring& eTag, std::string& text,
                                          XmlFileTimes& times)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::GetStringFromCache");
    const std::wstring path = FileForUri(m_wstrCacheRootPath, uri);
    if (path.empty() || !KvUtils::CFileUtils::FileExists(path)) {
        KV_LOG_INFO(4, L"Requested entry not found in cache.");
        return KV_LOG_RETURN(VedraError_CacheEntryNotFound);
    }
    // Read back byte for byte, as it was written: text mode would end at a 0x1A byte and fold CR LF
    // pairs that a UTF-16 body holds across character boundaries.
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) {
        KV_LOG_ERROR(L"Unable to create stream from cache file %s.", path.c_str());
        return KV_LOG_RETURN(E_ACCESSDENIED);
    }
    // Closes the stream on every return below.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, &std::fclose);
    std::string content;
    char buffer[8192];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        content.append(buffer, count);
    if (std::ferror(file)) {
        KV_LOG_ERROR(L"Unable to read cached object from stream.");
        return KV_LOG_RETURN(E_ACCESSDENIED);
    }
    text.swap(content);
    eTag.clear();
    return KV_LOG_RETURN(ObtainFileModificationTime(path, times));
}

// Takes the file's last-write time, as UpdateCache left it, as both Updated and Expires.
HRESULT CXmlFileCache::ObtainFileModificationTime(const std::wstring& path, XmlFileTimes& times)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::ObtainFileModificationTime");
    HANDLE file = g_pKernelApi->CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        KV_LOG_ERROR(L"CXmlFileCache::ObtainFileModificationTime: failed to open %s.", path.c_str());
        return KV_LOG_RETURN(E_FAIL);
    }
    FILETIME written = {};
    const BOOL ok = g_pKernelApi->GetFileTime(file, nullptr, nullptr, &written);
    // The handle is closed before ok is checked, so it is not left open on either path; a failed
    // close is only logged.
    if (!g_pKernelApi->CloseHandle(file))
        KV_LOG_ERROR(L"CXmlFileCache::ObtainFileModificationTime: failed to close file handle on %s.", path.c_str());
    if (!ok) {
        KV_LOG_ERROR(L"CXmlFileCache::ObtainFileModificationTime: failed to get file time on %s.", path.c_str());
        return KV_LOG_RETURN(E_FAIL);
    }
    times.Updated = KvUtils::SystemTimeWrapper(written);
    times.Expires = times.Updated;
    return KV_LOG_RETURN(S_OK);
}

// Sends a GET for uri. Only status 200 with a positive content length and a content pointer fills
// text, eTag and times; every other outcome returns a code from the switch or from the error
// mapping above it.
HRESULT CXmlFileCache::GetStringFromHttp(const std::wstring& uri, std::wstring& eTag, std::string& text,
                                         XmlFileTimes& times, KvUtils::CProgressAggregator* progress, bool drainChannel)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::GetStringFromHttp");
    if (m_pHTTPClient == nullptr)
        return KV_LOG_RETURN(E_UNEXPECTED);
    KvIOStack::CHTTPNavigateParams params;
    params.SetHTTPRequestMethod(KvIOStack::HTTPMethodGet);
    params.SetURI(uri.c_str());
    if (!drainChannel)
        params.SetFlags(KvIOStack::NavigateFlagSkipEmptyDeviceResponse);
    if (!eTag.empty()) {
        wchar_t header[260] = {};
        // The header is sent only when it fits whole. "If-None-Match: " and the CR LF take 17
        // characters, and written must stay below 259, so tags of up to 241 characters are sent. A
        // longer tag makes the request unconditional.
        const int written = _snwprintf(header, 259, L"%s: %s\r\n", L"If-None-Match", eTag.c_str());
        if (written > 0 && written < 259)
            params.SetExtraHeaders(header);
    }
    const HRESULT navigated = m_pHTTPClient->Navigate(&params, progress);
    if (navigated == Error_IO_Read_Fail) {
        KV_LOG_ERROR(L"HTTP Read failed.");
        return KV_LOG_RETURN(ServiceError_HttpReadFailed);
    }
    if (navigated == Error_IO_Open_Fail) {
        KV_LOG_ERROR(L"HTTP Open failed.");
        return KV_LOG_RETURN(ServiceError_OpenFailed);
    }
    if (navigated == Error_Aborted) {
        KV_LOG_ERROR(L"HTTP operation was aborted.");
        return KV_LOG_RETURN(E_ABORT);
    }
    // S_FALSE: a body without length that ended with the peer's close, a whole answer.
    if (navigated != S_OK && navigated != S_FALSE) {
        KV_LOG_ERROR(L"HTTP client layer reported failure 0x%08X on %s.", navigated, uri.c_str());
        return KV_LOG_RETURN(E_FAIL);
    }
    // The status is read only after a whole reply. 204, 304, 400 and 401 each map to their own
    // code, and any other status maps to E_FAIL.
    const int32_t status = m_pHTTPClient->GetStatusCode();
    switch (status) {
    // A 200 with no body gives E_FAIL, not VedraError_HttpNoContent. The body is copied byte for
    // byte, not decoded, so UpdateCache can write it back exactly.
    case 200: {
        const int32_t length = m_pHTTPClient->GetContentLength();
        if (length <= 0) {
            KV_LOG_ERROR(L"No content returned in HTTP response when content expected.");
            return KV_LOG_RETURN(E_FAIL);
        }
        const uint8_t* content = m_pHTTPClient->GetContent();
        if (content == nullptr) {
            KV_LOG_ERROR(L"NULL content pointer from HTTP response.");
            return KV_LOG_RETURN(E_FAIL);
        }
        try {
            text.assign(reinterpret_cast<const char*>(content), static_cast<size_t>(length));
        } catch (const std::bad_alloc&) {
            KV_LOG_ERROR(L"Unable to allocate memory for string.");
            return KV_LOG_RETURN(E_OUTOFMEMORY);
        }
        KV_LOG_BUFFER_LENGTH(KvLogging::LogFlagInfoLevel(4), L"document", text.size());
        times.Updated = UtcNow();
        times.Expires = times.Updated;
        const wchar_t* replyTag = m_pHTTPClient->GetHeaderEntry(L"ETag");
        // A reply without an ETag empties the caller's tag, so an older tag is not sent with the
        // next request.
        eTag = replyTag ? replyTag : L"";
        return KV_LOG_RETURN(S_OK);
    }
    case 204:
        KV_LOG_ERROR(L"HTTP response header indicates no content.");
        return KV_LOG_RETURN(VedraError_HttpNoContent);
    case 304:
        KV_LOG_INFO(4, L"HTTP response header indicates resource not modified since last request");
        return KV_LOG_RETURN(VedraError_HttpNotModified);
    case 400:
        KV_LOG_ERROR(L"HTTP response header indicates a bad request, %s", uri.c_str());
        return KV_LOG_RETURN(VedraError_HttpBadRequest);
    case 401:
        KV_LOG_ERROR(L"HTTP response header indicates access denied, %s", uri.c_str());
        return KV_LOG_RETURN(static_cast<HRESULT>(0x80190191u));
    default:
        KV_LOG_ERROR(L"Non-OK HTTP status: %ld", static_cast<long>(status));
        return KV_LOG_RETURN(E_FAIL);
    }
}

// Makes the file for uri, creating its parent folders first since a URI may hold several segments,
// then overwrites it with text. The first open, OPEN_ALWAYS, gives a file it creates the shared
// descriptor and leaves an existing file as it is. The second open, CREATE_ALWAYS, truncates the
// file without changing its security.
HRESULT CXmlFileCache::UpdateCache(const std::wstring& uri, const std::string& text)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::UpdateCache");
    const std::wstring path = FileForUri(m_wstrCacheRootPath, uri);
    if (path.empty())
        return KV_LOG_RETURN(E_INVALIDARG);
    CGlobalSecurity security;
    HRESULT hr = KvUtils::CPathUtils::CreatePathHierarchy(KvUtils::CPathUtils::StripFilename(path), security.Get());
    if (FAILED(hr)) {
        KV_LOG_ERROR(L"Unable to create path hierarchy for %s.", path.c_str());
        return KV_LOG_RETURN(hr);
    }
    // Created once with the shared descriptor so that every user's later runs may rewrite it.
    HANDLE created = g_pKernelApi->CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, security.Get(),
                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        KV_LOG_ERROR(L"Failed to create/open file for %s, last error = %ld.", path.c_str(), ::GetLastError());
        return KV_LOG_RETURN(E_ACCESSDENIED);
    }
    // This handle serves only to create the file; its close result is not checked.
    g_pKernelApi->CloseHandle(created);
    // Written through the system's file handle rather than a C stream: opening a stream takes the
    // C runtime's one lock over all streams of the process around the system's open, which queues
    // the cache writes of hundreds of printers queried at once behind each other.
    HANDLE file = g_pKernelApi->CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        KV_LOG_ERROR(L"Unable to create valid stream from %s.", path.c_str());
        return KV_LOG_RETURN(E_ACCESSDENIED);
    }
    // The close is checked as well as the write, and either failure leads to the delete below.
    const bool written = WriteWhole(file, text);
    const bool closed = g_pKernelApi->CloseHandle(file) != FALSE;
    if (!written || !closed) {
        KV_LOG_EXCEPTION(L"Caught exception %S while copying streams", "short write");
        // A partial copy must not be served later.
        KvUtils::CFileUtils::DeleteFileW(path);
        return KV_LOG_RETURN(E_FAIL);
    }
    return KV_LOG_RETURN(S_OK);
}

// Empties the printer folder under the cache mutex. It needs the name, key and root path from a
// successful Initialize, or it returns ServiceError_NotInitialized.
HRESULT CXmlFileCache::PurgeCache()
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::PurgeCache");
    if (m_wstrCacheName.empty() || m_wstrDeviceKey.empty() || m_wstrCacheRootPath.empty())
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    // Every file below the folder is deleted: make sure the folder is the printer's own.
    if (!IsInsideCache(m_wstrCacheRootPath)) {
        KV_LOG_ERROR(L"CXmlFileCache::PurgeCache: %s is not a printer folder of the cache.", m_wstrCacheRootPath.c_str());
        return KV_LOG_RETURN(E_UNEXPECTED);
    }
    // The mutex is taken after the folder checks, so those failures return without waiting.
    HRESULT hr = AcquireCacheMutex();
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    CMutexRelease hold([this] { ReleaseCacheMutex(); });
    if (!KvUtils::CFileUtils::RemoveDirectoryTree(m_wstrCacheRootPath, false)) {
        KV_LOG_ERROR(L"CXmlFileCache::PurgeCache: failed to purge the cache.");
        return KV_LOG_RETURN(E_FAIL);
    }
    return KV_LOG_RETURN(S_OK);
}

// The path is taken as a URI and mapped with FileForUri, so it can only name a file under the
// printer folder; a path with an unsafe segment or no segment gives E_INVALIDARG.
HRESULT CXmlFileCache::PurgeFile(std::wstring path)
{
    KV_LOG_FUNCTION(g_pLogVedraCommon, L"KvDeviceModel::CXmlFileCache::PurgeFile");
    if (m_wstrCacheName.empty() || m_wstrDeviceKey.empty() || m_wstrCacheRootPath.empty() || path.empty())
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    const std::wstring file = FileForUri(m_wstrCacheRootPath, path);
    if (file.empty())
        return KV_LOG_RETURN(E_INVALIDARG);
    HRESULT hr = AcquireCacheMutex();
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    CMutexRelease hold([this] { ReleaseCacheMutex(); });
    if (!KvUtils::CFileUtils::DeleteFileW(file)) {
        KV_LOG_ERROR(L"CXmlFileCache::PurgeFile: failed to purge the file.");
        return KV_LOG_RETURN(E_FAIL);
    }
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvDeviceModel
