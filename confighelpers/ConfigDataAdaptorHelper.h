#pragma once
// The consumables helpers' shared toolbox, built on a caller's stack for one or two calls: typed
// access to the roots of the configuration documents (each throws CXmlNotAccessibleException when
// its element is missing), the mappers that turn the text of a schema enumeration element into its
// position (sentinels instead of failures), the count of consumables of chosen kinds, and the
// persistent marker states of a supply.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <set>

#include "confighelpers/ConsumableRecords.h"
#include "documents/SchemaEnumeration.h"
#include "schemas/config/KvConfigXml.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

// The generated configuration document behind a typed document (sharing its node). Throws
// CXmlNotAccessibleException "IXmlDocument::GetDocument: document not of expected type" for a
// null pointer or a document of the device-protocol set.
KvConfigXml::CKvConfigXml GetConfigDocument(IXmlDocument* document);

class CConfigDataAdaptorHelper {
public:
    explicit CConfigDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CConfigDataAdaptorHelper();
    CConfigDataAdaptorHelper(const CConfigDataAdaptorHelper&) = delete;
    CConfigDataAdaptorHelper& operator=(const CConfigDataAdaptorHelper&) = delete;

    KvConfigXml::cccap::CConsumableConfigCap AccessConsumableConfigCap(IXmlDocument* document);
    KvConfigXml::ccdyn::CConsumableConfigDyn AccessConsumableConfigDyn(IXmlDocument* document);
    KvConfigXml::ccdyn::CConsumableInfoIterator AccessConsumableInfoSequence(IXmlDocument* document);
    KvConfigXml::ccdyn::CProductConsumableInfo AccessProductConsumableInfo(IXmlDocument* document);
    KvConfigXml::rdd::CDiskClaimState AccessDiskDrive(IXmlDocument* document);
    KvConfigXml::rddcap::CDiskDriveCap AccessDiskDriveCap(IXmlDocument* document);

    // 1..30; kColorNotRecognised for anything else.
    int32_t MapConsumableColor(const KvConfigXml::CCarouselPositionType& labelCode);
    // 0 without a state; 1..59; kStateNotRecognised for an unknown text.
    int32_t MapConsumableState(const KvConfigXml::dd::CConsumableLifeState& lifeState);
    int32_t MapConsumableStateAction(const KvConfigXml::dd::CConsumableLifeState& lifeState);
    int32_t MapConsumableBrand(const KvConfigXml::dd::CConsumableLifeState& lifeState);
    int32_t MapSupportMessageAction(const KvConfigXml::dd::CSupportMessage& message);
    int32_t MapSupportMessageType(const KvConfigXml::dd::CSupportMessage& message);
    int32_t MapDirectionality(const KvConfigXml::CConsumableSlotDirectionType& direction);
    // 2 manual, 3 semi-automatic, 4 automatic, 0 otherwise.
    int32_t MapAlignmentMode(const KvConfigXml::CAlignmentModeType& mode);
    // Microlitres, truncated; kCapacityUnknown without a value or unit, or when the value does not
    // fit an unsigned 32-bit number.
    uint32_t MapConsumableCapacity(const KvConfigXml::dd::CCapacity& capacity);

    // The consumables whose ConsumableTypeEnum position is in types, at most the printer's number
    // of user-replaceable consumables. Lets the accessors' exceptions through.
    HRESULT GetConsumableCountByType(const std::set<int32_t>& types, uint32_t& count,
                                     KvUtils::CProgressAggregator* progress);
    // color: ConsumableLabelCodes position; marker: PersistentMarkerState position (3 "nonOrv").
    HRESULT ParseConsumablePersistentState(const KvConfigXml::ccdyn::CConsumablePersistentState& state, int32_t& color,
                                           int32_t& marker);
    void UpdateInkSupplyInfo(InkSupplyInfo& info, bool fromSupply, int32_t color, int32_t marker);

    static const int32_t kMarkerNonOrv = 3;

private:
    IXmlDocumentCache* m_pDocumentCache;
    CSchemaEnumeration m_BrandOptions;
    CSchemaEnumeration m_ConsumableTypeEnum;
    CSchemaEnumeration m_ConsumableState;
    CSchemaEnumeration m_ConsumableLabelCodes;
    CSchemaEnumeration m_VolumeUnits;
    CSchemaEnumeration m_ConsumableStateAction;
    CSchemaEnumeration m_AlignmentMode;
    CSchemaEnumeration m_ConsumableSlotDirection;
    CSchemaEnumeration m_SupportMessageType;
};

// A configuration schema list with the count its user expects.
CSchemaEnumeration ConfigEnumeration(int typeIndex, uint32_t expectedCount);

} // namespace KvDeviceModel
