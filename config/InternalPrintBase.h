#pragma once
// A device-rendered page: the program POSTs the InternalPrintDyn command naming the page, then
// follows the Print job the printer made for it (its state, a wait, a cancel). The page jobs and
// pen cleaning are built on this.
#include "config/DeviceJobSupport.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <set>
#include <string>

#include "foundation/utils/Progress.h"

namespace KvDeviceModel {

class CInternalPrintBase : public CDeviceJobBase {
public:
    static constexpr DWORD kConnectionTimeoutFloorMs = 20000;
    static constexpr DWORD kDefaultTransientBusyWaitMs = 20000;

    explicit CInternalPrintBase(const std::set<int32_t>& supportedPages);

    HRESULT Initialize(KvDeviceManager::IDevice* device, IXmlDocumentFactory* factory, IXmlDocumentCache* cache,
                       KvIOStack::IHTTPClient* client);
    HRESULT StartInternalPrint(int32_t pageId, KvUtils::IProgress* progress);
    HRESULT GetJobState(int32_t* state);
    HRESULT CancelInternalPrint(KvUtils::IProgress* progress);
    HRESULT WaitOnInternalPrint(bool untilCompleted, DWORD maxTimeMs, KvUtils::IProgress* progress);
    void Finish();
    void SetTransientBusyWaitTime(DWORD milliseconds) { m_ulTransientBusyWaitMs = milliseconds; }

    const std::set<int32_t>& SupportedPages() const { return m_SupportedPages; }

private:
    HRESULT PostCommand(int32_t pageId);
    HRESULT CheckStartedJob();

    std::set<int32_t> m_SupportedPages;
    DWORD m_ulTransientBusyWaitMs = kDefaultTransientBusyWaitMs;
};

} // namespace KvDeviceModel
