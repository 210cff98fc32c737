// The measured side of the device I/O benchmark (io_bench.py is the driver):
//   kv_io_bench stream <host:port> <file>    the file to the sink in 2048-byte writes, as the firmware goes
//   kv_io_bench gets <host:port> <uri> <n> [skip-drain]   n GETs over one held session
// Prints the elapsed milliseconds of the measured part only (not Wine's start-up).
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "foundation/utils/StringUtils.h"
#include "io/httpclient/HttpClient.h"
#include "io/iostack/NetworkConnection.h"

using namespace KvIOStack;

namespace {

double NowMs()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int Stream(const wchar_t* address, const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    LARGE_INTEGER size;
    GetFileSizeEx(file, &size);
    std::vector<char> content(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
    CloseHandle(file);

    CIONetwork connection;
    if (connection.Initialize(address) != S_OK)
        return 3;
    connection.SetOpenTimeout(500);
    connection.SetWriteWaitInterval(1000);
    connection.SetWriteTimeout(10000);
    const double start = NowMs();
    if (connection.Open(nullptr) != S_OK)
        return 4;
    for (size_t offset = 0; offset < content.size(); offset += 2048) {
        const uint32_t block = static_cast<uint32_t>(content.size() - offset < 2048 ? content.size() - offset : 2048);
        uint32_t written = 0;
        if (connection.Write(content.data() + offset, block, &written, nullptr) != S_OK || written != block)
            return 5;
    }
    connection.Close();
    printf("%.1f\n", NowMs() - start);
    return 0;
}

int Gets(const wchar_t* address, const wchar_t* uri, int count, bool skipDrain)
{
    IDeviceConnection* connection = CHTTPClient::CreateNewConnection(false, address);
    if (!connection)
        return 3;
    CHTTPClient* client = new CHTTPClient(connection);
    client->AddRef();
    const double start = NowMs();
    int failures = client->OpenSession(nullptr, 0) == S_OK ? 0 : 1;
    for (int i = 0; i < count && !failures; ++i) {
        CHTTPNavigateParams params;
        params.SetURI(uri);
        if (skipDrain)
            params.SetFlags(NavigateFlagSkipEmptyDeviceResponse);
        if (client->Navigate(&params, nullptr) != S_OK || client->GetStatusCode() != 200)
            ++failures;
    }
    client->CloseSession();
    printf("%.1f\n", NowMs() - start);
    client->Dispose();
    connection->Dispose();
    return failures ? 6 : 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc >= 4 && wcscmp(argv[1], L"stream") == 0)
        return Stream(argv[2], argv[3]);
    // The run-time library's _wtoi took other scripts' digits and "5x" as 5: n is ASCII digits only.
    int64_t count = 0;
    const bool gets = argc >= 5 && wcscmp(argv[1], L"gets") == 0;
    if (gets && KvUtils::CStringUtils::ReadWholeDecimal(argv[4], 0, INT32_MAX, count))
        return Gets(argv[2], argv[3], static_cast<int>(count), argc >= 6);
    fprintf(stderr, "usage: kv_io_bench stream <host:port> <file> | gets <host:port> <uri> <n> [skip-drain]\n");
    return 1;
}
