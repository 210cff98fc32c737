// Sockets first: their header must come before the one of Windows.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "devices/tests/NetworkTestSupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "devices/NetworkDevice.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/ZandtConfig.h"

namespace
{

// Global operator new blocks handed out minus those freed. It is atomic because any thread of the
// test program may allocate.
std::atomic<long> g_liveBlocks(0);

} // namespace

// Replaces the global allocator for the whole test program, so every plain or array new is
// counted. A size of 0 gets one byte, so each call returns a distinct non-null pointer, and an
// exhausted heap throws std::bad_alloc as the standard requires.
void* operator new(size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    ++g_liveBlocks;
    return block;
}

void* operator new[](size_t size)
{
    return operator new(size);
}

// A null pointer is neither counted nor freed, so deleting null leaves the count unchanged.
void operator delete(void* block) noexcept
{
    if (block == nullptr)
        return;
    --g_liveBlocks;
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    operator delete(block);
}

// The sized forms forward too, so the count stays balanced whichever form of delete the compiler
// picks.
void operator delete(void* block, size_t) noexcept
{
    operator delete(block);
}

void operator delete[](void* block, size_t) noexcept
{
    operator delete(block);
}

namespace KvNetTest
{

// The difference between two reads is the number of blocks allocated and not freed in between.
long LiveHeapBlocks()
{
    return g_liveBlocks.load();
}

std::wstring ScratchFolder()
{
    // Built once per process (a function-local static). The process id in its name keeps
    // concurrent test processes apart, and CreateDirectoryW's failure on an existing folder is
    // ignored.
    static const std::wstring folder = []() {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        std::wstring path = std::wstring(temp) + L"kv_netdev_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path.c_str(), nullptr);
        CreateDirectoryW((path + L"\\data").c_str(), nullptr);
        return path;
    }();
    return folder;
}

void WriteConfig(const std::wstring& modelName, const std::wstring& supportedModels)
{
    const std::wstring ini = ScratchFolder() + L"\\config.ini";
    // Deleting the file first leaves only the three keys written here.
    DeleteFileW(ini.c_str());
    WritePrivateProfileStringW(L"Directories", L"DataFolder", (ScratchFolder() + L"\\data").c_str(), ini.c_str());
    WritePrivateProfileStringW(L"DeviceInfo", L"ModelName", modelName.c_str(), ini.c_str());
    WritePrivateProfileStringW(L"DeviceInfo", L"SupportedMDLs", supportedModels.c_str(), ini.c_str());
    // The cache is reset after writing, so CZandtConfig reads the new file instead of earlier
    // values.
    KvUtils::CZandtConfig::ResetCache();
    KvUtils::CZandtConfig::SetProductFolder(ScratchFolder());
}

// Deletes every file in the directory of network device records; a failed delete is ignored.
void ClearRecords()
{
    const std::wstring folder = KvDeviceManager::CNetworkDevice::GetNetworkDevicesDirectory();
    std::vector<std::wstring> files;
    KvUtils::CFileUtils::EnumerateFiles(folder, L"*", files);
    for (const std::wstring& file : files)
        DeleteFileW(file.c_str());
}

size_t CountFiles(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    KvUtils::CFileUtils::EnumerateFiles(folder, L"*", files);
    return files.size();
}

std::wstring ReadText(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string raw = bytes.str();
    // A leading FF FE marks UTF-16 little-endian: the rest is read as two-byte wchar_t, and an odd
    // final byte is dropped. Any other file is widened byte by byte, with no UTF-8 decoding.
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(raw.data() + 2), (raw.size() - 2) / 2);
    return std::wstring(raw.begin(), raw.end());
}

void WriteText(const std::wstring& path, const std::string& text)
{
    // Binary and truncating, so the file holds exactly these bytes afterwards.
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out << text;
}

namespace
{

// Runs once before any test: a blank configuration and an existing records directory.
class CEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        WriteConfig(L"", L"");
        CreateDirectoryW(KvDeviceManager::CNetworkDevice::GetNetworkDevicesDirectory().c_str(), nullptr);
    }
};

// Registered during static initialization; gtest takes ownership of the environment and deletes
// it.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CEnvironment());

} // namespace

namespace
{

// Connects without blocking, so select caps the wait at two seconds; the first argument of select
// is ignored on Windows. On success the socket is put back to blocking, with a three-second
// receive timeout.
bool Connected(SOCKET s, const addrinfo& peer)
{
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    connect(s, peer.ai_addr, static_cast<int>(peer.ai_addrlen));
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(s, &writable);
    fd_set failed = writable;
    timeval wait = {2, 0};
    if (select(0, nullptr, &writable, &failed, &wait) != 1 || !FD_ISSET(s, &writable))
        return false;
    nonBlocking = 0;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    DWORD timeoutMs = 3000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof(timeoutMs));
    return true;
}

} // namespace

bool IsNumericAddress(const std::string& text)
{
    BYTE address[16];
    // Accepts only literal IPv4 or IPv6 addresses; host names fail.
    return InetPtonA(AF_INET, text.c_str(), address) == 1 || InetPtonA(AF_INET6, text.c_str(), address) == 1;
}

bool HttpExchange(const std::string& address, unsigned short port, const std::string& path, const std::string& body,
                  std::string& answer)
{
    WSADATA data;
    // Each call pairs its own WSAStartup with a WSACleanup at the end.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    addrinfo hints = {};
    // Numeric host and port only, so no name lookup is made.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* peer = nullptr;
    bool ok = false;
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &peer) == 0)
    {
        SOCKET s = socket(peer->ai_family, SOCK_STREAM, IPPROTO_TCP);
        if (s != INVALID_SOCKET && Connected(s, *peer))
        {
            // An IPv6 literal contains ':' and is bracketed in the Host header.
            const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
            // GET without a body, POST with a SOAP body. HTTP/1.0 with Connection: close makes the
            // server close the connection, which ends the read loop.
            std::string request = (body.empty() ? "GET " : "POST ") + path + " HTTP/1.0\r\nHost: " + host +
                                  "\r\nConnection: close\r\n";
            if (!body.empty())
                request += "Content-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n";
            request += "\r\n" + body;
            // A partial send counts as failure.
            if (send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size()))
            {
                std::string whole;
                char buffer[4096];
                int got = 0;
                // Reads until the connection closes, an error or the timeout. It stops once the
                // reply exceeds 1 MiB, so it may go over by one buffer.
                while ((got = recv(s, buffer, sizeof(buffer), 0)) > 0 && whole.size() < 1024 * 1024)
                    whole.append(buffer, static_cast<size_t>(got));
                const size_t headerEnd = whole.find("\r\n\r\n");
                // Only a 200 status with a complete header succeeds; answer is left unchanged
                // otherwise.
                if ((whole.compare(0, 12, "HTTP/1.1 200") == 0 || whole.compare(0, 12, "HTTP/1.0 200") == 0) &&
                    headerEnd != std::string::npos)
                {
                    answer = whole.substr(headerEnd + 4);
                    ok = true;
                }
            }
        }
        if (s != INVALID_SOCKET)
            closesocket(s);
        freeaddrinfo(peer);
    }
    WSACleanup();
    return ok;
}

} // namespace KvNetTest
