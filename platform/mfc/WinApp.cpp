/*
 * Keeps the process's one application-object pointer, runs that object's InitInstance once, finds
 * the module this code is linked into, and activates that module's manifest for a scope. The
 * module handle and the activation context are each computed once, on first use, through
 * function-local statics. ModuleActivationContext relies on AfxGetResourceHandle to pick the
 * module whose manifest it loads.
 */
#include "platform/mfc/WinApp.h"

#include <initializer_list>

namespace {

// Set by the most recent constructor and cleared only when that same object is destroyed, so
// destroying an older instance leaves a newer one in place.
CWinApp* g_app = nullptr;

HANDLE ModuleActivationContext()
{
    // Created once for the process and kept until it ends, like the module itself.
    static HANDLE context = [] {
        HINSTANCE module = AfxGetResourceHandle();
        // Resource 2 is tried before 1, so a module carrying both gets the DLL-style manifest.
        for (WORD id : { WORD{2}, WORD{1} }) {
            if (::FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(24) /* RT_MANIFEST */) == nullptr) {
                continue;
            }
            wchar_t path[MAX_PATH] = {};
            ::GetModuleFileNameW(module, path, MAX_PATH);
            ACTCTXW actx{};
            actx.cbSize = sizeof(actx);
            actx.dwFlags = ACTCTX_FLAG_HMODULE_VALID | ACTCTX_FLAG_RESOURCE_NAME_VALID;
            actx.hModule = module;
            actx.lpSource = path;
            actx.lpResourceName = MAKEINTRESOURCEW(id);
            HANDLE created = ::CreateActCtxW(&actx);
            if (created != INVALID_HANDLE_VALUE) {
                return created;
            }
        }
        // INVALID_HANDLE_VALUE is cached too, so a module without a usable manifest is not
        // searched again and every scope then activates nothing.
        return INVALID_HANDLE_VALUE;
    }();
    return context;
}

} // namespace

CWinApp::CWinApp()
{
    g_app = this;
}

CWinApp::~CWinApp()
{
    if (g_app == this) {
        g_app = nullptr;
    }
}

BOOL CWinApp::EnsureInitialized()
{
    // The result is stored, so later calls return what the first InitInstance returned without
    // running it again.
    std::call_once(m_once, [this] { m_initResult = InitInstance(); });
    return m_initResult;
}

CWinApp* AfxGetApp()
{
    return g_app;
}

HINSTANCE AfxGetResourceHandle()
{
    // The address of a function in this module identifies it; UNCHANGED_REFCOUNT leaves the
    // module's load count as it is.
    static HINSTANCE module = [] {
        HMODULE found = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(&AfxGetApp), &found);
        return static_cast<HINSTANCE>(found);
    }();
    return module;
}

namespace KvMfc {

CModuleContextScope::CModuleContextScope()
{
    HANDLE context = ModuleActivationContext();
    if (context != INVALID_HANDLE_VALUE) {
        m_active = ::ActivateActCtx(context, &m_cookie) != FALSE;
    }
}

CModuleContextScope::~CModuleContextScope()
{
    if (m_active) {
        ::DeactivateActCtx(0, m_cookie);
    }
}

} // namespace KvMfc
