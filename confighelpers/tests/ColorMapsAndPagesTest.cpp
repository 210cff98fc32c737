// The colour maps between MarkerColor values, label codes and colour bits, and the page ids of
// device-rendered pages with the command that asks for one.
#include "confighelpers/tests/ConfigHelpersTestSupport.h"  // Winsock 2 before windows.h

#include <gtest/gtest.h>

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/InternalPrintDynDataAdaptorHelper.h"
#include "confighelpers/ProductUsageDynDataAdaptorHelper_Config.h"
#include "documents/KvResultCodes.h"

using namespace KvDeviceModel;
using namespace KvConfigHelpersTest;
using Maps = CProductUsageDynDataAdaptorHelper_Config;

namespace {

struct ColorLabelCase {
    // The position is 1-based within the label-code enumeration, which has 30 values.
    int32_t position;
    const char* label;
    // This is 0 for labels that carry no colour bits. Combined labels OR their parts: CMY is 0x8 |
    // 0x8000 | 0x8000000 = 0x8008008, and CMYKk adds 0x1 and 0x100000 to give 0x8108009.
    MarkerColorFlags flags;
};

// Written from the wire vocabulary: the label at each position and its colours.
const ColorLabelCase kLabels[] = {
    {1, "B", 0x2},           {2, "B1", 0},         {3, "B2", 0},         {4, "BBBK", 0},       {5, "C", 0x8},
    {6, "dg", 0x10},         {7, "E", 0},          {8, "G", 0x200},      {9, "GN", 0x400},     {10, "K", 0x1},
    {11, "KY", 0x8000001},   {12, "lc", 0x800},    {13, "lg", 0x1000},   {14, "lm", 0x2000},   {15, "M", 0x8000},
    {16, "MC", 0x8008},      {17, "mK", 0x10000},  {18, "OPC", 0},       {19, "O", 0x80000},   {20, "pK", 0x100000},
    {21, "R", 0x200000},     {22, "V", 0x2000000}, {23, "Y", 0x8000000}, {24, "CMY", 0x8008008},
    {25, "CMYK", 0x8008009}, {26, "CMYKk", 0x8108009}, {27, "CMYpKmKG", 0}, {28, "KCM", 0x108008},
    {29, "S", 0},            {30, "unknown", 0},
};

TEST(InkColorMaps, LabelCodesMapToColourBitsAndBack)
{
    // Reads the 30 label codes from the configuration schema, so the table is checked against the
    // schema's own order.
    const CSchemaEnumeration labels = ConfigEnumeration(KvConfigXml::TypeIndex::dd_ConsumableLabelCodes, 30);
    for (const ColorLabelCase& c : kLabels) {
        std::wstring text;
        ASSERT_EQ(S_OK, labels.ValueAt(c.position, text));
        EXPECT_EQ(KvDocumentsTest::Utf8(text), c.label);
        EXPECT_EQ(c.flags, Maps::MapInkSupplyColorToMarkerColor(c.position)) << c.label;
        // A zero mask cannot name one label, so only labels with colour bits are mapped back to
        // their positions.
        if (c.flags != 0)
            EXPECT_EQ(c.position, Maps::MapMarkerColorToInkSupplyColor(c.flags)) << c.label;
    }
    // 0x8008009 is K, C, M and Y together, which is the CMYK label at position 25.
    EXPECT_EQ(25, Maps::MapMarkerColorToInkSupplyColor(0x8008009));
    // Masks that match no label exactly map to 30, the "unknown" label. Examples are 0x3, the K
    // plus M plus Y mix 0x8008001, all bits set and a lone unused bit.
    for (MarkerColorFlags other : {0u, 0x3u, 0x8008001u, 0xFFFFFFFFu, 0x4000000u})
        EXPECT_EQ(30, Maps::MapMarkerColorToInkSupplyColor(other)) << other;
    // Positions outside 1 to 30 give an empty mask.
    for (int32_t outside : {0, 31, -1})
        EXPECT_EQ(0u, Maps::MapInkSupplyColorToMarkerColor(outside)) << outside;
}

struct ColorMarkerCase {
    const wchar_t* text;
    HRESULT result;
    MarkerColorFlags flags;
};

TEST(InkColorMaps, MarkerColorsTakeTheBitsOfTheirNamesOrNone)
{
    // Compound names OR their parts, with or without '+', in any order. PhotoBlack adds 0x100000
    // without the plain Black bit 0x1. Teal and BluePrintMagenta are known names with no bits, so
    // the whole name is matched rather than pieces of it. Letter case matters, and unknown or
    // empty names fail.
    const ColorMarkerCase cases[] = {
        {L"Black", S_OK, 0x1},
        {L"Yellow", S_OK, 0x8000000},
        {L"FlourescentPink", S_OK, 0x40},
        {L"BlackCyanMagentaYellow", S_OK, 0x8008009},
        {L"Magenta+Cyan+Yellow+Black", S_OK, 0x8008009},
        {L"Black+Yellow", S_OK, 0x8000001},
        {L"CyanMagenta", S_OK, 0x8008},
        {L"Cyan+Magenta+Yellow", S_OK, 0x8008008},
        {L"PhotoBlack+Magenta+Cyan+Yellow+Black", S_OK, 0x8108009},
        {L"PhotoBlackCyanMagenta", S_OK, 0x108008},
        {L"Teal", S_OK, 0},
        {L"BluePrintMagenta", S_OK, 0},
        {L"K", E_INVALIDARG, 0},
        {L"black", E_INVALIDARG, 0},
        {L"", E_INVALIDARG, 0},
    };
    for (const ColorMarkerCase& c : cases) {
        // 77 is no valid mask, so the rejected names prove the output is reset to 0.
        MarkerColorFlags flags = 77;
        EXPECT_EQ(c.result, Maps::ExtractMarkerColor(c.text, flags)) << KvDocumentsTest::Utf8(c.text);
        EXPECT_EQ(c.flags, flags) << KvDocumentsTest::Utf8(c.text);
    }
    // 39 of the 54 values carry colour bits.
    const CSchemaEnumeration markers = ConfigEnumeration(KvConfigXml::TypeIndex::dd_MarkerColor, 54);
    ASSERT_EQ(54u, markers.Values().size());
    int coloured = 0;
    for (const std::wstring& value : markers.Values()) {
        MarkerColorFlags flags = 0;
        // Every marker colour in the schema is accepted, including those without bits.
        ASSERT_EQ(S_OK, Maps::ExtractMarkerColor(value, flags));
        coloured += flags != 0 ? 1 : 0;
    }
    EXPECT_EQ(39, coloured);
}

struct ColorPageCase {
    const char* name;
    int32_t id;
    HRESULT result;
    const wchar_t* page;
};

TEST(InternalPrintPages, IdsAndNamesTranslateBothWays)
{
    // Ids run from 1 to 57. 0 and 58 are refused, and the name is cleared from "stale" to empty.
    const ColorPageCase cases[] = {
        {"id 0", 0, E_INVALIDARG, L""},
        {"id 58", 58, E_INVALIDARG, L""},
        {"id 44", 44, S_OK, L"wirelessNetworkPage"},
        {"id 1", 1, S_OK, L"calibrationPage"},
        {"id 57", 57, S_OK, L"wifiDirectGuide"},
        // Printers write the schema's name for this page.
        {"id 38", 38, S_OK, L"serviceRozoActivationCodePage"},
    };
    // Mapping between ids and names needs no document factories, so a null argument is enough
    // here.
    CInternalPrintDynDataAdaptorHelper helper(nullptr);
    for (const ColorPageCase& c : cases) {
        std::wstring name = L"stale";
        EXPECT_EQ(c.result, helper.MapCapabilitiesPage(c.id, name)) << c.name;
        EXPECT_EQ(std::wstring(c.page), name) << c.name;
        // Each valid id is mapped back from its name, so both directions of the table agree.
        if (SUCCEEDED(c.result)) {
            int32_t id = 0;
            EXPECT_EQ(S_OK, helper.MapCapabilitiesPage(name, id)) << c.name;
            EXPECT_EQ(c.id, id) << c.name;
        }
    }
    const struct {
        const wchar_t* name;
        HRESULT result;
        int32_t id;
    } names[] = {
        {L"cleaningPageLevel3", S_OK, 4},
        {L"serviceTavishActivationCodePage", E_INVALIDARG, 0},
        {L"CleaningPageLevel3", E_INVALIDARG, 0},
        {L"", E_INVALIDARG, 0},
    };
    for (const auto& n : names) {
        int32_t id = 99;
        EXPECT_EQ(n.result, helper.MapCapabilitiesPage(n.name, id)) << KvDocumentsTest::Utf8(n.name);
        EXPECT_EQ(n.id, id) << KvDocumentsTest::Utf8(n.name);
    }
}

TEST(InternalPrintPages, TheCommandNamesOnePageInTheSaveForm)
{
    CConfigPrinter printer;
    // The command document is built from the printer's factories.
    CInternalPrintDynDataAdaptorHelper helper(&printer.Factories());
    KvUtils::TDisposablePtr<IXmlDocument> command;
    ASSERT_EQ(S_OK, helper.GetInternalPrintCmd(44, command.Receive()));
    ASSERT_TRUE(command);
    std::string text;
    ASSERT_EQ(S_OK, command->Serialize(text));
    // The serialized command for id 44, the wireless network page, must match the stored document
    // byte for byte.
    EXPECT_EQ(KvDocumentsTest::Golden(L"InternalPrintWirelessNetworkPage.xml"), text);
    std::wstring type;
    command->GetResourceType(type);
    EXPECT_EQ(L"ipdyn:InternalPrintDyn", type);

    for (int32_t outside : {0, 58}) {
        // This non-null sentinel is only compared, never used. The check proves that a refused id
        // leaves the output null.
        IXmlDocument* none = reinterpret_cast<IXmlDocument*>(1);
        EXPECT_EQ(E_INVALIDARG, helper.GetInternalPrintCmd(outside, &none)) << outside;
        EXPECT_EQ(nullptr, none);
    }
    // Without factories no command can be built, so the helper reports
    // ServiceError_NotInitialized.
    CInternalPrintDynDataAdaptorHelper withoutFactory(nullptr);
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, withoutFactory.GetInternalPrintCmd(44, command.Receive()));
}

} // namespace
