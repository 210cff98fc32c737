// CHTTPClient: reading one response over a raw channel: the header, the status rules that decide
// whether a body is read, and bodies by length, chunked with trailers, or until the channel falls
// silent. Every size taken from the wire is checked before it is used.
#include "io/httpclient/HttpClient.h"
#include "io/httpclient/HttpClientInternal.h"

#include "foundation/utils/Progress.h"
#include "foundation/utils/StringUtils.h"

#include <cstring>
#include <cwctype>
#include <vector>

namespace KvIOStack {

using namespace KvErrorCode;

KV_IO_LOG_SOURCE_FILE(L"HTTPClient");

namespace {
const uint32_t kMaxReadRecord = 64 * 1024;
const DWORD kSilenceTimeoutMs = 500;
const uint32_t kMaxHeaderText = 1024;

bool FindCrLf(const uint8_t* bytes, uint32_t length, uint32_t* offset)
{
    for (uint32_t i = 0; i + 1 < length; ++i) {
        if (bytes[i] == '\r' && bytes[i + 1] == '\n') {
            *offset = i;
            return true;
        }
    }
    return false;
}

int HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether the bytes held can be the start of an answer: its status line begins with "HTTP/" (after
// empty lines, which a client may pass over). Bytes that cannot are no answer, however many follow.
bool CouldBeginAnswer(const uint8_t* bytes, uint32_t held)
{
    static const char kVersion[] = "HTTP/";
    uint32_t i = 0;
    while (i < held && (bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    for (uint32_t k = 0; k + 1 < sizeof(kVersion) && i + k < held; ++k) {
        if (bytes[i + k] != static_cast<uint8_t>(kVersion[k]))
            return false;
    }
    return true;
}

// Between a read on the connection and the caller's progress: it also answers "stop" once the answer
// has fallen behind its pace, so a read that waits on a printer ends at the connection's next wait
// turn rather than after a whole read time-out. The caller's own answer is asked first: its cancel
// stays a cancel.
class CPacedProgress : public KvUtils::CProgress {
public:
    CPacedProgress(CAnswerPace& pace, KvUtils::IProgress* caller) : m_pace(pace), m_caller(caller) {}
    bool OnProgress(double percent, int messageId, va_list args) override
    {
        if (m_caller && !m_caller->OnProgress(percent, messageId, args)) {
            m_cancelled = true;
            return false;
        }
        return !m_pace.IsBehind();
    }
    int GetHoldCount() override { return m_caller ? m_caller->GetHoldCount() : 0; }
    bool Cancelled() const { return m_cancelled; }

private:
    CAnswerPace& m_pace;
    KvUtils::IProgress* m_caller;
    bool m_cancelled = false;
};

std::wstring Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}
} // namespace

bool CHTTPClient::IsHeaderComplete(const uint8_t* buffer, uint32_t held, uint32_t* headerLength)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::IsHeaderComplete");
    if (held < 4)
        return false;
    for (uint32_t i = 0; i + 3 < held; ++i) {
        if (buffer[i] == '\r' && buffer[i + 1] == '\n' && buffer[i + 2] == '\r' && buffer[i + 3] == '\n') {
            *headerLength = i + 4;
            return true;
        }
    }
    return false;
}

HRESULT CHTTPClient::ReadData(void* destination, uint32_t count, uint32_t* bytesRead,
                              KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::ReadData");
    *bytesRead = 0;
    if (m_Pace.IsBehind()) {
        KV_LOG_ERROR(L"CHTTPClient::ReadData the answer fell behind: %s (Error_Timeout)", m_Pace.Describe());
        return KV_LOG_RETURN(Error_Timeout);
    }
    CPacedProgress paced(m_Pace, progress);
    KvUtils::CProgressAggregator local(&paced, 1);
    const HRESULT hr = m_pIDeviceConnection->Read(destination, count, bytesRead, &local);
    m_Pace.Count(*bytesRead);
    if (hr != S_OK)
        KV_LOG_ERROR(L"%s m_pIDeviceConnection->Read returned 0x%08X", L"KvIOStack::CHTTPClient::ReadData",
                     static_cast<unsigned>(hr));
    if (m_pCurrentParams && m_pCurrentParams->GetReadStatusCallback())
        m_pCurrentParams->GetReadStatusCallback()(static_cast<const uint8_t*>(destination), *bytesRead,
                                                  m_pCurrentParams->GetReadStatusParam());
    const bool goOn = local.SetMessage(11);
    if (hr == IOError_Fail) {
        KV_LOG_ERROR(L"CHTTPClient::ReadData m_pIDeviceConnection->Read (IOError_Fail) Error_IO_Read_Fail");
        return KV_LOG_RETURN(Error_IO_Read_Fail);
    }
    if (hr == IOError_Timeout) {
        KV_LOG_ERROR(L"CHTTPClient::ReadData m_pIDeviceConnection->Read Error_Timeout 0x%08X",
                     static_cast<unsigned>(Error_Timeout));
        return KV_LOG_RETURN(Error_Timeout);
    }
    if (hr == S_OK && *bytesRead == 0) {
        KV_LOG_ERROR(L"CHTTPClient::ReadData  m_pIDeviceConnection->Read ulBytesRead = 0 Error_Timeout 0x%08X",
                     static_cast<unsigned>(Error_Timeout));
        return KV_LOG_RETURN(Error_Timeout);
    }
    if (!goOn || hr == IOError_Aborted) {
        // The caller's cancel is a cancel; a stop of the pace's own is the answer's time-out.
        if (paced.Cancelled() || !m_Pace.IsBehind())
            return KV_LOG_RETURN(Error_Cancelled);
        KV_LOG_ERROR(L"CHTTPClient::ReadData the answer fell behind: %s (Error_Timeout)", m_Pace.Describe());
        return KV_LOG_RETURN(Error_Timeout);
    }
    // Any other code ends the reading, so a read that brings nothing cannot repeat without end.
    if (hr != S_OK)
        return KV_LOG_RETURN(Error_IO_Read_Fail);
    return KV_LOG_RETURN(S_OK);
}

HRESULT CHTTPClient::ReadHeader(uint8_t* buffer, uint32_t& held, KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::ReadHeader");
    KvUtils::CProgressAggregator local(progress, 1);
    local.Hold(true);
    for (;;) {
        uint32_t headerLength = 0;
        if (!CouldBeginAnswer(buffer, held)) {
            KV_LOG_ERROR(L"CHTTPClient::ReadHeader the bytes read begin no answer (Error_IO_Read_Fail)");
            return KV_LOG_RETURN(Error_IO_Read_Fail);
        }
        if (IsHeaderComplete(buffer, held, &headerLength)) {
            m_RawHeader.assign(reinterpret_cast<const char*>(buffer), headerLength);
            return KV_LOG_RETURN(S_OK);
        }
        if (held >= kHeaderBufferSize) {
            KV_LOG_ERROR(L"CHTTPClient::ReadHeader header does not fit into %lu bytes (Error_IO_Read_Fail)",
                         static_cast<unsigned long>(kHeaderBufferSize));
            return KV_LOG_RETURN(Error_IO_Read_Fail);
        }
        uint32_t got = 0;
        const HRESULT hr = ReadData(buffer + held, kHeaderBufferSize - held, &got, &local);
        held += got;
        if (got == 0) {
            if (hr != S_OK)
                return KV_LOG_RETURN(hr);
            KV_LOG_ERROR(L"CHTTPClient::ReadHeader zero bytes read (Error_IO_Read_Fail)");
            return KV_LOG_RETURN(Error_IO_Read_Fail);
        }
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        if (!local.SetMessage(11))
            return KV_LOG_RETURN(Error_Cancelled);
    }
}

HRESULT CHTTPClient::ParseStatusFromHeader(const uint8_t* header, uint32_t length, uint32_t* position)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::ParseStatusFromHeader");
    if (!header || length == 0) {
        KV_LOG_ERROR(L"%s Error_Fail pHeader is null or ulHeaderLen is zero",
                     L"KvIOStack::CHTTPClient::ParseStatusFromHeader");
        return KV_LOG_RETURN(Error_Fail);
    }
    uint32_t blank = 0;
    bool found = false;
    for (uint32_t i = 0; i + 1 + 4 < length; ++i) {
        if (header[i] == ' ' && header[i + 1] != ' ') {
            blank = i;
            found = true;
            break;
        }
    }
    if (!found)
        return KV_LOG_RETURN(Error_Fail);
    int status = 0;
    for (uint32_t i = blank + 1; i < blank + 4; ++i) {
        // A status code is three digits; anything else is no HTTP answer.
        if (header[i] < '0' || header[i] > '9')
            return KV_LOG_RETURN(Error_Fail);
        status = status * 10 + (header[i] - '0');
    }
    if (status > 505)
        return KV_LOG_RETURN(Error_Fail);
    const uint32_t statusEnd = blank + 5;
    if (statusEnd >= length - 4) {
        KV_LOG_ERROR(L"%s Error_Fail invalid header ulStatusLen=%d ulHeaderLen=%d",
                     L"KvIOStack::CHTTPClient::ParseStatusFromHeader", static_cast<int>(statusEnd),
                     static_cast<int>(length));
        return KV_LOG_RETURN(Error_Fail);
    }
    m_nStatusCode = status;
    // The rest of the status line; searched from just after the code so that a status line
    // without a reason phrase does not swallow the next header line.
    uint32_t lineEnd = 0;
    if (!FindCrLf(header + blank + 4, length - blank - 4, &lineEnd))
        return KV_LOG_RETURN(Error_Fail);
    *position = blank + 4 + lineEnd + 2;
    return KV_LOG_RETURN(S_OK);
}

bool CHTTPClient::FindNextHeaderLen(const uint8_t* text, uint32_t length, uint32_t* lineLength)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::FindNextHeaderLen");
    uint32_t end = 0;
    if (!FindCrLf(text, length, &end))
        return false;
    *lineLength = end + 2;
    return true;
}

bool CHTTPClient::ParseHeader(const uint8_t* line, uint32_t length)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::ParseHeader");
    uint32_t textLength = length;
    if (textLength >= 2 && line[textLength - 2] == '\r' && line[textLength - 1] == '\n')
        textLength -= 2;
    for (uint32_t i = 0; i + 1 < textLength; ++i) {
        if (line[i] == ':' && line[i + 1] == ' ') {
            const uint32_t valueLength = textLength - i - 2;
            if (i >= kMaxHeaderText || valueLength >= kMaxHeaderText)
                return false;
            const std::wstring name = FromCodePage1252(reinterpret_cast<const char*>(line), i);
            const std::wstring value = FromCodePage1252(reinterpret_cast<const char*>(line) + i + 2, valueLength);
            m_ResponseHeaders[name] = value;
            return true;
        }
    }
    return false;
}

HRESULT CHTTPClient::ParseResponseHeader(const uint8_t* header, uint32_t length)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::ParseResponseHeader");
    uint32_t position = 0;
    HRESULT hr = ParseStatusFromHeader(header, length, &position);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    while (position < length) {
        uint32_t lineLength = 0;
        if (!FindNextHeaderLen(header + position, length - position, &lineLength))
            return KV_LOG_RETURN(Error_Fail);
        if (lineLength == 2)
            break;
        ParseHeader(header + position, lineLength);
        position += lineLength;
    }
    return KV_LOG_RETURN(S_OK);
}

bool CHTTPClient::IsContentChunked()
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::IsContentChunked");
    const wchar_t* encoding = GetHeaderEntry(L"Transfer-Encoding");
    return encoding && _wcsicmp(encoding, L"Chunked") == 0;
}

bool CHTTPClient::IsContentLengthSpecified(int64_t* contentLength)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::IsContentLengthSpecified");
    const wchar_t* text = GetHeaderEntry(L"Content-Length");
    if (!text)
        return false;
    // Digits only, with the blanks HTTP allows around a value. Anything else, or a number beyond
    // 32 bits, is -1: where the body ends cannot be told.
    int64_t length = 0;
    *contentLength = KvUtils::CStringUtils::ReadWholeDecimal(Trim(text), 0, UINT32_MAX, length,
                                                             KvUtils::CStringUtils::DecimalLead::DigitsOnly)
                         ? length
                         : -1;
    return true;
}

bool CHTTPClient::AnswerHasNoBody(EHTTPRequestMethod method)
{
    if (method == HTTPMethodHead || m_nStatusCode == 204 || m_nStatusCode == 304)
        return true;
    int64_t announced = -1;
    return !IsContentChunked() && IsContentLengthSpecified(&announced) && announced == 0;
}

HRESULT CHTTPClient::CheckBufferedLimit(uint64_t total)
{
    // Only a body that stays in memory is bounded; one handed out buffer by buffer is not.
    const bool streamed = m_Content.GetMode() == ContentBufferModeFixedSize && m_pCurrentParams &&
                          m_pCurrentParams->GetReadContentCallback();
    if (!streamed && total > kMaxBufferedContent) {
        KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::CheckBufferedLimit");
        KV_LOG_ERROR(L"response body of at least %I64u bytes exceeds the %lu bytes kept in memory",
                     static_cast<unsigned long long>(total), static_cast<unsigned long>(kMaxBufferedContent));
        return KV_LOG_RETURN(Error_OutOfMemory);
    }
    return S_OK;
}

HRESULT CHTTPClient::InitializeContent(uint32_t modeZeroSize)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::InitializeContent");
    const int32_t mode = m_pCurrentParams ? m_pCurrentParams->GetContentBufferMode() : ContentBufferModeSingle;
    if (mode == ContentBufferModeFixedSize) {
        const uint32_t size = m_pCurrentParams->GetContentBufferSize();
        // The manager would drop every byte of such a body and report success.
        if (size == 0) {
            KV_LOG_ERROR(L"content-buffer mode 1 needs a buffer size; the body cannot be kept");
            return KV_LOG_RETURN(Error_InvalidArg);
        }
        m_Content.Initialize(ContentBufferModeFixedSize, size);
        return KV_LOG_RETURN(S_OK);
    }
    if (mode != ContentBufferModeSingle) {
        KV_LOG_ERROR(L"unknown content-buffer mode %d; the body cannot be kept", static_cast<int>(mode));
        return KV_LOG_RETURN(Error_InvalidArg);
    }
    m_Content.Initialize(ContentBufferModeSingle, modeZeroSize);
    return KV_LOG_RETURN(S_OK);
}

HRESULT CHTTPClient::DeliverAdded(const ContentBuffer* added)
{
    HTTPReadContentCallback callback = m_pCurrentParams ? m_pCurrentParams->GetReadContentCallback() : nullptr;
    if (!callback)
        return S_OK;
    const uintptr_t parameter = m_pCurrentParams->GetReadContentParam();
    if (m_Content.GetMode() == ContentBufferModeFixedSize) {
        while (m_Content.IsTopBufferFull()) {
            ContentBuffer full{nullptr, 0, 0};
            if (m_Content.RemoveContent(&full) != ContentBuffer_Success || !full.data)
                break;
            const bool goOn = callback(&full, parameter);
            m_Content.FreeContentBuffer(&full);
            if (!goOn)
                return Error_Cancelled;
        }
        return S_OK;
    }
    if (added && added->used) {
        ContentBuffer copy = *added;
        if (!callback(&copy, parameter))
            return Error_Cancelled;
    }
    return S_OK;
}

// A streamed body ends mostly in a partly filled buffer, which only the end of the body lets go.
HRESULT CHTTPClient::DeliverRest()
{
    HTTPReadContentCallback callback = m_pCurrentParams ? m_pCurrentParams->GetReadContentCallback() : nullptr;
    if (!callback || m_Content.GetMode() != ContentBufferModeFixedSize)
        return S_OK;
    while (m_Content.GetContentBufferUsed() != 0) {
        ContentBuffer rest{nullptr, 0, 0};
        if (m_Content.RemoveContent(&rest) != ContentBuffer_Success || !rest.data)
            break;
        const bool goOn = callback(&rest, m_pCurrentParams->GetReadContentParam());
        m_Content.FreeContentBuffer(&rest);
        if (!goOn)
            return Error_Cancelled;
    }
    return S_OK;
}

HRESULT CHTTPClient::AddHeldBody(const uint8_t* bytes, uint32_t count)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::AddHeldBody");
    if (count == 0)
        return KV_LOG_RETURN(S_OK);
    HRESULT hr = CheckBufferedLimit(static_cast<uint64_t>(m_Content.GetContentBufferUsed()) + count);
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    ContentBuffer record{const_cast<uint8_t*>(bytes), count, count};
    hr = MapContentBufferErrorToHttpClientError(m_Content.AddContent(&record));
    if (hr != S_OK)
        return KV_LOG_RETURN(hr);
    return KV_LOG_RETURN(DeliverAdded(&record));
}

HRESULT CHTTPClient::ReadContentNumBytes(uint32_t count, uint32_t* bytesRead, KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::ReadContentNumBytes");
    KvUtils::CProgressAggregator local(progress, 1);
    local.Hold(true);
    *bytesRead = 0;
    HRESULT result = S_OK;
    while (*bytesRead < count) {
        // The record is bounded: a length from the wire must not decide how much we allocate.
        const uint32_t missing = count - *bytesRead;
        const uint32_t wanted = missing < kMaxReadRecord ? missing : kMaxReadRecord;
        ContentBuffer record{nullptr, 0, 0};
        result = MapContentBufferErrorToHttpClientError(m_Content.GetEmptyContentBuffer(&record, wanted));
        if (result != S_OK || !record.data) {
            result = Error_OutOfMemory;
            break;
        }
        uint32_t got = 0;
        result = ReadData(record.data, wanted, &got, &local);
        if (result == S_OK) {
            record.used = got;
            *bytesRead += got;
            result = CheckBufferedLimit(static_cast<uint64_t>(m_Content.GetContentBufferUsed()) + got);
            if (result == S_OK)
                result = MapContentBufferErrorToHttpClientError(m_Content.AddContent(&record));
            if (result == S_OK)
                result = DeliverAdded(&record);
        }
        m_Content.FreeContentBuffer(&record);
        if (!local.SetMessage(0) && result == S_OK)
            result = Error_Cancelled;
        if (result != S_OK)
            break;
    }
    const HRESULT delivered = DeliverRest();
    if (result == S_OK)
        result = delivered;
    return KV_LOG_RETURN(result);
}

HRESULT CHTTPClient::ReadContentChunked(uint8_t* buffer, uint32_t held, uint32_t headerLength, bool* endRead,
                                        KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::ReadContentChunked");
    KvUtils::CProgressAggregator local(progress, 1);
    local.Hold(true);
    *endRead = false;
    uint32_t position = headerLength;
    uint64_t total = 0;
    // Each chunk's data must be followed by CR LF; where it is not, the sizes did not tell the truth.
    bool dataEndsSeen = true;
    auto compact = [&]() {
        memmove(buffer, buffer + position, held - position);
        held -= position;
        position = 0;
    };

    for (;;) {
        uint32_t lineEnd = 0;
        while (!FindCrLf(buffer + position, held - position, &lineEnd)) {
            if (held >= kHeaderBufferSize && position > 0)
                compact();
            if (held >= kHeaderBufferSize) {
                KV_LOG_ERROR(L"%s Error_Fail no more space in buffer used=%d len=%d",
                             L"KvIOStack::CHTTPClient::ReadContentChunked", static_cast<int>(held),
                             static_cast<int>(kHeaderBufferSize));
                return KV_LOG_RETURN(Error_Fail);
            }
            uint32_t got = 0;
            const HRESULT hr = ReadData(buffer + held, 1, &got, &local);
            if (hr != S_OK)
                return KV_LOG_RETURN(hr);
            held += got;
        }
        // Leading hexadecimal digits; extensions after them are ignored. No digit, or a size that
        // does not fit 32 bits, is a malformed body.
        uint64_t size = 0;
        uint32_t digits = 0;
        for (uint32_t i = position; i < position + lineEnd && HexValue(buffer[i]) >= 0; ++i, ++digits) {
            size = size * 16 + static_cast<uint64_t>(HexValue(buffer[i]));
            if (size > UINT32_MAX) {
                KV_LOG_ERROR(L"%s Error_Fail chunk size does not fit 32 bits", L"KvIOStack::CHTTPClient::ReadContentChunked");
                return KV_LOG_RETURN(Error_Fail);
            }
        }
        if (digits == 0) {
            KV_LOG_ERROR(L"%s Error_Fail chunk-size line without a size", L"KvIOStack::CHTTPClient::ReadContentChunked");
            return KV_LOG_RETURN(Error_Fail);
        }
        total += size;
        HRESULT hr = CheckBufferedLimit(total);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        KV_LOG_INFO(1, L"ReadContentChunked: next chunksize is %ld bytes", static_cast<long>(size));
        position += lineEnd + 2;
        if (size == 0) {
            // The last chunks may have come whole with earlier reads, never through a read of their own.
            hr = DeliverRest();
            if (hr != S_OK)
                return KV_LOG_RETURN(hr);
            break;
        }

        const uint32_t chunkSize = static_cast<uint32_t>(size);
        const uint32_t available = held - position;
        uint32_t remaining = 0;
        const uint8_t* start = buffer + position;
        uint32_t taken = chunkSize;
        if (available < chunkSize) {
            taken = available;
            remaining = chunkSize - available;
        }
        hr = AddHeldBody(start, taken);
        if (available < chunkSize)
            held = position = 0;
        else
            position += chunkSize;
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        if (remaining) {
            uint32_t got = 0;
            hr = ReadContentNumBytes(remaining, &got, &local);
            KV_LOG_INFO(1, L"ReadContentChunked: ReadContentNumBytes requested %ld bytes, read %ld bytes",
                        static_cast<long>(remaining), static_cast<long>(got));
            if (hr != S_OK)
                return KV_LOG_RETURN(hr);
        }
        // The CR LF after the data: a body that goes on without it is taken as it came, but its end
        // is not trusted.
        if (held - position >= 2) {
            dataEndsSeen = dataEndsSeen && buffer[position] == '\r' && buffer[position + 1] == '\n';
            position += 2;
            if (kHeaderBufferSize - position < 5)
                compact();
        } else {
            const uint32_t kept = held - position;
            memmove(buffer, buffer + position, kept);
            uint32_t filled = kept;
            while (filled < 2) {
                uint32_t got = 0;
                hr = ReadData(buffer + filled, 2 - filled, &got, &local);
                if (hr != S_OK)
                    return KV_LOG_RETURN(hr);
                filled += got;
            }
            dataEndsSeen = dataEndsSeen && buffer[0] == '\r' && buffer[1] == '\n';
            held = position = 0;
        }
    }

    const wchar_t* trailer = GetHeaderEntry(L"Trailer");
    if (trailer) {
        std::vector<std::wstring> names;
        std::wstring list(trailer);
        size_t start = 0;
        for (;;) {
            const size_t comma = list.find(L',', start);
            names.push_back(Trim(list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start)));
            if (comma == std::wstring::npos)
                break;
            start = comma + 1;
        }
        for (size_t n = 0; n < names.size(); ++n) {
            compact();
            for (;;) {
                uint32_t lineEnd = 0;
                if (FindCrLf(buffer, held, &lineEnd) && lineEnd > 0) {
                    ParseHeader(buffer, lineEnd + 2);
                    if (m_RawHeader.size() >= 2)
                        m_RawHeader.insert(m_RawHeader.size() - 2, reinterpret_cast<const char*>(buffer), lineEnd + 2);
                    position = lineEnd + 2;
                    break;
                }
                if (held >= kHeaderBufferSize) {
                    KV_LOG_ERROR(L"%s Error_Fail no more space in buffer while reading trailing headers, used=%d len=%d",
                                 L"KvIOStack::CHTTPClient::ReadContentChunked", static_cast<int>(held),
                                 static_cast<int>(kHeaderBufferSize));
                    return KV_LOG_RETURN(Error_Fail);
                }
                uint32_t got = 0;
                const HRESULT hr = ReadData(buffer + held, 1, &got, &local);
                if (hr != S_OK)
                    return KV_LOG_RETURN(hr);
                held += got;
            }
        }
        for (const std::wstring& name : names) {
            if (!GetHeaderEntry(name.c_str())) {
                KV_LOG_ERROR(L"%s Error_Fail header entry is null", L"KvIOStack::CHTTPClient::ReadContentChunked");
                return KV_LOG_RETURN(Error_Fail);
            }
        }
    }
    compact();
    HRESULT closing = S_OK;
    const bool closingRead = ReadClosingLine(buffer, held, &closing, &local);
    if (closing == Error_Cancelled)
        return KV_LOG_RETURN(closing);
    *endRead = closingRead && dataEndsSeen;
    if (!local.Step(11))
        return KV_LOG_RETURN(Error_Cancelled);
    KV_LOG_INFO(1, L"ReadContentChunked: Content Size from HTTP response data: %d", static_cast<int>(total));
    return KV_LOG_RETURN(S_OK);
}

// The empty line that closes a chunked message, read so that the next byte on the connection can be
// the next answer's: true when exactly CR LF came and nothing beyond it. The body is whole without it,
// so a printer that leaves it out costs a short wait and the connection, not the answer.
bool CHTTPClient::ReadClosingLine(uint8_t* buffer, uint32_t held, HRESULT* result,
                                  KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::ReadClosingLine");
    const DWORD savedTimeout = m_pIDeviceConnection->GetReadTimeout();
    if (savedTimeout > kSilenceTimeoutMs)
        m_pIDeviceConnection->SetReadTimeout(kSilenceTimeoutMs);
    *result = S_OK;
    while (held < 2 && *result == S_OK) {
        uint32_t got = 0;
        *result = ReadData(buffer + held, 2 - held, &got, progress);
        held += got;
    }
    m_pIDeviceConnection->SetReadTimeout(savedTimeout);
    return held == 2 && buffer[0] == '\r' && buffer[1] == '\n';
}

HRESULT CHTTPClient::ReadResponse(KvUtils::CProgressAggregator* progress)
{
    KV_HTTP_LOG_FUNCTION(L"KvIOStack::CHTTPClient::ReadResponse");
    KvUtils::CProgressAggregator reader(progress, 4);
    m_Pace.Start(m_pIDeviceConnection->GetReadTimeout());
    m_bAnswerEndRead = false;
    // Set only where the answer's last byte is known to be read and nothing beyond it was.
    bool endRead = false;
    std::vector<uint8_t> storage(kHeaderBufferSize, 0);
    uint8_t* buffer = storage.data();
    uint32_t held = 0;
    uint32_t headerLength = 0;
    uint32_t contentLength = 0;
    HRESULT result = S_OK;
    EReadState state = rs_start;
    const EHTTPRequestMethod method = m_pCurrentParams ? m_pCurrentParams->GetHTTPRequestMethod() : HTTPMethodGet;

    while (state != rs_done) {
        switch (state) {
        case rs_start:
            m_ResponseHeaders.clear();
            m_RawHeader.clear();
            m_Content.CleanUp();
            contentLength = 0;
            // After an interim answer the bytes already held are the start of the next header.
            if (headerLength && held > headerLength) {
                memmove(buffer, buffer + headerLength, held - headerLength);
                held -= headerLength;
            } else {
                held = 0;
            }
            memset(buffer + held, 0, kHeaderBufferSize - held);
            headerLength = 0;
            state = reader.SetMessage(11) ? rs_readHeader : rs_done;
            if (state == rs_done)
                result = Error_Cancelled;
            break;

        case rs_readHeader:
            result = ReadHeader(buffer, held, &reader);
            if (result == Error_Timeout) {
                KV_LOG_ERROR(L"CHTTPClient::ReadResponse ReadHeader failed (Error_Timeout=>Error_IO_Read_Fail)");
                result = Error_IO_Read_Fail;
            }
            if (result != S_OK) {
                state = rs_done;
            } else if (!reader.Step(11)) {
                result = Error_Cancelled;
                state = rs_done;
            } else {
                state = rs_parseHeader;
            }
            break;

        case rs_parseHeader: {
            headerLength = static_cast<uint32_t>(m_RawHeader.size());
            if (ParseResponseHeader(buffer, headerLength) != S_OK) {
                KV_LOG_ERROR(L"CHTTPClient::ReadResponse ParseResponseHeader failed (Error_IO_Read_Fail)");
                result = Error_IO_Read_Fail;
                state = rs_done;
                break;
            }
            int64_t announced = 0;
            if (m_nStatusCode >= 100 && m_nStatusCode < 200) {
                // Every 1xx is interim (102 Processing, 103 Early Hints, ...): the final answer follows,
                // within the same time as a header without them.
                state = rs_start;
                break;
            }
            m_Pace.BeginBody(held - headerLength);
            if (m_nStatusCode > 200 && m_nStatusCode != 401) {
                // Its body is not read: the answer ends with its header only when it has none.
                endRead = held == headerLength && AnswerHasNoBody(method);
                state = rs_done;
            } else if (IsContentChunked()) {
                // The chunks decide; a Content-Length beside them is ignored.
                state = rs_readContentChunked;
            } else if (IsContentLengthSpecified(&announced)) {
                if (announced < 0) {
                    KV_LOG_ERROR(L"CHTTPClient::ReadResponse invalid Content-Length (Error_IO_Read_Fail)");
                    result = Error_IO_Read_Fail;
                    state = rs_done;
                } else {
                    contentLength = static_cast<uint32_t>(announced);
                    endRead = method == HTTPMethodHead && held == headerLength;
                    state = method == HTTPMethodHead ? rs_done : rs_readContentKnownSize;
                }
            } else {
                // A PUT's answer without a length is taken without its body, which may still follow.
                state = method == HTTPMethodPut ? rs_done : rs_readContentUntilTimeout;
            }
            break;
        }

        case rs_readContentKnownSize: {
            reader.Hold(true);
            const bool streamed = m_pCurrentParams && m_pCurrentParams->GetContentBufferMode() == ContentBufferModeFixedSize;
            result = streamed ? S_OK : CheckBufferedLimit(contentLength);
            if (result == S_OK)
                result = InitializeContent(contentLength < kFirstBodyBuffer ? contentLength : kFirstBodyBuffer);
            // The body is exactly the bytes announced: whatever came beyond them with the header's
            // read belongs to no answer we know of, and the connection is not used again.
            const uint32_t heldBody = held - headerLength;
            const bool beyondLength = heldBody > contentLength;
            if (result == S_OK)
                result = AddHeldBody(buffer + headerLength, beyondLength ? contentLength : heldBody);
            if (result == S_OK && !beyondLength) {
                uint32_t got = 0;
                result = ReadContentNumBytes(contentLength - heldBody, &got, &reader);
                if (result == Error_Timeout) {
                    KV_LOG_ERROR(L"CHTTPClient::ReadResponse rs_readContentKnownSize CopyDataToContentBuffer timed out (Error_IO_Read_Fail)");
                    result = Error_IO_Read_Fail;
                }
                endRead = result == S_OK;
            } else if (result == S_OK) {
                KV_LOG_ERROR(L"CHTTPClient::ReadResponse %lu bytes beyond the announced length are dropped",
                             static_cast<unsigned long>(heldBody - contentLength));
                result = DeliverRest();
            }
            reader.Hold(false);
            state = rs_done;
            break;
        }

        case rs_readContentUntilTimeout: {
            reader.Hold(true);
            result = InitializeContent(4096);
            if (result == S_OK)
                result = AddHeldBody(buffer + headerLength, held - headerLength);
            if (result == S_OK) {
                const DWORD savedTimeout = m_pIDeviceConnection->GetReadTimeout();
                m_pIDeviceConnection->SetReadTimeout(kSilenceTimeoutMs);
                uint32_t got = 0;
                do {
                    result = ReadContentNumBytes(4096, &got, &reader);
                } while (result == S_OK);
                m_pIDeviceConnection->SetReadTimeout(savedTimeout);
                if (result == Error_Timeout)
                    result = S_OK;
                else if (result == Error_IO_Read_Fail)
                    result = S_FALSE;
            }
            reader.Hold(false);
            state = rs_done;
            break;
        }

        case rs_readContentChunked:
            reader.Hold(true);
            result = InitializeContent(4096);
            if (result == S_OK)
                result = ReadContentChunked(buffer, held, headerLength, &endRead, &reader);
            // Both framings at once may be an answer split in two: read by its chunks, but never
            // trusted to end where they do.
            if (GetHeaderEntry(L"Content-Length"))
                endRead = false;
            reader.Hold(false);
            state = rs_done;
            break;

        default:
            state = rs_done;
            break;
        }
    }

    // Whatever a state made of its time-out (end of a body without length, a header that failed), an
    // answer that fell behind its pace ends with the time-out.
    if (m_Pace.Behind() != CAnswerPace::EBehind::No && result != Error_Cancelled) {
        KV_LOG_ERROR(L"CHTTPClient::ReadResponse %s (Error_Timeout)", m_Pace.Describe());
        result = Error_Timeout;
    }
    m_Pace.Stop();
    if (!reader.Step(11))
        result = Error_Cancelled;
    m_bAnswerEndRead = endRead && result == S_OK;
    if (m_nStatusCode == 401)
        SetupAuthentication();
    KV_LOG_BUFFER_LENGTH(KvLogging::LogFlagInfoLevel(3), L"response body", m_Content.GetContentBufferUsed());
    return KV_LOG_RETURN(result);
}

} // namespace KvIOStack
