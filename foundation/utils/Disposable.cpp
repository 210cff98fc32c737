/*
 * Keeps every live CDisposable in a process-wide set guarded by one slim reader-writer lock, so
 * that leftovers can be logged as leaks. The constructor registers each object and the destructor
 * unregisters it. The set's own destructor writes the report and then marks the set gone, after
 * which every lookup finds nothing. Counting uses interlocked operations, and DisposeImpl deletes
 * an object whose count reaches zero unless it is kept.
 */
#include "foundation/utils/Disposable.h"

#include <exception>
#include <set>

#include "foundation/logging/LogFunction.h"
#include "foundation/logging/LogModules.h"

KV_LOG_SOURCE_FILE();

namespace KvUtils {
namespace {

// Returned by IDisposableImpl::GetTypeName, so trace lines name no real class.
const char g_szTypeNameDisabled[] = "<GetTypeName(): class identification disabled, refer to IDisposableImpl>";

// The live-object set. It is built on the first registration, after the "Utils" module, so that
// it is destroyed (and reports) before that module goes away. Objects destroyed after the report
// find it gone and unregister from nothing.
SRWLOCK g_setLock = SRWLOCK_INIT;

class CLiveObjectSet {
public:
    // The flag is set under the exclusive lock. Unregister, Contains and Count test it under the
    // same lock, so none of them touches the set once it is marked gone.
    ~CLiveObjectSet()
    {
        ReportLiveObjects();
        AcquireSRWLockExclusive(&g_setLock);
        s_bDestroyed = true;
        ReleaseSRWLockExclusive(&g_setLock);
    }

    static CLiveObjectSet* Get()
    {
        if (s_bDestroyed) return nullptr;
        KvLogModule_Utils();
        static CLiveObjectSet s_set;
        return s_bDestroyed ? nullptr : &s_set;
    }

    size_t ReportLiveObjects();

    std::set<const IDisposable*> m_objects;
    static bool s_bDestroyed;
};

bool CLiveObjectSet::s_bDestroyed = false;

size_t CLiveObjectSet::ReportLiveObjects()
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CDisposableSet::~CDisposableSet");
    size_t reported = 0;
    try {
        AcquireSRWLockShared(&g_setLock);
        // The set is copied under the shared lock and the report is logged from the copy, so
        // registering and unregistering threads are not held up while it is written.
        const std::set<const IDisposable*> objects = m_objects;
        ReleaseSRWLockShared(&g_setLock);
        for (const IDisposable* object : objects) {
            // An IDisposable not built on CDisposable has no name or count to show, so it is
            // reported by address alone.
            CDisposable* disposable = dynamic_cast<CDisposable*>(const_cast<IDisposable*>(object));
            if (disposable != nullptr) {
                KV_LOG_ERROR(L"%s (%p) remains in object set with ref count of %d",
                             disposable->GetTypeNameW().c_str(), disposable, disposable->GetRefCount());
            } else {
                KV_LOG_ERROR(L"%p remains in object set but could not be cast as CDisposable*", object);
            }
            ++reported;
        }
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception caught in CDisposableSet::~CDisposableSet()");
    }
    return reported;
}

void Register(const IDisposable* object)
{
    // Get runs before the lock is taken. Once the set is gone, the object is simply not recorded.
    CLiveObjectSet* set = CLiveObjectSet::Get();
    if (set == nullptr) return;
    AcquireSRWLockExclusive(&g_setLock);
    try {
        // Inserting the same address twice leaves one entry.
        set->m_objects.insert(object);
    } catch (const std::exception&) {
        // An object that cannot be registered is only missing from the leak report.
    }
    ReleaseSRWLockExclusive(&g_setLock);
}

void Unregister(const IDisposable* object)
{
    AcquireSRWLockExclusive(&g_setLock);
    // Tested under the lock the set's destructor takes, so an object destroyed after the report
    // leaves without touching the destroyed set.
    if (!CLiveObjectSet::s_bDestroyed) {
        CLiveObjectSet* set = CLiveObjectSet::Get();
        if (set != nullptr) set->m_objects.erase(object);
    }
    ReleaseSRWLockExclusive(&g_setLock);
}

} // namespace

CDisposable::CDisposable() : m_lRefCount(0), m_bKeep(false)
{
    Register(static_cast<IDisposable*>(this));
}

CDisposable::~CDisposable()
{
    Unregister(static_cast<IDisposable*>(this));
}

long CDisposable::AddRefImpl()
{
    KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CDisposable::AddRefImpl");
    InterlockedIncrement(&m_lRefCount);
    KV_LOG_INFO(0, L"%s (%p) ref is %d", GetTypeNameW().c_str(), this, static_cast<int>(m_lRefCount));
    return m_lRefCount;
}

long CDisposable::DisposeImpl()
{
    // Deletion depends on the value this decrement returned, not on a later read of the field.
    const long count = InterlockedDecrement(&m_lRefCount);
    {
        KV_LOG_FUNCTION(g_pLogUtils, L"KvUtils::CDisposable::DisposeImpl");
        KV_LOG_INFO(0, L"%s (%p) ref is %d", GetTypeNameW().c_str(), this, static_cast<int>(m_lRefCount));
    }
    // The trace is closed before the object goes, so its exit line never reads a deleted object.
    if (count == 0 && !m_bKeep) delete this;
    // count is a local, so returning it after the delete reads nothing from the object.
    return count;
}

void CDisposable::SetKeep(bool keep)
{
    // A kept object that reaches zero stays allocated, and nothing in DisposeImpl deletes it
    // later.
    m_bKeep = keep;
}

bool CDisposable::GetKeep()
{
    return m_bKeep;
}

const char* CDisposable::GetTypeName()
{
    return nullptr;
}

const std::wstring& CDisposable::GetTypeNameW()
{
    // A null name leaves the cache empty, so GetTypeName is asked again on each call.
    if (m_wstrTypeName.empty()) {
        const char* name = GetTypeName();
        if (name != nullptr) {
            for (const char* p = name; *p != '\0'; ++p) {
                // Each byte becomes one code unit through unsigned char, so byte 0xE9 becomes
                // U+00E9 rather than a negative value.
                m_wstrTypeName.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
            }
        }
    }
    return m_wstrTypeName;
}

bool CDisposableSet::Contains(const IDisposable* object)
{
    bool found = false;
    AcquireSRWLockShared(&g_setLock);
    // As in Unregister, the flag is tested under the lock before the set is fetched.
    CLiveObjectSet* set = CLiveObjectSet::s_bDestroyed ? nullptr : CLiveObjectSet::Get();
    if (set != nullptr) found = set->m_objects.count(object) != 0;
    ReleaseSRWLockShared(&g_setLock);
    return found;
}

size_t CDisposableSet::Count()
{
    size_t count = 0;
    AcquireSRWLockShared(&g_setLock);
    CLiveObjectSet* set = CLiveObjectSet::s_bDestroyed ? nullptr : CLiveObjectSet::Get();
    if (set != nullptr) count = set->m_objects.size();
    ReleaseSRWLockShared(&g_setLock);
    return count;
}

size_t CDisposableSet::ReportLiveObjects()
{
    // Returns 0 once the set has been destroyed.
    CLiveObjectSet* set = CLiveObjectSet::Get();
    return set == nullptr ? 0 : set->ReportLiveObjects();
}

} // namespace KvUtils

const char* IDisposableImpl::GetTypeName()
{
    return KvUtils::g_szTypeNameDisabled;
}
