#pragma once
// What the data adaptor's operation files share: the catch ladder around one helper call.
#include "config/ConfigDataAdaptor.h"  // Winsock 2 before windows.h

#include <new>

#include "documents/KvResultCodes.h"
#include "documents/XmlDocument.h"
#include "foundation/logging/LogFunction.h"

namespace KvDeviceModel {

// Runs one helper call of a feature operation inside the library's catch ladder: nothing but an
// HRESULT leaves, and the result is the trace's. An element the helper could not reach is the
// resource's absence (ServiceError_ResourceNotAccessible); the exception's text is logged, never
// a value of the document.
template <class TCall>
HRESULT RunHelper(KvLogging::CLogFunction& trace, IXmlDocumentCache* cache, TCall call)
{
    if (cache == nullptr)
        return trace.Return(KvErrorCode::ServiceError_NotInitialized);
    try {
        return trace.Return(call());
    } catch (const std::bad_alloc&) {
        return trace.Return(E_OUTOFMEMORY);
    } catch (const CXmlNotAccessibleException& error) {
        trace.Log(KvLogging::LogFlagException, __LINE__, L"%S", error.what());
        return trace.Return(KvErrorCode::ServiceError_ResourceNotAccessible);
    } catch (...) {
        trace.Log(KvLogging::LogFlagException, __LINE__, L"Exception in a helper of the data adaptor");
        return trace.Return(E_FAIL);
    }
}

// ConsumableTypeEnum positions 9 "ink", 10 "inkCartridge", 22 "introInkSupply", 23
// "introInkCartridge": the supplies that the supply count, region reset and the subscription see.
bool IsInkSupplyType(int32_t consumableType);

} // namespace KvDeviceModel
