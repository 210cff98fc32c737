// Configuration documents read, built and saved through the generated classes. The samples are the
// documents the simulated printers serve (tools/simprinter/templates/config), written in the form
// the bindings save, so every root must load from its sample and save it byte for byte.
#include "schemas/config/KvConfigXml.h"
#include "schemas/vedra/KvVedraXml.h"
#include "schemas/tests/SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace KvConfigXml {
namespace {

using Bytes = std::vector<unsigned char>;

using KvSchemaTests::Utf8;

// Looks up the namespace URI bound to a prefix in the binder's namespace table and returns it as
// UTF-8. The scan starts at entry 1 and ends at the first entry whose binder is null. An unknown
// prefix records a non-fatal failure and returns an empty string, so the calling test keeps
// running and builds its text with an empty URI.
std::string Ns(const wchar_t* prefix)
{
    for (int i = 1; binder.namespaces[i].binder; ++i)
    {
        // The prefix must match exactly, letter case included, so "Cal" would not find the entry
        // for "cal".
        if (std::wstring(binder.namespaces[i].prefix) == prefix)
            return Utf8(binder.namespaces[i].namespaceURI);
    }
    // ADD_FAILURE only marks the current test as failed and does not return. The empty result
    // below is what the caller receives.
    ADD_FAILURE() << "no namespace " << Utf8(prefix);
    return std::string();
}

// Copies the text one char per byte with no encoding conversion, so UTF-8 text in a std::string
// reaches the loader unchanged.
Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The reverse of ToBytes: each saved byte becomes one char, so saved output can be compared with
// narrow expected text using EXPECT_EQ.
std::string ToString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A sample as the printer would send it after our own save: ${ns_<prefix>} filled from the set's
// namespaces and line ends as CR LF.
std::string Sample(const std::string& file)
{
    // The file name is widened by copying each char into a wchar_t, which keeps ASCII names
    // intact. KV_CONFIG_SAMPLES is joined to it with no separator, so that prefix has to end in a
    // path separator for the path to resolve.
    const std::wstring path = std::wstring(KV_CONFIG_SAMPLES) + std::wstring(file.begin(), file.end());
    std::string text;
    // The file is opened in binary mode so no line-end translation happens on read, and the LF to
    // CR LF step below sees the file's own bytes.
    if (FILE* f = _wfopen(path.c_str(), L"rb"))
    {
        char buffer[4096];
        // Reads in 4096-byte chunks until fread returns 0 and appends exactly n bytes each time,
        // so a short last chunk adds no trailing garbage.
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0;)
            text.append(buffer, n);
        fclose(f);
    }
    else
    {
        // A missing sample leaves text empty, so Sample returns an empty string and the caller's
        // comparisons fail alongside this message.
        ADD_FAILURE() << "cannot read " << file;
    }
    std::string out;
    // Builds the output one character at a time. The index is moved forward inside the loop when a
    // namespace placeholder is consumed.
    for (size_t i = 0; i < text.size(); ++i)
    {
        // compare(i, 5, ...) looks at no more than five characters from i, so a '$' close to the
        // end that leaves a shorter remainder does not match and is handled by the branch below.
        if (text.compare(i, 5, "${ns_") == 0)
        {
            // Worked example: for "${ns_dd}" starting at i, end is the index of the '}'. The
            // prefix is substr(i + 5, end - i - 5), which is "dd". After i = end, the loop's ++i
            // moves past the '}'.
            const size_t end = text.find('}', i);
            const std::string prefix = text.substr(i + 5, end - i - 5);
            // The prefix is widened the same way as the file name and resolved through Ns, so an
            // unknown prefix puts an empty URI into the sample and a failure into the test.
            out += Ns(std::wstring(prefix.begin(), prefix.end()).c_str());
            i = end;
        }
        else if (text[i] == '$')
        {
            // Any '$' that does not begin "${ns_" is reported and left out of the output, so
            // samples can carry no other kind of placeholder.
            ADD_FAILURE() << file << ": a sample may only name namespaces";
        }
        else
        {
            // Puts a CR before each LF, so "a\nb" becomes "a\r\nb". This matches the CR LF line
            // ends the bindings write, as the exact strings in
            // NewDocumentsSaveInTheirNamespacesByteExactly show.
            if (text[i] == '\n')
                out += '\r';
            out += text[i];
        }
    }
    return out;
}

// gtest creates a new fixture object for each test, so the document cache below starts empty in
// every test and is never shared between tests.
class ConfigDocuments : public ::testing::Test
{
protected:
    // Starts COM in an apartment-threaded mode on the test thread before any document is created.
    // The tests catch _com_error from binding calls, so documents can fail through COM.
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    // Returns the sample document parsed from Sample(file), loading each file once per test. Later
    // calls with the same name get the same cached object.
    const CKvConfigXml& Loaded(const std::string& file)
    {
        auto found = m_documents.find(file);
        if (found == m_documents.end())
            found = m_documents.emplace(file, CKvConfigXml::LoadFromString(ToBytes(Sample(file)))).first;
        return found->second;
    }

private:
    // Keyed by sample file name, so kRoots and Reads rows that name the same file share one parsed
    // document.
    std::map<std::string, CKvConfigXml> m_documents;
};

// Links a sample file to a test of whether the root member of the document set finds its element
// in a loaded document.
struct Root
{
    // Name of a file under KV_CONFIG_SAMPLES, passed as is to Sample.
    const char* sample;
    // A plain function pointer. The captureless lambdas in kRoots convert to it implicitly.
    bool (*exists)(const CKvConfigXml&);
};

// Every root of the set; the two media handling roots and the two adapter resource types share a sample.
const Root kRoots[] = {
    {"ConsumableConfigDyn.xml", [](const CKvConfigXml& d) { return d.ConsumableConfigDyn.exists(); }},
    {"ConsumableConfigCap.xml", [](const CKvConfigXml& d) { return d.ConsumableConfigCap.exists(); }},
    {"ShopForSupplies.xml", [](const CKvConfigXml& d) { return d.ShopForSuppliesRequest.exists(); }},
    {"ConsumableSubscriptionInfo.xml", [](const CKvConfigXml& d) { return d.ConsumableSubscriptionInfo.exists(); }},
    {"ConsumableSubscriptionConfig.xml", [](const CKvConfigXml& d) { return d.ConsumableSubscriptionConfig.exists(); }},
    {"ConsumableSubscriptionUnsecureConfig.xml", [](const CKvConfigXml& d) { return d.ConsumableSubscriptionUnsecureConfig.exists(); }},
    {"ProductUsageDyn.xml", [](const CKvConfigXml& d) { return d.ProductUsageDyn.exists(); }},
    {"CalibrationState.xml", [](const CKvConfigXml& d) { return d.CalibrationState.exists(); }},
    {"CalibrationCapabilities.xml", [](const CKvConfigXml& d) { return d.Capabilities.exists(); }},
    {"ManualSupportedPatterns.xml", [](const CKvConfigXml& d) { return d.ManualSupportedPatterns.exists(); }},
    {"ManualSelectedPatterns.xml", [](const CKvConfigXml& d) { return d.ManualSelectedPatterns.exists(); }},
    {"Adapters.xml", [](const CKvConfigXml& d) { return d.Adapters.exists(); }},
    {"Adapter.xml", [](const CKvConfigXml& d) { return d.Adapter.exists(); }},
    {"Profiles.xml", [](const CKvConfigXml& d) { return d.Profiles.exists(); }},
    {"Profile.xml", [](const CKvConfigXml& d) { return d.Profile.exists(); }},
    {"Protocols.xml", [](const CKvConfigXml& d) { return d.Protocols.exists(); }},
    {"WifiNetworks.xml", [](const CKvConfigXml& d) { return d.WifiNetworks.exists(); }},
    {"VsaCodes.xml", [](const CKvConfigXml& d) { return d.VsaCodes.exists(); }},
    {"NetAppsDyn.xml", [](const CKvConfigXml& d) { return d.NetAppsDyn.exists(); }},
    {"NetAppsCap.xml", [](const CKvConfigXml& d) { return d.NetAppsCap.exists(); }},
    {"NetAppsSecureDyn.xml", [](const CKvConfigXml& d) { return d.NetAppsSecureDyn.exists(); }},
    {"NetAppsSecureCap.xml", [](const CKvConfigXml& d) { return d.NetAppsSecureCap.exists(); }},
    {"NimbuloConfigDyn.xml", [](const CKvConfigXml& d) { return d.NimbuloConfigDyn.exists(); }},
    {"NimbuloConfigCap.xml", [](const CKvConfigXml& d) { return d.NimbuloConfigCap.exists(); }},
    {"UsageDataCollectionSetting.xml", [](const CKvConfigXml& d) { return d.UsageDataCollectionSetting.exists(); }},
    {"ClaimPostcard.xml", [](const CKvConfigXml& d) { return d.Postcard.exists(); }},
    {"OOBEStatus.xml", [](const CKvConfigXml& d) { return d.OOBEStatus.exists(); }},
    {"WebFirmwareUpdateState.xml", [](const CKvConfigXml& d) { return d.WebFirmwareUpdateState.exists(); }},
    {"FirmwareUpdateState.xml", [](const CKvConfigXml& d) { return d.FirmwareUpdateState.exists(); }},
    {"FirmwareUpdateConfig.xml", [](const CKvConfigXml& d) { return d.FirmwareUpdateConfig.exists(); }},
    {"MediaHandlingCap.xml", [](const CKvConfigXml& d) { return d.MediaHandlingCap.exists(); }},
    {"MediaHandlingCap.xml", [](const CKvConfigXml& d) { return d.MediaHandlingCap2.exists(); }},
    {"DiskDriveCap.xml", [](const CKvConfigXml& d) { return d.DiskDriveCap.exists(); }},
    {"DiskClaimState.xml", [](const CKvConfigXml& d) { return d.DiskClaimState.exists(); }},
};

// For each root: load its sample, confirm the root member finds it, and confirm that saving
// reproduces the sample text exactly, CR LF line ends and namespace URIs included.
TEST_F(ConfigDocuments, EveryRootLoadsFromItsSampleAndSavesByteExactly)
{
    // The element count of the array, computed from its byte size.
    const size_t count = sizeof(kRoots) / sizeof(kRoots[0]);
    // Pins the table at 34 entries. Adding or removing a root without updating this number stops
    // the test here, before any sample is loaded.
    ASSERT_EQ(34u, count);
    for (size_t i = 0; i < count; ++i)
    {
        const Root& root = kRoots[i];
        // The same text is used as the load input and as the expected save output, so any change
        // made by the load and save round trip shows up in the EXPECT_EQ below.
        const std::string text = Sample(root.sample);
        // Each root gets a fresh document here. The cached document from Loaded is used only for
        // the cross check further down.
        CKvConfigXml document = CKvConfigXml::LoadFromString(ToBytes(text));
        EXPECT_TRUE(root.exists(document)) << root.sample;
        // The document is saved as UTF-8 and compared as bytes with the prepared sample, which
        // proves the round trip byte for byte.
        EXPECT_EQ(text, ToString(document.SaveToBinary(L"UTF-8"))) << root.sample;

        // Another document's root is not this member.
        const Root& other = kRoots[(i + 2) % count];
        // The offset of 2 keeps the two entries that share MediaHandlingCap.xml, at indexes 30 and
        // 31, from being paired with each other. Worked out: 30 pairs with 32 and 31 with 33, and
        // the modulo wraps 32 to 0 and 33 to 1. An offset of 1 would test MediaHandlingCap against
        // its own shared sample.
        EXPECT_FALSE(root.exists(Loaded(other.sample))) << root.sample << " in " << other.sample;
    }
}

// Takes int64_t, so bool values print as 0 or 1 and small unsigned counts print unchanged. Values
// of uint64_t above the int64_t range cannot pass through it.
std::wstring Number(int64_t value)
{
    return std::to_wstring(value);
}

// Formats a double with %g, which drops trailing zeros. 80.0 becomes "80" and 12.25 stays "12.25",
// which is how the expected strings are written.
std::wstring Decimal(double value)
{
    wchar_t text[32];
    // _snwprintf is limited to the 32-character buffer. A %g result for any double fits within
    // that length.
    _snwprintf(text, 32, L"%g", value);
    return text;
}

// Joins year, month and day without zero padding, so 28 February 2027 reads "2027-2-28" and 1
// December 2026 reads "2026-12-1".
std::wstring Date(const altova::DateTime& value)
{
    return Number(value.Year()) + L"-" + Number(value.Month()) + L"-" + Number(value.Day());
}

// Widens each byte to one wchar_t. This is how byte-valued fields such as SSID and PassPhrase are
// compared with plain expected text.
std::wstring Text(const std::vector<uint8_t>& bytes)
{
    return std::wstring(bytes.begin(), bytes.end());
}

// Joins what read gives for every item of an iteration.
template <class TIterator, class TRead>
std::wstring Join(TIterator it, TRead read)
{
    // An empty iteration returns an empty string, with no separator.
    std::wstring out;
    for (; !it.IsEnd(); it.MoveNext())
        out += (out.empty() ? L"" : L",") + read(it);
    return out;
}

// One read check: the sample to load, a function that turns the loaded document into text, and the
// text it must produce.
struct Read
{
    // A short description printed with any failure, so the failing row can be identified.
    const char* proves;
    const char* sample;
    // Receives the cached document from Loaded, so it must only read and must not change it.
    std::function<std::wstring(const CKvConfigXml&)> read;
    std::wstring expected;
};

// What the configuration helpers read, document by document.
const std::vector<Read>& Reads()
{
    // A function-local static, built once on the first call and reused after that. The lambdas
    // capture nothing and depend only on the document they are given.
    static const std::vector<Read> reads = {
        // consumables
        {"consumables are counted", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) { return Number(d.ConsumableConfigDyn.first().ConsumableInfo.count()); }, L"2"},
        {"label codes in document order", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) {
             // all() walks the ConsumableInfo elements in document order, and each one contributes
             // the value of its first label code.
             return Join(d.ConsumableConfigDyn.first().ConsumableInfo.all(),
                         [](const ccdyn::CConsumableInfo& c) { return c.ConsumableLabelCode.first().Value.get(); });
         }, L"K,CMY"},
        {"life state and its flags", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) {
             // Every level is chosen with first(), so this is the first consumable's first life
             // state. The fields below are all read from it.
             const dd::CConsumableLifeState life = d.ConsumableConfigDyn.first().ConsumableInfo.first().ConsumableLifeState.first();
             // The four flags are printed as 0 or 1 with no separator, in the order IsRefilled,
             // IsSETUP, IsSubscription, IsTrial. "0011" means only the last two are set.
             return life.ConsumableState.first().Value.get() + L"/" + life.Brand.first().Value.get() + L"/" +
                    life.ConsumableStateAction.first().Value.get() + L"/" + Number(life.IsRefilled.first().AsBool()) +
                    Number(life.IsSETUP.first().AsBool()) + Number(life.IsSubscription.first().AsBool()) +
                    Number(life.IsTrial.first().AsBool());
         }, L"low/Orv/continue/0011"},
        {"a consumable without brand", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) { return Number(d.ConsumableConfigDyn.first().ConsumableInfo[1].ConsumableLifeState.first().Brand.exists()); },
         L"0"},
        {"capacity, level, expiry and identity", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) {
             // The first consumable, which carries the identity, capacity and expiry fields
             // checked here.
             const ccdyn::CConsumableInfo c = d.ConsumableConfigDyn.first().ConsumableInfo.first();
             // MaxCapacity is read as a signed integer with its unit, giving "120 impressions".
             // The level goes through Decimal, giving "12.5", and the expiry through Date. The
             // type is printed as its enumeration position (9), not its text.
             return Number(c.Capacity.first().MaxCapacity.first().AsInt64()) + L" " + c.Capacity.first().Unit.first().Value.get() + L"/" +
                    Decimal(c.ConsumablePercentageLevelRemaining.first().AsDouble()) + L"/" + Date(c.ExpirationDate.first().AsDateTime()) +
                    L"/" + c.ConsumableID.first().Value.get() + L"/" + c.ConsumableFamilyName.first().Value.get() + L"/" +
                    c.ConsumableSelectibilityNumber.first().Value.get() + L"/" + c.Manufacturer.first().Name.first().Value.get() + L"/" +
                    c.ProductNumber.first().Value.get() + L"/" + c.SerialNumber.first().Value.get() + L"/" +
                    c.ConsumableStation.first().Value.get() + L"/" + Number(c.ConsumableTypeEnum.first().Value.getEnumeration());
         }, L"120 impressions/12.5/2027-2-28/SIM-K-0001/SimInk-Alpha/SIM-SEL-ALPHA/Simulated Printers/ORV-K100/SIMK0001/left/9"},
        {"available actions", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) {
             // Available actions of the first consumable. The supported list and the default come
             // from separate children.
             const dd::CConsumableStateAvailableActions a = d.ConsumableConfigDyn.first().ConsumableInfo.first().ConsumableStateAvailableActions.first();
             // The supported actions are joined with commas, then "/" and the default action.
             // "acknowledge,continueInBlack/acknowledge" shows the default is also one of the
             // supported actions.
             return Join(a.SupportedActions.first().ConsumableStateAction.all(),
                         [](const CConsumableStateActionType& x) { return x.Value.get(); }) + L"/" + a.DefaultAction.first().Value.get();
         }, L"acknowledge,continueInBlack/acknowledge"},
        {"icon shape, rotation and colours", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) {
             // The first consumable's icon. Colours are nested elements, each with its own child
             // per component.
             const dd::CConsumableIcon icon = d.ConsumableConfigDyn.first().ConsumableInfo.first().ConsumableIcon.first();
             // Rotation prints as its enumeration position. Only the red part of the outline
             // colour and the blue part of the text colour are read. The final digit is 1 only
             // when both FillColor and BackGroundColor exist.
             return icon.Shape.first().Value.get() + L"/" + Number(icon.Rotation.first().Value.getEnumeration()) + L"/" +
                    Number(icon.OutlineColor.first().Red.first().Value.get()) + L"," +
                    Number(icon.RGBTextColor.first().Blue.first().Value.get()) + L"/" + icon.Label.first().Value.get() + L"/" +
                    Number(icon.FillColor.exists() && icon.BackGroundColor.exists());
         }, L"Rectangle/2/128,16/K/1"},
        {"support message with an element called Value", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) {
             // A support message whose child element is itself named Value, so its generated
             // member sits next to the Value of simple elements.
             const dd::CSupportMessage m = d.ConsumableConfigDyn.first().ConsumableInfo.first().SupportMessage.first();
             // m.Value.first() selects the child element named Value, and its own Value member
             // holds the number 7. The other two children are read as text.
             return m.SupportMessageType.first().Value.get() + L"/" + Number(m.Value.first().Value.get()) + L"/" + m.Action.first().Value.get();
         }, L"serviceMessageB/7/stop"},
        {"persistent states of a consumable", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) {
             // Persistent states under the first consumable, printed as label:state pairs. This
             // list is separate from the one under ProductConsumableInfo in the product part row.
             return Join(d.ConsumableConfigDyn.first().ConsumableInfo.first().ConsumablePersistentState.all(),
                         [](const ccdyn::CConsumablePersistentState& s) {
                             // Each pair reads its own first label code and its first marker
                             // state.
                             return s.ConsumableLabelCode.first().Value.get() + L":" + s.PersistentMarkerState.first().Value.get();
                         });
         }, L"K:expired"},
        {"reserve level", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) {
             // The reserve level is a double, and Decimal prints 80 with no fraction.
             return Decimal(d.ConsumableConfigDyn.first().ConsumableInfo.first().ConsumableReserveInfo.first().PercentageLevelRemaining.first().AsDouble());
         }, L"80"},
        {"product part", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) {
             // The product-wide part of the dynamic consumable document, next to the
             // per-consumable list.
             const ccdyn::CProductConsumableInfo p = d.ConsumableConfigDyn.first().ProductConsumableInfo.first();
             // IK is read as a signed integer and comes back as -42. The subscription level is
             // read as unsigned. The persistent states listed here are the product-level ones.
             return Number(p.NumOfUserReplaceableConsumables.first().Value.get()) + L"/" + Number(p.IK.first().AsInt64()) + L"/" +
                    p.AntiTheftMode.first().Value.get() + L"/" + Number(p.MarkingAgentSubscriptionLevel.first().AsUInt64()) + L"/" +
                    Join(p.ConsumablesPersistentState.first().ConsumablePersistentState.all(),
                         [](const ccdyn::CConsumablePersistentState& s) { return s.PersistentMarkerState.first().Value.get(); });
         }, L"2/-42/disabled/3/refilled"},
        {"supported consumables", "ConsumableConfigDyn.xml",
         [](const CKvConfigXml& d) {
             // The SupportedConsumables container under the product part. Its first entry is read
             // in detail below.
             const ccdyn::CSupportedConsumables s = d.ConsumableConfigDyn.first().ProductConsumableInfo.first().SupportedConsumables.first();
             // Only the first SupportedConsumable is read field by field. The count printed next
             // covers all of them.
             const ccdyn::CSupportedConsumable one = s.SupportedConsumable.first();
             // The count comes first, so "1/" says there is exactly one. Its type, label and the
             // selectibility:usage pairs of its SupportedConsumableInfo list follow.
             return Number(s.SupportedConsumable.count()) + L"/" + one.ConsumableTypeEnum.first().Value.get() + L"/" +
                    one.ConsumableLabelCode.first().Value.get() + L"/" +
                    Join(one.SupportedConsumableInfo.all(), [](const ccdyn::CSupportedConsumableInfo& i) {
                        // A selectibility number and a usage type are joined by a colon for each
                        // info element.
                        return i.ConsumableSelectibilityNumber.first().Value.get() + L":" + i.ConsumableUsageType.first().Value.get();
                    });
         }, L"1/inkCartridge/CMY/SIM-SEL-ALPHA:everyday,SIM-SEL-BRAVO:highVolume"},
        {"capabilities", "ConsumableConfigCap.xml",
         [](const CKvConfigXml& d) {
             // The capabilities root. Product-level and consumable-level capabilities are read
             // from separate children.
             const cccap::CConsumableConfigCap cap = d.ConsumableConfigCap.first();
             // The product-level capabilities, from which the first three values are taken.
             const cccap::CProductConsumableInfoCap p = cap.ProductConsumableInfoCap.first();
             // Reads the first alignment mode, the first slot direction and the access attribute
             // of AntiTheftModeSupport. Then come the consumable type list and a digit telling
             // whether ConsumableReserveInfoSupport exists.
             return p.AlignmentModeSupport.first().AlignmentMode.first().Value.get() + L"/" +
                    p.ConsumableSlotDirectionSupport.first().ConsumableSlotDirection.first().Value.get() + L"/" +
                    p.AntiTheftModeSupport.first().access.get() + L"/" +
                    Join(cap.ConsumableInfoCap.first().ConsumableTypeEnumSupport.first().ConsumableTypeEnum.all(),
                         [](const CConsumableTypeEnumType& t) { return t.Value.get(); }) + L"/" +
                    Number(cap.ConsumableInfoCap.first().ConsumableReserveInfoSupport.exists());
         }, L"manual/rightToLeft/readWrite/ink,printhead/1"},
        {"supplies request referrer", "ShopForSupplies.xml",
         [](const CKvConfigXml& d) {
             // The referrer element of the supplies request. It carries both attributes and
             // element text.
             const ss::CReferrer r = d.ShopForSuppliesRequest.first().Referrer.first();
             // type and filter are attributes, read as text, so filter gives "true" and not a
             // bool. Value is the element's own text.
             return r.type.get() + L"/" + r.filter.get() + L"/" + r.Value.get();
         }, L"printer/true/EWS"},
        {"subscription information", "ConsumableSubscriptionInfo.xml",
         [](const CKvConfigXml& d) {
             // The subscription information root. Sequence numbers and dates are read as typed
             // values.
             const cs::CConsumableSubscriptionInfo i = d.ConsumableSubscriptionInfo.first();
             // The last connection data, which holds its own sequence number and two dates.
             const cs::CLastConnectionData last = i.DeviceLastConnectionData.first();
             // Status prints as its enumeration position. The last sequence number (41) comes
             // before the current one (42). EffectiveOutOfPages is printed with std::to_wstring
             // straight from uint64_t because its value, the largest uint64_t, cannot go through
             // Number's int64_t parameter.
             return Number(i.Status.first().Value.getEnumeration()) + L"/" + Number(last.SequenceNumber.first().AsUInt64()) + L"/" +
                    Date(last.ReceivedDate.first().AsDateTime()) + L"/" + Date(last.ConnectionDate.first().AsDateTime()) + L"/" +
                    Number(i.CurrentSequenceNumber.first().AsUInt64()) + L"/" + Number(i.OutOfPagesExtensionAvailable.first().AsBool()) + L"/" +
                    std::to_wstring(i.EffectiveOutOfPages.first().AsUInt64());
         }, L"2/41/2026-11-30/2026-12-1/42/0/18446744073709551615"},
        {"subscription configuration", "ConsumableSubscriptionConfig.xml",
         [](const CKvConfigXml& d) { return d.ConsumableSubscriptionConfig.first().Advertisement.first().Value.get(); }, L"removed"},
        {"refill offer", "ConsumableSubscriptionUnsecureConfig.xml",
         [](const CKvConfigXml& d) { return d.ConsumableSubscriptionUnsecureConfig.first().RefillaOfferStatus.first().Value.get(); },
         L"declaredToOptOut"},
        {"ink used by the printer", "ProductUsageDyn.xml",
         [](const CKvConfigXml& d) {
             // The printer subunit, which holds the marking agent usage and the subscription
             // impression counts.
             const pudyn::CPrinterSubunit p = d.ProductUsageDyn.first().PrinterSubunit.first();
             // Only the first UsageByMarkingAgent is read.
             const pudyn::CUsageByMarkingAgent ink = p.UsageByMarkingAgent.first();
             // Both usage amounts are doubles under ValueFloat, but the unit is taken only from
             // the first. The impression counts are signed, so SubscriptionImpressions can be -3.
             return Decimal(ink.CumulativeMarkingAgentUsed.first().ValueFloat.first().AsDouble()) + L" " +
                    ink.CumulativeMarkingAgentUsed.first().Unit.first().Value.get() + L"/" +
                    Decimal(ink.CumulativeOrvMarkingAgentUsed.first().ValueFloat.first().AsDouble()) + L"/" +
                    Number(p.SubscriptionImpressions.first().AsInt64()) + L"/" +
                    Number(p.UsageByConsumableSubscription.first().TrialEnrolledImpressions.first().AsInt64()) + L"/" +
                    Number(p.UsageByConsumableSubscription.first().TrialUnenrolledImpressions.first().AsInt64());
         }, L"12.25 milliliters/10/-3/150/9"},
        {"usage per consumable", "ProductUsageDyn.xml",
         [](const CKvConfigXml& d) {
             // One entry per Consumable element, joined with commas.
             return Join(d.ProductUsageDyn.first().ConsumableSubunit.first().Consumable.all(), [](const pudyn::CConsumable& c) {
                 // Colour and pages remaining are printed for every consumable. The remaining
                 // fields are added only when CumulativeConsumableCount exists, which is why
                 // "CyanMagentaYellow:90" has just two parts.
                 return c.MarkerColor.first().Value.get() + L":" + Number(c.EstimatedPagesRemaining.first().Value.get()) +
                        (c.CumulativeConsumableCount.exists()
                             ? L":" + Number(c.CumulativeConsumableCount.first().Value.get()) + L":" +
                                   Decimal(c.CumulativeMarkingAgentUsed.first().ValueFloat.first().AsDouble()) + L":" +
                                   Number(c.ApproximatePagesRemainingSymbol.first().Value.getEnumeration()) + L":" +
                                   c.CumulativeOrvMarkingAgentUsed.first().Unit.first().Value.get() + L":" +
                                   c.ConsumableTypeEnum.first().Value.get()
                             : L"");
             });
         }, L"Black:240:4:3.5:1:milliliters:inkCartridge,CyanMagentaYellow:90"},
        // calibration
        {"calibration state", "CalibrationState.xml",
         [](const CKvConfigXml& d) {
             // The element text and its enumeration position for the same value. "ScanRequested"
             // is at position 2.
             return d.CalibrationState.first().Value.get() + L"/" + Number(d.CalibrationState.first().Value.getEnumeration());
         }, L"ScanRequested/2"},
        {"scan calibration offered", "CalibrationCapabilities.xml",
         [](const CKvConfigXml& d) { return Number(d.Capabilities.first().ScanCalibration.first().AsBool()); }, L"1"},
        {"supported patterns and choices", "ManualSupportedPatterns.xml",
         [](const CKvConfigXml& d) {
             // One entry per supported pattern, with its identifier fields and its choices.
             return Join(d.ManualSupportedPatterns.first().SupportedPattern.all(), [](const CSupportedPatternType& p) {
                 // The pattern's first Identifier. Its Id is optional, unlike StringId.
                 const CIdentifierType id = p.Identifier.first();
                 // A missing Id prints "-", which is what the second pattern shows in "-#3002".
                 // The choice ids are joined by an inner Join with its own commas, so "11,12"
                 // belong to the first pattern and the comma before "-" separates the patterns.
                 return (id.Id.exists() ? Number(id.Id.first().AsUInt64()) : L"-") + L"#" + Number(id.StringId.first().AsUInt64()) + L"#" +
                        id.EnglishString.first().Value.get() + L":" +
                        Join(p.Choices.first().Choice.all(),
                             [](const CChoiceType& c) { return Number(c.Identifier.first().Id.first().AsUInt64()); });
             });
         }, L"1#3001#Horizontal alignment:11,12,-#3002#Vertical alignment:21"},
        // network I/O
        {"adapters by connectivity port type", "Adapters.xml",
         [](const CKvConfigXml& d) {
             // The count of adapters comes first, then one colon-separated entry per adapter.
             return Number(d.Adapters.first().Adapter.count()) + L"/" +
                    Join(d.Adapters.first().Adapter.all(), [](const io::CAdapter& a) {
                        // The hardware configuration is the part of each adapter that holds port
                        // type, name, power and link state.
                        const io::CHardwareConfig h = a.HardwareConfig.first();
                        // The final digit tells whether ResourceNode exists. In the sample, Eth0
                        // has one and Wifi0 has none.
                        return h.DeviceConnectivityPortType.first().Value.get() + L":" + h.Name.first().Value.get() + L":" +
                               h.Power.first().Value.get() + L":" + Number(h.IsConnected.first().AsBool()) + L":" +
                               Number(a.ResourceNode.exists());
                    });
         }, L"2/ethernet:Eth0:on:1:1,wifiEmbedded:Wifi0:off:0:0"},
        {"one adapter", "Adapter.xml",
         [](const CKvConfigXml& d) {
             // The single adapter document, whose hardware part carries the MAC address and the
             // admin flag.
             const io::CHardwareConfig h = d.Adapter.first().HardwareConfig.first();
             // The MAC address is read as text, as stored. The resource URI comes through
             // ResourceNode, then ResourceLink, then ResourceURI.
             return h.MacAddress.first().Value.get() + L"/" + Number(h.AdminDisabled.first().AsBool()) + L"/" +
                    d.Adapter.first().ResourceNode.first().ResourceLink.first().ResourceURI.first().Value.get();
         }, L"0211A2B3C4D5/0//IoMgmt/Adapters/Eth0"},
        {"profiles", "Profiles.xml",
         [](const CKvConfigXml& d) {
             // One entry per profile status.
             return Join(d.Profiles.first().ProfileStatus.all(), [](const io::CProfileStatus& p) {
                 // Name and selected flag, giving "Office:1" for the profile in use.
                 return p.Name.first().Value.get() + L":" + Number(p.IsSelected.first().AsBool());
             });
         }, L"Office:1,Home:0"},
        {"IPv4 and IPv6 settings of a profile", "Profile.xml",
         [](const CKvConfigXml& d) {
             // The network part of the profile, which holds one IPv4 and one IPv6 block.
             const io::CNetworkProfile n = d.Profile.first().NetworkProfile.first();
             // The IPv4 block, with addresses and DNS and WINS servers.
             const io::CIPv4Network v4 = n.IPv4Network.first();
             // The IPv6 block. It has no subnet mask or gateway fields.
             const io::CIPv6Network v6 = n.IPv6Network.first();
             // The IPv4 fields are separated by spaces, then "/", then the IPv6 fields. Each value
             // is returned as text, with no address parsing.
             return v4.IPv4.first().Value.get() + L" " + v4.IPAddress.first().Value.get() + L" " + v4.SubnetMask.first().Value.get() +
                    L" " + v4.DefaultGateway.first().Value.get() + L" " + v4.DNSServerIPAddress.first().Value.get() + L" " +
                    v4.SecondaryDNSServerIPAddress.first().Value.get() + L" " + v4.WINSServerName.first().Value.get() + L" " +
                    v4.SecondaryWINSServerName.first().Value.get() + L"/" + v6.IPv6.first().Value.get() + L" " +
                    v6.IPAddress.first().Value.get() + L" " + v6.DNSServerIPAddress.first().Value.get() + L" " +
                    v6.SecondaryDNSServerIPAddress.first().Value.get();
         }, L"enabled 192.168.1.20 255.255.255.0 192.168.1.1 192.168.1.2 192.168.1.3 wins1 wins2/disabled fe80::11:a2ff:feb3:c4d5 fe80::1 fe80::2"},
        {"wireless station and access point", "Profile.xml",
         [](const CKvConfigXml& d) {
             // The adapter part of the profile, which holds the station settings and the access
             // point settings.
             const io::CAdapterProfile a = d.Profile.first().AdapterProfile.first();
             // The station's Wi-Fi settings.
             const io::CWifiProfile w = a.WifiProfile.first();
             // The access point settings, which in the sample carry no pass phrase.
             const io::CAccessPointProfile ap = a.AccessPointProfile.first();
             // SSID and PassPhrase are byte values and are widened through Text. The final digit
             // tells whether the access point has WpaPassPhraseInfo, and it is 0 here.
             return Text(w.SSID.first().Value.get()) + L"/" + w.CommunicationMode.first().Value.get() + L"/" +
                    w.EncryptionType.first().Value.get() + L"/" + w.AuthenticationMode.first().Value.get() + L"/" +
                    Text(w.KeyInfo.first().WpaPassPhraseInfo.first().PassPhrase.first().Value.get()) + L"/" +
                    Text(ap.SSID.first().Value.get()) + L"/" + Number(ap.KeyInfo.first().WpaPassPhraseInfo.exists());
         }, L"SimNet/infrastructure/WPA2/WPA2/test-only/DIRE/0"},
        {"protocols and addresses", "Protocols.xml",
         [](const CKvConfigXml& d) {
             // One entry per protocol. The entries differ in length depending on whether the
             // protocol has IPv4 addresses.
             return Join(d.Protocols.first().Protocol.all(), [](const io::CProtocol& p) {
                 // The protocol's address container, which holds optional IPv4 and IPv6 address
                 // lists.
                 const io::CAddresses a = p.Addresses.first();
                 // Every entry starts with the IP version and a digit telling whether
                 // IPv4Addresses exists.
                 std::wstring out = p.IPVersionSupport.first().Value.get() + L":" + Number(a.IPv4Addresses.exists());
                 // The protocol-level fields are read only for a protocol that has IPv4 addresses.
                 // The "ipv6" entry shows just "0:" and its IPv6 list.
                 if (a.IPv4Addresses.exists())
                 {
                     // The enable states, the DHCP, DNS and WINS servers are read from the
                     // protocol element itself, not from the address list.
                     out += L":" + p.IPv4.first().Value.get() + L":" + p.IPv6.first().Value.get() + L":" +
                            p.DHCPServerIPAddress.first().Value.get() + L":" + p.DNSServerIPAddress.first().Value.get() + L":" +
                            p.SecondaryDNSServerIPAddress.first().Value.get() + L":" + p.WINSServerName.first().Value.get() + L":" +
                            p.SecondaryWINSServerName.first().Value.get() + L":" +
                            Join(a.IPv4Addresses.first().IPv4Address.all(), [](const io::CIPv4Address& x) {
                                // Address, mask, gateway and config method of each IPv4 address,
                                // separated by spaces.
                                return x.IPv4Address.first().Value.get() + L" " + x.SubnetMask.first().Value.get() + L" " +
                                       x.DefaultGateway.first().Value.get() + L" " + x.ConfigMethod.first().Value.get();
                            });
                 }
                 // IPv6Addresses is read for every protocol, so each protocol in the sample has to
                 // carry that list.
                 return out + L":" + Join(a.IPv6Addresses.first().IPv6Address.all(), [](const io::CIPv6Address& x) {
                            // Each IPv6 address is followed by its prefix length, giving
                            // "fe80::1/64".
                            return x.IPv6Address.first().Value.get() + L"/" + Number(x.IPAddressPrefixLength.first().Value.get());
                        });
             });
         }, L"ipv4:1:enabled:enabled:192.168.1.1:192.168.1.2:192.168.1.3:wins1:wins2:192.168.1.20 255.255.255.0 192.168.1.1 DHCPv4"
            L":fe80::11:a2ff:feb3:c4d5/64,2001:db8::20/48,ipv6:0:fe80::1/64"},
        {"wireless networks after a scan", "WifiNetworks.xml",
         [](const CKvConfigXml& d) {
             // The first network found by the scan. The last field counts all of them.
             const io::CWifiNetwork n = d.WifiNetworks.first().WifiNetwork.first();
             // Channel and signal strength are read as unsigned and dBm as signed (-61). The final
             // "2" is the count of WifiNetwork elements, not a field of the first one.
             return Text(n.SSID.first().Value.get()) + L"/" + n.BSSID.first().Value.get() + L"/" + n.CommunicationMode.first().Value.get() +
                    L"/" + Number(n.Channel.first().AsUInt64()) + L"/" + Number(n.SignalInfo.first().SignalStrength.first().AsUInt64()) +
                    L"/" + Number(n.SignalInfo.first().dBm.first().Value.get()) + L"/" + n.EncryptionType.first().Value.get() + L"/" +
                    n.Compatibility.first().Value.get() + L"/" + Number(d.WifiNetworks.first().WifiNetwork.count());
         }, L"AB/02:11:22:33:44:55/infrastructure/11/4/-61/WPA_PSK/supported/2"},
        {"vendor-specific codes", "VsaCodes.xml",
         [](const CKvConfigXml& d) {
             // One severity:rule entry per VsaCode.
             return Join(d.VsaCodes.first().VsaCode.all(), [](const wifi::CVsaCode& c) {
                 // The rule number is read as an unsigned integer.
                 return c.Severity.first().Value.get() + L":" + Number(c.RuleNumber.first().AsUInt64());
             });
         }, L"Warning:1204"},
        // network applications, cloud and device state
        {"proxy settings", "NetAppsDyn.xml",
         [](const CKvConfigXml& d) {
             // The proxy settings under the dynamic network applications root.
             const nadyn::CProxyConfig p = d.NetAppsDyn.first().ProxyConfig.first();
             // Port is read with AsUInt and joined to the host by a colon. User name and password
             // come back as plain text.
             return p.ResourceURI.first().Value.get() + L":" + Number(p.Port.first().AsUInt()) + L"/" + p.UserName.first().Value.get() +
                    L"/" + p.Password.first().Value.get();
         }, L"proxy.example.test:8080/proxyuser/test-only"},
        {"proxy supported", "NetAppsCap.xml",
         [](const CKvConfigXml& d) { return Number(d.NetAppsCap.first().ProxyConfigSupport.exists()); }, L"1"},
        {"secure proxy and WPAD states", "NetAppsSecureDyn.xml",
         [](const CKvConfigXml& d) {
             // The secure network applications root, which holds separate proxy and WPAD blocks.
             const nasdyn::CNetAppsSecureDyn s = d.NetAppsSecureDyn.first();
             // Two separate State elements, one under ProxyConfig and one under WPADConfig.
             return s.ProxyConfig.first().State.first().Value.get() + L"/" + s.WPADConfig.first().State.first().Value.get();
         }, L"enabled/removed"},
        {"cloud service", "NimbuloConfigDyn.xml",
         [](const CKvConfigXml& d) {
             // The cloud service root.
             const nimb::CNimbuloConfigDyn n = d.NimbuloConfigDyn.first();
             // The allowed services block. Its four switches are printed separated by spaces.
             const nimb::CAllowedServices s = n.AllowedServices.first();
             // Then come the registration and connection states, the printer id, the beacon state,
             // the trigger as its enumeration position (3) and the platform identifier.
             return s.OptIn.first().Value.get() + L" " + s.EmailService.first().Value.get() + L" " + s.SipService.first().Value.get() +
                    L" " + s.ConsumableSubscription.first().Value.get() + L"/" + n.RegistrationState.first().Value.get() + L"/" +
                    n.XMPPConnectionState.first().Value.get() + L"/" + n.PrinterID.first().Value.get() + L"/" +
                    n.BeaconState.first().Value.get() + L"/" +
                    Number(n.RegistrationDetails.first().RegistrationTriggeredBy.first().Value.getEnumeration()) + L"/" +
                    n.RegistrationDetails.first().PlatformIdentifier.first().Value.get();
         }, L"enabled disabled enabled disabled/registered/connected/SIMPRINTER0001/enabled/3/gen2"},
        {"cloud capabilities", "NimbuloConfigCap.xml",
         [](const CKvConfigXml& d) {
             // The cloud capabilities root.
             const nimbcap::CNimbuloConfigCap c = d.NimbuloConfigCap.first();
             // The two exists() digits are joined with no separator into "11". The device purposes
             // follow from the nested UserLocation support.
             return Number(c.AllowedServicesSupport.exists()) + Number(c.RegistrationStateSupport.exists()) + L"/" +
                    Join(c.UsageDataCollectionSetting.first().UserLocation.first().DevicePurposeSupport.first().DevicePurpose.all(),
                         [](const CDevicePurposeType& p) { return p.Value.get(); });
         }, L"11/homePersonal,business"},
        {"usage data collection", "UsageDataCollectionSetting.xml",
         [](const CKvConfigXml& d) {
             // The usage data collection root. It can hold several UserLocation elements.
             const nimb::CUsageDataCollectionSetting u = d.UsageDataCollectionSetting.first();
             // Admin setting, consent and collector as text, then one entry per user location.
             return u.AdminSetting.first().Value.get() + L"/" + u.UserConsent.first().Value.get() + L"/" + u.CollectedBy.first().Value.get() +
                    L"/" + Join(u.UserLocation.all(), [](const nimb::CUserLocation& l) {
                        // The employee range of a location. Min and Max are separate optional
                        // children.
                        const dd::CNumberOfEmployees e = l.NumberOfEmployees.first();
                        // Min is printed as a number, and the last digit tells whether Max exists.
                        // "2:0" means a range with a minimum and no maximum.
                        return l.DevicePurpose.first().Value.get() + L":" + Number(e.Min.first().AsUInt64()) + L":" + Number(e.Max.exists());
                    });
         }, L"enabled/optedIn/cloud/homeBusiness:2:0"},
        {"claim postcard as its text", "ClaimPostcard.xml",
         [](const CKvConfigXml& d) { return d.Postcard.first().Value.get(); }, L"U2ltdWxhdGVkIHBvc3RjYXJk"},
        {"web firmware update", "WebFirmwareUpdateState.xml",
         [](const CKvConfigXml& d) {
             // The web firmware update state root.
             const fwu::CWebFirmwareUpdateState s = d.WebFirmwareUpdateState.first();
             // ProgressPercentage comes back as stored (140). The reader does not limit it to 0 to
             // 100.
             return s.AutomaticUpdate.first().Value.get() + L"/" + s.Status.first().Value.get() + L"/" + s.Error.first().Value.get() + L"/" +
                    s.Type.first().Value.get() + L"/" + Number(s.ProgressPercentage.first().Value.get());
         }, L"enabled/downloading/NetworkError/recommended/140"},
        {"firmware update state", "FirmwareUpdateState.xml",
         [](const CKvConfigXml& d) {
             // The firmware update state root. It is a different type from the web update state
             // above.
             const fwudyn::CFirmwareUpdateState s = d.FirmwareUpdateState.first();
             // A signed progress value, shown by the -1 in the sample.
             return s.Status.first().Value.get() + L"/" + s.Type.first().Value.get() + L"/" + s.Error.first().Value.get() + L"/" +
                    Number(s.ProgressPercentage.first().Value.get());
         }, L"installing/mandatory/InsufficientResources/-1"},
        {"firmware update configuration", "FirmwareUpdateConfig.xml",
         [](const CKvConfigXml& d) {
             // The firmware update configuration, which holds three switches.
             const fwudyn::CFirmwareUpdateConfig c = d.FirmwareUpdateConfig.first();
             // The switches are read as text and separated by "/".
             return c.AutomaticCheck.first().Value.get() + L"/" + c.AutomaticUpdate.first().Value.get() + L"/" +
                    c.UpdateLockState.first().Value.get();
         }, L"enabled/disabled/on"},
        {"media handling functions", "MediaHandlingCap.xml",
         [](const CKvConfigXml& d) {
             // Reads through MediaHandlingCap2 on the MediaHandlingCap.xml sample, the same file
             // kRoots lists for both media handling members.
             return Join(d.MediaHandlingCap2.first().AccessoriesCap.first().MediaHandlingDeviceFunctionTypeSupport.first()
                             .MediaHandlingDeviceFunctionType.all(),
                         [](const CCurrentMediaHandlingDeviceFunctionTypeType& t) { return t.Value.get(); });
         }, L"print,autoDuplexor,adf"},
        {"disk claim capability", "DiskDriveCap.xml",
         [](const CKvConfigXml& d) { return d.DiskDriveCap.first().DiskClaimState.first().DeviceId.first().length.get(); }, L"40"},
        {"disk claim state", "DiskClaimState.xml",
         [](const CKvConfigXml& d) {
             // The disk claim state root, read directly and not through DiskDriveCap.
             const rdd::CDiskClaimState s = d.DiskClaimState.first();
             // The device id is followed by two digits with no separator: ClaimStatus and then
             // ScanToNC, giving "10".
             return s.DeviceId.first().Value.get() + L"/" + Number(s.ClaimStatus.first().AsBool()) + Number(s.ScanToNC.first().AsBool());
         }, L"SIMDISK-0001/10"},
    };
    // A reference to the static table, which lives until the program ends.
    return reads;
}

// Runs each read row against the cached document for its sample. A failing row is reported under
// its proves text and the loop moves on.
TEST_F(ConfigDocuments, HelpersReadEveryDocumentThroughItsAccessors)
{
    for (const Read& r : Reads())
    {
        try
        {
            // Loaded parses each sample once in this test, so rows that share a file read the same
            // document.
            EXPECT_EQ(r.expected, r.read(Loaded(r.sample))) << r.proves;
        }
        catch (const altova::Exception& e)
        {
            // Binding errors such as a missing element or a parse failure become a failure for
            // this row only, instead of ending the test.
            ADD_FAILURE() << r.proves << ": " << Utf8(e.message());
        }
        catch (const _com_error& e)
        {
            // COM errors are reported with their HRESULT in hexadecimal.
            ADD_FAILURE() << r.proves << ": COM error " << std::hex << e.Error();
        }
    }
}

// The bytes of a C string without its terminator. Byte-valued fields are set from it.
std::vector<uint8_t> BytesOf(const char* text)
{
    return std::vector<uint8_t>(text, text + strlen(text));
}

// One build check: a build step on an empty document, the schema file to name, and a read of the
// reloaded document with its expected text.
struct Write
{
    const char* proves;
    // Written through SetSchemaLocation. The test then looks for it in the saved text.
    const wchar_t* schemaFile;
    // Creates the root with append and fills it. It receives the document before the schema
    // location is set.
    std::function<void(CKvConfigXml&)> build;
    // Runs on the document reloaded from the saved bytes, so it sees only what survived the save.
    std::function<std::wstring(const CKvConfigXml&)> readBack;
    std::wstring expected;
};

// Documents the helpers build and send, read back from what was saved.
const std::vector<Write>& Writes()
{
    // Built once on the first call, like Reads.
    static const std::vector<Write> writes = {
        {"consumable acknowledgment", L"ConsumableConfigDyn.xsd",
         [](CKvConfigXml& d) {
             // append on a member adds a new element and returns a handle to it. Chaining calls
             // builds nested elements, here the root and one ConsumableInfo.
             const ccdyn::CConsumableInfo c = d.ConsumableConfigDyn.append().ConsumableInfo.append();
             c.ConsumableLabelCode.append().Value.set(L"K");
             // The state and its chosen action are set under ConsumableStateAvailableActions.
             const dd::CConsumableStateAvailableActions a = c.ConsumableStateAvailableActions.append();
             a.ConsumableState.append().Value.set(L"low");
             a.SelectedAction.append().Value.set(L"acknowledge");
             // A second actions block for the support message, with its own type and
             // SelectedAction.
             const dd::CSupportMessageAvailableActions m = c.SupportMessageAvailableActions.append();
             m.SupportMessageType.append().Value.set(L"serviceMessageA");
             // "none" is the chosen action for the support message.
             m.SelectedAction.append().Value.set(L"none");
         },
         [](const CKvConfigXml& d) {
             // Each level is picked with first(), matching the one element of each kind the build
             // created.
             const ccdyn::CConsumableInfo c = d.ConsumableConfigDyn.first().ConsumableInfo.first();
             const dd::CConsumableStateAvailableActions a = c.ConsumableStateAvailableActions.first();
             const dd::CSupportMessageAvailableActions m = c.SupportMessageAvailableActions.first();
             // The five values are joined with "/" in the order they were built.
             return c.ConsumableLabelCode.first().Value.get() + L"/" + a.ConsumableState.first().Value.get() + L"/" +
                    a.SelectedAction.first().Value.get() + L"/" + m.SupportMessageType.first().Value.get() + L"/" +
                    m.SelectedAction.first().Value.get();
         }, L"K/low/acknowledge/serviceMessageA/none"},
        {"anti-theft mode", L"ConsumableConfigDyn.xsd",
         [](CKvConfigXml& d) { d.ConsumableConfigDyn.append().ProductConsumableInfo.append().AntiTheftMode.append().Value.setEnumeration(0); },
         [](const CKvConfigXml& d) { return d.ConsumableConfigDyn.first().ProductConsumableInfo.first().AntiTheftMode.first().Value.get(); },
         L"enabled"},
        {"referrer of a supplies request", L"ShopForSupplies.xsd",
         [](CKvConfigXml& d) {
             // Sets only the type attribute and the text. filter is left unset, so the read back
             // below prints 0 for it.
             const ss::CReferrer r = d.ShopForSuppliesRequest.append().Referrer.append();
             r.type.set(L"application");
             r.Value.set(L"UnitRefresh");
         },
         [](const CKvConfigXml& d) {
             const ss::CReferrer r = d.ShopForSuppliesRequest.first().Referrer.first();
             // filter.exists() is 0, which proves the save adds no attribute that was never set.
             return r.type.get() + L"/" + r.Value.get() + L"/" + Number(r.filter.exists());
         }, L"application/UnitRefresh/0"},
        {"refill offer", L"ConsumableSubscription.xsd",
         [](CKvConfigXml& d) { d.ConsumableSubscriptionUnsecureConfig.append().RefillaOfferStatus.append().Value.set(L"enrolled"); },
         [](const CKvConfigXml& d) { return d.ConsumableSubscriptionUnsecureConfig.first().RefillaOfferStatus.first().Value.get(); },
         L"enrolled"},
        {"empty subscription documents", L"ConsumableSubscription.xsd",
         [](CKvConfigXml& d) { d.ConsumableSubscriptionInfo.append(); },
         [](const CKvConfigXml& d) { return Number(d.ConsumableSubscriptionInfo.exists()) + Number(d.ConsumableSubscriptionConfig.exists()); },
         L"10"},
        {"calibration command", L"MarkingAgentCalibration_025.xsd",
         [](CKvConfigXml& d) { d.CalibrationState.append().Value.setEnumeration(3); },
         [](const CKvConfigXml& d) { return d.CalibrationState.first().Value.get(); }, L"ParmsRequested"},
        {"chosen manual patterns", L"MarkingAgentCalibration_025.xsd",
         [](CKvConfigXml& d) {
             // The root is appended once, outside the loop, so both patterns end up under one
             // ManualSelectedPatterns.
             const CManualSelectedPatternsType root = d.ManualSelectedPatterns.append();
             // Worked values: pattern 1 gets choice id 12 and pattern 2 gets choice id 22, from
             // pattern * 10 + 2.
             for (uint64_t pattern : {1u, 2u})
             {
                 // Each pass appends a new SelectedPattern, so the root holds two of them in loop
                 // order.
                 const CSelectedPatternType p = root.SelectedPattern.append();
                 p.Identifier.append().Id.append().Value.set(pattern);
                 // The choice id is nested as Choice, then Identifier, then Id.
                 p.Choice.append().Identifier.append().Id.append().Value.set(pattern * 10 + 2);
             }
         },
         [](const CKvConfigXml& d) {
             // One entry per selected pattern, in the order they were appended.
             return Join(d.ManualSelectedPatterns.first().SelectedPattern.all(), [](const CSelectedPatternType& p) {
                 // The trailing "11" shows each pattern got exactly one Identifier and one Choice,
                 // so appends in the second pass went to the second pattern.
                 return Number(p.Identifier.first().Id.first().AsUInt64()) + L":" +
                        Number(p.Choice.first().Identifier.first().Id.first().AsUInt64()) + L":" +
                        Number(p.Identifier.count()) + Number(p.Choice.count());
             });
         }, L"1:12:11,2:22:11"},
        {"radio off", L"IoMgmt.xsd",
         [](CKvConfigXml& d) { d.Adapter.append().HardwareConfig.append().Power.append().Value.set(L"off"); },
         [](const CKvConfigXml& d) { return d.Adapter.first().HardwareConfig.first().Power.first().Value.get(); }, L"off"},
        {"manual IPv4 address", L"IoMgmt.xsd",
         [](CKvConfigXml& d) {
             // One chain creates Profile, NetworkProfile and IPv4Network and returns the innermost
             // element.
             const io::CIPv4Network n = d.Profile.append().NetworkProfile.append().IPv4Network.append();
             n.IPv4.append().Value.set(L"enabled");
             n.IPAddress.append().Value.set(L"10.0.0.7");
             n.SubnetMask.append().Value.set(L"255.0.0.0");
             n.DefaultGateway.append().Value.set(L"10.0.0.1");
             // The config method sits one level deeper, under IPv4AutoAssignmentPriority.
             n.IPv4AutoAssignmentPriority.append().ConfigMethod.append().Value.set(L"manual");
         },
         [](const CKvConfigXml& d) {
             // Reads the same path back with first() at each level.
             const io::CIPv4Network n = d.Profile.first().NetworkProfile.first().IPv4Network.first();
             // The values are joined with spaces in the order they were set.
             return n.IPv4.first().Value.get() + L" " + n.IPAddress.first().Value.get() + L" " + n.SubnetMask.first().Value.get() + L" " +
                    n.DefaultGateway.first().Value.get() + L" " + n.IPv4AutoAssignmentPriority.first().ConfigMethod.first().Value.get();
         }, L"enabled 10.0.0.7 255.0.0.0 10.0.0.1 manual"},
        {"wireless connection with a pass phrase", L"IoMgmt.xsd",
         [](CKvConfigXml& d) {
             // The chain creates Profile, AdapterProfile and WifiProfile.
             const io::CWifiProfile w = d.Profile.append().AdapterProfile.append().WifiProfile.append();
             // SSID takes bytes. The save writes them as hexadecimal text, which the read back
             // shows.
             w.SSID.append().Value.set(BytesOf("Sim Net"));
             w.CommunicationMode.append().Value.set(L"infrastructure");
             w.EncryptionType.append().Value.set(L"WPA2");
             w.AuthenticationMode.append().Value.set(L"WPA2");
             // The pass phrase settings sit under KeyInfo, then WpaPassPhraseInfo.
             const io::CWpaPassPhraseInfo k = w.KeyInfo.append().WpaPassPhraseInfo.append();
             k.RsnEncryption.append().Value.set(L"AESOrTKIP");
             k.RsnAuthorization.append().Value.set(L"autoWPA");
             // The pass phrase is also byte-valued and is saved as hexadecimal text.
             k.PassPhrase.append().Value.set(BytesOf("pass word"));
         },
         [](const CKvConfigXml& d) {
             // The station profile read back from the reloaded document.
             const io::CWifiProfile w = d.Profile.first().AdapterProfile.first().WifiProfile.first();
             // Its pass phrase settings, read through the same KeyInfo path.
             const io::CWpaPassPhraseInfo k = w.KeyInfo.first().WpaPassPhraseInfo.first();
             // ReadText returns the raw text of a node, so the SSID appears once as its
             // hexadecimal text and once, through Value.get and Text, as the original characters.
             return altova::XmlTree::ReadText(w.SSID.first().GetNode()) + L"/" + Text(w.SSID.first().Value.get()) + L"/" +
                    w.CommunicationMode.first().Value.get() + L"/" + w.EncryptionType.first().Value.get() + L"/" +
                    w.AuthenticationMode.first().Value.get() + L"/" + altova::XmlTree::ReadText(k.RsnEncryption.first().GetNode()) + L"/" +
                    altova::XmlTree::ReadText(k.RsnAuthorization.first().GetNode()) + L"/" +
                    altova::XmlTree::ReadText(k.PassPhrase.first().GetNode());
         }, L"53696D204E6574/Sim Net/infrastructure/WPA2/WPA2/AESOrTKIP/autoWPA/7061737320776F7264"},
        {"WEP keys", L"IoMgmt.xsd",
         [](CKvConfigXml& d) {
             // A single chain creates the whole path down to WepKeys.
             const io::CWepKeys k = d.Profile.append().AdapterProfile.append().WifiProfile.append().KeyInfo.append().WepKeys.append();
             // Two keys are built, with index 1 and index 2.
             for (uint64_t index : {1u, 2u})
             {
                 // The key element contains a child also named WepKey, which holds the bytes.
                 const io::CWepKey key = k.WepKey.append();
                 // Three bytes with the loop index last, so the keys save as "0AFF01" and "0AFF02"
                 // in upper case.
                 key.WepKey.append().Value.set(std::vector<uint8_t>{0x0A, 0xFF, static_cast<uint8_t>(index)});
                 // The array index is set from the same loop variable, so each key's bytes and
                 // index match.
                 key.WepArrayIndex.append().Value.set(index);
             }
             // Bit depth and key index are set after the loop, following both keys.
             k.WEPBitDepth.append().Value.set(L"WEP104");
             k.WEPKeyIndex.append().Value.set(L"index2");
         },
         [](const CKvConfigXml& d) {
             // Reads the WepKeys block back through the same path.
             const io::CWepKeys k = d.Profile.first().AdapterProfile.first().WifiProfile.first().KeyInfo.first().WepKeys.first();
             // Pairs each key's raw hexadecimal text with its array index, joined with commas.
             return Join(k.WepKey.all(), [](const io::CWepKey& key) {
                        // ReadText shows the node text exactly as saved, not the decoded bytes.
                        return altova::XmlTree::ReadText(key.WepKey.first().GetNode()) + L"#" + Number(key.WepArrayIndex.first().AsUInt64());
                    }) + L"/" + altova::XmlTree::ReadText(k.WEPBitDepth.first().GetNode()) + L"/" +
                    altova::XmlTree::ReadText(k.WEPKeyIndex.first().GetNode());
         }, L"0AFF01#1,0AFF02#2/WEP104/index2"},
        {"proxy and direct printing", L"NetAppsDyn.xsd",
         [](CKvConfigXml& d) {
             // DirectPrint and ProxyConfig are both children of this one root.
             const nadyn::CNetAppsDyn n = d.NetAppsDyn.append();
             const nadyn::CProxyConfig p = n.ProxyConfig.append();
             p.ResourceURI.append().Value.set(L"proxy.example.test");
             // The explicit uint32_t selects the unsigned overload of set.
             p.Port.append().Value.set(uint32_t(3128));
             p.UserName.append().Value.set(L"user");
             p.Password.append().Value.set(L"secret");
             // DirectPrint is set after the proxy block, so it follows ProxyConfig in the saved
             // document.
             n.DirectPrint.append().Value.set(L"disabled");
         },
         [](const CKvConfigXml& d) {
             // The proxy block read back from the reloaded document.
             const nadyn::CProxyConfig p = d.NetAppsDyn.first().ProxyConfig.first();
             // Read back in the same format as the proxy settings row in Reads, with DirectPrint's
             // raw text added at the end.
             return p.ResourceURI.first().Value.get() + L":" + Number(p.Port.first().AsUInt()) + L"/" + p.UserName.first().Value.get() + L"/" +
                    p.Password.first().Value.get() + L"/" + altova::XmlTree::ReadText(d.NetAppsDyn.first().DirectPrint.first().GetNode());
         }, L"proxy.example.test:3128/user/secret/disabled"},
        {"secure network applications root", L"NetAppsSecureDyn.xsd", [](CKvConfigXml& d) { d.NetAppsSecureDyn.append(); },
         [](const CKvConfigXml& d) { return Number(d.NetAppsSecureDyn.exists()); }, L"1"},
        {"cloud registration request", L"NimbuloConfigDyn.xsd",
         [](CKvConfigXml& d) {
             // The cloud service root, built with only registration fields.
             const nimb::CNimbuloConfigDyn n = d.NimbuloConfigDyn.append();
             n.RegistrationState.append().Value.set(L"registering");
             // Position 3 reads back as "software", the same position EnumerationValueOperations
             // checks.
             n.RegistrationDetails.append().RegistrationTriggeredBy.append().Value.setEnumeration(3);
         },
         [](const CKvConfigXml& d) {
             // The reloaded root. Both values are read as text.
             const nimb::CNimbuloConfigDyn n = d.NimbuloConfigDyn.first();
             // The state and the trigger's text are joined by "/".
             return n.RegistrationState.first().Value.get() + L"/" + n.RegistrationDetails.first().RegistrationTriggeredBy.first().Value.get();
         }, L"registering/software"},
        {"cloud capabilities root", L"NimbuloConfigCap.xsd", [](CKvConfigXml& d) { d.NimbuloConfigCap.append(); },
         [](const CKvConfigXml& d) { return Number(d.NimbuloConfigCap.exists()); }, L"1"},
        {"usage data consent", L"nimbulo/nimbulo.xsd",
         [](CKvConfigXml& d) {
             // The usage data root, with consent, source, collector and one location.
             const nimb::CUsageDataCollectionSetting u = d.UsageDataCollectionSetting.append();
             u.UserConsent.append().Value.set(L"optedOut");
             // Position 4 of this enumeration reads back as "EWS".
             u.UserConsentSource.append().Value.setEnumeration(4);
             u.CollectedBy.append().Value.set(L"software");
             // One user location holding the purpose and the employee range.
             const nimb::CUserLocation l = u.UserLocation.append();
             l.DevicePurpose.append().Value.set(L"business");
             // The employee range, with both a minimum and a maximum.
             const dd::CNumberOfEmployees e = l.NumberOfEmployees.append();
             // The explicit uint64_t picks the unsigned 64-bit overload, matching the AsUInt64
             // read back.
             e.Min.append().Value.set(uint64_t(10));
             // The maximum is set, unlike in the sample read by Reads, so the read back prints a
             // full range.
             e.Max.append().Value.set(uint64_t(49));
         },
         [](const CKvConfigXml& d) {
             // The reloaded root.
             const nimb::CUsageDataCollectionSetting u = d.UsageDataCollectionSetting.first();
             // Its first and only user location.
             const nimb::CUserLocation l = u.UserLocation.first();
             // The text values are joined with "/", and the range is printed as min-max, giving
             // "10-49".
             return u.UserConsent.first().Value.get() + L"/" + u.UserConsentSource.first().Value.get() + L"/" +
                    u.CollectedBy.first().Value.get() + L"/" + l.DevicePurpose.first().Value.get() + L"/" +
                    Number(l.NumberOfEmployees.first().Min.first().AsUInt64()) + L"-" +
                    Number(l.NumberOfEmployees.first().Max.first().AsUInt64());
         }, L"optedOut/EWS/software/business/10-49"},
        {"claim postcard", L"Gen2CloudService.xsd", [](CKvConfigXml& d) { d.Postcard.append().Value.set(L"AAEC"); },
         [](const CKvConfigXml& d) { return d.Postcard.first().Value.get(); }, L"AAEC"},
        {"first-use status", L"OOBE.xsd", [](CKvConfigXml& d) { d.OOBEStatus.append(); },
         [](const CKvConfigXml& d) { return Number(d.OOBEStatus.exists()); }, L"1"},
        {"web firmware check", L"WebFirmwareUpdateDyn.xsd",
         [](CKvConfigXml& d) {
             // The web firmware update root, with the automatic update switch and an action.
             const fwu::CWebFirmwareUpdateState s = d.WebFirmwareUpdateState.append();
             s.AutomaticUpdate.append().Value.set(L"enabled");
             // Position 1 of the action enumeration is written as "check". It is read back with
             // ReadText.
             s.UpdateAction.append().Value.setEnumeration(1);
         },
         [](const CKvConfigXml& d) {
             // The reloaded web firmware update root.
             const fwu::CWebFirmwareUpdateState s = d.WebFirmwareUpdateState.first();
             // The action's raw node text shows what setEnumeration wrote.
             return s.AutomaticUpdate.first().Value.get() + L"/" + altova::XmlTree::ReadText(s.UpdateAction.first().GetNode());
         }, L"enabled/check"},
        {"firmware reset", L"FirmwareUpdateDyn.xsd",
         [](CKvConfigXml& d) { d.FirmwareUpdateState.append().UpdateAction.append().Value.setEnumeration(3); },
         [](const CKvConfigXml& d) { return altova::XmlTree::ReadText(d.FirmwareUpdateState.first().UpdateAction.first().GetNode()); },
         L"reset"},
        {"automatic firmware updates", L"FirmwareUpdateDyn.xsd",
         [](CKvConfigXml& d) {
             // The firmware configuration root, with two switches.
             const fwudyn::CFirmwareUpdateConfig c = d.FirmwareUpdateConfig.append();
             c.AutomaticCheck.append().Value.set(L"enabled");
             // Position 1 of this enumeration is "disabled", as the expected text shows.
             c.AutomaticUpdate.append().Value.setEnumeration(1);
         },
         [](const CKvConfigXml& d) {
             // The reloaded configuration.
             const fwudyn::CFirmwareUpdateConfig c = d.FirmwareUpdateConfig.first();
             // The check switch and the update switch are joined with "/".
             return c.AutomaticCheck.first().Value.get() + L"/" + c.AutomaticUpdate.first().Value.get();
         }, L"enabled/disabled"},
        {"calibration capabilities root", L"MarkingAgentCalibration_025.xsd",
         [](CKvConfigXml& d) { d.Capabilities.append().ScanCalibration.append().Value.set(L"0"); },
         [](const CKvConfigXml& d) { return Number(d.Capabilities.first().ScanCalibration.first().AsBool()); }, L"0"},
    };
    // A reference to the static table of build rows.
    return writes;
}

// For each row: build a new document, save it, reload the saved bytes, check the read back, and
// check that a second save gives the same bytes.
TEST_F(ConfigDocuments, HelpersBuildDocumentsThatReadBack)
{
    for (const Write& w : Writes())
    {
        try
        {
            // Each row starts from its own empty document, so rows cannot see each other's
            // elements.
            CKvConfigXml document = CKvConfigXml::CreateDocument();
            w.build(document);
            // In every row the schema location is set after the build, once the root element
            // exists.
            document.SetSchemaLocation(w.schemaFile);
            const Bytes saved = document.SaveToBinary(L"UTF-8");
            const std::string text = ToString(saved);
            // The file name must follow a space and come right before a closing quote, which is
            // where it sits as the second half of xsi:schemaLocation's "namespace file" pair.
            EXPECT_NE(std::string::npos, text.find(" " + Utf8(w.schemaFile) + "\"")) << w.proves;
            // Loads from the saved bytes themselves, not from the built document, so the read back
            // tests the saved form.
            CKvConfigXml reread = CKvConfigXml::LoadFromString(saved);
            EXPECT_EQ(w.expected, w.readBack(reread)) << w.proves;
            // Saving the reloaded document must give the first save's bytes again, so a load and
            // save round trip changes nothing.
            EXPECT_EQ(text, ToString(reread.SaveToBinary(L"UTF-8"))) << w.proves << ": saved twice, same bytes";
        }
        catch (const altova::Exception& e)
        {
            // A binding error fails this row, and the next row still runs.
            ADD_FAILURE() << w.proves << ": " << Utf8(e.message());
        }
        catch (const _com_error& e)
        {
            // COM errors are reported with their HRESULT in hexadecimal, as in the read test.
            ADD_FAILURE() << w.proves << ": COM error " << std::hex << e.Error();
        }
    }
}

TEST_F(ConfigDocuments, NewDocumentsSaveInTheirNamespacesByteExactly)
{
    // A calibration command built from an empty document. Its full saved text is compared below.
    CKvConfigXml command = CKvConfigXml::CreateDocument();
    const CCalibrationStateType state = command.CalibrationState.append();
    // The schema location is set right after the root is appended.
    command.SetSchemaLocation(L"MarkingAgentCalibration_025.xsd");
    // The value is set after the schema location, and the saved text still contains both.
    state.Value.set(L"ParmsRequested");
    // The calibration namespace URI comes from the binder, so the expected text follows the table.
    const std::string cal = Ns(L"cal");
    // The exact bytes: XML declaration, root in its default namespace, the xsi declaration, the
    // "namespace file" schema location and CR LF line ends.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CalibrationState xmlns=\"" + cal +
                  "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" + cal +
                  " MarkingAgentCalibration_025.xsd\">ParmsRequested</CalibrationState>\r\n",
              ToString(command.SaveToBinary(L"UTF-8")));

    // A second document, with nested elements from two namespaces.
    CKvConfigXml proxy = CKvConfigXml::CreateDocument();
    const nadyn::CNetAppsDyn apps = proxy.NetAppsDyn.append();
    proxy.SetSchemaLocation(L"NetAppsDyn.xsd");
    // The proxy block is appended after SetSchemaLocation. Its elements still go under the root.
    const nadyn::CProxyConfig config = apps.ProxyConfig.append();
    config.ResourceURI.append().Value.set(L"proxy.example.test");
    config.Port.append().Value.set(uint32_t(3128));
    // DirectPrint is appended after ProxyConfig and is saved after it.
    apps.DirectPrint.append().Value.set(L"enabled");
    // ResourceURI and Port belong to the dd namespace, while the root and its direct children
    // belong to nadyn.
    const std::string nadyn = Ns(L"nadyn"), dd = Ns(L"dd");
    // The save indents with tabs, one per level. Each dd element declares its own default
    // namespace instead of using a prefix on the root.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<NetAppsDyn xmlns=\"" + nadyn + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
              "xsi:schemaLocation=\"" + nadyn + " NetAppsDyn.xsd\">\r\n"
              "\t<ProxyConfig>\r\n"
              "\t\t<ResourceURI xmlns=\"" + dd + "\">proxy.example.test</ResourceURI>\r\n"
              "\t\t<Port xmlns=\"" + dd + "\">3128</Port>\r\n"
              "\t</ProxyConfig>\r\n"
              "\t<DirectPrint>enabled</DirectPrint>\r\n"
              "</NetAppsDyn>\r\n",
              ToString(proxy.SaveToBinary(L"UTF-8")));
}

// Value types as the configuration documents carry them.
TEST_F(ConfigDocuments, ValueTypes)
{
    // A document with no namespace, parsed from inline text. It holds two SSIDs, one in upper case
    // and one in lower case, a negative channel and a dBm value that is not a number.
    CKvConfigXml networks = CKvConfigXml::LoadFromString(ToBytes(
        "<WifiNetworks><WifiNetwork><SSID>4142</SSID><SSID>0aff</SSID><Channel>-1</Channel><SignalInfo><dBm>abc</dBm></SignalInfo>"
        "<EncryptionType>WPA2</EncryptionType></WifiNetwork></WifiNetworks>"));
    const io::CWifiNetwork network = networks.WifiNetworks.first().WifiNetwork.first();
    // The text "4142" is read as two bytes.
    EXPECT_EQ((std::vector<uint8_t>{0x41, 0x42}), network.SSID.first().Value.get()) << "hexadecimal text read as bytes";
    EXPECT_EQ((std::vector<uint8_t>{0x0A, 0xFF}), network.SSID[1].Value.get()) << "either case";
    // Sets the same bytes back, so that the ReadText below shows the written form.
    network.SSID[1].Value.set(std::vector<uint8_t>{0x0A, 0xFF});
    EXPECT_EQ(L"0AFF", altova::XmlTree::ReadText(network.SSID[1].GetNode())) << "written upper case";
    // -1 does not fit an unsigned int, so AsUInt throws OutOfRangeException instead of wrapping
    // around.
    EXPECT_THROW(network.Channel.first().AsUInt(), altova::OutOfRangeException);
    // "abc" cannot be parsed as the number dBm holds, so Value.get throws StringParseException.
    EXPECT_THROW(network.SignalInfo.first().dBm.first().Value.get(), altova::StringParseException);

    // No value operation checks the facets: a value of another enumeration is written as it is.
    network.EncryptionType.first().Value.set(L"shared");
    // The text is stored as given.
    EXPECT_EQ(L"shared", network.EncryptionType.first().Value.get());
    // getEnumeration returns -1 for text that is not one of the element's own enumeration values.
    EXPECT_EQ(-1, network.EncryptionType.first().Value.getEnumeration());

    // A fresh document for the unsigned limit checks.
    CKvConfigXml document = CKvConfigXml::CreateDocument();
    // The chain builds the root and ProxyConfig at once.
    const nadyn::CProxyConfig proxy = document.NetAppsDyn.append().ProxyConfig.append();
    // The largest uint32_t value.
    proxy.Port.append().Value.set(uint32_t(4294967295u));
    EXPECT_EQ(L"4294967295", altova::XmlTree::ReadText(proxy.Port.first().GetNode())) << "unsigned, unchecked against unsignedShort";
    // A second root in the same document. These members are used here only to reach an element
    // that holds a uint64_t.
    const CManualSelectedPatternsType patterns = document.ManualSelectedPatterns.append();
    // The chain ends at Id, whose type carries the generated name CClientURLMaxStringLengthType.
    const CClientURLMaxStringLengthType id = patterns.SelectedPattern.append().Identifier.append().Id.append();
    // The largest uint64_t value, written in full as the next check shows.
    id.Value.set(uint64_t(18446744073709551615ull));
    EXPECT_EQ(L"18446744073709551615", altova::XmlTree::ReadText(id.GetNode()));

    // Of these six texts, only "false" and "0" read as false. "FALSE" and the empty text both give
    // true.
    struct Bool { const char* text; bool expected; } bools[] = {
        {"true", true}, {"1", true}, {"FALSE", true}, {"", true}, {"false", false}, {"0", false},
    };
    for (const Bool& b : bools)
    {
        // Each text is parsed as its own small document.
        CKvConfigXml caps = CKvConfigXml::LoadFromString(ToBytes(std::string("<Capabilities><ScanCalibration>") + b.text +
                                                                 "</ScanCalibration></Capabilities>"));
        // The failure message puts the text in quotes so the empty case is visible.
        EXPECT_EQ(b.expected, caps.Capabilities.first().ScanCalibration.first().AsBool()) << "'" << b.text << "'";
    }
}

TEST_F(ConfigDocuments, EnumerationValueOperations)
{
    // The trigger is written "Software", with a capital letter, unlike the enumeration's own
    // "software".
    CKvConfigXml document = CKvConfigXml::LoadFromString(ToBytes(
        "<NimbuloConfigDyn><RegistrationDetails><RegistrationTriggeredBy>Software</RegistrationTriggeredBy>"
        "</RegistrationDetails></NimbuloConfigDyn>"));
    const CRegistrationTriggeredByType trigger = document.NimbuloConfigDyn.first().RegistrationDetails.first().RegistrationTriggeredBy.first();
    // The enumeration is matched with letter case, so this text has no position.
    EXPECT_EQ(-1, trigger.Value.getEnumeration()) << "letter case differs";
    // Traced in order: 3 writes "software"; 7 and -1 throw and leave "software" in place; 6 writes
    // "other". The value after each step is checked in "after".
    struct Case { const char* proves; int position; const wchar_t* after; } cases[] = {
        {"position 3 is software", 3, L"software"},
        {"the count itself is out of range", 7, L"software"},
        {"negative position", -1, L"software"},
        {"count - 1 writes the last value", 6, L"other"},
    };
    for (const Case& c : cases)
    {
        try
        {
            // Positions outside the range 0 to 6 throw before anything is written, so the value
            // from the previous case stays.
            trigger.Value.setEnumeration(c.position);
            // This is reached only when the call did not throw. It fails if an out-of-range
            // position was accepted.
            EXPECT_TRUE(c.position >= 0 && c.position < 7) << c.proves;
        }
        catch (const altova::ConversionException& e)
        {
            // The exception's message text is checked exactly.
            EXPECT_EQ(L"Enumeration index out of range.", e.message()) << c.proves;
        }
        // This runs whether or not the call threw, so it also checks that a rejected position left
        // the value unchanged.
        EXPECT_EQ(c.after, trigger.Value.get()) << c.proves;
    }
    // Setting the text directly gives the same position, 3, that setEnumeration(3) wrote.
    trigger.Value.set(L"software");
    EXPECT_EQ(3, trigger.Value.getEnumeration());
}

TEST_F(ConfigDocuments, AbsentAttributesAndElements)
{
    // AntiTheftModeSupport is present but has no access attribute.
    CKvConfigXml caps = CKvConfigXml::LoadFromString(ToBytes(
        "<ConsumableConfigCap><ProductConsumableInfoCap><AntiTheftModeSupport/></ProductConsumableInfoCap></ConsumableConfigCap>"));
    const cccap::CAntiTheftModeSupport support = caps.ConsumableConfigCap.first().ProductConsumableInfoCap.first().AntiTheftModeSupport.first();
    // exists() reports the missing attribute without throwing.
    EXPECT_FALSE(support.access.exists());
    // DeviceId is present with no length attribute.
    CKvConfigXml disk = CKvConfigXml::LoadFromString(ToBytes("<DiskDriveCap><DiskClaimState><DeviceId/></DiskClaimState></DiskDriveCap>"));
    const vedra::CUIAttributeString deviceId = disk.DiskDriveCap.first().DiskClaimState.first().DeviceId.first();
    // Both getters go through the same try block, so both absent attributes have to fail the same
    // way.
    for (const std::function<std::wstring()>& get : std::vector<std::function<std::wstring()>>{
             [&] { return support.access.get(); }, [&] { return deviceId.length.get(); }})
    {
        try
        {
            get();
            // This is reached only if get() returned a value for an absent attribute.
            ADD_FAILURE() << "read an absent attribute";
        }
        catch (const altova::InvalidOperationException& e)
        {
            // Reading an absent attribute throws InvalidOperationException with this exact
            // message.
            EXPECT_EQ(L"Cannot read value of non-existent attribute.", e.message());
        }
    }

    // Against the schema's minimum: no consumable at all.
    CKvConfigXml empty = CKvConfigXml::LoadFromString(ToBytes("<ConsumableConfigDyn/>"));
    // An empty root gives an element list that does not exist.
    EXPECT_FALSE(empty.ConsumableConfigDyn.first().ConsumableInfo.exists());
    // all() on the empty list is already at its end, so Join returns "" for it.
    EXPECT_TRUE(empty.ConsumableConfigDyn.first().ConsumableInfo.all().IsEnd());
    // count() is 0. Indexing with [0] or reading through first() would reach a missing element.
    EXPECT_EQ(0, empty.ConsumableConfigDyn.first().ConsumableInfo.count());

    // RegistrationState is present, RegistrationDetails is not.
    CKvConfigXml cloud = CKvConfigXml::LoadFromString(ToBytes("<NimbuloConfigDyn><RegistrationState>error</RegistrationState></NimbuloConfigDyn>"));
    // exists() is false for the missing optional element.
    EXPECT_FALSE(cloud.NimbuloConfigDyn.first().RegistrationDetails.exists());
    // first() on a missing element returns a wrapper instead of throwing, and its node converts to
    // false. Reads through it are what throw.
    EXPECT_FALSE(static_cast<bool>(cloud.NimbuloConfigDyn.first().RegistrationDetails.first().GetNode()));
}

// Members match by local name: dictionary elements in the document's own namespace, and either
// namespace of the media handling root.
TEST_F(ConfigDocuments, MembersMatchByLocalNameInAnyNamespace)
{
    // The root declares the ccdyn namespace as its default, so its child elements carry that
    // namespace too.
    CKvConfigXml consumables = CKvConfigXml::LoadFromString(ToBytes(
        "<ConsumableConfigDyn xmlns=\"" + Ns(L"ccdyn") + "\"><ConsumableInfo><ConsumableLabelCode>M</ConsumableLabelCode>"
        "</ConsumableInfo></ConsumableConfigDyn>"));
    // The child is found by its local name and read like one in a document with no namespace.
    EXPECT_EQ(L"M", consumables.ConsumableConfigDyn.first().ConsumableInfo.first().ConsumableLabelCode.first().Value.get());

    // The same document is parsed once in each of the two media handling namespaces.
    for (const wchar_t* prefix : {L"mhcap", L"mhcap2"})
    {
        CKvConfigXml media = CKvConfigXml::LoadFromString(ToBytes(
            "<MediaHandlingCap xmlns=\"" + Ns(prefix) + "\"><AccessoriesCap><MediaHandlingDeviceFunctionTypeSupport>"
            "<MediaHandlingDeviceFunctionType>adf</MediaHandlingDeviceFunctionType></MediaHandlingDeviceFunctionTypeSupport>"
            "</AccessoriesCap></MediaHandlingCap>"));
        // MediaHandlingCap finds the root in either namespace.
        EXPECT_TRUE(media.MediaHandlingCap.exists()) << Utf8(prefix);
        // MediaHandlingCap2 reads the same document. "adf" is at position 0 of the function type
        // enumeration.
        EXPECT_EQ(0, media.MediaHandlingCap2.first().AccessoriesCap.first().MediaHandlingDeviceFunctionTypeSupport.first()
                         .MediaHandlingDeviceFunctionType.first().Value.getEnumeration())
            << Utf8(prefix);
    }
}

// The calibration element travels inside a device job: the job's node is read through the
// configuration set's classes.
TEST_F(ConfigDocuments, CalibrationStateAccessInsideAJob)
{
    // The jobs namespace URI is taken from entry 11 of the device-job set's binder table and bound
    // to the j prefix below.
    const std::string jobs = Utf8(KvVedraXml::binder.namespaces[11].namespaceURI);
    // A job document in which calibration, resource link and dictionary elements each use their
    // own prefix inside the job.
    KvVedraXml::CKvVedraXml job = KvVedraXml::CKvVedraXml::LoadFromString(ToBytes(
        "<j:Job xmlns:j=\"" + jobs + "\" xmlns:cal=\"" + Ns(L"cal") + "\" xmlns:map=\"" + Ns(L"map") + "\" xmlns:dd=\"" + Ns(L"dd") +
        "\"><j:JobCategory>Print</j:JobCategory><cal:CalibrationStateAccess><cal:CalibrationState>Printing</cal:CalibrationState>"
        "<map:ResourceLink><dd:ResourceURI>/Calibration/Session/4</dd:ResourceURI></map:ResourceLink>"
        "</cal:CalibrationStateAccess></j:Job>"));
    // Wraps the job's node, so the configuration set's members look for their elements among the
    // job's children.
    const CKvConfigXml onJob(job.Job.first());
    // ASSERT stops the test here, before first() is called on a missing element.
    ASSERT_TRUE(onJob.CalibrationStateAccess.exists());
    // The calibration state access element nested in the job.
    const CCalibrationStateAccessType access = onJob.CalibrationStateAccess.first();
    // "Printing" is at position 1 of the calibration state enumeration.
    EXPECT_EQ(1, access.CalibrationState.first().Value.getEnumeration());
    // The URI is read through ResourceLink in the map namespace and ResourceURI in the dd
    // namespace.
    EXPECT_EQ(L"/Calibration/Session/4", access.ResourceLink.first().ResourceURI.first().Value.get());
}

} // namespace
} // namespace KvConfigXml
