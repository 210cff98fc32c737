// An external log monitor for the tests: an in-process COM server whose object appends every
// event it hears, one line each, to the file named by its start event's parameter.
#include <windows.h>
#include <oaidl.h>
#include <objbase.h>

#include <new>
#include <string>

#include "foundation/logging/LogInternal.h"

namespace {

// The interface id that QueryInterface accepts besides IUnknown and IDispatch.
const IID IID_IKvLogMonitor = {0x46C071BD, 0x4AB9, 0x4CED, {0xB7, 0x2B, 0x99, 0x76, 0x37, 0x0F, 0x00, 0x7E}};
// Counts live CMonitor objects. The constructor raises it and the destructor lowers it, and
// DllCanUnloadNow reports the module unloadable only at zero.
volatile LONG g_lObjects = 0;

class CMonitor : public KvLogging::IKvLogMonitor {
public:
    CMonitor() { InterlockedIncrement(&g_lObjects); }
    ~CMonitor()
    {
        if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
        InterlockedDecrement(&g_lObjects);
    }

    // All three accepted ids get the same pointer, with one reference added for the caller.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IKvLogMonitor)) {
            *out = static_cast<KvLogging::IKvLogMonitor*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_lRefs); }
    // The new count is kept in a local, so the return after the delete reads nothing from the
    // object.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG refs = InterlockedDecrement(&m_lRefs);
        if (refs == 0) delete this;
        return refs;
    }
    // Reports no type information. GetIDsOfNames and Invoke are not implemented, so callers reach
    // the events only through the interface's own methods.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count != nullptr) *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // Only the first Start with a non-null parameter opens the file. CREATE_ALWAYS empties an
    // existing file, and the share flags let a test read or delete it while it is open. Events
    // heard before the file is open are dropped.
    HRESULT STDMETHODCALLTYPE Start(BSTR parameters) override
    {
        if (m_hFile == INVALID_HANDLE_VALUE && parameters != nullptr) {
            m_hFile = CreateFileW(parameters, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_ALWAYS, 0, nullptr);
        }
        return Append(L"Start", parameters);
    }
    HRESULT STDMETHODCALLTYPE Stop(BSTR name) override { return Append(L"Stop", name); }
    HRESULT STDMETHODCALLTYPE ClassEntered(BSTR name) override { return Append(L"ClassEntered", name); }
    HRESULT STDMETHODCALLTYPE FunctionEntered(BSTR name) override { return Append(L"FunctionEntered", name); }
    HRESULT STDMETHODCALLTYPE FunctionLeft(BSTR name) override { return Append(L"FunctionLeft", name); }

private:
    HRESULT Append(const wchar_t* event, BSTR text)
    {
        if (m_hFile == INVALID_HANDLE_VALUE) return S_OK;
        // For example, FunctionEntered with "Foo" gives "FunctionEntered Foo" followed by CR LF. A
        // null text is written as "(null)".
        const std::wstring line = std::wstring(event) + L" " + (text != nullptr ? text : L"(null)") + L"\r\n";
        DWORD written = 0;
        // The line goes out as UTF-16 bytes without a byte order mark. The write result is not
        // checked, and every event returns S_OK.
        WriteFile(m_hFile, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
        return S_OK;
    }

    // Starts at 1 for the creator. CreateInstance drops that reference once QueryInterface has
    // added the caller's.
    LONG m_lRefs = 1;
    HANDLE m_hFile = INVALID_HANDLE_VALUE;
};

// One static factory whose AddRef and Release return constants and never delete it.
class CFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        CMonitor* monitor = new (std::nothrow) CMonitor();
        if (monitor == nullptr) return E_OUTOFMEMORY;
        // On success the count goes from 1 to 2, and the Release below brings it back to 1. On
        // failure that Release takes it to 0 and deletes the monitor.
        const HRESULT hr = monitor->QueryInterface(iid, out);
        monitor->Release();
        return hr;
    }
    // Locking is not tracked, so only g_lObjects decides unloading.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

CFactory g_factory;

} // namespace

// Hands out the one factory whatever class id is asked for.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID, REFIID iid, void** out)
{
    return g_factory.QueryInterface(iid, out);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return g_lObjects == 0 ? S_OK : S_FALSE;
}
