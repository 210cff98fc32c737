#pragma once
// The reader and writer of a printer's consumables resource (ConsumableConfigDyn), built on the
// caller's stack over the printer's document cache for one call: one record per consumable, the
// actions the printer waits for and the document that answers them, the anti-theft mode, the
// number of user-replaceable consumables and the extended-warranty key. The key is a secret of the
// printer's owner: it is handed to the caller and never traced.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "confighelpers/ConsumableRecords.h"
#include "documents/SchemaEnumeration.h"
#include "io/httpclient/HttpClient.h"
#include "schemas/config/KvConfigXml.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

class CConsumableConfigDynDataAdaptorHelper {
public:
    explicit CConsumableConfigDynDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CConsumableConfigDynDataAdaptorHelper();
    CConsumableConfigDynDataAdaptorHelper(const CConsumableConfigDynDataAdaptorHelper&) = delete;
    CConsumableConfigDynDataAdaptorHelper& operator=(const CConsumableConfigDynDataAdaptorHelper&) = delete;

    // Inside a session of its own.
    HRESULT GetInkSupplyInfos(InkSupplyList& list, KvUtils::CProgressAggregator* progress);
    // Both from one fetch; the result is that of the actions.
    HRESULT GetInkSupplyInfoAndActions(InkSupplyList& list, std::vector<PendingConsumableAction>& actions,
                                       KvUtils::CProgressAggregator* progress);
    HRESULT GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions,
                                        KvUtils::CProgressAggregator* progress);
    HRESULT GetConsumablesCount(int32_t& count, KvUtils::CProgressAggregator* progress);
    // The key as signed decimal text; left untouched when the printer gives none.
    HRESULT GetExtendedWarrantyKey(std::wstring& key, KvUtils::CProgressAggregator* progress);
    HRESULT GetAntiTheftMode(bool& enabled, KvUtils::CProgressAggregator* progress);
    HRESULT SetAntiTheftMode(KvIOStack::IHTTPClient* client, bool enable, KvUtils::CProgressAggregator* progress);

    // A new ConsumableConfigDyn document answering the actions (one reference). The result is the
    // first refused answer's code (a position outside its list), and such an answer is left out:
    // a caller sends the document only on success.
    HRESULT GetConsumableActionAcknowledgmentPayload(const std::vector<ConsumableActionAcknowledgment>& answers,
                                                     IXmlDocument** document);
    // Builds the answer document and PUTs it to this printer's URI of the resource; nothing is sent
    // when an answer was refused.
    HRESULT AcknowledgeConsumableActions(KvIOStack::IHTTPClient* client,
                                         const std::vector<ConsumableActionAcknowledgment>& answers,
                                         KvUtils::CProgressAggregator* progress);
    HRESULT ConstructATheftEnablePayload(bool enable, IXmlDocument** document);

    // The page ids of a device-protocol InternalPrintCap document's JobTypesSupport; throws
    // CXmlNotAccessibleException for a document of another set.
    HRESULT ExtractDataFromDoc(IXmlDocument* document, std::set<int32_t>& pages);

    // The reads behind the entry points (through ExtractDocumentDataT).
    HRESULT ExtractDataFromDoc(IXmlDocument* document, InkSupplyList& list);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, std::vector<PendingConsumableAction>& actions);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, int32_t& count);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, std::wstring& key);
    HRESULT ExtractDataFromDoc(IXmlDocument* document, bool& antiTheftEnabled);
    struct SuppliesAndActions {
        InkSupplyList& Supplies;
        std::vector<PendingConsumableAction>& Actions;
    };
    HRESULT ExtractDataFromDoc(IXmlDocument* document, SuppliesAndActions& both);

    // Positions in the Shape and Rotation lists, 0 when not recognised.
    int32_t MapIconShapes(const KvConfigXml::CShapeType& shape);
    int32_t MapIconRotations(const KvConfigXml::CRotationType& rotation);
    // red + green * 0x100 + blue * 0x10000, the low 8 bits of each (0 for a missing one).
    static uint32_t ConvertRGBColor(const KvConfigXml::dd::CRGBColor& color);

private:
    void ReadSupply(const KvConfigXml::ccdyn::CConsumableInfo& source, InkSupplyInfo& record, HRESULT& result);
    void ReadIcon(const KvConfigXml::dd::CConsumableIcon& icon, InkSupplyInfo& record);
    void ApplyProductStates(const KvConfigXml::ccdyn::CProductConsumableInfo& product, InkSupplyList& list,
                            HRESULT& result);
    void ApplySupportedConsumables(const KvConfigXml::ccdyn::CProductConsumableInfo& product, InkSupplyList& list,
                                   HRESULT& result);
    template <class TAvailable>
    bool ReadOfferedActions(const TAvailable& available, PendingConsumableAction& record, HRESULT& running);

    IXmlDocumentCache* m_pDocumentCache;
    CSchemaEnumeration m_ConsumableState;
    CSchemaEnumeration m_ConsumableStateAction;
    CSchemaEnumeration m_SupportMessageType;
    CSchemaEnumeration m_Shape;
    CSchemaEnumeration m_Rotation;
    CSchemaEnumeration m_ConsumableTypeEnum;
    CSchemaEnumeration m_ConsumableLabelCodes;
};

} // namespace KvDeviceModel
