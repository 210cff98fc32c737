#pragma once
// The configuration service's typed view of a printer's ink supplies, printheads and consumables.
// Every operation forwards to the data adaptor; the pen, supply and consumables counts, the pen
// slot directionality and the supported consumable categories are kept for the object's life
// once the printer answered them successfully (a failed read is asked again on the next call).
#include "config/AdaptorFacade.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "devices/DeviceModel.h"

namespace KvDeviceModel {

class IConsumablesInfo : public virtual IDisposable {
public:
    virtual ~IConsumablesInfo() {}
    virtual HRESULT GetPenCount(int32_t& count, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetInkSupplyCount(int32_t& count, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetConsumablesCount(int32_t& count, KvUtils::IProgress* progress) = 0;
    // The list is emptied first.
    virtual HRESULT GetInkSupplies(InkSupplyList& supplies, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetShopForSupplies(const std::wstring& referrerType, const std::wstring& referrer, std::string& xml,
                                       KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetShopForSupplies(std::string& xml, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetPenSlotDirectionality(int32_t& directionality, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetSupportedConsumableCategories(std::set<int32_t>& categories, KvUtils::IProgress* progress) = 0;
    // The supplies with the printer's cumulative ink usage added.
    virtual HRESULT GetInkSuppliesEx(InkSupplyList& supplies, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetCartridgeCounts(std::vector<CartridgeCount>& counts, KvUtils::IProgress* progress) = 0;
    // A secret of the printer's owner: the caller must not log or show it.
    virtual HRESULT GetExtendedWarrantyKey(std::wstring& key, KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetInkSupplyInfoAndActions(InkSupplyList& supplies, std::vector<PendingConsumableAction>& actions,
                                               KvUtils::IProgress* progress) = 0;
    virtual HRESULT GetPrinterUsageInfo(PrinterInkUsage& usage, KvUtils::IProgress* progress) = 0;
    virtual HRESULT IsConsumableReserveInfoSupported(bool& supported, KvUtils::IProgress* progress) = 0;
};

class CConsumablesInfo : public TAdaptorFacade<IConsumablesInfo> {
public:
    HRESULT GetPenCount(int32_t& count, KvUtils::IProgress* progress) override;
    HRESULT GetInkSupplyCount(int32_t& count, KvUtils::IProgress* progress) override;
    HRESULT GetConsumablesCount(int32_t& count, KvUtils::IProgress* progress) override;
    HRESULT GetInkSupplies(InkSupplyList& supplies, KvUtils::IProgress* progress) override;
    HRESULT GetShopForSupplies(const std::wstring& referrerType, const std::wstring& referrer, std::string& xml,
                               KvUtils::IProgress* progress) override;
    HRESULT GetShopForSupplies(std::string& xml, KvUtils::IProgress* progress) override;
    HRESULT GetPenSlotDirectionality(int32_t& directionality, KvUtils::IProgress* progress) override;
    HRESULT GetSupportedConsumableCategories(std::set<int32_t>& categories, KvUtils::IProgress* progress) override;
    HRESULT GetInkSuppliesEx(InkSupplyList& supplies, KvUtils::IProgress* progress) override;
    HRESULT GetCartridgeCounts(std::vector<CartridgeCount>& counts, KvUtils::IProgress* progress) override;
    HRESULT GetExtendedWarrantyKey(std::wstring& key, KvUtils::IProgress* progress) override;
    HRESULT GetInkSupplyInfoAndActions(InkSupplyList& supplies, std::vector<PendingConsumableAction>& actions,
                                       KvUtils::IProgress* progress) override;
    HRESULT GetPrinterUsageInfo(PrinterInkUsage& usage, KvUtils::IProgress* progress) override;
    HRESULT IsConsumableReserveInfoSupported(bool& supported, KvUtils::IProgress* progress) override;
    // A null adaptor is refused (E_INVALIDARG): the object would answer nothing. The device is kept
    // without a reference and not used.
    HRESULT Initialize(KvDeviceManager::IDevice* device, CConfigDataAdaptor* adaptor);
    const char* GetTypeName() override { return "KvDeviceModel::CConsumablesInfo"; }

private:
    typedef HRESULT (CConfigDataAdaptor::*CountRead)(int32_t&, KvUtils::CProgressAggregator*);
    // Answers the kept value once one was read successfully; otherwise asks the adaptor.
    HRESULT CachedCount(int32_t& cached, bool& known, CountRead read, int32_t& out, KvUtils::IProgress* progress);

    KvDeviceManager::IDevice* m_pDevice = nullptr;
    int32_t m_nPenCount = -1;
    int32_t m_nInkSupplyCount = -1;
    int32_t m_nConsumablesCount = -1;
    int32_t m_nPenSlotDirectionality = 0;
    bool m_bPenCountKnown = false;
    bool m_bInkSupplyCountKnown = false;
    bool m_bConsumablesCountKnown = false;
    std::set<int32_t> m_SupportedCategories;
};

} // namespace KvDeviceModel
