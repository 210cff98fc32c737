#pragma once
// This thread's COM apartment for the length of a scope: left again only when entering it
// succeeded (S_FALSE included), so a caller whose thread is already in another apartment kind
// does not take away a reference it never got.
#include "foundation/winapi/ComApi.h"

namespace KvDeviceManager
{

class CComApartment
{
public:
    CComApartment() : m_entered(g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~CComApartment()
    {
        if (SUCCEEDED(m_entered))
            g_pComApi->CoUninitialize();
    }
    CComApartment(const CComApartment&) = delete;
    CComApartment& operator=(const CComApartment&) = delete;
    HRESULT Result() const { return m_entered; }

private:
    HRESULT m_entered;
};

} // namespace KvDeviceManager
