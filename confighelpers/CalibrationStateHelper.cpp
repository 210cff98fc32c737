// The calibration state helper.
#include "confighelpers/CalibrationStateHelper.h"

#include <new>

#include "confighelpers/CalibrationJob.h"
#include "confighelpers/ConfigHelpersLog.h"
#include "documents/DeviceUri.h"
#include "documents/FWJobs.h"
#include "documents/KvResultCodes.h"
#include "documents/XmlDocumentSender.h"
#include "foundation/utils/Progress.h"

KV_LOG_SOURCE_FILE();

namespace KvDeviceModel {

using namespace KvErrorCode;
using KvUtils::TDisposablePtr;
namespace cx = KvConfigXml;

namespace {

// Resource type keys for the cache: the job document, the printer's calibration-state resource,
// and the two pattern resources whose URIs PatternURI builds under a session.
const wchar_t kJobType[] = L"job:Job";
const wchar_t kStateType[] = L"cal:CalibrationType/CalibrationState";
const wchar_t kSupportedPatternsType[] = L"cal:CalibrationType/ManualSupportedPatterns";
const wchar_t kSelectedPatternsType[] = L"cal:CalibrationType/ManualSelectedPatterns";

// The job element's children JobUrl, JobCategory, JobState and JobStateUpdate come first.
const int32_t kCalibrationStateAccessStart = 4;

// Fallback names for pattern identifiers: Id 1 maps to the first letter, so a pattern with Id 3
// and no English string is shown as "C".
const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Both state members are built from this one enumeration, so the Scan methods translate the same
// state texts to the same positions as the plain ones.
CSchemaEnumeration CalibrationStates()
{
    return CSchemaEnumeration(cx::CCalibrationStateType::ContentTypeInfo(), cx::CCalibrationStateType::kEnumerationCount);
}

// The configuration document behind a document of a configuration resource.
cx::CKvConfigXml ConfigDocumentOf(IXmlDocument* document, const char* what)
{
    // Only documents created as configuration documents can be read as one; any other IXmlDocument
    // throws with the caller's label, which shows up in the caller's log message.
    auto* config = dynamic_cast<CXmlDocument<cx::CKvConfigXml>*>(document);
    if (config == nullptr)
        throw CXmlNotAccessibleException(what);
    return config->GetDocument();
}

// Keeps the low 32 bits of a 64-bit integer, so an out-of-range Id wraps instead of throwing; for
// example, 4294967297 becomes 1.
int32_t LowBits(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

} // namespace

CConfigDataAdaptorCalibrationStateHelper::CConfigDataAdaptorCalibrationStateHelper(
    IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client, const CManifestInformation& calibrationManifest)
    : m_pDocumentCache(cache), m_pHTTPClient(client), m_CalibrationState(CalibrationStates()),
      m_ScanCalibrationState(CalibrationStates()), m_CalibrationManifest(calibrationManifest)
{
    // Either pointer may be null; each non-null one is referenced here and given back in the
    // destructor.
    if (m_pDocumentCache)
        m_pDocumentCache->AddRef();
    if (m_pHTTPClient)
        m_pHTTPClient->AddRef();
}

CConfigDataAdaptorCalibrationStateHelper::~CConfigDataAdaptorCalibrationStateHelper()
{
    // Releases in the reverse order of acquisition: first the client, then the cache.
    if (m_pHTTPClient)
        m_pHTTPClient->Dispose();
    if (m_pDocumentCache)
        m_pDocumentCache->Dispose();
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::GetCalibrationInfo(const std::wstring& jobUri, int32_t& jobState,
                                                                     int32_t& calibrationState, std::wstring& sessionUri)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetCalibrationInfo");
    // The operation name is used only in log messages written by StateInJob.
    return KV_LOG_RETURN(GetInfo(m_CalibrationState, L"GetCalibrationState", jobUri, jobState, calibrationState, sessionUri));
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::GetScanCalibrationInfo(const std::wstring& jobUri, int32_t& jobState,
                                                                         int32_t& calibrationState,
                                                                         std::wstring& sessionUri)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetScanCalibrationInfo");
    return KV_LOG_RETURN(
        GetInfo(m_ScanCalibrationState, L"GetScanCalibrationState", jobUri, jobState, calibrationState, sessionUri));
}

// Runs the steps in order: check the URI, fetch the job, read the job state, the calibration state
// and then the session URI, and stop at the first failure. Outputs filled before that failure keep
// their values. For example, jobState stays set when StateInJob fails, because StateInJob resets
// only calibrationState.
HRESULT CConfigDataAdaptorCalibrationStateHelper::GetInfo(const CSchemaEnumeration& states, const wchar_t* operation,
                                                          const std::wstring& jobUri, int32_t& jobState,
                                                          int32_t& calibrationState, std::wstring& sessionUri)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetInfo");
    // All outputs are reset first, so an early return never leaves values from a previous call.
    jobState = 0;
    calibrationState = 0;
    sessionUri.clear();
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    // The job URI came from the printer: it becomes a request target only when it is a clean one.
    HRESULT hr = CheckDeviceURI(jobUri);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    TDisposablePtr<IXmlDocument> job;
    // The job is fetched by its URI with no progress reporting.
    hr = m_pDocumentCache->GetDocument(kJobType, jobUri, job.Receive(), nullptr);
    // A successful fetch with no document returns that success code, with the outputs left at zero
    // and empty.
    if (FAILED(hr) || !job)
        return KV_LOG_RETURN(hr);
    // The job state comes from the generic job reader, not from the calibration element.
    hr = EvaluateJobState(job.Get(), jobState);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    hr = StateInJob(states, operation, job.Get(), calibrationState);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    return KV_LOG_RETURN(GetSessionURI(job.Get(), sessionUri));
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::GetCalibrationState(IXmlDocument* job, int32_t& calibrationState)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetCalibrationState");
    return KV_LOG_RETURN(StateInJob(m_CalibrationState, L"GetCalibrationState", job, calibrationState));
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::GetScanCalibrationState(IXmlDocument* job, int32_t& calibrationState)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetScanCalibrationState");
    return KV_LOG_RETURN(StateInJob(m_ScanCalibrationState, L"GetScanCalibrationState", job, calibrationState));
}

// Finds cal:CalibrationStateAccess in the job and translates its CalibrationState text to its
// position in the given enumeration.
HRESULT CConfigDataAdaptorCalibrationStateHelper::StateInJob(const CSchemaEnumeration& states, const wchar_t* operation,
                                                             IXmlDocument* job, int32_t& calibrationState)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::StateInJob");
    calibrationState = 0;
    // A null job fails before any XML access.
    if (job == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    try {
        const cx::CCalibrationStateAccessType access = AccessCalibrationStateAccess(job);
        if (!access.CalibrationState.exists())
            return KV_LOG_RETURN(CalibrationError_ElementNotAccessible);
        // The code from IndexOf is returned as it is, so a state text missing from the enumeration
        // shows up as IndexOf's failure here; StateResource treats the same case as state 0.
        return KV_LOG_RETURN(states.IndexOf(access.CalibrationState.first().Value.get(), calibrationState));
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"CConfigDataAdaptorCalibrationStateHelper::%s: Unable to access %S element of Job document",
                         operation, error.what());
    } catch (const std::bad_alloc&) {
        // Running out of memory is the one exception that gets its own result code.
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"CConfigDataAdaptorCalibrationStateHelper::%s: the job document could not be read", operation);
    }
    return KV_LOG_RETURN(CalibrationError_ElementNotAccessible);
}

// Reads CalibrationStateAccess/ResourceLink/ResourceURI from the job; a missing element at any
// level gives CalibrationError_ElementNotAccessible.
HRESULT CConfigDataAdaptorCalibrationStateHelper::GetSessionURI(IXmlDocument* job, std::wstring& sessionUri)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetSessionURI");
    sessionUri.clear();
    if (job == nullptr)
        return KV_LOG_RETURN(E_INVALIDARG);
    try {
        const cx::CCalibrationStateAccessType access = AccessCalibrationStateAccess(job);
        if (!access.ResourceLink.exists())
            return KV_LOG_RETURN(CalibrationError_ElementNotAccessible);
        const auto link = access.ResourceLink.first();
        if (!link.ResourceURI.exists())
            return KV_LOG_RETURN(CalibrationError_ElementNotAccessible);
        // The session URI is returned exactly as the printer sent it; GetInfo does not check it.
        sessionUri = link.ResourceURI.first().Value.get();
        return KV_LOG_RETURN(S_OK);
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"CConfigDataAdaptorCalibrationStateHelper::GetSessionURI: Unable to access %S element of Job document",
                         error.what());
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"CConfigDataAdaptorCalibrationStateHelper::GetSessionURI: the job document could not be read");
    }
    // Makes sure the output is empty on every logged failure that reaches this point.
    sessionUri.clear();
    return KV_LOG_RETURN(CalibrationError_ElementNotAccessible);
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::EvaluateJobState(IXmlDocument* job, int32_t& jobState)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::EvaluateJobState");
    jobState = 0;
    // A job reader is built for each call on the shared cache; only its JobState field is used.
    CFWJobsDataAdaptorHelper jobs(m_pDocumentCache);
    FWJobInfo info;
    const HRESULT hr = jobs.GetJob(job, info);
    // jobState is written only on success, so a failure leaves the 0 set above.
    if (SUCCEEDED(hr))
        jobState = info.JobState;
    return KV_LOG_RETURN(hr);
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::GetCalibrationState(int32_t& calibrationState,
                                                                      KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetCalibrationState");
    return KV_LOG_RETURN(StateResource(m_CalibrationState, calibrationState, progress));
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::GetScanCalibrationState(int32_t& calibrationState,
                                                                          KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetScanCalibrationState");
    return KV_LOG_RETURN(StateResource(m_ScanCalibrationState, calibrationState, progress));
}

// Fetches the printer's own cal:CalibrationState resource, not a job, and maps its text to a
// position.
HRESULT CConfigDataAdaptorCalibrationStateHelper::StateResource(const CSchemaEnumeration& states,
                                                                int32_t& calibrationState,
                                                                KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::StateResource");
    calibrationState = 0;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        TDisposablePtr<IXmlDocument> document;
        const HRESULT hr = m_pDocumentCache->GetDocument(kStateType, document.Receive(), progress, true);
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        // A fetch that succeeds with no document is treated as access denied.
        if (!document)
            return KV_LOG_RETURN(E_ACCESSDENIED);
        // A state this build does not know reads as "not known", not as a failure.
        int32_t position = 0;
        // A text that IndexOf rejects leaves calibrationState at 0 and the call still succeeds.
        if (SUCCEEDED(states.IndexOf(AccessCalibrationState(document.Get()).Value.get(), position)))
            calibrationState = position;
        return KV_LOG_RETURN(S_OK);
    } catch (const CXmlNotAccessibleException& error) {
        // A missing CalibrationState element is logged and ends as E_FAIL below, as does any other
        // exception except bad_alloc.
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"The calibration state could not be read");
    }
    return KV_LOG_RETURN(E_FAIL);
}

// position counts within the calibration-state enumeration; the Scan twin builds the same document
// from the same enumeration.
HRESULT CConfigDataAdaptorCalibrationStateHelper::GetCalibrationStateCmd(uint32_t position, IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetCalibrationStateCmd");
    return KV_LOG_RETURN(StateCommand(m_CalibrationState, position, document));
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::GetScanCalibrationStateCmd(uint32_t position, IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetScanCalibrationStateCmd");
    return KV_LOG_RETURN(StateCommand(m_ScanCalibrationState, position, document));
}

// Builds a fresh state document from the cache's empty template, writes the state text for the
// position into it, and hands it out.
HRESULT CConfigDataAdaptorCalibrationStateHelper::StateCommand(const CSchemaEnumeration& states, uint32_t position,
                                                               IXmlDocument** document)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::StateCommand");
    // The out pointer is checked first and then set to null, so it is null on every early return
    // and whenever an exception leaves the method.
    if (document == nullptr)
        return KV_LOG_RETURN(E_POINTER);
    *document = nullptr;
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    try {
        TDisposablePtr<IXmlDocument> command;
        HRESULT hr = m_pDocumentCache->CreateEmptyDocument(kStateType, command.Receive());
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        if (!command)
            return KV_LOG_RETURN(E_ACCESSDENIED);
        // The label is the text that a failed cast reports in the log.
        const cx::CKvConfigXml root = ConfigDocumentOf(command.Get(), "AccessCalibrationState");
        // An empty template that already has the root CalibrationState element gets no second one.
        const cx::CCalibrationStateType state =
            root.CalibrationState.exists() ? root.CalibrationState.first() : root.CalibrationState.append();
        std::wstring text;
        // When ValueAt fails, the state is written with empty text and the document is still
        // handed out together with that failure code, so the caller must release the document even
        // when the result is a failure.
        hr = states.ValueAt(position, text);
        if (FAILED(hr))
            text.clear();
        state.Value.set(text);
        *document = command.Detach();
        return KV_LOG_RETURN(hr);
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    }
}

// The pattern resources hang below the session: the last segment of the manifest's URI for the
// resource, appended to the session URI.
HRESULT CConfigDataAdaptorCalibrationStateHelper::PatternURI(const std::wstring& type, const std::wstring& sessionUri,
                                                             std::wstring& uri) const
{
    // Only the first description of the type is used. Example: a description URI "/x/y/Patterns"
    // with session "/cal/s1" gives "/cal/s1/Patterns".
    uri.clear();
    std::vector<ResourceDescription> descriptions;
    if (FAILED(m_CalibrationManifest.GetResourceDescription(type, descriptions)) || descriptions.empty())
        return ServiceError_ResourceNotSupported;
    const std::wstring& described = descriptions.front().ResourceURI;
    const size_t slash = described.find_last_of(L'/');
    // A description URI without any slash has no last segment to append, so the type counts as not
    // supported.
    if (slash == std::wstring::npos)
        return ServiceError_ResourceNotSupported;
    // When the described URI ends in a slash, the appended segment is empty and the result is the
    // session URI followed by a slash.
    const std::wstring composed = sessionUri + L"/" + described.substr(slash + 1);
    // The session URI came from the printer: only a clean request target is used.
    const HRESULT hr = CheckDeviceURI(composed);
    // uri is filled only when CheckDeviceURI accepts the whole composed URI; otherwise it stays
    // empty and its code is returned.
    if (SUCCEEDED(hr))
        uri = composed;
    return hr;
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::GetManualSupportedPatterns(
    const std::wstring& sessionUri, std::vector<ManualSupportedPattern>& patterns, KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::GetManualSupportedPatterns");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    std::wstring uri;
    // The URI is built and checked before any XML work, so a bad session URI fails without
    // fetching anything.
    HRESULT hr = PatternURI(kSupportedPatternsType, sessionUri, uri);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    try {
        TDisposablePtr<IXmlDocument> document;
        std::wstring eTag;
        hr = m_pDocumentCache->GetDocument(kSupportedPatternsType, uri, eTag, document.Receive(), progress, true);
        // A failed fetch, or a successful fetch with no document, returns without changing
        // patterns.
        if (FAILED(hr) || !document)
            return KV_LOG_RETURN(hr);
        const cx::CKvConfigXml root = ConfigDocumentOf(document.Get(), "AccessManualSupportedPatterns");
        // A document without the root element returns the fetch code and adds nothing.
        if (!root.ManualSupportedPatterns.exists())
            return KV_LOG_RETURN(hr);
        // AppendPattern overwrites hr each time it parses an identifier, so the result is the code
        // of the last identifier parsed across all patterns. An earlier failure can end up hidden
        // by a later success.
        for (auto pattern = root.ManualSupportedPatterns.first().SupportedPattern.all(); !pattern.IsEnd(); pattern.MoveNext())
            AppendPattern(pattern, patterns, hr);
        return KV_LOG_RETURN(hr);
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
        return KV_LOG_RETURN(E_FAIL);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    } catch (...) {
        KV_LOG_EXCEPTION(L"The supported patterns could not be read");
        return KV_LOG_RETURN(E_FAIL);
    }
}

// One supported pattern with the choices whose identifiers can be read; hr is the code of the
// last identifier read.
void CConfigDataAdaptorCalibrationStateHelper::AppendPattern(const cx::CSupportedPatternType& element,
                                                             std::vector<ManualSupportedPattern>& patterns, HRESULT& hr)
{
    // A pattern without an Identifier is skipped and hr keeps its previous value.
    if (!element.Identifier.exists())
        return;
    ManualSupportedPattern pattern;
    // When the pattern's own identifier fails to parse, the pattern is dropped and hr carries the
    // failure.
    hr = ParseIdentifier(element.Identifier.first(), pattern.Identifier);
    if (FAILED(hr))
        return;
    CalibrationIdentifier& identifier = pattern.Identifier;
    // Ids outside 1 to 26 keep the empty English string.
    if (identifier.EnglishString.empty() && identifier.Id >= 1 && identifier.Id <= 26)
        identifier.EnglishString.assign(1, kLetters[identifier.Id - 1]);
    // A pattern with no Choices element returns here, before the push_back, so it is not added to
    // patterns.
    if (!element.Choices.exists())
        return;
    for (auto choice = element.Choices.first().Choice.all(); !choice.IsEnd(); choice.MoveNext()) {
        if (!choice.Identifier.exists())
            continue;
        CalibrationIdentifier parsed;
        // A choice whose identifier fails is left out while the pattern is still added, and hr
        // records that failure unless a later choice succeeds.
        hr = ParseIdentifier(choice.Identifier.first(), parsed);
        if (SUCCEEDED(hr))
            pattern.Choices.push_back(parsed);
    }
    patterns.push_back(pattern);
}

HRESULT CConfigDataAdaptorCalibrationStateHelper::ParseIdentifier(const cx::CIdentifierType& element,
                                                                  CalibrationIdentifier& identifier)
{
    // Fields whose elements are absent keep their previous values, which for a new identifier are
    // -1, -1 and empty. When a conversion throws, the fields set before it stay set and the result
    // is E_FAIL.
    try {
        if (element.Id.exists())
            identifier.Id = LowBits(element.Id.first().AsInt64());
        if (element.StringId.exists())
            identifier.StringId = LowBits(element.StringId.first().AsInt64());
        if (element.EnglishString.exists())
            identifier.EnglishString = element.EnglishString.first().Value.get();
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

// Sends one SelectedPattern per input pattern to the session's selected-patterns resource. The URI
// is checked and the document built before the HTTP client is checked.
HRESULT CConfigDataAdaptorCalibrationStateHelper::SetManualSelectedPatterns(
    const std::wstring& sessionUri, const std::vector<ManualSupportedPattern>& patterns,
    KvUtils::CProgressAggregator* progress)
{
    KV_LOG_FUNCTION(g_pLogVEDRA_Config, L"KvDeviceModel::CConfigDataAdaptorCalibrationStateHelper::SetManualSelectedPatterns");
    if (m_pDocumentCache == nullptr)
        return KV_LOG_RETURN(ServiceError_NotInitialized);
    std::wstring uri;
    HRESULT hr = PatternURI(kSelectedPatternsType, sessionUri, uri);
    if (FAILED(hr))
        return KV_LOG_RETURN(hr);
    try {
        TDisposablePtr<IXmlDocument> document;
        hr = m_pDocumentCache->CreateEmptyDocument(kSelectedPatternsType, document.Receive());
        if (FAILED(hr))
            return KV_LOG_RETURN(hr);
        if (!document)
            return KV_LOG_RETURN(E_ACCESSDENIED);
        const cx::CKvConfigXml root = ConfigDocumentOf(document.Get(), "AccessManualSelectedPatterns");
        // Reuses the template's root element if it has one, so all selections end up under a
        // single ManualSelectedPatterns.
        const cx::CManualSelectedPatternsType selected =
            root.ManualSelectedPatterns.exists() ? root.ManualSelectedPatterns.first() : root.ManualSelectedPatterns.append();
        for (const ManualSupportedPattern& pattern : patterns) {
            const cx::CSelectedPatternType element = selected.SelectedPattern.append();
            // Only the numeric Ids are written as decimal text; StringId and EnglishString are not
            // sent. A SelectedChoice the caller never filled is sent as "-1".
            element.Identifier.append().Id.append().Value.set(std::to_wstring(pattern.Identifier.Id));
            element.Choice.append().Identifier.append().Id.append().Value.set(std::to_wstring(pattern.SelectedChoice.Id));
        }
        // With no client the document is built but never sent, and the result is E_INVALIDARG.
        if (m_pHTTPClient == nullptr)
            return KV_LOG_RETURN(E_INVALIDARG);
        hr = PutDocumentOnce(m_pHTTPClient, document.Get(), uri, progress);
        KV_LOG_INFO(4, L"SetManualSelectedPatterns: PUT %s, HR = 0x%08X", uri.c_str(), static_cast<unsigned>(hr));
        // This one result code of the PUT is reported to callers as
        // CalibrationError_NoSelectedPatterns; every other code is passed through unchanged.
        if (hr == static_cast<HRESULT>(0x80190194u))
            return KV_LOG_RETURN(CalibrationError_NoSelectedPatterns);
        return KV_LOG_RETURN(hr);
    } catch (const CXmlNotAccessibleException& error) {
        KV_LOG_EXCEPTION(L"Caught an CXmlNotAccessibleException on %S", error.what());
        return KV_LOG_RETURN(ServiceError_ResourceNotAccessible);
    } catch (const std::bad_alloc&) {
        return KV_LOG_RETURN(E_OUTOFMEMORY);
    }
}

// Static and keeps no state; it throws when the document is not a configuration document or has no
// CalibrationState root, and both callers catch that.
cx::CCalibrationStateType CConfigDataAdaptorCalibrationStateHelper::AccessCalibrationState(IXmlDocument* document)
{
    const cx::CKvConfigXml root = ConfigDocumentOf(document, "AccessCalibrationState");
    if (!root.CalibrationState.exists())
        throw CXmlNotAccessibleException("AccessCalibrationState");
    return root.CalibrationState.first();
}

cx::CCalibrationStateAccessType CConfigDataAdaptorCalibrationStateHelper::AccessCalibrationStateAccess(IXmlDocument* job)
{
    // The job is wrapped so that the open xs:any position after the job's fixed children can be
    // searched by local name, whatever namespace prefix the printer used.
    CJobWithCalibrationStateAccessElement calibrationJob(CFWJobsDataAdaptorHelper::AccessFWJob(job));
    // The search starts at element position 4, skipping the first four element children; when
    // nothing is found, the method throws instead of returning an empty element.
    if (FAILED(calibrationJob.FindChildElement(kCalibrationStateAccessStart)))
        throw CXmlNotAccessibleException("AccessCalibrationStateAccess");
    return calibrationJob.ChildElement();
}

} // namespace KvDeviceModel
