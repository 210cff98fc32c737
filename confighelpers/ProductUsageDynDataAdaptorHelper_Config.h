#pragma once
// The reader of a printer's product-usage resource (ProductUsageDyn) for the configuration data
// adaptor, and the colour maps that put its MarkerColor values and the consumables' label codes
// into one set of colour bits, so that a usage record finds its supply and a printhead state the
// supplies that share one of its colours.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>

#include "confighelpers/ConsumableRecords.h"
#include "documents/ProductStatus.h"  // the colour bits (MarkerColorMask)

namespace KvDeviceModel {

// The "unknown" label code: the answer for a colour set that no label code has.
const int32_t kLabelUnknown = 30;

class CProductUsageDynDataAdaptorHelper_Config {
public:
    // The colour bits of a MarkerColor value; E_INVALIDARG (flags 0) for a text outside the list,
    // E_FAIL when the schema's list is not the 54 values expected.
    static HRESULT ExtractMarkerColor(const std::wstring& markerColor, MarkerColorFlags& flags);
    // The colour bits of a ConsumableLabelCodes position; 0 for labels without colour bits.
    static MarkerColorFlags MapInkSupplyColorToMarkerColor(int32_t labelPosition);
    // The label position whose bits equal flags exactly; kLabelUnknown otherwise.
    static int32_t MapMarkerColorToInkSupplyColor(MarkerColorFlags flags);
};

} // namespace KvDeviceModel
