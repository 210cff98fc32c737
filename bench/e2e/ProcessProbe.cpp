// The memory side of the whole-program benchmark (e2e_bench.py is the driver).
//
//   kv_e2e_probe watch <image name> <appear timeout ms> <sample interval ms>
// Waits for another process with that image name (the benchmark's wine prefix runs no other) and
// samples it until it ends, with the numbers Windows gives any other process about it. One line per
// sample, then one line of its peaks:
//   sample <unix time, s> <working set> <private bytes> <threads>
//   peak_working_set=<bytes> peak_private=<bytes> peak_threads=<n> samples=<n>
// peak_working_set is the system's own peak (PeakWorkingSetSize); private bytes and threads are the
// largest of the samples, because Wine keeps no peak of private bytes (its PeakPagefileUsage is the
// current value). Wine answers no handle count and no processor times of another process, so
// neither is read here.
//
//   kv_e2e_probe idle-threads <count> <hold ms>
// Starts that many threads that only wait, holds them, then ends: what a thread alone costs, for
// comparison with the program's cost per printer (one thread each).
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "foundation/utils/StringUtils.h"

namespace {

class CHandle
{
public:
    explicit CHandle(HANDLE handle) : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~CHandle()
    {
        if (m_handle != nullptr)
            CloseHandle(m_handle);
    }
    CHandle(CHandle&& other) noexcept : m_handle(other.m_handle) { other.m_handle = nullptr; }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

struct Peaks
{
    SIZE_T workingSet = 0;
    SIZE_T privateBytes = 0;
    DWORD threads = 0;
    unsigned samples = 0;
};

DWORD FindOtherProcess(const std::wstring& image)
{
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.Get() == nullptr)
        return 0;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
        if (_wcsicmp(entry.szExeFile, image.c_str()) == 0 && entry.th32ProcessID != GetCurrentProcessId())
            return entry.th32ProcessID;
    return 0;
}

DWORD CountThreads(DWORD processId)
{
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (snapshot.Get() == nullptr)
        return 0;
    DWORD count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry))
        if (entry.th32OwnerProcessID == processId)
            ++count;
    return count;
}

// Seconds since 1970, so the driver can put each sample into a phase of the run.
double UnixTime()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<double>(ticks - 116444736000000000ULL) / 1e7;
}

void Sample(HANDLE process, DWORD processId, Peaks& peaks)
{
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory))
        return; // the process is on its way out: its counters read as nothing
    // Wine fills PagefileUsage (the commit charge) and leaves PrivateUsage 0; on Windows both agree.
    const SIZE_T privateBytes = std::max(memory.PrivateUsage, memory.PagefileUsage);
    const DWORD threads = CountThreads(processId);
    char time[32];
    snprintf(time, sizeof time, "%.3f", UnixTime());
    const std::string line = std::string("sample ") + time + " " + std::to_string(memory.WorkingSetSize) + " " +
                             std::to_string(privateBytes) + " " + std::to_string(threads) + "\n";
    fputs(line.c_str(), stdout);
    peaks.workingSet = std::max(peaks.workingSet, memory.PeakWorkingSetSize);
    peaks.privateBytes = std::max(peaks.privateBytes, std::max(privateBytes, memory.PeakPagefileUsage));
    peaks.threads = std::max(peaks.threads, threads);
    ++peaks.samples;
}

int Watch(const std::wstring& image, ULONGLONG appearWithinMs, DWORD intervalMs)
{
    const ULONGLONG appearBy = GetTickCount64() + appearWithinMs;
    DWORD processId = 0;
    while ((processId = FindOtherProcess(image)) == 0 && GetTickCount64() < appearBy)
        Sleep(20);
    if (processId == 0)
    {
        fputs("kv_e2e_probe: the process did not appear\n", stderr);
        return 3;
    }
    CHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, processId));
    if (process.Get() == nullptr)
    {
        fputs(("kv_e2e_probe: cannot open the process, error " + std::to_string(GetLastError()) + "\n").c_str(), stderr);
        return 4;
    }
    Peaks peaks;
    do
        Sample(process.Get(), processId, peaks);
    while (WaitForSingleObject(process.Get(), intervalMs) == WAIT_TIMEOUT);

    const std::string line = "peak_working_set=" + std::to_string(peaks.workingSet) +
                             " peak_private=" + std::to_string(peaks.privateBytes) +
                             " peak_threads=" + std::to_string(peaks.threads) +
                             " samples=" + std::to_string(peaks.samples) + "\n";
    fputs(line.c_str(), stdout);
    return 0;
}

DWORD WINAPI WaitForRelease(LPVOID release)
{
    WaitForSingleObject(static_cast<HANDLE>(release), INFINITE);
    return 0;
}

int IdleThreads(int count, DWORD holdMs)
{
    CHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (release.Get() == nullptr)
        return 5;
    std::vector<CHandle> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(CreateThread(nullptr, 0, WaitForRelease, release.Get(), 0, nullptr));
    Sleep(holdMs);
    SetEvent(release.Get());
    for (const CHandle& thread : threads)
        if (thread.Get() != nullptr)
            WaitForSingleObject(thread.Get(), INFINITE);
    return 0;
}

// A count or a number of milliseconds: the whole argument in ASCII digits, up to the largest 32-bit
// number (the run-time library's _wtoi took other scripts' digits and read "-1" as an endless wait).
bool ReadCount(const wchar_t* text, int64_t& count)
{
    return KvUtils::CStringUtils::ReadWholeDecimal(text, 0, INT32_MAX, count);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    int64_t appearMs = 0, intervalMs = 0;
    if (mode == L"watch" && argc == 5 && ReadCount(argv[3], appearMs) && ReadCount(argv[4], intervalMs))
        return Watch(argv[2], static_cast<ULONGLONG>(appearMs), static_cast<DWORD>(std::max<int64_t>(10, intervalMs)));
    int64_t count = 0, holdMs = 0;
    if (mode == L"idle-threads" && argc == 4 && ReadCount(argv[2], count) && ReadCount(argv[3], holdMs))
        return IdleThreads(static_cast<int>(count), static_cast<DWORD>(holdMs));
    fputs("usage: kv_e2e_probe watch <image name> <appear timeout ms> <sample interval ms>\n"
          "       kv_e2e_probe idle-threads <count> <hold ms>\n",
          stderr);
    return 2;
}
