#pragma once
// The instances of Function Discovery's Plug and Play provider, walked on an apartment of the
// calling thread through the published slot order of the interfaces, and the texts read from
// their property stores.
#include "foundation/winapi/WinApiPlatform.h"

#include <functional>
#include <memory>
#include <string>

#include "devices/DeviceModel.h"
#include "foundation/logging/LogFunction.h"
#include "foundation/utils/StringUtils.h"
#include "platform/functiondiscovery/FunctionDiscovery.h"

namespace KvDeviceManager
{

template <class T>
struct ComRelease
{
    void operator()(T* object) const
    {
        if (object != nullptr)
            object->Release();
    }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComRelease<T>>;

// One property of a PnP-X instance, cleared on every way out.
class CProperty
{
public:
    CProperty() { PropVariantInit(&m_value); }
    ~CProperty() { PropVariantClear(&m_value); }
    CProperty(const CProperty&) = delete;
    CProperty& operator=(const CProperty&) = delete;
    PROPVARIANT* Get() { return &m_value; }
    std::wstring Text() const
    {
        return m_value.vt == VT_LPWSTR && m_value.pwszVal != nullptr ? std::wstring(m_value.pwszVal) : std::wstring();
    }
    std::wstring GuidText() const
    {
        std::wstring text;
        if (m_value.vt == VT_CLSID && m_value.puuid != nullptr)
            KvUtils::CStringUtils::GuidToString(*m_value.puuid, text);
        return text;
    }
    StringList Texts() const
    {
        StringList texts;
        if (m_value.vt == (VT_VECTOR | VT_LPWSTR))
            for (ULONG i = 0; i < m_value.calpwstr.cElems; ++i)
                if (m_value.calpwstr.pElems[i] != nullptr)
                    texts.push_back(m_value.calpwstr.pElems[i]);
        return texts;
    }

private:
    PROPVARIANT m_value;
};

// What a walk logs; a null text is not logged.
struct PnpWalkTexts
{
    const wchar_t* noDiscovery;
    const wchar_t* noCollection;
    const wchar_t* itemFailed;   // with the instance's number, from 1
    const wchar_t* storeFailed;  // with the instance's number, from 1
};

// The visitor answers true to stop. False when Function Discovery cannot be reached.
bool WalkPnpInstances(KvLogging::CLogFunction& kvLogFunction, const PnpWalkTexts& texts,
                      const std::function<bool(IPropertyStore&, int)>& visit);
// The same, with the instance itself (for its services).
bool WalkPnpInstances(KvLogging::CLogFunction& kvLogFunction, const PnpWalkTexts& texts,
                      const std::function<bool(KvPlatform::IFunctionInstance&, IPropertyStore&, int)>& visit);
std::wstring ReadText(IPropertyStore& store, const PROPERTYKEY& key, bool* read = nullptr);
// A VT_VECTOR | VT_LPWSTR value, in order.
StringList ReadTexts(IPropertyStore& store, const PROPERTYKEY& key);
// A VT_CLSID value in braces ("{XXXXXXXX-...}"); empty for any other.
std::wstring ReadGuidText(IPropertyStore& store, const PROPERTYKEY& key);

} // namespace KvDeviceManager
