// The application object of a module and the module's resources.
#pragma once

#include <windows.h>

#include <mutex>

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() { return TRUE; }
    // Runs InitInstance once, on the first call (not from the loader's DllMain, where loading
    // other libraries or creating windows is not safe).
    BOOL EnsureInitialized();

private:
    std::once_flag m_once;
    BOOL m_initResult = FALSE;
};

CWinApp* AfxGetApp();

// The module this class library is linked into (the DLL or the exe): dialog templates, strings,
// icons and bitmaps are taken from it.
HINSTANCE AfxGetResourceHandle();

namespace KvMfc {

// Makes the module's own manifest (resource 2 of a DLL, 1 of an exe) the active activation context
// for the scope, so that controls are the common controls version 6 whoever called in.
class CModuleContextScope {
public:
    CModuleContextScope();
    ~CModuleContextScope();
    CModuleContextScope(const CModuleContextScope&) = delete;
    CModuleContextScope& operator=(const CModuleContextScope&) = delete;

private:
    ULONG_PTR m_cookie = 0;
    bool m_active = false;
};

} // namespace KvMfc

#define KV_MODULE_CONTEXT_SCOPE() ::KvMfc::CModuleContextScope kvModuleContextScope_
