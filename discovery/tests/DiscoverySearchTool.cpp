// A command-line client of the discovery library for the network-namespace tests: runs one search
// through the entry points and prints each callback as one line.
//
//     kv_discovery_search.exe type|id|address [text] [--cancel-at PERCENT]
//
// Lines: "ADD uuid|ip|manufacturer|model|serial|services|adapter|hardware|host", "REMOVE uuid",
// "COMPLETE", "FAILED code", "RESULT code milliseconds" (last).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "discovery/DiscoveryLib.h"
#include "foundation/utils/StringUtils.h"

using namespace KvDiscovery;

namespace {

// Null or empty text becomes an empty string, so printf never gets a null pointer for %s.
std::string Utf8(const wchar_t* text)
{
    return text && *text ? KvUtils::CStringUtils::WideToUtf8(text, static_cast<int>(wcslen(text))) : std::string();
}

// Prints each callback as one line. ADD and REMOVE flush at once, so a process reading the pipe
// sees devices as they arrive.
class CPrintingClient : public IDiscoveryClient {
public:
    int cancelAt = -1;

    void Add(IDiscoveredDevice* d, void*) override
    {
        std::printf("ADD %s|%s|%s|%s|%s|%u|%d|%s|%s\n", Utf8(d->GetUUID()).c_str(), Utf8(d->GetIPAddress()).c_str(),
                    Utf8(d->GetManufacturer()).c_str(), Utf8(d->GetModelName()).c_str(), Utf8(d->GetSerialNumber()).c_str(),
                    d->GetServices(), d->GetAdapterType(), Utf8(d->GetHardwareAddress()).c_str(), Utf8(d->GetHostName()).c_str());
        std::fflush(stdout);
    }
    void Remove(IDiscoveredDevice* d, void*) override
    {
        std::printf("REMOVE %s\n", Utf8(d->GetUUID()).c_str());
        std::fflush(stdout);
    }
    void SearchComplete(void*) override { std::printf("COMPLETE\n"); }
    void SearchFailed(DiscoveryResult result, void*) override { std::printf("FAILED %d\n", result); }
    bool SearchProgress(unsigned char percent, void*) override
    {
        // A negative cancelAt never cancels. 0 cancels at the first report, since every percent is
        // at least 0.
        if (cancelAt >= 0 && percent >= cancelAt) {
            std::printf("CANCEL %u\n", percent);
            std::fflush(stdout);
            // Returning false refuses the report, which is how a client cancels the search.
            return false;
        }
        return true;
    }
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kv_discovery_search type|id|address [text] [--cancel-at PERCENT]\n");
        return 2;
    }
    const std::wstring kind = argv[1];
    const wchar_t* text = nullptr;
    CPrintingClient client;
    // A bare argument becomes the search text, and the last one wins. A trailing "--cancel-at"
    // with no value after it is taken as text as well.
    for (int i = 2; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--cancel-at") == 0 && i + 1 < argc) {
            int64_t percent = 0;
            // Only whole ASCII decimals from 0 to 100 are accepted; anything else ends the program
            // with the usage exit code 2.
            if (!KvUtils::CStringUtils::ReadWholeDecimal(argv[++i], 0, 100, percent)) {
                std::fprintf(stderr, "--cancel-at takes a percentage from 0 to 100 in ASCII digits\n");
                return 2;
            }
            client.cancelAt = static_cast<int>(percent);
        } else {
            text = argv[i];
        }
    }
    // Exit code 3 means the library or server could not be set up. The search's own result goes
    // into the RESULT line, and the exit code stays 0.
    if (InitDiscoveryLib() != Discovery_Success) return 3;
    IDiscoveryServer* server = nullptr;
    if (CreateDiscoveryServer(0, &server) != Discovery_Success) return 3;
    server->RegisterClient(&client);
    const DWORD start = GetTickCount();
    DiscoveryResult result;
    // Any kind other than "id" or "address" searches by type, and the text may be null there.
    if (kind == L"id") {
        result = server->SearchById(text, nullptr);
    } else if (kind == L"address") {
        result = server->SearchByAddress(text, nullptr);
    } else {
        result = server->SearchByType(text, nullptr);
    }
    // The unsigned subtraction gives the right elapsed time even if the tick count wraps during
    // the search.
    std::printf("RESULT %d %lu\n", result, static_cast<unsigned long>(GetTickCount() - start));
    std::fflush(stdout);
    server->UnregisterClient(&client);
    DestroyDiscoveryServer(server);
    TermDiscoveryLib();
    return 0;
}
