#pragma once
// Reference counting of the objects that the I/O stack, the HTTP client and the device-model
// libraries hand across their interfaces.
//
// Ownership: a creator constructs an object (count 0), initialises it, deletes it directly on
// failure, and on success calls AddRef once before handing it out. A holder that stores a pointer
// it did not create calls AddRef; every holder calls Dispose exactly once when it lets go.
//
//     class CMyConnection : public IDisposableImpl, public KvIOStack::IDeviceConnection { ... };
//     CMyConnection* p = new CMyConnection();      // count 0
//     if (FAILED(p->Init())) { delete p; return hr; }
//     p->AddRef();                                 // count 1, handed out
//     *ppOut = p;
//
// Every interface that is counted derives virtually from IDisposable, so that a concrete class
// with several interfaces has one IDisposable part whose slots IDisposableImpl fills.

#include <windows.h>

#include <cstddef>
#include <string>
#include <utility>

// The counting interface. No virtual destructor: objects are deleted by their own count.
class IDisposable {
public:
    virtual long Dispose() = 0;
    virtual long Dispose() const = 0;  // second entry, same effect; callers use the first
    virtual long AddRef() = 0;
    virtual long AddRef() const = 0;   // second entry, same effect; callers use the first
    virtual void SetKeep(bool keep) = 0;
    virtual bool GetKeep() = 0;
};

namespace KvUtils {

// The interlocked count behind IDisposable. Every live object is registered in the
// process-wide live-object set; objects still registered at process exit are reported in the
// trace log ("Utils" module) as leaks.
class CDisposable : public virtual IDisposable {
public:
    CDisposable();
    CDisposable(const CDisposable&) = delete;
    CDisposable& operator=(const CDisposable&) = delete;
    virtual ~CDisposable();

    virtual long AddRefImpl();
    virtual long DisposeImpl();  // deletes the object at 0 unless it is kept
    void SetKeep(bool keep) override;
    bool GetKeep() override;
    // The class name for trace lines, or null.
    virtual const char* GetTypeName();

    // GetTypeName widened byte by byte and cached; empty for a null name.
    const std::wstring& GetTypeNameW();
    long GetRefCount() const { return m_lRefCount; }

private:
    volatile LONG m_lRefCount;
    bool m_bKeep;
    std::wstring m_wstrTypeName;
};

// Read access to the live-object set, for diagnostics and tests.
class CDisposableSet {
public:
    static bool Contains(const IDisposable* object);
    static size_t Count();
    // Writes the leak report for every object still registered (what the process does at exit).
    // Returns the number of objects reported.
    static size_t ReportLiveObjects();
};

} // namespace KvUtils

// The common base of every concrete counted class: fills the six IDisposable slots.
class IDisposableImpl : public KvUtils::CDisposable {
public:
    IDisposableImpl() = default;
    ~IDisposableImpl() override = default;

    long Dispose() override { return DisposeImpl(); }
    long Dispose() const override { return const_cast<IDisposableImpl*>(this)->DisposeImpl(); }
    long AddRef() override { return AddRefImpl(); }
    long AddRef() const override { return const_cast<IDisposableImpl*>(this)->AddRefImpl(); }
    void SetKeep(bool keep) override { CDisposable::SetKeep(keep); }
    bool GetKeep() override { return CDisposable::GetKeep(); }
    const char* GetTypeName() override;
};

namespace KvUtils {

// Holds one reference to a counted interface and gives it back on scope exit.
template <class T>
class TDisposablePtr {
public:
    TDisposablePtr() = default;
    // Takes over a reference the caller already owns (for example from a creator's out pointer).
    explicit TDisposablePtr(T* owned) : m_p(owned) {}
    TDisposablePtr(const TDisposablePtr& other) : m_p(other.m_p) { if (m_p) m_p->AddRef(); }
    TDisposablePtr(TDisposablePtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~TDisposablePtr() { Reset(); }
    TDisposablePtr& operator=(TDisposablePtr other) noexcept { std::swap(m_p, other.m_p); return *this; }

    // Adds a reference of its own to a pointer it does not own.
    static TDisposablePtr Share(T* p) { if (p) p->AddRef(); return TDisposablePtr(p); }

    void Reset() { T* p = m_p; m_p = nullptr; if (p) p->Dispose(); }
    // Gives the reference to the caller (for an out pointer).
    T* Detach() { T* p = m_p; m_p = nullptr; return p; }
    // For an out pointer that receives a new reference; releases what was held.
    T** Receive() { Reset(); return &m_p; }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace KvUtils
