#pragma once
// The reader of a printer's product-usage resource (ProductUsageDyn) for the configuration data
// adaptor, and the colour maps that put its MarkerColor values and the consumables' label codes
// into one set of colour bits, so that a usage record finds its supply and a printhead state the
// supplies that share one of its colours.
#include "documents/XmlDocumentCache.h"  // Winsock 2 before windows.h

#include <cstdint>
#include <string>

#include "confighelpers/ConsumableRecords.h"

namespace KvDeviceModel {

// Colour bits of MarkerColorFlags.
enum : MarkerColorFlags {
    MarkerColor_Black = 0x1,
    MarkerColor_Blue = 0x2,
    MarkerColor_BrightYellow = 0x4,
    MarkerColor_Cyan = 0x8,
    MarkerColor_DarkGray = 0x10,
    MarkerColor_DarkMagenta = 0x20,
    MarkerColor_FlourescentPink = 0x40,
    MarkerColor_FlourescentYellow = 0x80,
    MarkerColor_GlossyBlack = 0x100,
    MarkerColor_Gray = 0x200,
    MarkerColor_Green = 0x400,
    MarkerColor_LightCyan = 0x800,
    MarkerColor_LightGray = 0x1000,
    MarkerColor_LightMagenta = 0x2000,
    MarkerColor_LightYellow = 0x4000,
    MarkerColor_Magenta = 0x8000,
    MarkerColor_MatteBlack = 0x10000,
    MarkerColor_MediumCyan = 0x20000,
    MarkerColor_MediumGray = 0x40000,
    MarkerColor_Orange = 0x80000,
    MarkerColor_PhotoBlack = 0x100000,
    MarkerColor_Red = 0x200000,
    MarkerColor_ReflexBlue = 0x400000,
    MarkerColor_RhodamineRed = 0x800000,
    MarkerColor_Transparent = 0x1000000,
    MarkerColor_Violet = 0x2000000,
    MarkerColor_White = 0x4000000,
    MarkerColor_Yellow = 0x8000000,
};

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
