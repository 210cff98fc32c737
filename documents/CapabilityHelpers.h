#pragma once
// What a printer accepts before anything is changed: the device-rendered pages it manages itself
// (InternalPrintCap) and the auto-off intervals, countries, languages and quiet-mode settings of
// its product configuration (ProductConfigCap), as positions in schema enumerations, lists of
// strings and flags. Both readers are built on the caller's stack for one call.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "documents/SchemaEnumeration.h"

namespace KvUtils {
class CProgressAggregator;
}

namespace KvDeviceModel {

// The caller clears both; the reader only sets them.
struct QuietModeCapabilities {
    bool QuietModeSupported;
    bool QuietScheduleSupported;
};

class CInternalPrintCapDataAdaptorHelper {
public:
    explicit CInternalPrintCapDataAdaptorHelper(IXmlDocumentCache* cache);
    ~CInternalPrintCapDataAdaptorHelper();
    CInternalPrintCapDataAdaptorHelper(const CInternalPrintCapDataAdaptorHelper&) = delete;
    CInternalPrintCapDataAdaptorHelper& operator=(const CInternalPrintCapDataAdaptorHelper&) = delete;

    // Adds the ipdyn:JobType positions of the pages the printer manages itself (the set is not
    // emptied first).
    HRESULT GetSupportedFrontPanelPages(std::set<int32_t>& pages, KvUtils::CProgressAggregator* progress);

private:
    IXmlDocumentCache* m_pDocumentCache;
};

class CProductConfigCapDataAdaptorHelper {
public:
    explicit CProductConfigCapDataAdaptorHelper(IXmlDocumentCache* cache);
    virtual ~CProductConfigCapDataAdaptorHelper();
    CProductConfigCapDataAdaptorHelper(const CProductConfigCapDataAdaptorHelper&) = delete;
    CProductConfigCapDataAdaptorHelper& operator=(const CProductConfigCapDataAdaptorHelper&) = delete;

    HRESULT IsAutoOffSupported(bool& supported, KvUtils::CProgressAggregator* progress);
    // dd:AutoOffTime positions (1 "never" ... 31 "24hours"); the set is emptied first.
    HRESULT GetSupportedIntervals(std::set<int32_t>& intervals, KvUtils::CProgressAggregator* progress);
    // Appends to what names holds.
    HRESULT GetSupportedCountryAndRegionNames(std::vector<std::wstring>& names, KvUtils::CProgressAggregator* progress);
    // Replaces what languages holds once the printer lists any.
    HRESULT GetSupportedLanguages(std::vector<std::wstring>& languages, KvUtils::CProgressAggregator* progress);
    HRESULT GetQuietModeCapabilities(QuietModeCapabilities& capabilities, KvUtils::CProgressAggregator* progress);

private:
    template <class TRead>
    HRESULT ReadCapabilities(KvUtils::CProgressAggregator* progress, TRead read);

    IXmlDocumentCache* m_pDocumentCache;
    CSchemaEnumeration m_AutoOffTime;
};

} // namespace KvDeviceModel
