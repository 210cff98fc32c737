// configquery --run-job: one job's steps, each with its code, and the states read between them:
//
//       Job: page 10 configurationPage
//       StartPage: 0x00000000 S_OK
//       JobState: Processing
//       WaitOnPage: 0x00000000 S_OK
//       JobState: Completed
//
// A calibration job also prints its calibration state after each job state. A manual alignment
// prints the patterns on offer once the printer asks for parameters; with --choose it sends the
// choices, without them it calls the alignment off (the printer is left waiting for nothing).
// A semi-automatic alignment goes on with the alignment scan once the patterns are printed.
// --cancel-after-start cancels the job right after a successful start instead of waiting. A
// calibration's cancel ends its session, so no state is read after a cancel that succeeded.
#include "tools/configquery/JobRun.h"  // Winsock 2 before windows.h

#include <algorithm>
#include <set>

#include "config/CleanPens.h"
#include "config/InternalPrintPage.h"
#include "config/PenAlignment.h"
#include "config/ScanCalibration.h"
#include "tools/configquery/MaintenanceReport.h"

namespace KvConfigQuery {

using namespace KvDeviceModel;
using KvUtils::TDisposablePtr;

namespace {

// Runs one maintenance job picked on the command line and prints each step with its code.
// ParseJob, ParseChoices and CheckJobRequest fill and check a JobRequest; RunJob then dispatches
// on its kind to a runner that obtains the job's interface, drives it through start, wait or
// cancel and the state reads, and finishes it whatever happened. Every runner writes through one
// CSteps, so a single failed step makes RunJob return false. Page jobs come from the kPages table,
// whose entries obtain one specific page interface and hand it back as the common
// IInternalPrintPage that Follow drives.
template <class I>
HRESULT MakePage(IConfigService* service, TDisposablePtr<IInternalPrintPage>& page)
{
    TDisposablePtr<I> job;
    const HRESULT hr = service->GetInterface(job.Receive(), nullptr);
    if (SUCCEEDED(hr))
        page = TDisposablePtr<IInternalPrintPage>::Share(job.Get());
    return hr;
}

// One runnable page: its id, the interface name printed when it cannot be made, and the function
// that makes it. ParseJob accepts page:N only for ids found here, and its error text lists the
// same ids, so the two must change together.
struct PageRow {
    int32_t id;
    const wchar_t* name;
    HRESULT (*make)(IConfigService*, TDisposablePtr<IInternalPrintPage>&);
};

const PageRow kPages[] = {
    {10, L"IPrinterStatusReport", MakePage<IPrinterStatusReport>},
    {12, L"IDiagnosticPage", MakePage<IDiagnosticPage>},
    {27, L"ILinefeedCalibrationPage", MakePage<ILinefeedCalibrationPage>},
    {35, L"IPrintQualityDiagnosticPage", MakePage<IPrintQualityDiagnosticPage>},
    {37, L"IRibCleanPrinter", MakePage<IRibCleanPrinter>},
    {44, L"IWirelessNetworkPage", MakePage<IWirelessNetworkPage>},
};

// Linear search of kPages; nullptr for an id not listed, which ParseJob treats as a rejection and
// RunPage as E_INVALIDARG.
const PageRow* FindPage(int32_t id)
{
    for (const PageRow& row : kPages) {
        if (row.id == id)
            return &row;
    }
    return nullptr;
}

// A decimal number of at most nine digits, optionally negative.
bool ParseNumber(const std::wstring& text, int32_t& value)
{
    // first is 1 when a leading minus must be skipped, else 0.
    const size_t first = (!text.empty() && text[0] == L'-') ? 1 : 0;
    // Rejects "" and a bare "-", and more than nine digits, so the magnitude stays at most
    // 999,999,999 and cannot overflow int32_t. Example: "-42" gives first 1, two digits, magnitude
    // 42, value -42.
    if (text.size() == first || text.size() - first > 9)
        return false;
    int32_t magnitude = 0;
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        magnitude = magnitude * 10 + (text[i] - L'0');
    }
    value = first ? -magnitude : magnitude;
    return true;
}

const wchar_t* JobStateName(int32_t state)
{
    static const wchar_t* const kStates[] = {L"none",     L"Processing", L"ProcessingError", L"Blocked", L"Suspended",
                                             L"Canceled", L"Completed",  L"Failed",          L"Stored"};
    // Only 0 to 8 index the table; any other value prints "unknown".
    return state >= 0 && state <= 8 ? kStates[state] : L"unknown";
}

const wchar_t* CalibrationStateName(int32_t state)
{
    static const wchar_t* const kStates[] = {L"unknown",        L"CalibrationRequired", L"Printing",
                                             L"ScanRequested",  L"ParmsRequested",      L"ScanError",
                                             L"Scanning",       L"CalibrationValid"};
    // Only 0 to 7 index the table; index 0 also reads "unknown", so an out-of-range value and
    // state 0 print alike.
    return state >= 0 && state <= 7 ? kStates[state] : L"unknown";
}

// The run's lines; any failed step fails the run.
class CSteps {
public:
    explicit CSteps(CReport& report) : m_Report(report) {}

    // Prints the code's text and returns hr unchanged so callers can branch on it; once any step
    // fails m_bPassed stays false for the rest of the run.
    HRESULT Step(const wchar_t* name, HRESULT hr)
    {
        m_Report.Line(name, CodeText(hr));
        m_bPassed = m_bPassed && SUCCEEDED(hr);
        return hr;
    }
    // A successful read prints only the value's name, with no code; a failed read goes through
    // Step, prints the code instead and fails the run.
    void State(const wchar_t* name, HRESULT hr, const wchar_t* value)
    {
        if (SUCCEEDED(hr))
            m_Report.Line(name, value);
        else
            Step(name, hr);
    }
    void Line(const wchar_t* name, const std::wstring& value) { m_Report.Line(name, value); }
    bool Passed() const { return m_bPassed; }

private:
    CReport& m_Report;
    bool m_bPassed = true;
};

// The job's own interface from the service, as any caller obtains it, after the line saying which.
template <class I>
bool Obtain(IConfigService* service, const std::wstring& what, TDisposablePtr<I>& job, const wchar_t* name,
            CSteps& steps)
{
    // The Job line comes before the request so a failure line follows the description of what was
    // tried.
    steps.Line(L"Job", what);
    HRESULT hr = service->GetInterface(job.Receive(), nullptr);
    // Success that hands back a null pointer counts as E_POINTER.
    if (SUCCEEDED(hr) && !job)
        hr = E_POINTER;
    if (FAILED(hr))
        steps.Step(name, hr);
    return SUCCEEDED(hr);
}

// The step names of a started page: the page, cleaning and verification jobs name theirs
// differently, so Follow takes the operations as callables and their names from here.
struct PrintSteps {
    const wchar_t* startName;
    const wchar_t* waitName;
    const wchar_t* cancelName;
};

// Start, then wait (or cancel), reading the job's state after each.
template <class Start, class Wait, class Cancel, class ReadState>
void Follow(CSteps& steps, const JobRequest& request, const PrintSteps& names, Start start, Wait wait, Cancel cancel,
            ReadState readState)
{
    // Reads and prints the state after each operation; value starts at 0 on every call.
    auto state = [&] {
        int32_t value = 0;
        const HRESULT hr = readState(&value);
        steps.State(L"JobState", hr, JobStateName(value));
    };
    // A failed start ends the job here, with no state read and no wait or cancel.
    if (FAILED(steps.Step(names.startName, start())))
        return;
    state();
    // Cancel replaces the wait; unlike the calibrations, the state is read afterwards in both
    // cases.
    if (request.cancelAfterStart)
        steps.Step(names.cancelName, cancel());
    else
        steps.Step(names.waitName, wait());
    state();
}

void RunPage(IConfigService* service, const JobRequest& request, CSteps& steps)
{
    const PageRow* row = FindPage(request.number);
    steps.Line(L"Job", L"page " + PageText(request.number));
    TDisposablePtr<IInternalPrintPage> page;
    // No row gives E_INVALIDARG without asking the service.
    const HRESULT hr = row ? row->make(service, page) : E_INVALIDARG;
    if (FAILED(hr) || !page) {
        // The row's interface name is printed when there is one, else "page"; a success with no
        // page is reported as E_POINTER.
        steps.Step(row ? row->name : L"page", FAILED(hr) ? hr : E_POINTER);
        return;
    }
    IInternalPrintPage* job = page.Get();
    Follow(steps, request, {L"StartPage", L"WaitOnPage", L"CancelPage"}, [&] { return job->StartPage(nullptr); },
           [&] { return job->WaitOnPage(true, request.waitMs, nullptr); }, [&] { return job->CancelPage(nullptr); },
           [&](int32_t* state) { return job->GetJobState(state); });
    // Finish runs whether or not the steps succeeded, since Follow returns normally in every case.
    job->Finish();
}

void RunCleaning(IConfigService* service, const JobRequest& request, CSteps& steps)
{
    // Cleaning and its verification page share ICleanPens; only the operations Follow drives
    // differ.
    const bool verify = request.kind == JobKind::Verify;
    TDisposablePtr<ICleanPens> cleaning;
    if (!Obtain(service, verify ? L"cleaning verification page" : L"pen cleaning level " + std::to_wstring(request.number),
                cleaning, L"ICleanPens", steps))
        return;
    ICleanPens* job = cleaning.Get();
    int32_t highest = 0;
    // The code of this read is not checked, so it never fails the run; highest prints 0 if the
    // read leaves it unset.
    job->GetMaxCleanPensLevel(&highest, nullptr);
    steps.Line(L"MaxCleanPensLevel", std::to_wstring(highest));
    steps.Line(L"VerificationPage", job->IsVerificationPageSupported() ? L"supported" : L"not listed");
    auto state = [&](int32_t* value) { return job->GetJobState(value); };
    if (verify)
        Follow(steps, request, {L"PrintCleanPensVerificationPage", L"WaitOnVerificationPage", L"CancelVerificationPage"},
               [&] { return job->PrintCleanPensVerificationPage(nullptr); },
               [&] { return job->WaitOnVerificationPage(true, request.waitMs, nullptr); },
               [&] { return job->CancelVerificationPage(nullptr); }, state);
    else
        Follow(steps, request, {L"StartCleanPens", L"WaitOnCleanPens", L"CancelCleanPens"},
               [&] { return job->StartCleanPens(request.number, nullptr); },
               [&] { return job->WaitOnCleanPens(true, request.waitMs, nullptr); },
               [&] { return job->CancelCleanPens(nullptr); }, state);
    job->Finish();
}

// Shared by pen alignment and scan calibration, whose calibration-state getters differ in name;
// the member pointer selects which one is read after the job state.
template <class I>
void CalibrationStates(I* job, HRESULT (I::*readCalibration)(int32_t*, KvUtils::IProgress*), CSteps& steps)
{
    int32_t state = 0;
    HRESULT hr = job->GetJobState(&state, nullptr);
    steps.State(L"JobState", hr, JobStateName(state));
    state = 0;
    hr = (job->*readCalibration)(&state, nullptr);
    steps.State(L"CalibrationState", hr, CalibrationStateName(state));
}

std::wstring PatternText(const ManualSupportedPattern& pattern)
{
    // A negative id prints as "(no id)". Example: Id 3, no English string, choices 0 and 1 give
    // "3; choices 0 1".
    std::wstring text = pattern.Identifier.Id < 0 ? L"(no id)" : std::to_wstring(pattern.Identifier.Id);
    if (!pattern.Identifier.EnglishString.empty())
        text += L" " + pattern.Identifier.EnglishString;
    text += L"; choices";
    for (const CalibrationIdentifier& choice : pattern.Choices)
        text += L" " + (choice.Id < 0 ? std::wstring(L"(no id)") : std::to_wstring(choice.Id));
    return text;
}

// Manual mode after the printed patterns: the patterns on offer, then the choices or a cancel.
void ChooseOrCallOff(IPenAlignment* job, const JobRequest& request, CSteps& steps)
{
    std::vector<ManualSupportedPattern> patterns;
    if (FAILED(steps.Step(L"GetAlignmentOptions", job->GetAlignmentOptions(patterns, nullptr))))
        return;
    for (const ManualSupportedPattern& pattern : patterns)
        steps.Line(L"Pattern", PatternText(pattern));
    // The offered patterns are released once printed; the choices sent below are built afresh from
    // the request.
    job->ClearAlignmentOptions(patterns);
    if (!request.chooseGiven) {
        steps.Step(L"CancelPenAlignment", job->CancelPenAlignment(nullptr));
        return;
    }
    // Only Identifier.Id and SelectedChoice.Id are filled, in the order the pairs were given on
    // the command line.
    std::vector<ManualSupportedPattern> selected(request.choices.size());
    for (size_t i = 0; i < selected.size(); ++i) {
        selected[i].Identifier.Id = request.choices[i].first;
        selected[i].SelectedChoice.Id = request.choices[i].second;
    }
    steps.Step(L"SetAligmentParameters", job->SetAligmentParameters(selected, nullptr));
}

void RunAlignment(IConfigService* service, const JobRequest& request, CSteps& steps)
{
    TDisposablePtr<IPenAlignment> alignment;
    if (!Obtain(service, L"pen alignment", alignment, L"IPenAlignment", steps))
        return;
    IPenAlignment* job = alignment.Get();
    int32_t mode = 0;
    // The mode decides what follows the first successful wait: choices for manual, a scan for
    // semi-automatic, nothing else otherwise.
    job->GetPenAlignmentMode(&mode, nullptr);
    steps.Line(L"PenAlignmentMode", AlignmentModeName(mode));
    const auto states = [&] { CalibrationStates<IPenAlignment>(job, &IPenAlignment::GetCalibrationState, steps); };
    if (SUCCEEDED(steps.Step(L"StartPenAlignment", job->StartPenAlignment(nullptr)))) {
        states();
        // ended is true only after a cancel that succeeded, which ends the session, so the final
        // state read is skipped then.
        bool ended = false;
        if (request.cancelAfterStart) {
            ended = SUCCEEDED(steps.Step(L"CancelPenAlignment", job->CancelPenAlignment(nullptr)));
        } else if (SUCCEEDED(steps.Step(L"WaitOnAlignment", job->WaitOnAlignment(true, request.waitMs, nullptr)))) {
            states();
            if (mode == CPenAlignmentBase::kModeManual) {
                ChooseOrCallOff(job, request, steps);
            } else if (mode == CPenAlignmentBase::kModeSemiAutomatic &&
                       SUCCEEDED(steps.Step(L"StartAlignmentScan", job->StartAlignmentScan(nullptr)))) {
                states();
                steps.Step(L"WaitOnAlignment", job->WaitOnAlignment(true, request.waitMs, nullptr));
            }
        }
        if (!ended)
            states();
    }
    // FinishAlignment runs even when the start failed.
    job->FinishAlignment();
}

void RunScanCalibration(IConfigService* service, const JobRequest& request, CSteps& steps)
{
    TDisposablePtr<IScanCalibration> calibration;
    if (!Obtain(service, L"scan calibration", calibration, L"IScanCalibration", steps))
        return;
    IScanCalibration* job = calibration.Get();
    const auto states = [&] {
        CalibrationStates<IScanCalibration>(job, &IScanCalibration::GetScanCalibrationState, steps);
    };
    if (SUCCEEDED(steps.Step(L"StartScanCalibration", job->StartScanCalibration(nullptr)))) {
        states();
        // As in RunAlignment, only a successful cancel suppresses the final state read.
        bool ended = false;
        if (request.cancelAfterStart)
            ended = SUCCEEDED(steps.Step(L"CancelScanCalibration", job->CancelScanCalibration(nullptr)));
        else
            steps.Step(L"WaitOnCalibration", job->WaitOnCalibration(true, request.waitMs, nullptr));
        if (!ended)
            states();
    }
    job->FinishScanCalibration();
}

} // namespace

bool ParseJob(const std::wstring& text, JobRequest& request, std::wstring& error)
{
    static const struct {
        const wchar_t* name;
        JobKind kind;
    } kPlain[] = {{L"verify", JobKind::Verify}, {L"align", JobKind::Align}, {L"scan-calibrate", JobKind::ScanCalibrate}};
    // A second --run-job is refused because kind is no longer None.
    if (request.kind != JobKind::None) {
        error = L"--run-job is given once";
        return false;
    }
    for (const auto& plain : kPlain) {
        if (text == plain.name) {
            request.kind = plain.kind;
            return true;
        }
    }
    // Without a colon the whole text is the kind and the number is empty, which ParseNumber
    // rejects. Example: "page:10" splits into "page" and "10".
    const size_t colon = text.find(L':');
    const std::wstring kind = text.substr(0, colon);
    const std::wstring number = colon == std::wstring::npos ? std::wstring() : text.substr(colon + 1);
    if (kind == L"page" && ParseNumber(number, request.number) && FindPage(request.number)) {
        request.kind = JobKind::Page;
        return true;
    }
    // Any parsed number, zero or negative included, is accepted as a level here.
    if (kind == L"clean" && ParseNumber(number, request.number)) {
        request.kind = JobKind::Clean;
        return true;
    }
    if (kind == L"page")
        error = L"--run-job page:N takes one of the pages 10, 12, 27, 35, 37, 44";
    else if (kind == L"clean")
        error = L"--run-job clean:L takes a cleaning level (1 to 3)";
    else
        error = L"--run-job takes page:N, clean:L, verify, align or scan-calibrate";
    return false;
}

bool ParseChoices(const std::wstring& text, JobRequest& request, std::wstring& error)
{
    // Set first so every early return carries it; cleared only on success.
    error = L"--choose takes P=C pairs separated by commas (pattern and choice ids, each pattern once)";
    // A second --choose is refused.
    if (request.chooseGiven)
        return false;
    std::set<int32_t> patterns;
    size_t begin = 0;
    // The <= also parses the piece after a trailing comma, so "1=2," fails on the empty second
    // pair, and empty text fails too. Example: "1=2,3=0" yields pairs "1=2" (end 3) and "3=0" (end
    // 7), then begin 8 ends the loop.
    while (begin <= text.size()) {
        const size_t end = std::min(text.find(L',', begin), text.size());
        const std::wstring pair = text.substr(begin, end - begin);
        const size_t equals = pair.find(L'=');
        int32_t pattern = -1, choice = -1;
        if (equals == std::wstring::npos || !ParseNumber(pair.substr(0, equals), pattern) ||
            !ParseNumber(pair.substr(equals + 1), choice) || pattern < 0 || choice < 0 ||
            !patterns.insert(pattern).second)
            return false;
        request.choices.emplace_back(pattern, choice);
        begin = end + 1;
    }
    request.chooseGiven = true;
    error.clear();
    return true;
}

bool CheckJobRequest(const JobRequest& request, std::wstring& error)
{
    // Only one message is set, with the --choose check taking precedence.
    if (request.chooseGiven && request.kind != JobKind::Align)
        error = L"--choose goes with --run-job align";
    else if (request.cancelAfterStart && request.kind == JobKind::None)
        error = L"--cancel-after-start goes with --run-job";
    return error.empty();
}

bool RunJob(IConfigService* service, const JobRequest& request, CReport& report)
{
    CSteps steps(report);
    switch (request.kind) {
    case JobKind::Page:
        RunPage(service, request, steps);
        break;
    case JobKind::Clean:
    case JobKind::Verify:
        RunCleaning(service, request, steps);
        break;
    case JobKind::Align:
        RunAlignment(service, request, steps);
        break;
    case JobKind::ScanCalibrate:
        RunScanCalibration(service, request, steps);
        break;
    // No job asked: nothing printed, and the run counts as passed.
    case JobKind::None:
        return true;
    }
    // Every runner records its failures in steps, so this reflects every step printed.
    return steps.Passed();
}

} // namespace KvConfigQuery
