/*
 * Forwards each WinINet operation unchanged to the Windows function, using the wide-character
 * variant where one exists. One file-scope instance is exposed through g_pInternetApi, and because
 * that pointer can be reassigned, sends and closes can go through another IInternetApi.
 */
#include "foundation/winapi/InternetApi.h"
#include "foundation/winapi/WinApiInstance.h"

namespace KvWinApi {

CInternetApi::CInternetApi() = default;

CInternetApi::~CInternetApi() = default;

BOOL CInternetApi::HttpSendRequest(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional, DWORD dwOptionalLength)
{
    return ::HttpSendRequestW(hRequest, lpszHeaders, dwHeadersLength, lpOptional, dwOptionalLength);
}

BOOL CInternetApi::InternetCloseHandle(HINTERNET hInternet)
{
    return ::InternetCloseHandle(hInternet);
}

BOOL CInternetApi::InternetSetOption(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength)
{
    return ::InternetSetOptionW(hInternet, dwOption, lpBuffer, dwBufferLength);
}

} // namespace KvWinApi

namespace {
KvWinApi::CInternetApi s_internetApi KV_WINAPI_INSTANCE;
}

KvWinApi::IInternetApi* g_pInternetApi = &s_internetApi;
