// The check of printer-given URIs before they become request targets.
#include "documents/DeviceUri.h"

namespace KvDeviceModel {

namespace {

// The Unicode blanks besides the no-break space: the wire's code page turns several of them into
// 0x20, which would split the request line.
bool IsUnicodeBlank(wchar_t c)
{
    return c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsForbidden(wchar_t c)
{
    return c < 0x20 || c == L' ' || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0xA0 || c == 0x2028 ||
           c == 0x2029 || IsUnicodeBlank(c);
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
