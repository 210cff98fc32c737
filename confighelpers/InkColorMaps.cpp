// The colour maps between MarkerColor values, consumable label codes and colour bits.
#include "confighelpers/ProductUsageDynDataAdaptorHelper_Config.h"

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

namespace TypeIndex = KvConfigXml::TypeIndex;

namespace {

// Pairs a schema text with its MarkerColorFlags mask. Both tables below are rows of this type,
// searched by BitsOf.
struct ColorBits {
    const wchar_t* text;
    MarkerColorFlags flags;
};

// Combined masks are shared by several spellings, so the order of names does not matter:
// "BlackCyanMagentaYellow" and "Magenta+Cyan+Yellow+Black" both give kCMYK.
const MarkerColorFlags kCMYK = MarkerColor_Cyan | MarkerColor_Magenta | MarkerColor_Yellow | MarkerColor_Black;
const MarkerColorFlags kCMY = MarkerColor_Cyan | MarkerColor_Magenta | MarkerColor_Yellow;
const MarkerColorFlags kKY = MarkerColor_Black | MarkerColor_Yellow;
const MarkerColorFlags kCM = MarkerColor_Cyan | MarkerColor_Magenta;

// MarkerColor values with colour bits; the other values of the list (grey-blues, dark shades,
// sepia, teal, ...) have none.
const ColorBits kMarkerColors[] = {
    {L"Black", MarkerColor_Black},
    {L"Blue", MarkerColor_Blue},
    {L"BrightYellow", MarkerColor_BrightYellow},
    {L"Cyan", MarkerColor_Cyan},
    {L"DarkGray", MarkerColor_DarkGray},
    {L"DarkMagenta", MarkerColor_DarkMagenta},
    {L"FlourescentPink", MarkerColor_FlourescentPink},
    {L"FlourescentYellow", MarkerColor_FlourescentYellow},
    {L"GlossyBlack", MarkerColor_GlossyBlack},
    {L"Gray", MarkerColor_Gray},
    {L"Green", MarkerColor_Green},
    {L"LightCyan", MarkerColor_LightCyan},
    {L"LightGray", MarkerColor_LightGray},
    {L"LightMagenta", MarkerColor_LightMagenta},
    {L"LightYellow", MarkerColor_LightYellow},
    {L"Magenta", MarkerColor_Magenta},
    {L"MatteBlack", MarkerColor_MatteBlack},
    {L"MediumCyan", MarkerColor_MediumCyan},
    {L"MediumGray", MarkerColor_MediumGray},
    {L"Orange", MarkerColor_Orange},
    {L"PhotoBlack", MarkerColor_PhotoBlack},
    {L"Red", MarkerColor_Red},
    {L"ReflexBlue", MarkerColor_ReflexBlue},
    {L"RhodamineRed", MarkerColor_RhodamineRed},
    {L"Transparent", MarkerColor_Transparent},
    {L"Violet", MarkerColor_Violet},
    {L"White", MarkerColor_White},
    {L"Yellow", MarkerColor_Yellow},
    {L"BlackCyanMagentaYellow", kCMYK},
    {L"Magenta+Cyan+Yellow+Black", kCMYK},
    {L"BlackYellow", kKY},
    {L"Black+Yellow", kKY},
    {L"CyanMagenta", kCM},
    {L"Magenta+Cyan", kCM},
    {L"CyanMagentaYellow", kCMY},
    {L"Cyan+Magenta+Yellow", kCMY},
    {L"PhotoBlackBlackCyanMagentaYellow", kCMYK | MarkerColor_PhotoBlack},
    {L"PhotoBlack+Magenta+Cyan+Yellow+Black", kCMYK | MarkerColor_PhotoBlack},
    {L"PhotoBlackCyanMagenta", kCM | MarkerColor_PhotoBlack},
};

// Label codes with colour bits; the other labels (B1, E, OPC, S, unknown, ...) have none.
const ColorBits kLabelColors[] = {
    {L"B", MarkerColor_Blue},
    {L"C", MarkerColor_Cyan},
    {L"dg", MarkerColor_DarkGray},
    {L"G", MarkerColor_Gray},
    {L"GN", MarkerColor_Green},
    {L"K", MarkerColor_Black},
    {L"KY", kKY},
    {L"lc", MarkerColor_LightCyan},
    {L"lg", MarkerColor_LightGray},
    {L"lm", MarkerColor_LightMagenta},
    {L"M", MarkerColor_Magenta},
    {L"MC", kCM},
    {L"mK", MarkerColor_MatteBlack},
    {L"O", MarkerColor_Orange},
    {L"pK", MarkerColor_PhotoBlack},
    {L"R", MarkerColor_Red},
    {L"V", MarkerColor_Violet},
    {L"Y", MarkerColor_Yellow},
    {L"CMY", kCMY},
    {L"CMYK", kCMYK},
    {L"CMYKk", kCMYK | MarkerColor_PhotoBlack},
    {L"KCM", kCM | MarkerColor_PhotoBlack},
};

// The scan uses exact, case-sensitive comparison and returns the first matching row. Text without
// a row gives 0, the same as a colour that has no bits.
template <size_t N>
MarkerColorFlags BitsOf(const ColorBits (&table)[N], const std::wstring& text)
{
    for (const ColorBits& row : table) {
        if (text == row.text)
            return row.flags;
    }
    return 0;
}

// The list is built once, on first use, and shared by both label mappings below.
const CSchemaEnumeration& LabelCodes()
{
    static const CSchemaEnumeration list = ConfigEnumeration(TypeIndex::dd_ConsumableLabelCodes, 30);
    return list;
}

} // namespace

HRESULT CProductUsageDynDataAdaptorHelper_Config::ExtractMarkerColor(const std::wstring& markerColor,
                                                                     MarkerColorFlags& flags)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CProductUsageDynDataAdaptorHelper_Config::ExtractMarkerColor");
    // Built once on first call. IndexOf checks that the text is a schema value at all, which is
    // what separates a failure from a valid value with no bits.
    static const CSchemaEnumeration markerColors = ConfigEnumeration(TypeIndex::dd_MarkerColor, 54);
    // Cleared first, so every return path, the failing one included, leaves flags defined.
    flags = 0;
    int32_t position = 0;
    // Text outside the schema list returns IndexOf's failure, with flags left at 0.
    const HRESULT hr = markerColors.IndexOf(markerColor, position);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // A valid value with no row in kMarkerColors still succeeds, with flags 0.
    flags = BitsOf(kMarkerColors, markerColor);
    return KV_LOG_RETURN(S_OK);
}

MarkerColorFlags CProductUsageDynDataAdaptorHelper_Config::MapInkSupplyColorToMarkerColor(int32_t labelPosition)
{
    std::wstring label;
    // Positions are 1-based. The < 1 test runs before the unsigned cast, so 0 or a negative
    // position returns 0 instead of wrapping to a huge index; a position past the list fails in
    // ValueAt and also returns 0.
    if (labelPosition < 1 || FAILED(LabelCodes().ValueAt(static_cast<uint32_t>(labelPosition), label)))
        return 0;
    // The position whose label is "KY" yields Black | Yellow.
    return BitsOf(kLabelColors, label);
}

int32_t CProductUsageDynDataAdaptorHelper_Config::MapMarkerColorToInkSupplyColor(MarkerColorFlags flags)
{
    // The reverse mapping needs an exact mask match, and each mask appears in one row only. Cyan |
    // Yellow, for which there is no row, therefore gives kLabelUnknown. A row whose text is
    // missing from the schema list is passed over.
    for (const ColorBits& row : kLabelColors) {
        int32_t position = 0;
        if (row.flags == flags && SUCCEEDED(LabelCodes().IndexOf(row.text, position)))
            return position;
    }
    return kLabelUnknown;
}

} // namespace KvDeviceModel
