// kv_fuzz: one mutation driver per parser of outside input.
//
//   kv_fuzz --mode MODE --samples DIR [--samples DIR ...] [--seed S] [--first I] [--count N]
//           [--deadline-ms MS] [--max-private-mib M] [--max-growth-mib G] [--failures DIR]
//           [--first-chance 0]   (leaves crashes to the program's own handling)
//   kv_fuzz --mode MODE --input FILE --as SAMPLE --samples DIR   (runs one saved input as it is,
//                                                  read as the named sample's kind)
//
// Inputs --first .. --first+count-1 of the seed are run; the first inputs of a run from 0 are the
// samples themselves, unmutated. The numbers are whole numbers of ASCII digits (a seed, input or count
// up to 9223372036854775807). Exit codes: 0 no fault, 2 bad arguments or set-up, 3 a fault,
// 4 skipped (the machine lacks what the driver needs).
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <thread>

#include "bench/fuzz/FuzzHarness.h"
#include "foundation/utils/StringUtils.h"

using namespace KvFuzz;

namespace {

struct Options {
    std::wstring mode;
    std::vector<std::wstring> sampleFolders;
    std::wstring inputFile;
    std::wstring inputKind;  // the sample a saved input was made from (its file name)
    uint64_t seed = 1;
    uint64_t first = 0;
    uint64_t count = 2000;
    DWORD deadlineMs = 10000;
    uint64_t maxPrivateMiB = 512;
    uint64_t maxGrowthMiB = 64;
    std::wstring failures = L".";
    // 0: faults are left to the program's own handling (to see whether it recovers).
    bool firstChance = true;
};

Options g_options;
std::string g_modeName;

// What the watchdog needs to report a fault of the input in progress.
std::string g_input;
std::string g_sampleName;
std::atomic<uint64_t> g_index{0};
std::atomic<DWORD> g_inputStart{0};
std::atomic<bool> g_busy{false};
std::atomic<long> g_faultCode{0};
std::atomic<void*> g_faultAddress{nullptr};
void* g_faultStack[48];
USHORT g_faultFrames = 0;
HANDLE g_faultEvent = nullptr;
std::string g_faultText;

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

std::string Preview(const std::string& input)
{
    std::string out;
    for (size_t i = 0; i < input.size() && i < 300; ++i) {
        const unsigned char c = static_cast<unsigned char>(input[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            out += escaped;
        }
    }
    if (input.size() > 300) out += "...";
    return out;
}

// Writes the input, says how to replay it and ends the process. Runs on the watchdog's thread
// (a faulting thread may have no stack left) or on the main thread.
std::string WhereIs(void* address)
{
    HMODULE module = nullptr;
    wchar_t modulePath[MAX_PATH] = L"?";
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCWSTR>(address), &module);
    if (module != nullptr) GetModuleFileNameW(module, modulePath, MAX_PATH);
    std::wstring name = modulePath;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    char text[MAX_PATH + 32];
    // addr2line -e <module> <offset + image base> names the line.
    std::snprintf(text, sizeof(text), "%s+0x%llx", Narrow(name).c_str(),
                  static_cast<unsigned long long>(static_cast<char*>(address) - reinterpret_cast<char*>(module)));
    return text;
}

[[noreturn]] void ReportFault(const std::string& kind)
{
    const uint64_t index = g_index.load();
    char name[128];
    std::snprintf(name, sizeof(name), "fuzz-%s-seed%llu-input%llu.bin", g_modeName.c_str(),
                  static_cast<unsigned long long>(g_options.seed), static_cast<unsigned long long>(index));
    const std::wstring path = g_options.failures + L"\\" + Widen(name);
    WriteBytes(path, g_input);
    std::fprintf(stderr,
                 "FAULT %s mode=%s seed=%llu index=%llu size=%zu\n  input written to %s\n"
                 "  replay: kv_fuzz --mode %s --seed %llu --first %llu --count 1 --samples ... (sample %s)\n  input: %s\n",
                 kind.c_str(), g_modeName.c_str(), static_cast<unsigned long long>(g_options.seed),
                 static_cast<unsigned long long>(index), g_input.size(), Narrow(path).c_str(), g_modeName.c_str(),
                 static_cast<unsigned long long>(g_options.seed), static_cast<unsigned long long>(index),
                 g_sampleName.c_str(), Preview(g_input).c_str());
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    for (;;) Sleep(INFINITE);
}

// First in the chain, before the libraries' own translation of structured exceptions into C++
// exceptions (which would turn a parser's access violation into a quiet error result).
LONG CALLBACK FirstChanceFault(EXCEPTION_POINTERS* pointers)
{
    const DWORD code = pointers->ExceptionRecord->ExceptionCode;
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case 0xC0000374:  // heap corruption
    case 0xC0000409:  // stack buffer overrun
        break;
    default:
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (!g_busy.load()) return EXCEPTION_CONTINUE_SEARCH;
    long expected = 0;
    if (g_faultCode.compare_exchange_strong(expected, static_cast<long>(code))) {
        g_faultAddress = pointers->ExceptionRecord->ExceptionAddress;
        if (code != EXCEPTION_STACK_OVERFLOW) g_faultFrames = RtlCaptureStackBackTrace(0, 48, g_faultStack, nullptr);
        SetEvent(g_faultEvent);
    }
    for (;;) Sleep(INFINITE);
}

void Watchdog()
{
    for (;;) {
        if (WaitForSingleObject(g_faultEvent, 50) == WAIT_OBJECT_0) {
            std::string where = WhereIs(g_faultAddress.load());
            if (g_faultFrames > 0) where += "\n  stack:";
            for (USHORT i = 0; i < g_faultFrames; ++i) where += " " + WhereIs(g_faultStack[i]);
            char code[48];
            std::snprintf(code, sizeof(code), "CRASH exception 0x%08lX at ", static_cast<unsigned long>(g_faultCode.load()));
            const std::string kind = code + where;
            ReportFault(kind);
        }
        if (g_busy.load() && GetTickCount() - g_inputStart.load() > g_options.deadlineMs) {
            char kind[64];
            std::snprintf(kind, sizeof(kind), "HANG past %lu ms", static_cast<unsigned long>(g_options.deadlineMs));
            ReportFault(kind);
        }
    }
}

PROCESS_MEMORY_COUNTERS Memory()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters;
}

const uint64_t kMiB = 1024 * 1024;

// A whole number from 0 to maximum: the run-time library's readers took other scripts' digits, read
// "-1" as the largest number and "5x" as 5.
template <typename Number>
bool ReadNumber(const wchar_t* text, int64_t maximum, Number& value)
{
    int64_t number = 0;
    if (!KvUtils::CStringUtils::ReadWholeDecimal(text, 0, maximum, number)) return false;
    value = static_cast<Number>(number);
    return true;
}

bool ParseArguments(int argc, wchar_t** argv)
{
    // Sizes in MiB stay countable in bytes.
    const int64_t maxMiB = static_cast<int64_t>(INT64_MAX / kMiB);
    for (int i = 1; i < argc; ++i) {
        const std::wstring name = argv[i];
        if (i + 1 >= argc) return false;
        const wchar_t* value = argv[++i];
        bool read = true;  // false: a number that is none
        if (name == L"--mode") g_options.mode = value;
        else if (name == L"--samples") g_options.sampleFolders.push_back(value);
        else if (name == L"--input") g_options.inputFile = value;
        else if (name == L"--as") g_options.inputKind = value;
        else if (name == L"--seed") read = ReadNumber(value, INT64_MAX, g_options.seed);
        else if (name == L"--first") read = ReadNumber(value, INT64_MAX, g_options.first);
        else if (name == L"--count") read = ReadNumber(value, INT64_MAX, g_options.count);
        else if (name == L"--deadline-ms") read = ReadNumber(value, UINT32_MAX, g_options.deadlineMs);
        else if (name == L"--max-private-mib") read = ReadNumber(value, maxMiB, g_options.maxPrivateMiB);
        else if (name == L"--max-growth-mib") read = ReadNumber(value, maxMiB, g_options.maxGrowthMiB);
        else if (name == L"--failures") g_options.failures = value;
        else if (name == L"--first-chance") g_options.firstChance = wcscmp(value, L"0") != 0;
        else return false;
        if (!read) return false;
    }
    return !g_options.mode.empty() && (!g_options.sampleFolders.empty() || !g_options.inputFile.empty());
}

bool ReadBytes(const std::wstring& path, std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    GetFileSizeEx(file, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    const bool ok = bytes.empty() || (ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) &&
                                      read == bytes.size());
    CloseHandle(file);
    return ok;
}

std::vector<Sample> LoadSamples(const ITarget& target)
{
    std::vector<Sample> samples;
    for (const std::wstring& folder : g_options.sampleFolders) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        std::map<std::wstring, bool> names;  // sorted: the same order on every run
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names[found.cFileName] = true;
        } while (FindNextFileW(search, &found));
        FindClose(search);
        for (const auto& entry : names) {
            Sample sample;
            sample.name = Narrow(entry.first);
            if (ReadBytes(folder + L"\\" + entry.first, sample.bytes) && target.Wants(sample)) samples.push_back(sample);
        }
    }
    return samples;
}

std::unique_ptr<ITarget> TargetFor(const std::wstring& mode)
{
    if (mode == L"http") return CreateHttpTarget();
    if (mode == L"soap") return CreateSoapTarget();
    if (mode == L"probe") return CreateProbeTarget();
    if (mode == L"documents") return CreateDocumentTarget();
    if (mode == L"ini") return CreateIniTarget();
    if (mode == L"update-config") return CreateUpdateConfigTarget();
    if (mode == L"cmdline") return CreateCommandLineTarget();
    return nullptr;
}

// The slowest input of the run, printed at its end beside the deadline: how far the hang deadline
// is from a verdict that would depend on the machine's speed shows on every run.
struct Slowest {
    uint64_t index = 0;
    double ms = -1;
    size_t size = 0;
    std::string sample;
};

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (to.QuadPart - from.QuadPart) * 1000.0 / frequency.QuadPart;
}

// A deadline is at least five times the slowest time measured on a loaded machine.
const double kDeadlineMargin = 5.0;

void PrintSlowest(const Slowest& slowest)
{
    const double margin = slowest.ms > 0 ? g_options.deadlineMs / slowest.ms : 0;
    std::printf("slowest: mode=%s seed=%llu index=%llu sample=%s size=%zu time=%.1fms deadline=%lums margin=%.0fx\n",
                g_modeName.c_str(), static_cast<unsigned long long>(g_options.seed),
                static_cast<unsigned long long>(slowest.index), slowest.sample.c_str(), slowest.size, slowest.ms,
                static_cast<unsigned long>(g_options.deadlineMs), margin);
    if (slowest.ms > 0 && margin < kDeadlineMargin)
        std::printf("WARNING: the slowest input took more than a fifth of the deadline: bound this mode's inputs "
                    "(ITarget::MaxInput) rather than raise the deadline\n");
}

Outcome RunOne(ITarget& target, const Sample& sample)
{
    g_inputStart = GetTickCount();
    g_busy = true;
    Outcome outcome = Outcome::Refused;
    try {
        outcome = target.Run(sample, g_input);
    } catch (const std::exception& e) {
        ReportFault(std::string("EXCEPTION ") + e.what());
    } catch (...) {
        ReportFault("EXCEPTION (not a std::exception)");
    }
    g_busy = false;
    return outcome;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (!ParseArguments(argc, argv)) {
        std::fprintf(stderr, "usage: kv_fuzz --mode http|soap|probe|documents|ini|update-config|cmdline "
                             "--samples DIR... [--seed S] [--first I] [--count N] [--deadline-ms MS] "
                             "[--max-private-mib M] [--max-growth-mib G] [--failures DIR] [--first-chance 0] [--input FILE --as SAMPLE]\n");
        return 2;
    }
    g_modeName = Narrow(g_options.mode);
    std::unique_ptr<ITarget> target = TargetFor(g_options.mode);
    if (!target) {
        std::fprintf(stderr, "unknown mode %s\n", g_modeName.c_str());
        return 2;
    }
    std::vector<Sample> samples = LoadSamples(*target);
    target->Samples(samples);
    if (!g_options.inputFile.empty()) {
        Sample saved;
        saved.name = g_options.inputKind.empty() ? Narrow(g_options.inputFile) : Narrow(g_options.inputKind);
        if (!ReadBytes(g_options.inputFile, saved.bytes)) {
            std::fprintf(stderr, "cannot read %s\n", saved.name.c_str());
            return 2;
        }
        samples.assign(1, saved);
    }
    if (samples.empty()) {
        std::fprintf(stderr, "no samples\n");
        return 2;
    }

    g_faultEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_options.firstChance) AddVectoredExceptionHandler(1, FirstChanceFault);
    std::set_terminate([] { ReportFault("std::terminate"); });
    std::thread(Watchdog).detach();
    if (!target->Prepare()) {
        std::fprintf(stderr, "set-up of %s failed\n", g_modeName.c_str());
        return target->Unavailable() ? 4 : 2;
    }

    const bool replaySaved = !g_options.inputFile.empty();
    const uint64_t count = replaySaved ? 1 : g_options.count;
    const uint64_t warmUp = g_options.first + count / 10;
    uint64_t accepted = 0, samplesAccepted = 0, sampleRuns = 0;
    Slowest slowest;
    SIZE_T privateAfterWarmUp = 0;
    const DWORD started = GetTickCount();
    for (uint64_t index = g_options.first; index < g_options.first + count; ++index) {
        g_index = index;
        std::mt19937_64 random = CMutator::SourceFor(g_options.seed, index);
        const bool unmutated = replaySaved || index < samples.size();
        const Sample& sample = unmutated ? samples[replaySaved ? 0 : index] : samples[random() % samples.size()];
        g_sampleName = sample.name;
        g_input = unmutated ? sample.bytes
                            : CMutator(random, target->TakesUtf16(), target->MaxInput()).Mutate(sample.bytes, samples);
        target->Complete(g_input);
        LARGE_INTEGER before, after;
        QueryPerformanceCounter(&before);
        const Outcome outcome = RunOne(*target, sample);
        QueryPerformanceCounter(&after);
        const double ms = Milliseconds(before, after);
        if (ms > slowest.ms) {
            slowest.index = index;
            slowest.ms = ms;
            slowest.size = g_input.size();
            slowest.sample = sample.name;
        }
        if (outcome == Outcome::Accepted) ++accepted;
        if (unmutated) {
            ++sampleRuns;
            if (outcome == Outcome::Accepted) ++samplesAccepted;
        }
        const PROCESS_MEMORY_COUNTERS memory = Memory();
        if (memory.PeakPagefileUsage > g_options.maxPrivateMiB * kMiB) {
            char kind[96];
            std::snprintf(kind, sizeof(kind), "MEMORY peak private bytes %llu MiB past %llu MiB",
                          static_cast<unsigned long long>(memory.PeakPagefileUsage / kMiB),
                          static_cast<unsigned long long>(g_options.maxPrivateMiB));
            ReportFault(kind);
        }
        if (index + 1 == warmUp) privateAfterWarmUp = memory.PagefileUsage;
    }
    const double seconds = (GetTickCount() - started) / 1000.0;
    const PROCESS_MEMORY_COUNTERS memory = Memory();
    const long long growth = privateAfterWarmUp == 0 ? 0
                             : (static_cast<long long>(memory.PagefileUsage) - static_cast<long long>(privateAfterWarmUp));
    std::printf("mode=%s seed=%llu inputs=%llu accepted=%llu samples-accepted=%llu/%llu time=%.1fs (%.2f ms/input) "
                "peak-private=%.1fMiB peak-working-set=%.1fMiB private-growth-after-warm-up=%.1fMiB\n",
                g_modeName.c_str(), static_cast<unsigned long long>(g_options.seed), static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(accepted), static_cast<unsigned long long>(samplesAccepted),
                static_cast<unsigned long long>(sampleRuns), seconds, count ? seconds * 1000.0 / count : 0.0,
                memory.PeakPagefileUsage / double(kMiB), memory.PeakWorkingSetSize / double(kMiB), growth / double(kMiB));
    PrintSlowest(slowest);
    std::fflush(stdout);
    if (growth > static_cast<long long>(g_options.maxGrowthMiB * kMiB)) {
        g_index = g_options.first + count - 1;
        ReportFault("GROWTH: private bytes kept growing after the warm-up");
    }
    // The samples must get through: otherwise the driver never reaches the parser's good road.
    if (!replaySaved && sampleRuns > 0 && samplesAccepted == 0) {
        std::fprintf(stderr, "FAULT DRIVER: no unmutated sample was accepted by %s\n", g_modeName.c_str());
        return 3;
    }
    target.reset();
    RemoveScratchFolder();
    // The parsers' libraries may hold threads and COM state; the verdict is already out.
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}
