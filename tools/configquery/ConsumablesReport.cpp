// configquery's consumables block:
//
//       PenCount: 0
//       InkSupplyCount: 2
//       ConsumablesCount: 2
//       Supply: inkCartridge K; state low; level 12; reserve 80; capacity_uL unknown; family SimInk-Alpha; station left
//       PendingAction: K support message; default none; kind 2
//       PendingAction: K low; default acknowledge; kind 1
//       PenSlotDirectionality: rightToLeft
//       ConsumableCategories: ink printhead
//       PenAlignmentMode: manual
//       AntiTheft: disabled
//       ConsumableReserveInfo: supported
//       InkUsed: K 3.000 mL
//       ADF: yes
//       Duplexer: yes
//       SubscriptionStatus: connectNowWarning
//       RefillaOffer: declaredToOptOut
//       Advertisement: enabled
//       ExtendedWarrantyKey: present
//
// The extended-warranty key is a secret of the printer's owner: only whether there is one shows.
// A value the printer lacks shows its code on its own line ("MediaHandling: 0x80070005
// E_ACCESSDENIED") and fails nothing: only a printer that could not be read fails the report.
#include "tools/configquery/ConsumablesReport.h"  // Winsock 2 before windows.h

#include <cstdio>

#include "config/ConsumablesInfo.h"
#include "config/FeatureObjects.h"
#include "config/MediaAndUsageFacades.h"
#include "config/ProductStatusInfo.h"
#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConsumableConfigCapDataAdaptorHelper.h"

namespace KvConfigQuery {

using namespace KvDeviceModel;
using KvUtils::TDisposablePtr;
namespace TypeIndex = KvConfigXml::TypeIndex;

namespace {

// The names of the schema lists the report shows.
struct CNames {
    // Built once per report and passed by reference to each helper below; each member turns a
    // value's position in its schema list into that list's name.
    CSchemaEnumeration types = ConfigEnumeration(TypeIndex::dd_ConsumableTypeEnum, 24);
    CSchemaEnumeration labels = ConfigEnumeration(TypeIndex::dd_ConsumableLabelCodes, 30);
    CSchemaEnumeration states = ConfigEnumeration(TypeIndex::dd_ConsumableState, 59);
    CSchemaEnumeration actions = ConfigEnumeration(TypeIndex::dd_ConsumableStateAction, 5);
    CSchemaEnumeration directions = ConfigEnumeration(TypeIndex::dd_ConsumableSlotDirection, 3);

    // Position 0 or below is never looked up, and neither is a failed lookup or an empty name.
    // Each of these shows the number in parentheses instead, so a Color of 0 prints "(0)" rather
    // than an empty field.
    static std::wstring Of(const CSchemaEnumeration& list, int32_t position)
    {
        std::wstring name;
        if (position <= 0 || FAILED(list.ValueAt(static_cast<uint32_t>(position), name)) || name.empty())
            return L"(" + std::to_wstring(position) + L")";
        return name;
    }
};

// The categories of GetSupportedConsumableCategories are numbers of their own, not positions in
// the consumable type list.
std::wstring CategoryName(int32_t category)
{
    // Any category outside these four cases prints its number in parentheses, the same way
    // CNames::Of does.
    switch (category) {
    case ConsumableCategory_InkCartridge:
        return L"inkCartridge";
    case ConsumableCategory_Ink:
        return L"ink";
    case ConsumableCategory_Printhead:
        return L"printhead";
    case ConsumableCategory_Other:
        return L"other";
    default:
        return L"(" + std::to_wstring(category) + L")";
    }
}

std::wstring YesNo(bool value)
{
    return value ? L"yes" : L"no";
}

// A feature object the printer may lack: "not supported" for Error_NotSupported, else its code.
template <class I>
HRESULT FeatureOf(IConfigService* service, TDisposablePtr<I>& object, const wchar_t* name, CLines& lines)
{
    // Error_NotSupported, ServiceError_ResourceNotSupported and E_INVALIDARG are written with S_OK
    // and the text "not supported", so the line shows no code. Any other failure shows its code.
    // On success nothing is written, and the caller writes the value line. The raw code is
    // returned, so callers read the object only when it succeeded.
    const HRESULT hr = service->GetInterface(object.Receive(), nullptr);
    if (hr == KvErrorCode::Error_NotSupported || hr == KvErrorCode::ServiceError_ResourceNotSupported ||
        hr == E_INVALIDARG)
        lines.Value(name, S_OK, L"not supported");
    else if (FAILED(hr))
        lines.Value(name, hr, L"");
    return hr;
}

std::wstring SupplyLine(const InkSupplyInfo& supply, const CNames& names)
{
    // For example: "inkCartridge K; state low; level 12; reserve 80; capacity_uL unknown; family
    // SimInk-Alpha; station left". Every list value goes through CNames::Of, so an unknown
    // position shows as "(n)".
    std::wstring line = CNames::Of(names.types, supply.ConsumableType) + L" " + CNames::Of(names.labels, supply.Color);
    line += L"; state " + CNames::Of(names.states, supply.ConsumableState);
    line += L"; level " + std::to_wstring(supply.PercentRemaining);
    line += L"; reserve " + std::to_wstring(supply.ReservePercentRemaining);
    // kCapacityUnknown prints the word "unknown" rather than the raw number.
    line += L"; capacity_uL " + (supply.CapacityMicroliters == kCapacityUnknown ? std::wstring(L"unknown")
                                                                                : std::to_wstring(supply.CapacityMicroliters));
    line += L"; family " + supply.FamilyName;
    line += L"; station " + supply.Station;
    return line;
}

void ReportCounts(IConsumablesInfo* consumables, CLines& lines)
{
    struct Count {
        const wchar_t* name;
        // A pointer to an IConsumablesInfo getter, so the three counts share one read-and-report
        // loop.
        HRESULT (IConsumablesInfo::*read)(int32_t&, KvUtils::IProgress*);
    } counts[] = {{L"PenCount", &IConsumablesInfo::GetPenCount},
                  {L"InkSupplyCount", &IConsumablesInfo::GetInkSupplyCount},
                  {L"ConsumablesCount", &IConsumablesInfo::GetConsumablesCount}};
    for (const Count& count : counts) {
        // Starts at -1, so a getter that fails without writing leaves -1 beside its code.
        int32_t value = -1;
        const HRESULT hr = (consumables->*count.read)(value, nullptr);
        lines.Value(count.name, hr, std::to_wstring(value));
    }
}

void ReportSupplies(IConsumablesInfo* consumables, const CNames& names, CReport& report, CLines& lines)
{
    InkSupplyList supplies;
    std::vector<PendingConsumableAction> actions;
    // One call returns both the supplies and the pending actions. On failure a single Supply line
    // carries the code, and no PendingAction lines are written either.
    HRESULT hr = consumables->GetInkSupplyInfoAndActions(supplies, actions, nullptr);
    if (FAILED(hr)) {
        lines.Value(L"Supply", hr, L"");
        return;
    }
    // These lines go straight to the report, not through lines, so they have no bearing on
    // lines.Passed().
    for (const InkSupplyInfo& supply : supplies.Supplies)
        report.Line(L"Supply", SupplyLine(supply, names));
    // Kind 2 answers the supply's support message, kind 1 its state.
    for (const PendingConsumableAction& action : actions)
        report.Line(L"PendingAction", CNames::Of(names.labels, action.Color) + L" " +
                                          (action.Kind == 2 ? std::wstring(L"support message")
                                                            : CNames::Of(names.states, action.ConsumableState)) +
                                          L"; default " + CNames::Of(names.actions, action.DefaultAction) +
                                          L"; kind " + std::to_wstring(action.Kind));
}

void ReportCapabilities(IConfigService* service, IConsumablesInfo* consumables, const CNames& names, CLines& lines)
{
    int32_t direction = 0;
    HRESULT hr = consumables->GetPenSlotDirectionality(direction, nullptr);
    // If the getter leaves direction at 0, CNames::Of prints "(0)".
    lines.Value(L"PenSlotDirectionality", hr, CNames::Of(names.directions, direction));
    // std::set keeps the categories ascending and without duplicates; they are joined with single
    // spaces, and an empty set prints an empty value.
    std::set<int32_t> categories;
    hr = consumables->GetSupportedConsumableCategories(categories, nullptr);
    std::wstring text;
    for (int32_t category : categories)
        text += (text.empty() ? L"" : L" ") + CategoryName(category);
    lines.Value(L"ConsumableCategories", hr, text);
    CConfigService* concrete = dynamic_cast<CConfigService*>(service);
    int32_t mode = 0;
    // The mode comes from the data adaptor of the concrete CConfigService. Any other service type
    // reports E_NOINTERFACE and passes mode 0 to AlignmentModeName.
    hr = concrete ? concrete->GetDataAdaptor()->GetPenAlignmentMode(mode, nullptr) : E_NOINTERFACE;
    lines.Value(L"PenAlignmentMode", hr, AlignmentModeName(mode));
    TDisposablePtr<IAntiTheft> antiTheft;
    // The mode is read only when the object was obtained; otherwise FeatureOf has already written
    // the AntiTheft line.
    if (SUCCEEDED(FeatureOf(service, antiTheft, L"AntiTheft", lines))) {
        bool enabled = false;
        hr = antiTheft->GetAntiTheftMode(enabled, nullptr);
        lines.Value(L"AntiTheft", hr, enabled ? L"enabled" : L"disabled");
    }
    bool reserve = false;
    hr = consumables->IsConsumableReserveInfoSupported(reserve, nullptr);
    lines.Value(L"ConsumableReserveInfo", hr, reserve ? L"supported" : L"not supported");
}

void ReportUsageAndMedia(IConfigService* service, IConsumablesInfo* consumables, const CNames& names,
                         CReport& report, CLines& lines)
{
    InkSupplyList supplies;
    HRESULT hr = consumables->GetInkSuppliesEx(supplies, nullptr);
    // A failed read writes one InkUsed line with its code. The loop below still walks whatever the
    // list holds.
    if (FAILED(hr))
        lines.Value(L"InkUsed", hr, L"");
    for (const InkSupplyInfo& supply : supplies.Supplies) {
        for (const PersistentMarkerFlags& usage : supply.OrvInkUsage) {
            wchar_t amount[32] = {};
            // The count of 31 in a 32-wide zeroed buffer keeps a terminating zero even when
            // _snwprintf truncates. A usage of 3.0 prints "3.000 mL".
            _snwprintf(amount, 31, L"%.3f mL", usage.InkUsedMilliliters);
            report.Line(L"InkUsed", CNames::Of(names.labels, usage.Color) + L" " + amount);
        }
    }
    TDisposablePtr<IMediaHandlingConfig> media;
    hr = service->GetInterface(media.Receive(), nullptr);
    bool adf = false, duplexer = false;
    if (SUCCEEDED(hr))
        hr = media->IsAdfandDuplexorSupported(adf, duplexer, nullptr);
    // A failure to get the interface and a failed query share one MediaHandling line. The ADF and
    // Duplexer lines appear only when both steps succeeded.
    if (FAILED(hr)) {
        lines.Value(L"MediaHandling", hr, L"");
        return;
    }
    report.Line(L"ADF", YesNo(adf));
    report.Line(L"Duplexer", YesNo(duplexer));
}

void ReportSubscription(IConfigService* service, IConsumablesInfo* consumables, CLines& lines)
{
    TDisposablePtr<IRefillaOfferInfo> offer;
    // Both values are read only when the offer object exists.
    if (SUCCEEDED(FeatureOf(service, offer, L"RefillaOffer", lines))) {
        std::wstring status, offerStatus;
        HRESULT hr = offer->GetInkSubscriptionStatus(status, nullptr);
        lines.Value(L"SubscriptionStatus", hr, status);
        hr = offer->GetRefillaOfferInfo(offerStatus, nullptr);
        lines.Value(L"RefillaOffer", hr, offerStatus);
    } else {
        // Any FeatureOf failure lands here, so SubscriptionStatus reads "not supported" even when
        // the RefillaOffer line above shows a real error code.
        lines.Value(L"SubscriptionStatus", S_OK, L"not supported");
    }
    TDisposablePtr<IRefillaAdvertisement> advertisement;
    // Obtaining the object is taken to mean enabled; no method is called on it.
    if (SUCCEEDED(FeatureOf(service, advertisement, L"Advertisement", lines)))
        lines.Value(L"Advertisement", S_OK, L"enabled");
    std::wstring key;
    HRESULT hr = consumables->GetExtendedWarrantyKey(key, nullptr);
    // Treated as success, so the line shows "absent" rather than a code. Only whether the key is
    // empty decides the text.
    if (hr == KvErrorCode::ServiceError_ResourceNotAccessible)
        hr = S_OK;
    lines.Value(L"ExtendedWarrantyKey", hr, key.empty() ? L"absent" : L"present");
}

// Every pending action answered with its default; an answer to a support message names the
// message its supply shows.
bool AcknowledgeDefaults(IConfigService* service, CReport& report)
{
    TDisposablePtr<IConsumablesInfo> consumables;
    TDisposablePtr<IProductStatusInfo> status;
    // hr carries the first failure through every step. After a failure, later calls are skipped,
    // but answers are still built from whatever pending holds.
    HRESULT hr = service->GetInterface(consumables.Receive(), nullptr);
    if (SUCCEEDED(hr))
        hr = service->GetInterface(status.Receive(), nullptr);
    InkSupplyList supplies;
    std::vector<PendingConsumableAction> pending;
    if (SUCCEEDED(hr))
        hr = consumables->GetInkSupplyInfoAndActions(supplies, pending, nullptr);
    std::vector<ConsumableActionAcknowledgment> answers;
    for (const PendingConsumableAction& action : pending) {
        ConsumableActionAcknowledgment answer;
        answer.Color = action.Color;
        answer.ConsumableState = action.ConsumableState;
        // Each answer repeats the action's colour, state and kind, and selects the action's own
        // default.
        answer.SelectedAction = action.DefaultAction;
        answer.Kind = action.Kind;
        for (const InkSupplyInfo& supply : supplies.Supplies) {
            // For a kind 2 action, the support message type comes from the supply of the same
            // colour, and a zero state is filled in from that supply. If several supplies share
            // the colour, the last one wins.
            if (action.Kind == 2 && supply.Color == action.Color) {
                answer.SupportMessageType = supply.SupportMessageType;
                if (answer.ConsumableState == 0)
                    answer.ConsumableState = supply.ConsumableState;
            }
        }
        answers.push_back(answer);
    }
    if (SUCCEEDED(hr))
        hr = status->AcknowledgeConsumableActions(answers, nullptr);
    // Shows either the acknowledgement's code or the first earlier failure.
    report.Line(L"AcknowledgeDefaults", CodeText(hr));
    return SUCCEEDED(hr);
}

} // namespace

bool ReportConsumables(IConfigService* service, const ConsumablesRequest& request, CReport& report)
{
    bool passed = true;
    // A negative antiTheft means no write was asked for. Each write's failure fails the result,
    // but the later steps still run.
    if (request.antiTheft >= 0) {
        TDisposablePtr<IAntiTheft> antiTheft;
        HRESULT hr = service->GetInterface(antiTheft.Receive(), nullptr);
        if (SUCCEEDED(hr))
            hr = antiTheft->SetAntiTheftMode(request.antiTheft, nullptr);
        report.Line(L"SetAntiTheft", CodeText(hr));
        passed = SUCCEEDED(hr) && passed;
    }
    if (request.setOfferStatus) {
        TDisposablePtr<IRefillaOfferInfo> offer;
        HRESULT hr = service->GetInterface(offer.Receive(), nullptr);
        if (SUCCEEDED(hr))
            hr = offer->SetRefillaOfferStatus(request.offerStatus, nullptr);
        report.Line(L"SetRefillaOfferStatus", CodeText(hr));
        passed = SUCCEEDED(hr) && passed;
    }
    if (request.acknowledgeDefaults)
        passed = AcknowledgeDefaults(service, report) && passed;
    // The writes come first, so a report in the same call reads the printer after them. Without
    // --consumables, only the write results count.
    if (!request.report)
        return passed;
    TDisposablePtr<IConsumablesInfo> consumables;
    const HRESULT hr = service->GetInterface(consumables.Receive(), nullptr);
    // Only a missing IConsumablesInfo ends the block. Every other missing value becomes its own
    // line through CLines.
    if (FAILED(hr))
        return report.Fail(L"consumables", hr);
    const CNames names;
    CLines lines(report);
    ReportCounts(consumables.Get(), lines);
    ReportSupplies(consumables.Get(), names, report, lines);
    ReportCapabilities(service, consumables.Get(), names, lines);
    ReportUsageAndMedia(service, consumables.Get(), names, report, lines);
    ReportSubscription(service, consumables.Get(), lines);
    // Combines the per-value codes collected in lines with the results of the writes above.
    return lines.Passed() && passed;
}

} // namespace KvConfigQuery
