#pragma once
// The printer's maintenance capabilities, asked before a page job or a pen-alignment job is made:
// the pages it prints on request, the pages it prints only from its own front panel, and its
// pen-alignment mode. Each answer is read from the printer once per object: a value counts as read
// when it is not empty, so a failed or empty read is tried again on the next call.
#include "config/AdaptorFacade.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <set>

namespace KvDeviceManager {
class IDevice;
}

namespace KvDeviceModel {

class ICapabilitiesBase : public virtual IDisposable {
public:
    virtual ~ICapabilitiesBase() {}
    virtual HRESULT GetCapabilitiesType(int32_t* type) = 0;
};

class IConfigCapabilities : public ICapabilitiesBase {
public:
    virtual ~IConfigCapabilities() {}
    // 2 manual, 3 semi-automatic, 4 automatic, 0 unknown.
    virtual HRESULT GetPenAlignmentMode(int32_t* mode, KvUtils::IProgress* progress) = 0;
    // Page ids of the internal-print page enumeration; out receives what is held whatever the result.
    virtual HRESULT GetInternalPrintPages(std::set<int32_t>& pages, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetFrontPanelOnlyPages(std::set<int32_t>& pages, KvUtils::IProgress* progress) = 0;
};

class CConfigCapabilities : public TAdaptorFacade<IConfigCapabilities> {
public:
    static const int32_t kCapabilitiesType = 3;

    // Both must be given, else E_INVALIDARG.
    HRESULT Initialize(KvDeviceManager::IDevice* device, CConfigDataAdaptor* adaptor);

    HRESULT GetCapabilitiesType(int32_t* type) override;
    HRESULT GetPenAlignmentMode(int32_t* mode, KvUtils::IProgress* progress) override;
    HRESULT GetInternalPrintPages(std::set<int32_t>& pages, KvUtils::IProgress* progress) override;
    HRESULT GetFrontPanelOnlyPages(std::set<int32_t>& pages, KvUtils::IProgress* progress) override;
    const char* GetTypeName() override { return "KvDeviceModel::CConfigCapabilities"; }

private:
    using PageRead = HRESULT (CConfigDataAdaptor::*)(std::set<int32_t>&, KvUtils::CProgressAggregator*);
    HRESULT ReadPagesOnce(std::set<int32_t>& held, std::set<int32_t>& pages, KvUtils::IProgress* progress,
                          PageRead read);

    KvDeviceManager::IDevice* m_pDevice = nullptr;
    int32_t m_nPenAlignmentMode = 0;
    std::set<int32_t> m_InternalPrintPages;
    std::set<int32_t> m_FrontPanelOnlyPages;
};

} // namespace KvDeviceModel
