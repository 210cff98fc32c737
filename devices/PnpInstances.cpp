/*
 * Walks each instance of Function Discovery's Plug and Play provider and hands its read-only
 * property store to a visitor. It also reads typed texts out of such stores. Both walk overloads
 * end in the second, which holds the COM apartment, the discovery object, the collection and each
 * instance for the length of the walk. The read helpers fetch one PROPVARIANT through CProperty,
 * which clears it on every return.
 */
#include "devices/PnpInstances.h"

#include "devices/ComApartment.h"
#include "foundation/winapi/ComApi.h"

namespace KvDeviceManager
{

// Walks the instances of Function Discovery's PnP provider on an apartment of this thread (through
// the published slot order of the interfaces, which MinGW's header does not keep). The
// visitor answers true to stop. False when Function Discovery cannot be reached.
bool WalkPnpInstances(KvLogging::CLogFunction& kvLogFunction, const PnpWalkTexts& texts,
                      const std::function<bool(IPropertyStore&, int)>& visit)
{
    // Wraps the visitor so it ignores the instance; its stop answer passes through unchanged.
    return WalkPnpInstances(kvLogFunction, texts,
                            [&visit](KvPlatform::IFunctionInstance&, IPropertyStore& store, int index) {
                                return visit(store, index);
                            });
}

bool WalkPnpInstances(KvLogging::CLogFunction& kvLogFunction, const PnpWalkTexts& texts,
                      const std::function<bool(KvPlatform::IFunctionInstance&, IPropertyStore&, int)>& visit)
{
    // Declared outside the inner block, so every interface taken below is released when that block
    // ends, while the apartment still exists.
    CComApartment apartment;
    bool reached = false;
    {
        KvPlatform::IFunctionDiscovery* rawDiscovery = nullptr;
        const HRESULT created = g_pComApi->CoCreateInstance(KvPlatform::CLSID_FunctionDiscovery, nullptr, CLSCTX_INPROC_SERVER,
                                                            KvPlatform::IID_IFunctionDiscovery, reinterpret_cast<void**>(&rawDiscovery));
        ComPtr<KvPlatform::IFunctionDiscovery> discovery(rawDiscovery);
        if (FAILED(created) || !discovery)
        {
            if (texts.noDiscovery != nullptr)
                KV_LOG_WARNING(texts.noDiscovery);
        }
        else
        {
            KvPlatform::IFunctionInstanceCollection* rawCollection = nullptr;
            // Asks for no subcategory with all subcategories included; the HRESULT is not kept,
            // and only whether a collection came back is checked.
            discovery->GetInstanceCollection(KvPlatform::kPnpProviderCategory, nullptr, TRUE, &rawCollection);
            ComPtr<KvPlatform::IFunctionInstanceCollection> collection(rawCollection);
            DWORD count = 0;
            if (!collection && texts.noCollection != nullptr)
                KV_LOG_ERROR(texts.noCollection);
            if (collection && SUCCEEDED(collection->GetCount(&count)))
            {
                // True from here on, even when the collection is empty or the visitor stops early;
                // only a failed creation, a missing collection or a failed count leaves it false.
                reached = true;
                KV_LOG_INFO(0, L"FunctionInstanceCollection count = %d", static_cast<int>(count));
                for (DWORD i = 0; i < count; ++i)
                {
                    KvPlatform::IFunctionInstance* rawInstance = nullptr;
                    if (FAILED(collection->Item(i, &rawInstance)) || rawInstance == nullptr)
                    {
                        // An instance that cannot be fetched, or whose store cannot be opened, is
                        // logged with its 1-based number and skipped, and the walk goes on to the
                        // next.
                        KV_LOG_ERROR(texts.itemFailed, static_cast<int>(i + 1));
                        continue;
                    }
                    ComPtr<KvPlatform::IFunctionInstance> instance(rawInstance);
                    IPropertyStore* rawStore = nullptr;
                    if (FAILED(instance->OpenPropertyStore(STGM_READ, &rawStore)) || rawStore == nullptr)
                    {
                        KV_LOG_ERROR(texts.storeFailed, static_cast<int>(i + 1));
                        continue;
                    }
                    ComPtr<IPropertyStore> store(rawStore);
                    if (visit(*instance, *store, static_cast<int>(i + 1)))
                        break;
                }
            }
        }
    }
    return reached;
}

std::wstring ReadText(IPropertyStore& store, const PROPERTYKEY& key, bool* read)
{
    CProperty property;
    // With read, a caller can tell a failed GetValue (false) from a value of another type or a
    // null string, which reads as success yet yields an empty text.
    const bool ok = SUCCEEDED(store.GetValue(key, property.Get()));
    if (read != nullptr)
        *read = ok;
    return ok ? property.Text() : std::wstring();
}

std::wstring ReadGuidText(IPropertyStore& store, const PROPERTYKEY& key)
{
    CProperty property;
    return SUCCEEDED(store.GetValue(key, property.Get())) ? property.GuidText() : std::wstring();
}

StringList ReadTexts(IPropertyStore& store, const PROPERTYKEY& key)
{
    CProperty property;
    return SUCCEEDED(store.GetValue(key, property.Get())) ? property.Texts() : StringList();
}


} // namespace KvDeviceManager
