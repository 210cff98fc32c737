// The pieces of the COM support library that the binding runtime needs: an owning interface
// pointer, an owning BSTR, and the error raising that throws _com_error. MinGW ships _com_error
// (comdef.h) but not the out-of-line helpers of comsupp; ComSupport.cpp supplies those.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <comdef.h>

#include <string>
#include <utility>

namespace altova {

// Throws _com_error for a failed HRESULT; a successful one (S_FALSE included) passes.
inline void CheckHResult(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

// Throws _com_error E_POINTER when a DOM call handed back no interface.
template <class T>
T* CheckPointer(T* pointer)
{
    if (pointer == nullptr)
        _com_issue_error(E_POINTER);
    return pointer;
}

// An owning COM interface pointer: one reference, released on destruction.
template <class T>
class ComPtr
{
public:
    ComPtr() = default;
    // Takes over a reference that the caller already owns (the out-parameter of a COM call).
    static ComPtr Attach(T* raw)
    {
        ComPtr result;
        result.m_p = raw;
        return result;
    }
    // Adds a reference of its own.
    explicit ComPtr(T* raw) : m_p(raw)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset()
    {
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
    }
    T* Get() const { return m_p; }
    T* operator->() const { return CheckPointer(m_p); }
    explicit operator bool() const { return m_p != nullptr; }
    // The address for an out-parameter; whatever was held is released first.
    T** Out()
    {
        Reset();
        return &m_p;
    }
    // QueryInterface with an explicit IID (MinGW's __uuidof does not link); null when not supported.
    template <class U>
    ComPtr<U> As(REFIID iid) const
    {
        ComPtr<U> result;
        if (m_p)
            m_p->QueryInterface(iid, reinterpret_cast<void**>(result.Out()));
        return result;
    }

private:
    T* m_p = nullptr;
};

// An owning BSTR.
class Bstr
{
public:
    Bstr() = default;
    explicit Bstr(const std::wstring& text);
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { ::SysFreeString(m_b); }

    BSTR Get() const { return m_b; }
    BSTR* Out()
    {
        ::SysFreeString(m_b);
        m_b = nullptr;
        return &m_b;
    }
    std::wstring Str() const { return m_b ? std::wstring(m_b, ::SysStringLen(m_b)) : std::wstring(); }

private:
    BSTR m_b = nullptr;
};

// An owning VARIANT.
class Variant
{
public:
    Variant() { ::VariantInit(&m_v); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { ::VariantClear(&m_v); }
    VARIANT& Get() { return m_v; }
    VARIANT* Out()
    {
        ::VariantClear(&m_v);
        return &m_v;
    }

private:
    VARIANT m_v;
};

// The system's text for an HRESULT, as _com_error reports it.
std::wstring ComErrorText(HRESULT hr);

} // namespace altova
