// Structured exceptions arrive as CWin32Exception on threads that installed the translator; file
// version information.
#include <gtest/gtest.h>

#include <cwchar>
#include <thread>

#include "foundation/utils/FileVersionInfo.h"
#include "foundation/utils/Win32Exception.h"

namespace {

// Increments the count when destroyed, so a test can see that the objects of the faulting frame
// were destroyed while the translated exception passed through.
struct CCountOnUnwind {
    int* pCount;
    ~CCountOnUnwind() { ++*pCount; }
};

// Leaf functions: no frame of their own, so the stack pointer is not 16-byte aligned at the fault.
// Kept out of interprocedural optimisation, which would fold a constant division by zero away.
__attribute__((noipa)) void WriteTo(volatile int* address) { *address = 1; }
__attribute__((noipa)) int ReadFrom(volatile int* address) { return *address; }
__attribute__((noipa)) int Divide(volatile int a, volatile int b) { return a / b; }
__attribute__((noipa)) void Raise(DWORD code)
{
    // One parameter, zero, goes with the raised code.
    ULONG_PTR information[1] = {0};
    RaiseException(code, 0, 1, information);
}

struct FaultCase {
    const char* name;
    void (*fault)();
    DWORD code;
    const wchar_t* description;
    bool isAccessViolation;
    bool write;
};

// Each row names the fault, the code and description expected, and whether it must arrive as
// CAccessViolation and, if so, as a write.
const FaultCase g_faultCases[] = {
    {"WriteToAddress0x10", [] { WriteTo(reinterpret_cast<int*>(0x10)); }, 0xC0000005, L"Access violation", true, true},
    {"ReadFromAddress0x10", [] { ReadFrom(reinterpret_cast<int*>(0x10)); }, 0xC0000005, L"Access violation", true,
     false},
    {"IntegerDivisionByZero", [] { Divide(1, 0); }, 0xC0000094, L"Division by zero", false, false},
    {"OtherCodeRaised", [] { Raise(0xC00000FD); }, 0xC00000FD, L"Win32 exception", false, false},
    {"FaultInsideARuntimeFunction",
     [] {
         size_t (*volatile length)(const wchar_t*) = &wcslen;  // a call the compiler cannot assume safe
         length(reinterpret_cast<const wchar_t*>(0x20));
     },
     0xC0000005, L"Access violation", true, false},
};

class TranslatedFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(TranslatedFault, ArrivesAsCWin32Exception)
{
    // Without translation support the case stops here instead of letting the fault end the
    // process.
    ASSERT_TRUE(KvUtils::IsSeTranslationSupported());
    // Installs the translator for this thread for the rest of the test body.
    KvUtils::CSeTranslatorScope translate;
    int unwound = 0;
    bool caught = false;
    try {
        CCountOnUnwind guard{&unwound};
        GetParam().fault();
    } catch (const KvUtils::CWin32Exception& exception) {
        caught = true;
        EXPECT_EQ(unwound, 1);  // the frame's objects were destroyed on the way
        // While the caught exception is still in scope, at least one CWin32Exception is counted as
        // live.
        EXPECT_GE(KvUtils::CWin32Exception::GetLiveCount(), 1);
        EXPECT_EQ(exception.GetCode(), GetParam().code);
        EXPECT_STREQ(exception.GetDescription(), GetParam().description);
        EXPECT_NE(exception.GetExceptionAddress(), nullptr);
        const KvUtils::CAccessViolation* violation = dynamic_cast<const KvUtils::CAccessViolation*>(&exception);
        // The dynamic_cast tells which class was thrown, and it must match the row's
        // isAccessViolation.
        ASSERT_EQ(violation != nullptr, GetParam().isAccessViolation);
        if (violation != nullptr) {
            EXPECT_EQ(violation->IsWrite(), GetParam().write);
            if (GetParam().write) EXPECT_EQ(violation->GetDataAddress(), reinterpret_cast<const void*>(0x10));
        }
    }
    EXPECT_TRUE(caught);
    // Once the catch block has ended, every exception object and copy must be gone.
    EXPECT_EQ(KvUtils::CWin32Exception::GetLiveCount(), 0);
}

// Test names are taken from each row's name field, e.g. Faults/TranslatedFault.WriteToAddress0x10,
// so the names must be valid identifiers.
INSTANTIATE_TEST_SUITE_P(Faults, TranslatedFault, ::testing::ValuesIn(g_faultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// The fault happens in the function that holds the try, not in a separate leaf; FAIL is reached
// only if the write does not fault.
TEST(Win32ExceptionTranslation, FaultInTheCatchingFunctionItself)
{
    KvUtils::CSeTranslatorScope translate;
    volatile int* address = reinterpret_cast<int*>(0x10);
    int unwound = 0;
    try {
        CCountOnUnwind guard{&unwound};
        *address = 5;
        FAIL() << "the write did not fault";
    } catch (const KvUtils::CAccessViolation& violation) {
        EXPECT_TRUE(violation.IsWrite());
        EXPECT_EQ(violation.GetDataAddress(), reinterpret_cast<const void*>(0x10));
    }
    EXPECT_EQ(unwound, 1);
}

TEST(Win32ExceptionTranslation, RepeatedFaultsLeaveNothingBehind)
{
    KvUtils::CSeTranslatorScope translate;
    int caught = 0;
    // 500 faults alternate between writes and divisions, 250 of each; all must be caught and none
    // left live.
    for (int i = 0; i < 500; ++i) {
        try {
            if (i % 2 == 0) {
                WriteTo(reinterpret_cast<int*>(0x10));
            } else {
                Divide(i, 0);
            }
        } catch (const KvUtils::CWin32Exception&) {
            ++caught;
        }
    }
    EXPECT_EQ(caught, 500);
    EXPECT_EQ(KvUtils::CWin32Exception::GetLiveCount(), 0);
}

// The worker thread installs its own translator scope and reports the code it caught back through
// codeOnThread.
TEST(Win32ExceptionTranslation, EachThreadInstallsItsOwn)
{
    KvUtils::CSeTranslatorScope translate;
    DWORD codeOnThread = 0;
    std::thread worker([&codeOnThread] {
        KvUtils::CSeTranslatorScope translateHere;
        try {
            Divide(7, 0);
        } catch (const KvUtils::CWin32Exception& exception) {
            codeOnThread = exception.GetCode();
        }
    });
    worker.join();
    EXPECT_EQ(codeOnThread, 0xC0000094u);
}

void CustomTranslator(unsigned int, EXCEPTION_POINTERS*)
{
    // Throws an int, so a fault under this translator arrives as an int exception rather than a
    // CWin32Exception.
    throw 42;
}

TEST(Win32ExceptionTranslation, ScopesRestoreThePreviousTranslator)
{
    // nullptr back means no translator was installed before CustomTranslator.
    EXPECT_EQ(KvUtils::SetSeTranslator(&CustomTranslator), nullptr);
    {
        KvUtils::CSeTranslatorScope translate;
        EXPECT_THROW(Divide(1, 0), KvUtils::CWin32Exception);
    }
    // After the scope ends, CustomTranslator is active again, so the fault arrives as an int.
    EXPECT_THROW(Divide(1, 0), int);
    // Removing the translator hands back CustomTranslator, proving it was still the installed one.
    EXPECT_EQ(KvUtils::SetSeTranslator(nullptr), &CustomTranslator);
}

TEST(Win32Exception, CopiesCountAsLive)
{
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = 0xC0000005;
    record.NumberParameters = 2;
    // A first information element of 1 marks a write, and the second holds the data address 0x10.
    record.ExceptionInformation[0] = 1;
    record.ExceptionInformation[1] = 0x10;
    {
        KvUtils::CAccessViolation original(record);
        KvUtils::CAccessViolation copy(original);
        // The copy is counted as live separately, so two objects give a count of 2.
        EXPECT_EQ(KvUtils::CWin32Exception::GetLiveCount(), 2);
        EXPECT_TRUE(copy.IsWrite());
    }
    EXPECT_EQ(KvUtils::CWin32Exception::GetLiveCount(), 0);
}

std::wstring HelperPath()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    // find_last_of plus one keeps the trailing separator; with no separator npos + 1 wraps to 0,
    // leaving just the file name.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"kv_refcount_leak_helper.exe";
}

TEST(FileVersionInfo, ReadsTheValuesOfTheOneTranslation)
{
    KvUtils::CFileVersionInfo version(HelperPath().c_str());
    ASSERT_NE(version.GetFileVersion(), nullptr);
    EXPECT_STREQ(version.GetFileVersion(), L"1.2.3.4");
    EXPECT_STREQ(version.GetCompanyName(), L"Orv");
    EXPECT_STREQ(version.GetProductName(), L"Leak report helper");
    EXPECT_EQ(version.GetProductVersion(), nullptr);  // not in the block
    // A null value name gives null, not a crash.
    EXPECT_EQ(version.GetValue(nullptr), nullptr);
}

TEST(FileVersionInfo, FileWithoutVersionGivesNullEverywhere)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The test program itself, a path that does not exist and a null path each give null for every
    // value.
    const wchar_t* paths[] = {self, L"c:\\no\\such\\file.exe", nullptr};
    for (const wchar_t* path : paths) {
        KvUtils::CFileVersionInfo version(path);
        EXPECT_EQ(version.GetFileVersion(), nullptr);
        EXPECT_EQ(version.GetCompanyName(), nullptr);
        EXPECT_EQ(version.GetValue(L"FileVersion"), nullptr);
    }
}

} // namespace
