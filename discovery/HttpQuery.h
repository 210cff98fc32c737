#pragma once
// The small WinINet client of the metadata queries: one connection to a printer's address and port.
#include <winsock2.h>
#include <windows.h>
#include <wininet.h>

#include <string>

namespace KvDiscovery {

class CHttpQuery {
public:
    static const DWORD SendTimeoutMs = 10000;

    CHttpQuery(const std::wstring& server, unsigned short port);
    virtual ~CHttpQuery();
    CHttpQuery(const CHttpQuery&) = delete;
    CHttpQuery& operator=(const CHttpQuery&) = delete;

    // True when the request was sent, answered 200 and read completely; the answer's bytes are in
    // `answer`. timeoutMs bounds the whole exchange, each read of the answer included.
    bool Query(const wchar_t* object, const wchar_t* verb, const std::wstring& extraHeaders, const std::string& body,
               std::string& answer, DWORD timeoutMs = SendTimeoutMs);

    // Answers larger than this are refused: what the queries read is a few kilobytes.
    static const size_t MaxAnswerBytes = 1024 * 1024;

private:
    HINTERNET m_hConnect = nullptr;
    HINTERNET m_hInternet = nullptr;
};

} // namespace KvDiscovery
