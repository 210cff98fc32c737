// Reference counting and the live-object set.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/logging/LogModules.h"
#include "foundation/utils/Disposable.h"

namespace {

// IDisposable is a virtual base of both interfaces, so ISample and IOther share one IDisposable
// subobject instead of each carrying its own count.
struct ISample : public virtual IDisposable {
    virtual int Value() = 0;
};
struct IOther : public virtual IDisposable {
    virtual int Other() = 0;
};

// A concrete class with two interfaces, as the libraries' classes are; counts its destructions.
class CSample : public IDisposableImpl, public ISample, public IOther {
public:
    explicit CSample(int* destroyed) : m_pDestroyed(destroyed) {}
    // Bumps the caller's counter, which is how each test tells whether a Dispose actually deleted
    // the object.
    ~CSample() override { ++*m_pDestroyed; }
    int Value() override { return 1; }
    int Other() override { return 2; }

private:
    // Not owned; points at a local of the test, which must outlive the object.
    int* m_pDestroyed;
};

TEST(Disposable, CreatorAddsTheFirstReferenceAndOneDisposeDeletes)
{
    int destroyed = 0;
    CSample* object = new CSample(&destroyed);
    // Kept only to ask the live-object set about the object after it is deleted; it is never
    // dereferenced then.
    IDisposable* asDisposable = static_cast<ISample*>(object);
    // A new object starts at count 0 yet is already in the live set; AddRef returns the new count,
    // and a Dispose that returns 0 deletes it and drops it from the set.
    EXPECT_EQ(object->GetRefCount(), 0);
    EXPECT_TRUE(KvUtils::CDisposableSet::Contains(asDisposable));
    EXPECT_EQ(object->AddRef(), 1);
    EXPECT_EQ(static_cast<ISample*>(object)->Dispose(), 0);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(KvUtils::CDisposableSet::Contains(asDisposable));
}

TEST(Disposable, KeptObjectSurvivesZeroAndGoesBelow)
{
    int destroyed = 0;
    // A stack object must never be deleted by Dispose; SetKeep(true) is what lets the count reach
    // 0 and then -1 with no destruction.
    CSample object(&destroyed);  // owned by scope, pinned
    object.SetKeep(true);
    EXPECT_TRUE(object.GetKeep());
    object.AddRef();
    EXPECT_EQ(object.Dispose(), 0);
    EXPECT_EQ(object.Dispose(), -1);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(KvUtils::CDisposableSet::Contains(static_cast<IOther*>(&object)));
}

TEST(Disposable, SecondEntriesBehaveLikeTheFirst)
{
    int destroyed = 0;
    CSample* object = new CSample(&destroyed);
    // Calls through a const IDisposable pointer reach the const AddRef and Dispose entries, which
    // must share the count with the non-const ones: 1, 2, then 1, 0.
    const IDisposable* constView = static_cast<IOther*>(object);
    EXPECT_EQ(constView->AddRef(), 1);  // the second AddRef entry
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(constView->Dispose(), 1);  // the second Dispose entry
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(constView->Dispose(), 0);
    EXPECT_EQ(destroyed, 1);
}

TEST(Disposable, EveryConcreteClassNamesItselfWithTheFixedText)
{
    int destroyed = 0;
    CSample object(&destroyed);
    EXPECT_STREQ(object.GetTypeName(), "<GetTypeName(): class identification disabled, refer to IDisposableImpl>");
    EXPECT_EQ(object.GetTypeNameW(), L"<GetTypeName(): class identification disabled, refer to IDisposableImpl>");
}

TEST(Disposable, CountIsExactUnderConcurrentAddRefAndDispose)
{
    int destroyed = 0;
    CSample* object = new CSample(&destroyed);
    // This reference is held across all the threads so the count never reaches 0 mid-loop; 4
    // threads times 2000 AddRef/Dispose pairs must leave it at exactly 1.
    object->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < 2000; ++i) {
                object->AddRef();
                object->Dispose();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(object->GetRefCount(), 1);
    EXPECT_EQ(destroyed, 0);
    object->Dispose();
    EXPECT_EQ(destroyed, 1);
}

TEST(TDisposablePtr, HoldsAndGivesBackOneReference)
{
    int destroyed = 0;
    CSample* object = new CSample(&destroyed);
    object->AddRef();
    {
        // Building from the raw pointer takes over the reference added just above without adding
        // one; the copy adds one, giving 2, and the two destructors bring it to 0, which deletes.
        KvUtils::TDisposablePtr<ISample> owner(object);
        KvUtils::TDisposablePtr<ISample> shared = owner;
        EXPECT_EQ(object->GetRefCount(), 2);
    }
    EXPECT_EQ(destroyed, 1);
}

// The count's trace lines go to the "Utils" module's settings.
TEST(Disposable, AddRefAndDisposeTraceTheCountReadBack)
{
    const std::wstring root = L"Software\\Orv\\Kv\\Logging";
    // The key is deleted first so values left by an earlier run cannot change what gets logged.
    RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring log = std::wstring(temp) + L"kv_refcount_lines.log";
    DeleteFileW(log.c_str());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"LogFileName", 0, REG_SZ, reinterpret_cast<const BYTE*>(log.c_str()),
                   static_cast<DWORD>((log.size() + 1) * sizeof(wchar_t)));
    const DWORD information = 0x10;
    RegSetValueExW(key, L"LogCategories", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&information), sizeof(information));
    RegCloseKey(key);
    ASSERT_NE(g_pLogUtils, nullptr);
    // Called after each change to the key; the test relies on it making the new registry values
    // take effect for the next trace.
    g_pLogUtils->ExpireSettings();

    int destroyed = 0;
    CSample* object = new CSample(&destroyed);
    wchar_t address[32];
    // The text must match the address the trace prints for the CDisposable base; the explicit
    // terminator is needed because _snwprintf leaves none when it truncates.
    _snwprintf(address, 31, L"%p", static_cast<KvUtils::CDisposable*>(object));  // the run-time library's own %p
    address[31] = L'\0';
    object->AddRef();
    object->Dispose();

    // Settings are removed before reading so later tracing does not keep writing into this file.
    RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
    g_pLogUtils->ExpireSettings();
    HANDLE file = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The file size is halved to get a wchar_t count; the comparison expects exactly the two
    // lines, count 1 then count 0, with nothing before them.
    std::vector<wchar_t> text(GetFileSize(file, nullptr) / 2);
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size() * 2), &read, nullptr);
    CloseHandle(file);
    DeleteFileW(log.c_str());
    const std::wstring name = L"<GetTypeName(): class identification disabled, refer to IDisposableImpl> (";
    EXPECT_EQ(std::wstring(text.begin(), text.end()),
              L"(I0) " + name + address + L") ref is 1\r\n" + L"(I0) " + name + address + L") ref is 0\r\n");
}

} // namespace
