// Global kernel-object names and their security descriptors, used on real Wine mutexes.

#include "foundation/utils/KernelObjectUtils.h"

#include <gtest/gtest.h>

using KvUtils::CKernelObjectUtils;

namespace {

TEST(KernelObjectUtilsTest, GenerateObjectName)
{
    struct Case {
        const char* proves;
        const wchar_t* name;
        HRESULT result;
        const wchar_t* objectName;
    } const cases[] = {
        {"backslashes of a folder path become number signs", L"C:\\ProgramData\\Orv\\Prod", S_OK,
         L"Global\\C:#ProgramData#Orv#Prod"},
        {"plain name", L"UnitRefreshMutex", S_OK, L"Global\\UnitRefreshMutex"},
        {"empty name", L"", E_INVALIDARG, L""},
    };
    for (const Case& c : cases) {
        std::wstring objectName = L"previous";
        EXPECT_EQ(CKernelObjectUtils::GenerateObjectName(c.name, objectName), c.result) << c.proves;
        EXPECT_EQ(objectName, c.objectName) << c.proves;
    }
}

TEST(KernelObjectUtilsTest, GlobalSecurityAttributesCreateASharedMutex)
{
    SECURITY_ATTRIBUTES attributes = {};
    ASSERT_EQ(CKernelObjectUtils::CreateGlobalSecurityAttributes(attributes), S_OK);
    EXPECT_EQ(attributes.nLength, sizeof(attributes));
    EXPECT_TRUE(attributes.bInheritHandle);
    ASSERT_NE(attributes.lpSecurityDescriptor, nullptr);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(attributes.lpSecurityDescriptor, &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    ASSERT_NE(dacl, nullptr) << "a DACL that lists who may use the object, not a null DACL";
    EXPECT_EQ(dacl->AceCount, 8);

    std::wstring name;
    ASSERT_EQ(CKernelObjectUtils::GenerateObjectName(L"kv\\utils\\test\\" + std::to_wstring(GetCurrentProcessId()), name),
              S_OK);
    HANDLE mutex = CreateMutexW(&attributes, FALSE, name.c_str());
    EXPECT_NE(mutex, nullptr);
    HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    EXPECT_NE(opened, nullptr) << "the named object is reachable by its global name";
    if (opened) CloseHandle(opened);
    if (mutex) CloseHandle(mutex);
    LocalFree(attributes.lpSecurityDescriptor);
}

TEST(KernelObjectUtilsTest, UnreadableDescriptorFailsInsteadOfOpeningTheObjectToEveryone)
{
    SECURITY_ATTRIBUTES attributes = {};
    attributes.lpSecurityDescriptor = reinterpret_cast<void*>(1);
    const HRESULT result = CKernelObjectUtils::CreateSecurityAttributes(attributes, L"D:(not a descriptor");
    EXPECT_TRUE(FAILED(result));
    EXPECT_EQ(attributes.lpSecurityDescriptor, nullptr) << "no descriptor, in particular none with a null DACL";
}

} // namespace
