// A host that maps the program as another process would (no C runtime start, no imports
// resolved) and finds the job factory's entry point by its plain name.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::wstring ProgramPath()
{
    const char* unixPath = std::getenv("KV_UNITREFRESH_EXE");
    if (unixPath == nullptr)
        return std::wstring();
    std::wstring path = L"Z:";
    for (const char* p = unixPath; *p; ++p)
        path += *p == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return path;
}

TEST(ProgramExport, MappedWithoutRunningItOffersTheJobFactoryByName)
{
    const std::wstring path = ProgramPath();
    ASSERT_FALSE(path.empty()) << "KV_UNITREFRESH_EXE is not set";
    const HMODULE program = ::LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(nullptr, program) << ::GetLastError();
    const FARPROC entry = ::GetProcAddress(program, "Create_Config_JobFactory");
    ASSERT_NE(nullptr, entry);
    // The address lies inside the mapped image.
    const BYTE* base = reinterpret_cast<const BYTE*>(program);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const BYTE* address = reinterpret_cast<const BYTE*>(entry);
    EXPECT_GT(address, base);
    EXPECT_LT(address, base + nt->OptionalHeader.SizeOfImage);
    // Decorated or other names are not offered.
    EXPECT_EQ(nullptr, ::GetProcAddress(program, "_Create_Config_JobFactory"));
    EXPECT_EQ(nullptr, ::GetProcAddress(program, "CreateUIInstance"));
    EXPECT_EQ(nullptr, ::GetProcAddress(program, MAKEINTRESOURCEA(2)));
    EXPECT_TRUE(::FreeLibrary(program));
}

} // namespace
