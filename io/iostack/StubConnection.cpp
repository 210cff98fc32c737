/*
 * Stands in for a device connection in tests: it records each HTTP request written to it and
 * answers with the bytes of a file from a response folder. Write collects the request in a fixed
 * buffer until the header and any Content-Length body are in. The next Read then parses the method
 * and URI, picks a file through the per-method URI maps (or the URI itself), and hands the file
 * back in whole or in pieces. m_nState ties the two together: ready or waiting_close starts a new
 * request, request_complete triggers loading, and sending_response lasts until every byte is read.
 * Other calls return canned answers the test sets through m_TestVars.
 */
#include "io/iostack/StubConnection.h"
#include "io/iostack/IoStackInternal.h"

#include "foundation/utils/PathUtils.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/StringUtils.h"
#include "io/httpclient/HttpNavigateParams.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace KvTest {

using namespace KvErrorCode;

KV_IO_LOG_SOURCE_FILE(L"IOStub");

namespace {
// Size of the request buffer. A request must stay below this many bytes in total, or Write drops
// the piece that would reach it.
const uint32_t kRequestCapacity = 2048;
const wchar_t kDefaultResponseFolder[] = L".\\TestData\\HTTPClient\\";

struct DefaultEntry {
    int32_t method;
    const wchar_t* uri;
    const wchar_t* file;
};
// The method numbers match MapOf and the method order in ParseRequestMethodFromRequest: 0 is GET
// and 1 is PUT.
const DefaultEntry kDefaultMap[] = {
    {0, L"/DevMgmt/DiscoveryTree.xml", L"\\DevMgmt\\DiscoveryTree.xml"},
    {0, L"/DevMgmt/ConsumableConfigDyn.xml", L"\\DevMgmt\\ConsumableConfigDyn.xml"},
    {0, L"/DevMgmt/MediaDyn.xml", L"\\DevMgmt\\MediaDyn.xml"},
    {0, L"/DevMgmt/MediaHandlingDyn.xml", L"\\DevMgmt\\MediaHandlingDyn.xml"},
    {0, L"/DevMgmt/ProductConfigDyn.xml", L"\\DevMgmt\\ProductConfigDyn.xml"},
    {0, L"/DevMgmt/ProductStatusDyn.xml", L"\\DevMgmt\\ProductStatusDyn.xml"},
    {0, L"/DevMgmt/NetAppsCap.xml", L"\\DevMgmt\\NetAppsCap.xml"},
    {0, L"/DevMgmt/NetAppsDyn.xml", L"\\DevMgmt\\NetAppsDyn.xml"},
    {0, L"/Nimbulo/NimbuloConfigDyn.xml", L"\\Nimbulo\\NimbuloConfigDyn.xml"},
    {1, L"/DevMgmt/NetAppsDyn.xml", L"\\DevMgmt\\Put_Successful_NoContent.txt"},
    {1, L"/Nimbulo/NimbuloConfigDyn.xml", L"\\Nimbulo\\NimbuloConfigDyn.xml"},
};

// A relative name stays inside the response folder: no ".." segment, no drive or stream colon.
bool StaysInsideFolder(const std::wstring& relative)
{
    // A colon anywhere rejects the name, which covers both "C:\x" and "name:stream".
    if (relative.find(L':') != std::wstring::npos)
        return false;
    size_t start = 0;
    // The loop runs while start <= size so that the last segment is checked even when no separator
    // follows it. For "a/../b" the segments are "a", "..", "b", and the second one rejects the
    // name. A name like "a..b" passes, because only a whole segment equal to ".." counts.
    while (start <= relative.size()) {
        size_t end = relative.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = relative.size();
        if (relative.compare(start, end - start, L"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Closes the handle it owns when it goes out of scope, so each return path of LoadResponseFromFile
// releases the file.
class CFileHandle {
public:
    explicit CFileHandle(HANDLE h) : m_h(h) {}
    ~CFileHandle() { if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h); }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h;
};
} // namespace

CIOStub::CIOStub()
    : CIOCommon(0, 0, 0), m_nRequestMethod(0), m_ulStubOpenTimeout(0), m_ulStubReadTimeout(0), m_ulStubWriteTimeout(0),
      m_bHasAddressCopy(false), m_ulRequestCapacity(0), m_ulRequestLength(0), m_ulHeaderEnd(0), m_llContentLength(0),
      m_ulResponseSize(0), m_ulResponseSent(0), m_nState(state_closed), m_bCallCallbacksOnNavigate(false)
{
    // These two flags are never touched by ResetTestVars, so their values survive a reset. The
    // random-segment flag set here is overwritten to false by the ResetTestVars call below.
    m_TestVars.m_bForceInitializeFail = false;
    m_TestVars.m_bFileIncludesHeader = true;
    m_TestVars.m_bRandomSegmentedResponse = true;
    m_TestVars.m_pGetMap = &m_GetMap;
    m_TestVars.m_pPutMap = &m_PutMap;
    m_TestVars.m_pPostMap = &m_PostMap;
    m_TestVars.m_pDeleteMap = &m_DeleteMap;
    ResetTestVars();
    // Runs after ResetTestVars, which leaves the maps alone, so the default folder and map entries
    // are in place from construction on.
    InitializeDefaults();
}

CIOStub::~CIOStub() {}

void CIOStub::InitializeDefaults()
{
    m_TestVars.m_strResponseFilePath = kDefaultResponseFolder;
    for (const DefaultEntry& entry : kDefaultMap)
        SetUriToFileMapEntry(entry.method, entry.uri, entry.file);
}

UriToFileMap* CIOStub::MapOf(int32_t method)
{
    switch (method) {
    case 0:
        return &m_GetMap;
    case 1:
        return &m_PutMap;
    case 2:
        return &m_PostMap;
    case 3:
        return &m_DeleteMap;
    default:
        return nullptr;
    }
}

// Returns the same object with one more reference instead of a copy, so every clone shares one
// request, response and set of test variables.
KvIOStack::IDeviceConnection* CIOStub::Clone(bool)
{
    AddRef();
    return this;
}

HRESULT CIOStub::Initialize(const wchar_t*, void*)
{
    return S_OK;
}

HRESULT CIOStub::Initialize(KvDeviceManager::IDevice*, const KvIOStack::DeviceFunctionKinds&)
{
    return S_OK;
}

HRESULT CIOStub::Initialize(const wchar_t* address)
{
    KV_LOG_FUNCTION(&KvLogModule_IOStub(), L"KvTest::CIOStub::Initialize");
    if (m_TestVars.m_bForceInitializeFail)
        return KV_LOG_RETURN(IOError_Fail);
    // The host is cleared first, so if the split fails the host reads as empty while the address
    // copy below is still kept.
    m_strHost.clear();
    if (!address) {
        m_strAddressCopy.clear();
        m_bHasAddressCopy = false;
        return KV_LOG_RETURN(S_OK);
    }
    m_strAddressCopy = address;
    m_bHasAddressCopy = true;
    std::wstring host, port;
    if (!KvUtils::CStringUtils::SplitHostPort(address, host, port))
        return KV_LOG_RETURN(IOError_Fail);
    m_strHost = host;
    // An address without a port gets port 80.
    m_strPort = port.empty() ? L"80" : port;
    return KV_LOG_RETURN(S_OK);
}

void CIOStub::SetAddress(const wchar_t* address)
{
    KV_LOG_FUNCTION(&KvLogModule_IOStub(), L"KvTest::CIOStub::SetAddress");
    std::wstring host, port;
    m_bHasAddressCopy = address != nullptr;
    m_strAddressCopy = address ? address : L"";
    // Unlike Initialize, a null or unsplittable address clears both host and port.
    if (!address || !KvUtils::CStringUtils::SplitHostPort(address, host, port)) {
        m_strHost.clear();
        m_strPort.clear();
        return;
    }
    m_strHost = host;
    m_strPort = port.empty() ? L"80" : port;
}

bool CIOStub::IsSecure()
{
    // Queued answers are used one per call, in order. When the queue is empty, the fixed result
    // applies.
    if (!m_TestVars.m_IsSecureResults.empty()) {
        const bool answer = m_TestVars.m_IsSecureResults.front();
        m_TestVars.m_IsSecureResults.pop_front();
        return answer;
    }
    return m_TestVars.m_bIsSecureResult;
}

bool CIOStub::IsOpen()
{
    if (!m_TestVars.m_IsOpenResults.empty()) {
        const bool answer = m_TestVars.m_IsOpenResults.front();
        m_TestVars.m_IsOpenResults.pop_front();
        return answer;
    }
    return m_TestVars.m_bIsOpenResult;
}

HRESULT CIOStub::Navigate(KvIOStack::IHTTPNavigateParams* params, KvIOStack::CHTTPClient*, KvUtils::CProgressAggregator*)
{
    KV_LOG_FUNCTION(&KvLogModule_IOStub(), L"KvTest::CIOStub::Navigate");
    if (m_TestVars.m_bForceNavigateFail)
        return KV_LOG_RETURN(IOError_Fail);
    // When the flag is set, each callback that is present is called once with empty data. Navigate
    // does not change m_nState.
    if (params && m_bCallCallbacksOnNavigate) {
        static const uint8_t kEmpty[1] = {0};
        if (params->GetSendStatusCallback())
            params->GetSendStatusCallback()(kEmpty, 0, 0);
        if (params->GetReadStatusCallback())
            params->GetReadStatusCallback()(kEmpty, 0, 0);
        if (params->GetReadContentCallback())
            params->GetReadContentCallback()(nullptr, 0);
    }
    return KV_LOG_RETURN(S_OK);
}

HRESULT CIOStub::Open(KvUtils::CProgressAggregator*)
{
    KV_LOG_FUNCTION(&KvLogModule_IOStub(), L"KvTest::CIOStub::Open");
    if (m_TestVars.m_bForceOpenFail)
        return KV_LOG_RETURN(IOError_Fail);
    m_nState = state_ready;
    return KV_LOG_RETURN(S_OK);
}

HRESULT CIOStub::Close()
{
    KV_LOG_FUNCTION(&KvLogModule_IOStub(), L"KvTest::CIOStub::Close");
    // The state becomes closed even when a close failure is forced.
    m_nState = state_closed;
    return KV_LOG_RETURN(m_TestVars.m_bForceCloseFail ? IOError_Fail : S_OK);
}

const wchar_t* CIOStub::GetAddress()
{
    // Gives only the host part, and nullptr when there is none. GetServiceAddress gives the full
    // address as it was passed in.
    return m_strHost.empty() ? nullptr : m_strHost.c_str();
}

const wchar_t* CIOStub::GetPort()
{
    return m_strPort.empty() ? nullptr : m_strPort.c_str();
}

void CIOStub::SetPort(const wchar_t* port)
{
    if (port)
        m_strPort = port;
}

const wchar_t* CIOStub::GetServiceAddress()
{
    return m_bHasAddressCopy ? m_strAddressCopy.c_str() : nullptr;
}

void CIOStub::SetReadTimeout(DWORD milliseconds)
{
    m_ulStubReadTimeout = milliseconds;
    // Every value is kept in order so a test can check the sequence of timeouts that was set.
    m_ReadTimeoutHistory.push_back(milliseconds);
}

void CIOStub::ForceWriteFail(bool fail)
{
    m_TestVars.m_bForceWriteFail = fail;
    // Turning the failure on or off also resets the error code to IOError_Fail, which undoes an
    // earlier ForceWriteError.
    m_TestVars.m_hrWriteError = IOError_Fail;
}

void CIOStub::ForceWriteError(HRESULT code)
{
    m_TestVars.m_bForceWriteFail = true;
    m_TestVars.m_hrWriteError = code;
}

// A fixed result set here clears any queued answers, so it takes effect on the next IsOpen call.
void CIOStub::SetIsOpenResult(bool result)
{
    m_TestVars.m_bIsOpenResult = result;
    m_TestVars.m_IsOpenResults.clear();
}

void CIOStub::SetIsSecureResult(bool result)
{
    m_TestVars.m_bIsSecureResult = result;
    m_TestVars.m_IsSecureResults.clear();
}

void CIOStub::ResetTestVars()
{
    m_TestVars.m_bForceOpenFail = false;
    m_TestVars.m_bForceReadFail = false;
    m_TestVars.m_bForceWriteFail = false;
    m_TestVars.m_bForceCloseFail = false;
    m_TestVars.m_bIsOpenResult = false;
    m_TestVars.m_bIsSecureResult = false;
    m_TestVars.m_bForceNavigateFail = false;
    m_TestVars.m_bRandomSegmentedResponse = false;
    m_TestVars.m_hrWriteError = IOError_Fail;
    m_TestVars.m_SegmentSizes.clear();
    m_nState = state_closed;
    m_bCallCallbacksOnNavigate = false;
}

const uint8_t* CIOStub::GetRequest()
{
    // The buffer grows if needed so there is room for a terminating NUL after the last byte. The
    // pointer stays valid only until the next Write starts a new request.
    if (m_Request.size() < static_cast<size_t>(m_ulRequestLength) + 1)
        m_Request.resize(static_cast<size_t>(m_ulRequestLength) + 1);
    m_Request[m_ulRequestLength] = 0;
    return m_Request.data();
}

const uint8_t* CIOStub::GetContent()
{
    GetRequest();
    // Before the header is complete m_ulHeaderEnd is 0, so the result points at the start of the
    // request.
    return m_Request.data() + (m_ulHeaderEnd <= m_ulRequestLength ? m_ulHeaderEnd : m_ulRequestLength);
}

bool CIOStub::SetResponseFilePath(const wchar_t* folder)
{
    if (!folder)
        return false;
    m_TestVars.m_strResponseFilePath = folder;
    return true;
}

void CIOStub::SetUriToFileMapEntry(int32_t method, const wchar_t* uri, const wchar_t* file)
{
    UriToFileMap* map = MapOf(method);
    if (!map || !uri || !file)
        return;
    (*map)[uri] = std::deque<std::wstring>(1, file);
}

void CIOStub::QueueUriToFileMapEntry(int32_t method, const wchar_t* uri, const wchar_t* file)
{
    UriToFileMap* map = MapOf(method);
    if (!map || !uri || !file)
        return;
    (*map)[uri].push_back(file);
}

void CIOStub::ClearUriToFileMapEntries(int32_t method)
{
    if (UriToFileMap* map = MapOf(method))
        map->clear();
}

bool CIOStub::IsHeaderComplete()
{
    // Looks for the first CRLF CRLF and sets m_ulHeaderEnd just past it. For "GET /
    // HTTP/1.1\r\n\r\n" (18 bytes) the match is at i = 14, so m_ulHeaderEnd becomes 18.
    for (uint32_t i = 0; i + 3 < m_ulRequestLength; ++i) {
        if (m_Request[i] == '\r' && m_Request[i + 1] == '\n' && m_Request[i + 2] == '\r' && m_Request[i + 3] == '\n') {
            m_ulHeaderEnd = i + 4;
            return true;
        }
    }
    return false;
}

int64_t CIOStub::ParseContentLengthFromHeader()
{
    const std::string header(reinterpret_cast<const char*>(m_Request.data()), m_ulHeaderEnd);
    // The match is case-sensitive and needs exactly one space after the colon. A header without it
    // counts as length 0.
    const char kName[] = "Content-Length: ";
    const size_t at = header.find(kName);
    if (at == std::string::npos)
        return 0;
    const size_t start = at + sizeof(kName) - 1;
    const size_t end = header.find("\r\n", start);
    if (end == std::string::npos)
        return -1;
    return _strtoi64(header.substr(start, end - start).c_str(), nullptr, 10);
}

HRESULT CIOStub::Write(const void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesWritten, KvUtils::CProgressAggregator*)
{
    KV_LOG_FUNCTION(&KvLogModule_IOStub(), L"KvTest::CIOStub::Write");
    // The count is zeroed first, so every early return reports that nothing was written.
    if (pulBytesWritten)
        *pulBytesWritten = 0;
    if (m_TestVars.m_bForceWriteFail) {
        // A forced failure moves the state to waiting_close, so a Read that follows reports a
        // timeout.
        m_nState = state_waiting_close;
        return KV_LOG_RETURN(m_TestVars.m_hrWriteError);
    }
    if (!pBuffer || !pulBytesWritten)
        return KV_LOG_RETURN(IOError_Fail);
    const uint8_t* bytes = static_cast<const uint8_t*>(pBuffer);
    // A write in the ready or waiting_close state starts a new request. In the closed state,
    // before Open, neither branch below runs and nothing is stored.
    if (m_nState == state_ready || m_nState == state_waiting_close) {
        m_Request.assign(kRequestCapacity, 0);
        m_ulRequestCapacity = kRequestCapacity;
        m_ulRequestLength = 0;
        m_ulHeaderEnd = 0;
        m_llContentLength = 0;
        m_nState = state_receiving_header;
    }
    // Example: with 2000 bytes held, a 48-byte piece reaches 2048 and is dropped. The call still
    // returns S_OK with 0 bytes written.
    if (m_ulRequestLength + static_cast<uint64_t>(ulBufferSize) >= m_ulRequestCapacity)
        return KV_LOG_RETURN(S_OK);
    if (m_nState == state_receiving_header) {
        memcpy(m_Request.data() + m_ulRequestLength, bytes, ulBufferSize);
        m_ulRequestLength += ulBufferSize;
        *pulBytesWritten = ulBufferSize;
        if (IsHeaderComplete()) {
            m_llContentLength = ParseContentLengthFromHeader();
            // Body bytes that came in the same write as the header count toward Content-Length.
            // With no length, or with the whole body already held, the request is complete at
            // once.
            const uint32_t bodyHeld = m_ulRequestLength - m_ulHeaderEnd;
            if (m_llContentLength == 0)
                m_nState = state_request_complete;
            else if (m_llContentLength < 0 || bodyHeld < m_llContentLength)
                m_nState = state_receiving_body;
            else
                m_nState = state_request_complete;
        }
    } else if (m_nState == state_receiving_body && m_llContentLength > 0) {
        // Body pieces are stored only while the body is short of Content-Length. A piece sent
        // after that point is not stored.
        const uint32_t bodyHeld = m_ulRequestLength - m_ulHeaderEnd;
        if (bodyHeld < m_llContentLength) {
            memcpy(m_Request.data() + m_ulRequestLength, bytes, ulBufferSize);
            m_ulRequestLength += ulBufferSize;
            *pulBytesWritten = ulBufferSize;
            if (m_ulRequestLength - m_ulHeaderEnd >= m_llContentLength)
                m_nState = state_request_complete;
        }
    }
    return KV_LOG_RETURN(S_OK);
}

bool CIOStub::ParseRequestMethodFromRequest()
{
    static const char* const kMethods[] = {"GET", "PUT", "POST", "DELETE"};
    const std::string request(reinterpret_cast<const char*>(m_Request.data()), m_ulRequestLength);
    const size_t blank = request.find(' ');
    if (blank == std::string::npos)
        return false;
    for (int32_t method = 0; method < 4; ++method) {
        // Compares the whole first token, so "GETX" matches nothing. The index found is the one
        // MapOf uses.
        if (request.compare(0, blank, kMethods[method]) == 0) {
            m_nRequestMethod = method;
            return true;
        }
    }
    return false;
}

bool CIOStub::ParseURIFromRequest()
{
    const std::string request(reinterpret_cast<const char*>(m_Request.data()), m_ulRequestLength);
    const size_t first = request.find(' ');
    if (first == std::string::npos)
        return false;
    const size_t second = request.find(' ', first + 1);
    if (second == std::string::npos)
        return false;
    size_t end = second;
    // The URI runs from after the first space to the second space, ending early at a '?'. For
    // example, "GET /DevMgmt/MediaDyn.xml?x=1 HTTP/1.1" gives "/DevMgmt/MediaDyn.xml".
    const size_t query = request.find('?', first + 1);
    if (query != std::string::npos && query < end)
        end = query;
    const std::string uri = request.substr(first + 1, end - first - 1);
    std::wstring wide;
    if (!uri.empty()) {
        // Each byte is turned into one wide character through code page 1252, so the result can be
        // looked up as a map key.
        const int size = MultiByteToWideChar(1252, 0, uri.data(), static_cast<int>(uri.size()), nullptr, 0);
        wide.resize(static_cast<size_t>(size));
        MultiByteToWideChar(1252, 0, uri.data(), static_cast<int>(uri.size()), &wide[0], size);
    }
    m_strRequestURI = wide;
    return true;
}

std::wstring CIOStub::ResponseFileFor(const std::wstring& relative, bool fromMap)
{
    // Names taken from the map are used as they are. A URI used as a name has its slashes
    // normalized first, and either kind is refused if it could leave the response folder.
    const std::wstring normalized = fromMap ? relative : KvUtils::CPathUtils::NormalizeSlashes(relative);
    if (!StaysInsideFolder(normalized))
        return std::wstring();
    return KvUtils::CPathUtils::CombinePath(m_TestVars.m_strResponseFilePath, normalized);
}

void CIOStub::GenerateHTTPHeader(uint32_t size)
{
    // Content-Length is the size of the file body. For a 1200-byte file it reads "Content-Length:
    // 1200".
    m_GeneratedHeader = "HTTP/1.1 200 OK\r\nCache-Control: must-revalidate, max-age=0\r\nPragma: no-cache\r\n"
                        "Server: Orv Embedded Web Server (test double) model TD-1 serial TD0000000001 firmware TD.1.0\r\n"
                        "Content-Type: text/xml\r\nContent-Length: " +
                        std::to_string(size) + "\r\n\r\n";
}

bool CIOStub::LoadResponseFromFile()
{
    KV_LOG_FUNCTION(&KvLogModule_IOStub(), L"KvTest::CIOStub::LoadResponseFromFile");
    UriToFileMap* map = MapOf(m_nRequestMethod);
    std::wstring fileName;
    // When the method has no map, the URI has no entry, or its queue is empty, the URI itself is
    // the file name under the folder.
    auto entry = map ? map->find(m_strRequestURI) : UriToFileMap::iterator();
    if (map && entry != map->end() && !entry->second.empty()) {
        fileName = ResponseFileFor(entry->second.front(), true);
        if (entry->second.size() > 1)
            entry->second.pop_front();
    } else {
        fileName = ResponseFileFor(m_strRequestURI, false);
    }
    if (fileName.empty()) {
        KV_LOG_ERROR(L"Refusing the URI %s: it leads out of the response folder", m_strRequestURI.c_str());
        return false;
    }
    KV_LOG_DEBUG(L"Attempting to open file : %s", fileName.c_str());
    CFileHandle file(CreateFileW(fileName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    // Files that are empty or larger than 0x7FFFFFFF bytes are refused, so the size fits in
    // uint32_t and in the response buffer below.
    if (file.Get() == INVALID_HANDLE_VALUE || !GetFileSizeEx(file.Get(), &size) || size.QuadPart == 0 ||
        size.QuadPart > 0x7FFFFFFF) {
        KV_LOG_ERROR(L"Error loading file, GetLastError() = 0x%x", static_cast<unsigned>(GetLastError()));
        return false;
    }
    const uint32_t fileSize = static_cast<uint32_t>(size.QuadPart);
    char start[5] = {};
    DWORD got = 0;
    ReadFile(file.Get(), start, sizeof(start), &got, nullptr);
    SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN);
    // The first five bytes are read only to look for "HTTP/". While m_bFileIncludesHeader is true,
    // every file is taken as having its own header. The file pointer is moved back first, so the
    // body read starts at byte 0.
    const bool hasHeader = m_TestVars.m_bFileIncludesHeader || (got == 5 && memcmp(start, "HTTP/", 5) == 0);
    m_Response.clear();
    if (!hasHeader) {
        GenerateHTTPHeader(fileSize);
        m_Response.assign(m_GeneratedHeader.begin(), m_GeneratedHeader.end());
    }
    const size_t headerSize = m_Response.size();
    m_Response.resize(headerSize + fileSize);
    m_ulResponseSize = static_cast<uint32_t>(m_Response.size());
    KV_LOG_DEBUG(L"m_ulResponseSize = %d", static_cast<int>(m_ulResponseSize));
    DWORD read = 0;
    return ReadFile(file.Get(), m_Response.data() + headerSize, fileSize, &read, nullptr) && read == fileSize;
}

HRESULT CIOStub::Read(void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesRead, KvUtils::CProgressAggregator*)
{
    KV_LOG_FUNCTION(&KvLogModule_IOStub(), L"KvTest::CIOStub::Read");
    KV_LOG_DEBUG(L"ulBufferSize = %d", static_cast<int>(ulBufferSize));
    if (pulBytesRead)
        *pulBytesRead = 0;
    if (m_TestVars.m_bForceReadFail) {
        m_nState = state_waiting_close;
        return KV_LOG_RETURN(IOError_Fail);
    }
    if (!pBuffer || !pulBytesRead)
        return KV_LOG_RETURN(IOError_Fail);
    // The first Read after a complete request builds the response. A failure to parse or load
    // moves to waiting_close, so later reads report a timeout until a new request is written.
    if (m_nState == state_request_complete) {
        m_Response.clear();
        m_ulResponseSize = 0;
        m_ulResponseSent = 0;
        if (!ParseRequestMethodFromRequest() || !ParseURIFromRequest() || !LoadResponseFromFile()) {
            m_nState = state_waiting_close;
            return KV_LOG_RETURN(IOError_Fail);
        }
        m_nState = state_sending_response;
    }
    if (m_nState == state_waiting_close) {
        KV_LOG_DEBUG(L"Read entered with state_waiting_close");
        return KV_LOG_RETURN(IOError_Timeout);
    }
    if (m_nState != state_sending_response)
        return KV_LOG_RETURN(IOError_Fail);

    const uint32_t left = m_ulResponseSize - m_ulResponseSent;
    uint32_t piece = 0;
    // Three ways to size a piece. Without random segments it is min(left, buffer). With queued
    // sizes, the next one is used, cut to what is left. Otherwise a random size is chosen.
    if (!m_TestVars.m_bRandomSegmentedResponse) {
        piece = left < ulBufferSize ? left : ulBufferSize;
    } else if (!m_TestVars.m_SegmentSizes.empty()) {
        piece = m_TestVars.m_SegmentSizes.front();
        m_TestVars.m_SegmentSizes.pop_front();
        if (piece > left)
            piece = left;
    } else {
        srand(static_cast<unsigned>(time(nullptr)));
        if (left == 0) {
            KV_LOG_DEBUG(L"m_ulReponseSize - m_ulResponseSent <= 0");
            piece = 0;
        } else if (left >= 500 && ulBufferSize < 500) {
            KV_LOG_DEBUG(L"ulBufferSize < 500");
            piece = ulBufferSize;
        } else if (left >= 500) {
            KV_LOG_DEBUG(L"Generating random size");
            // The random size runs from 1 to min(buffer, left) - 1. For 1200 bytes left and a
            // 1024-byte buffer, the limit is 1023 and the piece is 1 to 1023 bytes. Both values
            // are at least 500 here, so the limit is never zero.
            const uint32_t limit = (ulBufferSize < left ? ulBufferSize : left) - 1;
            piece = static_cast<uint32_t>(rand()) % limit + 1;
        } else {
            KV_LOG_DEBUG(L"m_ulResponseSize - m_ulResponseSet < 500");
            piece = left;
        }
    }
    // A queued segment larger than the caller's buffer is cut to the buffer size.
    if (piece > ulBufferSize) {
        KV_LOG_ERROR(L"sizeToSend = %d, ulBufferSize = %d", static_cast<int>(piece), static_cast<int>(ulBufferSize));
        piece = ulBufferSize;
    }
    if (piece == 0)
        KV_LOG_ERROR(L"sizeToSend == 0");
    memcpy(pBuffer, m_Response.data() + m_ulResponseSent, piece);
    *pulBytesRead = piece;
    m_ulResponseSent += piece;
    KV_LOG_DEBUG(L"ulBytesRead = %d, m_ulResponseSent = %d", static_cast<int>(piece), static_cast<int>(m_ulResponseSent));
    // Once every byte has been handed out, the state is waiting_close, and the next Write starts a
    // new request.
    if (m_ulResponseSent >= m_ulResponseSize)
        m_nState = state_waiting_close;
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvTest
