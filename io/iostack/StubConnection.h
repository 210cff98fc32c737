/*
 * Declares the stub connection's test controls and the stub class itself. StubTestVars holds the
 * switches, the queued results and the per-method URI maps that shape the stub's behaviour.
 * IStubOptions is the interface through which a test sets those values and reads back the request
 * and response the stub holds. CIOStub implements that interface alongside the device-connection
 * interface it inherits through CIOCommon. Every option lives in the one StubTestVars member, and
 * GetOptions hands out its address, so a change made either through a setter or through that
 * pointer is seen by the stub's own calls.
 */
#pragma once
// A device connection that plays an HTTP device from files: it collects the request the client
// writes, finds its method and URI, loads a canned response chosen by them from the response
// folder (".\TestData\HTTPClient\" by default) and hands it back through Read. Its answers and
// failures can be set through IStubOptions. Response files are read only from inside the folder.

#include <deque>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "io/iostack/IoCommon.h"

namespace KvTest {

// Each URI keys an ordered list of response file names rather than a single name, so one URI can
// be given several files.
typedef std::map<std::wstring, std::deque<std::wstring>> UriToFileMap;

// The setters that CIOStub defines inline each write one field here. Because GetOptions returns
// the address of the instance CIOStub owns, a test may also change fields directly through that
// pointer.
struct StubTestVars {
    bool m_bForceOpenFail;
    bool m_bForceReadFail;
    bool m_bForceWriteFail;
    bool m_bForceCloseFail;
    bool m_bIsOpenResult;
    bool m_bForceInitializeFail;
    bool m_bIsSecureResult;
    bool m_bForceNavigateFail;
    // A write error code kept apart from the m_bForceWriteFail flag; ForceWriteError is the setter
    // that takes an HRESULT.
    HRESULT m_hrWriteError;
    bool m_bFileIncludesHeader;
    bool m_bRandomSegmentedResponse;
    // AddSegmentSize appends to this list, so the sizes keep the order in which the test added
    // them.
    std::deque<uint32_t> m_SegmentSizes;
    // QueueIsOpenResult and QueueIsSecureResult append to these two lists, which exist next to the
    // single results in m_bIsOpenResult and m_bIsSecureResult.
    std::deque<bool> m_IsOpenResults;
    std::deque<bool> m_IsSecureResults;
    std::wstring m_strResponseFilePath;
    // One map pointer per request method. CIOStub also keeps its own four maps of the same type,
    // m_GetMap to m_DeleteMap.
    UriToFileMap* m_pGetMap;
    UriToFileMap* m_pPutMap;
    UriToFileMap* m_pPostMap;
    UriToFileMap* m_pDeleteMap;
};

// The phases that GetState reports as a plain int32_t, numbered from 0 (ready) to 6 (closed) in
// the order the names appear.
enum EStubState : int32_t {
    state_ready = 0,
    state_receiving_header = 1,
    state_receiving_body = 2,
    state_request_complete = 3,
    state_sending_response = 4,
    state_waiting_close = 5,
    state_closed = 6,
};

class IStubOptions : public virtual IDisposable {
public:
    virtual ~IStubOptions() {}
    virtual StubTestVars* GetOptions() = 0;
    virtual void SetAddress(const wchar_t* address) = 0;
    virtual void ForceOpenFail(bool fail) = 0;
    virtual void ForceCloseFail(bool fail) = 0;
    virtual void ForceReadFail(bool fail) = 0;
    virtual void ForceWriteFail(bool fail) = 0;
    virtual void SetIsOpenResult(bool result) = 0;
    virtual void AddSegmentSize(uint32_t size) = 0;
    virtual void ForceRandomSegmentedResponse(bool random) = 0;
    virtual void SetFileIncludesHeader(bool includes) = 0;
    virtual void ResetTestVars() = 0;
    // GetRequest, GetContent and GetResponse return raw pointers without a length; only the
    // response has a length getter, GetResponseLen.
    virtual const uint8_t* GetRequest() = 0;
    virtual const uint8_t* GetContent() = 0;
    virtual const uint8_t* GetResponse() = 0;
    virtual uint32_t GetResponseLen() = 0;
    virtual int32_t GetState() = 0;
    virtual bool SetResponseFilePath(const wchar_t* folder) = 0;
    virtual const wchar_t* GetResponseFilePath() = 0;
    virtual void SetUriToFileMapEntry(int32_t method, const wchar_t* uri, const wchar_t* file) = 0;
};

// Implements the device connection through CIOCommon and the test-control side through
// IStubOptions, with every option kept in the one m_TestVars member.
class CIOStub : public IDisposableImpl, public KvIOStack::CIOCommon, public IStubOptions {
public:
    CIOStub();
    ~CIOStub() override;

    // IDeviceConnection
    KvIOStack::IDeviceConnection* Clone(bool secure) override;
    HRESULT Initialize(const wchar_t* address, void* reserved) override;
    HRESULT Initialize(KvDeviceManager::IDevice* device, const KvIOStack::DeviceFunctionKinds& kinds) override;
    HRESULT Initialize(const wchar_t* address) override;
    bool IsSecure() override;
    HRESULT Navigate(KvIOStack::IHTTPNavigateParams* params, KvIOStack::CHTTPClient* client,
                     KvUtils::CProgressAggregator* progress) override;
    HRESULT Open(KvUtils::CProgressAggregator* progress) override;
    bool IsOpen() override;
    HRESULT Close() override;
    // ShutDown and JustClose do nothing and always return S_OK, whatever the forced-failure
    // options say.
    HRESULT ShutDown() override { return S_OK; }
    HRESULT JustClose() override { return S_OK; }
    HRESULT Read(void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesRead,
                 KvUtils::CProgressAggregator* progress) override;
    HRESULT Write(const void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesWritten,
                  KvUtils::CProgressAggregator* progress) override;
    // The stub always reports a USB connection type, whatever address it was given.
    KvIOStack::DeviceConnectionType GetConnectionType() override { return KvDeviceManager::DeviceConnection_USB; }
    const wchar_t* GetAddress() override;
    const wchar_t* GetPort() override;
    void SetPort(const wchar_t* port) override;
    const wchar_t* GetServiceAddress() override;
    // The three timeouts are plain stored values. SetReadTimeout is the only timeout setter that
    // is not defined inline.
    DWORD GetOpenTimeout() override { return m_ulStubOpenTimeout; }
    void SetOpenTimeout(DWORD milliseconds) override { m_ulStubOpenTimeout = milliseconds; }
    DWORD GetReadTimeout() override { return m_ulStubReadTimeout; }
    void SetReadTimeout(DWORD milliseconds) override;
    DWORD GetWriteTimeout() override { return m_ulStubWriteTimeout; }
    void SetWriteTimeout(DWORD milliseconds) override { m_ulStubWriteTimeout = milliseconds; }

    // IStubOptions
    StubTestVars* GetOptions() override { return &m_TestVars; }
    void SetAddress(const wchar_t* address) override;
    void ForceOpenFail(bool fail) override { m_TestVars.m_bForceOpenFail = fail; }
    void ForceCloseFail(bool fail) override { m_TestVars.m_bForceCloseFail = fail; }
    void ForceReadFail(bool fail) override { m_TestVars.m_bForceReadFail = fail; }
    void ForceWriteFail(bool fail) override;
    void SetIsOpenResult(bool result) override;
    void AddSegmentSize(uint32_t size) override { m_TestVars.m_SegmentSizes.push_back(size); }
    void ForceRandomSegmentedResponse(bool random) override { m_TestVars.m_bRandomSegmentedResponse = random; }
    void SetFileIncludesHeader(bool includes) override { m_TestVars.m_bFileIncludesHeader = includes; }
    void ResetTestVars() override;
    const uint8_t* GetRequest() override;
    const uint8_t* GetContent() override;
    // Returns null while m_Response is empty. Otherwise the pointer refers into m_Response and is
    // invalidated whenever that vector reallocates.
    const uint8_t* GetResponse() override { return m_Response.empty() ? nullptr : m_Response.data(); }
    // The length comes from m_ulResponseSize, a count kept apart from m_Response.size().
    uint32_t GetResponseLen() override { return m_ulResponseSize; }
    int32_t GetState() override { return m_nState; }
    bool SetResponseFilePath(const wchar_t* folder) override;
    // The returned pointer stays valid only until the folder string is next changed.
    const wchar_t* GetResponseFilePath() override { return m_TestVars.m_strResponseFilePath.c_str(); }
    void SetUriToFileMapEntry(int32_t method, const wchar_t* uri, const wchar_t* file) override;

    // Operations of the stub's own.
    virtual void ForceWriteError(HRESULT code);
    virtual void ForceInitializeFail(bool fail) { m_TestVars.m_bForceInitializeFail = fail; }
    virtual void QueueIsOpenResult(bool result) { m_TestVars.m_IsOpenResults.push_back(result); }
    virtual void SetIsSecureResult(bool result);
    virtual void QueueIsSecureResult(bool result) { m_TestVars.m_IsSecureResults.push_back(result); }
    virtual void ForceNavigateFail(bool fail) { m_TestVars.m_bForceNavigateFail = fail; }
    virtual void QueueUriToFileMapEntry(int32_t method, const wchar_t* uri, const wchar_t* file);
    virtual void ClearUriToFileMapEntries(int32_t method);
    // Returned by reference, so a caller holding it also sees entries added later and the effect
    // of ClearReadTimeoutHistory.
    virtual const std::list<DWORD>& GetReadTimeoutHistory() { return m_ReadTimeoutHistory; }
    virtual void ClearReadTimeoutHistory() { m_ReadTimeoutHistory.clear(); }
    virtual void SetCallCallbacksOnNavigate(bool call) { m_bCallCallbacksOnNavigate = call; }

    const std::string& GetGeneratedHeader() const { return m_GeneratedHeader; }

private:
    UriToFileMap* MapOf(int32_t method);
    void InitializeDefaults();
    bool IsHeaderComplete();
    int64_t ParseContentLengthFromHeader();
    bool ParseRequestMethodFromRequest();
    bool ParseURIFromRequest();
    bool LoadResponseFromFile();
    void GenerateHTTPHeader(uint32_t size);
    // The response file for the request, or empty when the URI would leave the response folder.
    std::wstring ResponseFileFor(const std::wstring& mapped, bool fromMap);

    int32_t m_nRequestMethod;
    std::wstring m_strRequestURI;
    UriToFileMap m_GetMap;
    UriToFileMap m_PutMap;
    UriToFileMap m_PostMap;
    UriToFileMap m_DeleteMap;
    DWORD m_ulStubOpenTimeout;
    DWORD m_ulStubReadTimeout;
    DWORD m_ulStubWriteTimeout;
    std::list<DWORD> m_ReadTimeoutHistory;
    std::wstring m_strHost;
    std::wstring m_strPort;
    std::wstring m_strAddressCopy;
    bool m_bHasAddressCopy;
    // The request bytes, with their capacity, length and header end kept as separate counts beside
    // the vector.
    std::vector<uint8_t> m_Request;
    uint32_t m_ulRequestCapacity;
    uint32_t m_ulRequestLength;
    uint32_t m_ulHeaderEnd;
    // Stored in the same signed 64-bit type that ParseContentLengthFromHeader returns.
    int64_t m_llContentLength;
    std::string m_GeneratedHeader;
    std::vector<uint8_t> m_Response;
    // The response length and how much of it has been handed out, kept as two separate counts.
    uint32_t m_ulResponseSize;
    uint32_t m_ulResponseSent;
    StubTestVars m_TestVars;
    int32_t m_nState;
    bool m_bCallCallbacksOnNavigate;
};

} // namespace KvTest
