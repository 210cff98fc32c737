// The actions a printer waits for on its consumables and their answers, the anti-theft mode, the
// consumables count, the extended-warranty key and the internal pages a printer offers.
#include "confighelpers/ConsumableConfigDynDataAdaptorHelper.h"

#include <cstdio>
#include <new>

#include "confighelpers/ConfigDataAdaptorHelper.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "confighelpers/ConfigStaticTables.h"
#include "confighelpers/InternalPrintDynDataAdaptorHelper.h"
#include "documents/VedraResourceTable.h"

KV_LOG_SOURCE_FILE();

#include "confighelpers/ConfigDocumentRead.h"
#include "confighelpers/ConfigValues.h"

namespace KvDeviceModel {

using namespace KvErrorCode;
namespace cx = KvConfigXml;
namespace vx = KvVedraXml;

namespace {

// Values of the Kind field. Reading sets 1 for a consumable-state record and 2 for a
// support-message record, and building an acknowledgment picks the element to write from the same
// values.
const int32_t kKindState = 1;
const int32_t kKindSupportMessage = 2;

// Every read and both payloads in this file use this one resource type.
const wchar_t* DynResourceType()
{
    return VedraResources::ConsumableConfigDyn.ResourceType;
}

// Keeps the first failure of a run of look-ups.
void Keep(HRESULT& first, HRESULT hr)
{
    // Example: with first at S_OK and hr at E_FAIL, first becomes E_FAIL; a later failure or
    // success then leaves it unchanged.
    if (SUCCEEDED(first) && FAILED(hr))
        first = hr;
}

} // namespace

// Each Get in this file passes its own target to ExtractDocumentDataT together with this helper,
// and ExtractDataFromDoc has an overload for each of these target types.
HRESULT CConsumableConfigDynDataAdaptorHelper::GetPendingConsumableActions(std::vector<PendingConsumableAction>& actions,
                                                                           KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config,
                    L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetPendingConsumableActions");
    return KV_LOG_RETURN(ExtractDocumentDataT(this, m_pDocumentCache, DynResourceType(), actions, false, progress));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::GetInkSupplyInfoAndActions(InkSupplyList& list,
                                                                          std::vector<PendingConsumableAction>& actions,
                                                                          KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetInkSupplyInfoAndActions");
    // Both lists are held by reference in one struct, so a single read of the document fills them.
    SuppliesAndActions both{list, actions};
    return KV_LOG_RETURN(ExtractDocumentDataT(this, m_pDocumentCache, DynResourceType(), both, false, progress));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::GetConsumablesCount(int32_t& count, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetConsumablesCount");
    return KV_LOG_RETURN(ExtractDocumentDataT(this, m_pDocumentCache, DynResourceType(), count, false, progress));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::GetExtendedWarrantyKey(std::wstring& key,
                                                                      KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetExtendedWarrantyKey");
    return KV_LOG_RETURN(ExtractDocumentDataT(this, m_pDocumentCache, DynResourceType(), key, false, progress));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::GetAntiTheftMode(bool& enabled, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetAntiTheftMode");
    return KV_LOG_RETURN(ExtractDocumentDataT(this, m_pDocumentCache, DynResourceType(), enabled, false, progress));
}

// Shared by the support-message part and the consumable-state part, which both carry
// SupportedActions and DefaultAction. running is overwritten by each action's look-up, so only the
// last look-up decides the check below, and an unknown text is simply left out of the set.
// Example: actions A and B, with A unknown and B known, give a record holding only B, with running
// at S_OK.
template <class TAvailable>
bool CConsumableConfigDynDataAdaptorHelper::ReadOfferedActions(const TAvailable& available,
                                                               PendingConsumableAction& record, HRESULT& running)
{
    if (available.SupportedActions.exists()) {
        const cx::dd::CSupportedActions supported = available.SupportedActions.first();
        for (auto action = supported.ConsumableStateAction.all(); !action.IsEnd(); action.MoveNext()) {
            int32_t position = 0;
            running = m_ConsumableStateAction.IndexOf(ConfigValues::Text(action), position);
            if (SUCCEEDED(running))
                record.SupportedActions.insert(position);
        }
    }
    // With no SupportedActions, the incoming running value decides alone, and that may be a
    // failure left by an earlier consumable of the walk.
    if (FAILED(running))
        return false;
    // The default action's position is written straight into the record. An absent default leaves
    // both the record's value and running as they were.
    if (available.DefaultAction.exists())
        running = m_ConsumableStateAction.IndexOf(ConfigValues::Text(available.DefaultAction.first()), record.DefaultAction);
    return SUCCEEDED(running);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document,
                                                                  std::vector<PendingConsumableAction>& actions)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    // Cleared first, so the vector holds only this document's records.
    actions.clear();
    // One running result for the whole walk, as the printer's answers are read in order.
    HRESULT running = S_OK;
    CConfigDataAdaptorHelper toolbox(m_pDocumentCache);
    // Entries without a ConsumableLabelCode are skipped, since there is no colour to map.
    for (auto info = toolbox.AccessConsumableInfoSequence(document); !info.IsEnd(); info.MoveNext()) {
        if (!info.ConsumableLabelCode.exists())
            continue;
        // One record per consumable is shared by both parts below. When the support-message part
        // ran, the consumable-state record starts with the actions and default that part already
        // filled in.
        PendingConsumableAction record;
        record.Color = toolbox.MapConsumableColor(info.ConsumableLabelCode.first());
        if (info.SupportMessageAvailableActions.exists()) {
            record.Kind = kKindSupportMessage;
            if (ReadOfferedActions(info.SupportMessageAvailableActions.first(), record, running))
                actions.push_back(record);
        }
        if (info.ConsumableStateAvailableActions.exists()) {
            record.Kind = kKindState;
            const cx::dd::CConsumableStateAvailableActions available = info.ConsumableStateAvailableActions.first();
            // A state part without ConsumableState is dropped, and running keeps its value.
            if (!available.ConsumableState.exists())
                continue;
            // An unknown state drops the record and leaves running failed. A later
            // ReadOfferedActions may carry that failure on or overwrite it, and it becomes the
            // result if nothing after it resets it.
            running = m_ConsumableState.IndexOf(ConfigValues::Text(available.ConsumableState.first()), record.ConsumableState);
            if (FAILED(running))
                continue;
            if (ReadOfferedActions(available, record, running))
                actions.push_back(record);
        }
    }
    // The result is the value of running after the last look-up, not a summary of the walk.
    // Records already pushed stay in the vector even when a failure is returned.
    return KV_LOG_RETURN(running);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, SuppliesAndActions& both)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    // The supplies' result is only logged. The returned code is that of the actions read, so a
    // failed supply read still returns success when the actions are read.
    const HRESULT supplies = ExtractDataFromDoc(document, both.Supplies);
    KV_LOG_INFO(4, L"Ink supplies read with 0x%08X", static_cast<unsigned>(supplies));
    return KV_LOG_RETURN(ExtractDataFromDoc(document, both.Actions));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, int32_t& count)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    count = 0;
    CConfigDataAdaptorHelper toolbox(m_pDocumentCache);
    const cx::ccdyn::CProductConsumableInfo product = toolbox.AccessProductConsumableInfo(document);
    if (!product.NumOfUserReplaceableConsumables.exists())
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    // INT64_MIN marks an unreadable value, so a printer that writes exactly that number is treated
    // as missing too.
    const int64_t unreadable = INT64_MIN;
    const int64_t value = ConfigValues::Integer64(product.NumOfUserReplaceableConsumables.first(), unreadable);
    if (value == unreadable)
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    // The count keeps the low 32 bits: for example, 4294967298 gives 2.
    count = static_cast<int32_t>(value);
    return KV_LOG_RETURN(S_OK);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, std::wstring& key)
{
    // The key itself is never traced: only whether it was found.
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    CConfigDataAdaptorHelper toolbox(m_pDocumentCache);
    const cx::ccdyn::CConsumableConfigDyn dyn = toolbox.AccessConsumableConfigDyn(document);
    if (!dyn.ProductConsumableInfo.exists())
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    const cx::ccdyn::CProductConsumableInfo product = dyn.ProductConsumableInfo.first();
    if (!product.IK.exists())
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    int64_t value = 0;
    try {
        // A value that is not an integer ends the read with E_FAIL and leaves key as it was.
        value = product.IK.first().AsInt64();
    } catch (const altova::Exception&) {
        // The runtime's message would quote the text.
        KV_LOG_ERROR(L"dd:IK is not an integer");
        return KV_LOG_RETURN(E_FAIL);
    }
    // The buffer starts zeroed and at most 31 characters are written, so it stays terminated; a
    // 64-bit integer needs at most 20 characters.
    wchar_t buffer[32] = {};
    if (_snwprintf(buffer, 31, L"%I64d", value) < 0)
        return KV_LOG_RETURN(E_FAIL);
    key = buffer;
    // The copy of the key on the stack is wiped once it has been copied into key.
    SecureZeroMemory(buffer, sizeof(buffer));
    return KV_LOG_RETURN(S_OK);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, bool& antiTheftEnabled)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    antiTheftEnabled = false;
    CConfigDataAdaptorHelper toolbox(m_pDocumentCache);
    const cx::ccdyn::CConsumableConfigDyn dyn = toolbox.AccessConsumableConfigDyn(document);
    if (!dyn.ProductConsumableInfo.exists())
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    const cx::ccdyn::CProductConsumableInfo product = dyn.ProductConsumableInfo.first();
    if (!product.AntiTheftMode.exists())
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    int32_t position = 0;
    // Position 1 of s_EnableDisableValues means enabled, the same position
    // ConstructATheftEnablePayload writes for enable. An unknown text gives false and returns the
    // look-up's failure.
    const HRESULT hr = s_EnableDisableValues.IndexOf(ConfigValues::Text(product.AntiTheftMode.first()), position);
    antiTheftEnabled = SUCCEEDED(hr) && position == 1;
    return KV_LOG_RETURN(hr);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc(IXmlDocument* document, std::set<int32_t>& pages)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::ExtractDataFromDoc");
    // This overload reads the InternalPrintCap element of a KvVedraXml document, not the
    // ConsumableConfigDyn root that the other reads use.
    const vx::CKvVedraXml root = IXmlDocument::GetDocument(document);
    if (!root.InternalPrintCap.exists())
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    const vx::ipcap::CInternalPrintCap capabilities = root.InternalPrintCap.first();
    if (!capabilities.JobTypesSupport.exists())
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    const vx::ipcap::CJobTypesSupport support = capabilities.JobTypesSupport.first();
    if (!support.JobType.exists())
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    // A helper without a cache is built here only for its page mapping.
    CInternalPrintDynDataAdaptorHelper mapping(nullptr);
    HRESULT hr = S_OK;
    // pages is not cleared, and hr is overwritten for each page. The returned code is therefore
    // the last page's look-up, while every page mapped before it is still added.
    for (auto page = support.JobType.all(); !page.IsEnd(); page.MoveNext()) {
        int32_t id = 0;
        hr = mapping.MapCapabilitiesPage(page, id);
        if (SUCCEEDED(hr))
            pages.insert(id);
    }
    return KV_LOG_RETURN(hr);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::GetConsumableActionAcknowledgmentPayload(
    const std::vector<ConsumableActionAcknowledgment>& answers, IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config,
                    L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::GetConsumableActionAcknowledgmentPayload");
    // The out-pointer is checked and cleared before anything else, so the caller receives null
    // unless the document gets built.
    if (document == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    *document = nullptr;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> payload;
    // result starts as the creation result and afterwards changes only through Keep, so it records
    // the first refused answer.
    HRESULT result = m_pDocumentCache->CreateEmptyDocument(DynResourceType(), payload.Receive());
    if (FAILED(result) || !payload)
        return KV_LOG_RETURN(result);
    const cx::CKvConfigXml root = GetConfigDocument(payload.Get());
    // The root is reused when the new document already has one, and appended when it lacks one.
    const cx::ccdyn::CConsumableConfigDyn dyn =
        root.ConsumableConfigDyn.exists() ? root.ConsumableConfigDyn.first() : root.ConsumableConfigDyn.append();
    // A refused answer is left out and its code kept, whatever the answers after it give: the
    // printer must not take a partial answer for the whole one.
    for (const ConsumableActionAcknowledgment& answer : answers) {
        std::wstring label, state, action;
        // The three look-ups run in order and stop at the first failure. The state is looked up
        // even for a support-message answer, which does not write it. Example: a colour outside
        // m_ConsumableLabelCodes fails the label look-up, so that answer is logged, skipped and
        // its code kept.
        HRESULT hr = m_ConsumableLabelCodes.ValueAt(static_cast<uint32_t>(answer.Color), label);
        if (SUCCEEDED(hr))
            hr = m_ConsumableState.ValueAt(static_cast<uint32_t>(answer.ConsumableState), state);
        if (SUCCEEDED(hr))
            hr = m_ConsumableStateAction.ValueAt(static_cast<uint32_t>(answer.SelectedAction), action);
        if (FAILED(hr)) {
            KV_LOG_ERROR(L"Answer refused (colour %d, state %d, action %d), HR = 0x%08X", answer.Color,
                         answer.ConsumableState, answer.SelectedAction, static_cast<unsigned>(hr));
            Keep(result, hr);
            continue;
        }
        const cx::ccdyn::CConsumableInfo info = dyn.ConsumableInfo.append();
        info.ConsumableLabelCode.append().Value.set(label);
        // A state answer writes its state and selected action; a support-message answer writes its
        // selected action and message type. Any other Kind leaves the ConsumableInfo with its
        // label only.
        if (answer.Kind == kKindState) {
            const cx::dd::CConsumableStateAvailableActions available = info.ConsumableStateAvailableActions.append();
            available.ConsumableState.append().Value.set(state);
            available.SelectedAction.append().Value.set(action);
        } else if (answer.Kind == kKindSupportMessage) {
            const cx::dd::CSupportMessageAvailableActions available = info.SupportMessageAvailableActions.append();
            available.SelectedAction.append().Value.set(action);
            std::wstring messageType;
            // A message type that cannot be looked up leaves the element without one and records
            // the failure, but the answer stays in the document.
            hr = m_SupportMessageType.ValueAt(static_cast<uint32_t>(answer.SupportMessageType), messageType);
            if (SUCCEEDED(hr))
                available.SupportMessageType.append().Value.set(messageType);
            Keep(result, hr);
        }
    }
    *document = payload.Detach();
    // The document is handed out even when result reports a refused answer, so the caller gets
    // both the partial payload and the code.
    return KV_LOG_RETURN(result);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::AcknowledgeConsumableActions(
    KvIOStack::IHTTPClient* client, const std::vector<ConsumableActionAcknowledgment>& answers,
    KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::AcknowledgeConsumableActions");
    KvUtils::TDisposablePtr<IXmlDocument> payload;
    const HRESULT hr = GetConsumableActionAcknowledgmentPayload(answers, payload.Receive());
    // A payload with any refused answer is not sent, because the builder's code is checked before
    // the PUT.
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    // Success without a document returns E_POINTER instead of sending nothing.
    if (!payload)
        return KV_LOG_RETURN(E_POINTER);
    return KV_LOG_RETURN(PutToPrinterResource(m_pDocumentCache, client, DynResourceType(), payload.Get(), progress));
}

HRESULT CConsumableConfigDynDataAdaptorHelper::ConstructATheftEnablePayload(bool enable, IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::ConstructATheftEnablePayload");
    if (document == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    *document = nullptr;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    KvUtils::TDisposablePtr<IXmlDocument> payload;
    HRESULT hr = m_pDocumentCache->CreateEmptyDocument(DynResourceType(), payload.Receive());
    if (FAILED(hr) || !payload)
        return KV_LOG_RETURN(hr);
    const cx::CKvConfigXml root = GetConfigDocument(payload.Get());
    // ProductConsumableInfo is added only when the new document already has its root. Otherwise a
    // document without the mode is handed out with the creation result.
    if (root.ConsumableConfigDyn.exists()) {
        const cx::ccdyn::CProductConsumableInfo product = root.ConsumableConfigDyn.first().ProductConsumableInfo.append();
        std::wstring mode;
        // Index 1 is written for enable and 2 for disable, matching the position that the
        // anti-theft read checks.
        hr = s_EnableDisableValues.ValueAt(enable ? 1 : 2, mode);
        if (SUCCEEDED(hr))
            product.AntiTheftMode.append().Value.set(mode);
    }
    *document = payload.Detach();
    return KV_LOG_RETURN(hr);
}

HRESULT CConsumableConfigDynDataAdaptorHelper::SetAntiTheftMode(KvIOStack::IHTTPClient* client, bool enable,
                                                                KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConsumableConfigDynDataAdaptorHelper::SetAntiTheftMode");
    KvUtils::TDisposablePtr<IXmlDocument> payload;
    const HRESULT hr = ConstructATheftEnablePayload(enable, payload.Receive());
    // A missing document ends the call with hr returned as it is, even when hr is a success, and
    // nothing is sent.
    if (FAILED(hr) || !payload)
        return KV_LOG_RETURN(hr);
    return KV_LOG_RETURN(PutToPrinterResource(m_pDocumentCache, client, DynResourceType(), payload.Get(), progress));
}

} // namespace KvDeviceModel
