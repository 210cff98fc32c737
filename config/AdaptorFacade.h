#pragma once
// What the configuration service's small facades and feature objects share: one counted reference
// on the service's data adaptor, taken by Initialize and dropped by the destructor, and the rule
// that every operation before a successful Initialize answers ServiceError_NotInitialized.
#include "config/ConfigDataAdaptor.h"  // Winsock 2 before windows.h

#include "config/ConfigLog.h"
#include "documents/KvResultCodes.h"
#include "foundation/utils/Disposable.h"
#include "foundation/utils/Progress.h"

namespace KvDeviceModel {

template <class I>
class TAdaptorFacade : public IDisposableImpl, public I {
public:
    TAdaptorFacade() = default;
    ~TAdaptorFacade() override
    {
        if (m_pDataAdaptor)
            m_pDataAdaptor->Dispose();
    }
    TAdaptorFacade(const TAdaptorFacade&) = delete;
    TAdaptorFacade& operator=(const TAdaptorFacade&) = delete;

protected:
    // Keeps the adaptor with one reference (a kept one is replaced).
    void KeepAdaptor(CConfigDataAdaptor* adaptor)
    {
        adaptor->AddRef();
        if (m_pDataAdaptor)
            m_pDataAdaptor->Dispose();
        m_pDataAdaptor = adaptor;
    }

    // Runs one adaptor operation under a child progress of one step; NotInitialized without an
    // adaptor.
    template <class TCall>
    HRESULT Forward(KvUtils::IProgress* progress, TCall call)
    {
        if (m_pDataAdaptor == nullptr)
            return KvErrorCode::ServiceError_NotInitialized;
        KvUtils::CProgressAggregator steps(progress, 1);
        return call(*m_pDataAdaptor, &steps);
    }

    CConfigDataAdaptor* m_pDataAdaptor = nullptr;
};

// The body of a facade operation that is one adaptor operation: Class::Name forwards its
// arguments and a one-step child of its progress to the adaptor's Operation.
#define KV_FACADE_FORWARD(Class, Name, Operation, ...)                                                  \
    KV_LOG_FUNCTION(g_pLogConfigService, L"KvDeviceModel::" #Class L"::" #Name);                         \
    return KV_LOG_RETURN(                                                                                \
        Forward(progress, [&](CConfigDataAdaptor& adaptor, KvUtils::CProgressAggregator* forwardSteps) { \
            return adaptor.Operation(__VA_ARGS__, forwardSteps);                                         \
        }))

} // namespace KvDeviceModel
