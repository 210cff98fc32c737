// Global kernel-object names and their security descriptors, used on real Wine mutexes.

#include "foundation/utils/KernelObjectUtils.h"

#include <gtest/gtest.h>

using KvUtils::CKernelObjectUtils;

namespace {

// Each case starts from an output holding "previous", so the empty-name case, which expects
// E_INVALIDARG and an empty output, shows that a failing call clears the output rather than
// leaving the old text in it.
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

// A device's model name is part of its cache mutex's name: any length must give a name that fits
// and that every process derives alike.
TEST(KernelObjectUtilsTest, ALongNameFitsAndStaysOneName)
{
    const std::wstring prefix = L"XmlFileCache#";
    // At 300 characters the model name alone is longer than any kept name can be, so every case
    // built from it is expected to come back cut and tagged.
    const std::wstring model300(300, L'M');
    struct Case {
        const char* proves;
        std::wstring name;
        std::wstring same;       // a name that must give the same object name ("" : none)
        std::wstring different;  // a name that must give another one ("" : none)
        // Expected marker state: true means the result is exactly kMaxObjectNameLength long and
        // has a tilde at index 242, which is how a cut name is told apart from a kept one.
        bool hashed;
    } const cases[] = {
        {"a name that just fits is kept", std::wstring(252, L'a'), L"", L"", false},
        {"one character more is cut and tagged", std::wstring(253, L'a'), L"", std::wstring(254, L'a'), true},
        {"a 300-character model name", prefix + model300 + L"#SIM23", prefix + model300 + L"#SIM23",
         prefix + model300 + L"#SIM24", true},
        {"a backslash counts as the number sign it becomes", prefix + model300 + L"\\x", prefix + model300 + L"#x",
         prefix + model300 + L"#y", true},
        {"a name of 32000 characters", std::wstring(32000, L'z'), L"", L"", true},
    };
    for (const Case& c : cases) {
        std::wstring objectName;
        ASSERT_EQ(CKernelObjectUtils::GenerateObjectName(c.name, objectName), S_OK) << c.proves;
        EXPECT_LE(objectName.size(), CKernelObjectUtils::kMaxObjectNameLength) << c.proves;
        // Every result, cut or not, must still begin with the seven characters of the "Global\\"
        // prefix.
        EXPECT_EQ(objectName.compare(0, 7, L"Global\\"), 0) << c.proves;
        // A kept name of 252 letters 'a' has an 'a' at index 242, so it reads as not hashed even
        // if its length reaches the limit; only the tilde together with the full length counts as
        // a cut.
        EXPECT_EQ(objectName.size() == CKernelObjectUtils::kMaxObjectNameLength && objectName[242] == L'~', c.hashed)
            << c.proves;
        std::wstring other;
        if (!c.same.empty()) {
            // The second name must map to the identical string, so that two processes deriving the
            // name from the same text open the same kernel object.
            CKernelObjectUtils::GenerateObjectName(c.same, other);
            EXPECT_EQ(other, objectName) << c.proves;
        }
        if (!c.different.empty()) {
            // The same output string is reused here; it is overwritten by the call, so an earlier
            // "same" result cannot leak into this comparison.
            CKernelObjectUtils::GenerateObjectName(c.different, other);
            EXPECT_NE(other, objectName) << c.proves;
        }
        // Creating a real mutex with the name proves that the kernel accepts both its length and
        // its characters, not just that the string looks right.
        HANDLE mutex = CreateMutexW(nullptr, FALSE, objectName.c_str());
        EXPECT_NE(mutex, nullptr) << c.proves << ": error " << GetLastError();
        if (mutex) CloseHandle(mutex);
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
    // The test expects a descriptor with exactly eight entries in its access list, read from the
    // ACL header.
    EXPECT_EQ(dacl->AceCount, 8);

    std::wstring name;
    ASSERT_EQ(CKernelObjectUtils::GenerateObjectName(L"kv\\utils\\test\\" + std::to_wstring(GetCurrentProcessId()), name),
              S_OK);
    HANDLE mutex = CreateMutexW(&attributes, FALSE, name.c_str());
    EXPECT_NE(mutex, nullptr);
    // The object is reopened by name, asking only for SYNCHRONIZE access, while the creating
    // handle is still open so that the name still exists.
    HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    EXPECT_NE(opened, nullptr) << "the named object is reachable by its global name";
    if (opened) CloseHandle(opened);
    if (mutex) CloseHandle(mutex);
    // The caller owns the descriptor that CreateGlobalSecurityAttributes returns and frees it with
    // LocalFree.
    LocalFree(attributes.lpSecurityDescriptor);
}

TEST(KernelObjectUtilsTest, UnreadableDescriptorFailsInsteadOfOpeningTheObjectToEveryone)
{
    SECURITY_ATTRIBUTES attributes = {};
    // The pointer is given a non-null marker value beforehand, so the test can see whether the
    // failing call resets it to null.
    attributes.lpSecurityDescriptor = reinterpret_cast<void*>(1);
    // The text is a malformed SDDL string: the parenthesis that opens it is never closed.
    const HRESULT result = CKernelObjectUtils::CreateSecurityAttributes(attributes, L"D:(not a descriptor");
    EXPECT_TRUE(FAILED(result));
    EXPECT_EQ(attributes.lpSecurityDescriptor, nullptr) << "no descriptor, in particular none with a null DACL";
}

} // namespace
