// The check of printer-given URIs before they become request targets.
#include "documents/DeviceUri.h"

namespace KvDeviceModel {

namespace {

bool IsForbidden(wchar_t c)
{
    return c < 0x20 || c == L' ' || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0xA0 || c == 0x2028 ||
           c == 0x2029;
}

} // namespace

HRESULT CheckDeviceURI(const std::wstring& uri)
{
    if (uri.empty())
        return E_INVALIDARG;
    for (wchar_t c : uri) {
        if (IsForbidden(c))
            return E_INVALIDARG;
    }
    return S_OK;
}

} // namespace KvDeviceModel
