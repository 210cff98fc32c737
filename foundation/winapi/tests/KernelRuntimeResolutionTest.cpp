// GetProcessId, GetProductInfo and GetUserGeoID are not imported: the kernel
// family looks them up through its own GetProcAddress operation when first
// called, so the program still starts on systems that lack them.
#include "foundation/winapi/KernelApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace KvWinApi;

namespace {

// A kernel family whose entry-point lookups can be made to fail, and which
// records every name it is asked for.
class CLookupProbeKernelApi : public CKernelApi
{
public:
    // The default constructor keeps CKernelApi's default module. The second constructor passes a
    // module name through, and the last test uses it with a name that does not exist.
    CLookupProbeKernelApi() = default;
    explicit CLookupProbeKernelApi(LPCWSTR kernelModuleName) : CKernelApi(kernelModuleName) {}

    // Records the name before deciding, so failed lookups are counted as well. When
    // entryPointsMissing is set it answers null, as for an absent export; otherwise it uses the
    // real lookup.
    FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) override
    {
        lookups.push_back(lpProcName);
        return entryPointsMissing ? nullptr : CKernelApi::GetProcAddress(hModule, lpProcName);
    }

    bool entryPointsMissing = false;
    std::vector<std::string> lookups;
};

// name becomes the test-name suffix. entryPoint is the export name expected in the recorded
// lookups.
struct ResolutionCase
{
    const char* name;
    const char* entryPoint;
    // Calls the operation; answers its result widened to 64 bits.
    std::function<ULONGLONG(IKernelApi&)> call;
    // What Windows answers for the same call made directly.
    std::function<ULONGLONG()> expected;
};

// GoogleTest prints a parameter with this in failure messages, instead of dumping its bytes.
void PrintTo(const ResolutionCase& row, std::ostream* out)
{
    *out << row.name;
}

// Shared out-parameter for both sides of the GetProductInfo row. It is global so that capture-less
// lambdas can reach it.
DWORD g_productType = 0;

const ResolutionCase kCases[] = {
    {"GetProcessId", "GetProcessId",
     [](IKernelApi& api) -> ULONGLONG { return api.GetProcessId(::GetCurrentProcess()); },
     []() -> ULONGLONG { return ::GetCurrentProcessId(); }},
    {"GetProductInfo", "GetProductInfo",
     [](IKernelApi& api) -> ULONGLONG { return api.GetProductInfo(6, 1, 0, 0, &g_productType); },
     []() -> ULONGLONG { return ::GetProductInfo(6, 1, 0, 0, &g_productType); }},
    {"GetUserGeoID", "GetUserGeoID",
     [](IKernelApi& api) -> ULONGLONG { return static_cast<ULONGLONG>(api.GetUserGeoID(GEOCLASS_NATION)); },
     []() -> ULONGLONG { return static_cast<ULONGLONG>(::GetUserGeoID(GEOCLASS_NATION)); }},
};

class KernelRuntimeResolutionTest : public testing::TestWithParam<ResolutionCase>
{
};

// The second failing call looks the name up again. A failed lookup is therefore not remembered,
// and an entry point that appears later can still be found.
TEST_P(KernelRuntimeResolutionTest, MissingEntryPointAnswersZeroWithCallNotImplementedAndIsLookedUpAgain)
{
    const ResolutionCase& row = GetParam();
    CLookupProbeKernelApi api;
    api.entryPointsMissing = true;

    ::SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0u, row.call(api));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED), ::GetLastError());

    ::SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0u, row.call(api));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED), ::GetLastError());
    // Two calls give two lookups of the same name.
    EXPECT_EQ((std::vector<std::string>{row.entryPoint, row.entryPoint}), api.lookups);
}

// Three calls but only two lookups: the failed one, the successful one, and then no lookup for the
// third call, which reuses the entry point already found.
TEST_P(KernelRuntimeResolutionTest, EntryPointFoundLaterIsUsedAndKept)
{
    const ResolutionCase& row = GetParam();
    CLookupProbeKernelApi api;
    api.entryPointsMissing = true;
    row.call(api);

    api.entryPointsMissing = false;
    EXPECT_EQ(row.expected(), row.call(api));
    EXPECT_EQ(row.expected(), row.call(api));
    EXPECT_EQ((std::vector<std::string>{row.entryPoint, row.entryPoint}), api.lookups)
        << "one failed lookup, one successful one, then the kept entry point";
}

// Only the run-time-resolved operations fail, with 0 and ERROR_CALL_NOT_IMPLEMENTED, and no lookup
// is attempted. Imported operations such as GetCurrentProcessId keep working.
TEST_P(KernelRuntimeResolutionTest, KernelModuleThatDidNotLoadLeavesOnlyTheResolvedOperationsFailing)
{
    const ResolutionCase& row = GetParam();
    CLookupProbeKernelApi api(L"kv-no-such-kernel-module.dll");

    ::SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(0u, row.call(api));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED), ::GetLastError());
    EXPECT_TRUE(api.lookups.empty()) << "without a module there is nothing to look up";

    EXPECT_EQ(::GetCurrentProcessId(), api.GetCurrentProcessId());
    EXPECT_EQ(::GetCurrentProcess(), api.GetCurrentProcess());
}

// The generator turns each row's name into the test-name suffix. Names must therefore be unique
// and valid identifiers.
INSTANTIATE_TEST_SUITE_P(ResolvedAtRunTime, KernelRuntimeResolutionTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ResolutionCase>& info) { return std::string(info.param.name); });

// The shared instance resolves against the real kernel module and gives the same answers as direct
// calls.
TEST(KernelGlobalInstance, ResolvesTheRealEntryPoints)
{
    EXPECT_EQ(::GetCurrentProcessId(), g_pKernelApi->GetProcessId(::GetCurrentProcess()));
    EXPECT_EQ(::GetUserGeoID(GEOCLASS_NATION), g_pKernelApi->GetUserGeoID(GEOCLASS_NATION));
}

} // namespace
