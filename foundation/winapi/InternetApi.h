// The WinINet functions whose effects callers must be able to observe: sending a request and
// closing a handle (a handle closed twice may already belong to another request).
#pragma once

#include "foundation/winapi/WinApiPlatform.h"

#include <wininet.h>

namespace KvWinApi {

// One pure virtual operation per Windows function; the order of the
// operations is part of the interface and must not change.
class IInternetApi
{
public:
    virtual BOOL HttpSendRequest(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional, DWORD dwOptionalLength) = 0;
    virtual BOOL InternetCloseHandle(HINTERNET hInternet) = 0;
    virtual BOOL InternetSetOption(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength) = 0;

    virtual ~IInternetApi() {}
};

class CInternetApi : public IInternetApi
{
public:
    CInternetApi();
    CInternetApi(const CInternetApi&) = delete;
    CInternetApi& operator=(const CInternetApi&) = delete;
    ~CInternetApi() override;

    BOOL HttpSendRequest(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional, DWORD dwOptionalLength) override;
    BOOL InternetCloseHandle(HINTERNET hInternet) override;
    BOOL InternetSetOption(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength) override;
};

} // namespace KvWinApi

extern KvWinApi::IInternetApi* g_pInternetApi;
