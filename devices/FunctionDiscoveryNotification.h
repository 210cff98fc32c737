#pragma once
// The notification interface through which Function Discovery reports the function instances a
// query finds. This base answers every report with S_OK and does nothing; its IUnknown is left
// to the class that lives with it (a network device, which is never deleted through it).
#include "platform/functiondiscovery/FunctionDiscovery.h"

namespace KvDeviceManager
{

class CFunctionDiscoveryNotificationWrapper : public KvPlatform::IFunctionDiscoveryNotification
{
public:
    HRESULT STDMETHODCALLTYPE OnUpdate(KvPlatform::QueryUpdateAction, KvPlatform::FDQUERYCONTEXT,
                                       KvPlatform::IFunctionInstance*) override
    {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnError(HRESULT, KvPlatform::FDQUERYCONTEXT, PCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnEvent(DWORD, KvPlatform::FDQUERYCONTEXT, PCWSTR) override { return S_OK; }

protected:
    virtual ~CFunctionDiscoveryNotificationWrapper() = default;
};

} // namespace KvDeviceManager
