// configquery's maintenance block:
//
//       PenAlignmentMode: manual
//       InternalPrintPages: 2 cleaningPage, 6 cleaningVerificationPage, 10 configurationPage
//       FrontPanelOnlyPages: none
//       IPrinterStatusReport: offered (page 10)
//       IRibCleanPrinter: 0x83E8FFF6 Error_NotSupported
//       ...
//       ICleanPens: offered (highest level 1, verification page yes)
//       IScanCalibration: offered
//       IPenAlignment: offered (manual)
//
// The jobs come in the order of the job factory's interface, each made by the factory and released
// at once: making one sends nothing to the printer but the reads of its capabilities.
#include "tools/configquery/MaintenanceReport.h"  // Winsock 2 before windows.h

#include <set>

#include "config/ConfigCapabilities.h"
#include "config/ConfigJobFactory.h"
#include "confighelpers/InternalPrintDynDataAdaptorHelper.h"

namespace KvConfigQuery {

using namespace KvDeviceModel;
using KvUtils::TDisposablePtr;

namespace {

std::wstring PagesText(const std::set<int32_t>& pages)
{
    std::wstring text;
    for (int32_t page : pages)
        text += (text.empty() ? L"" : L", ") + PageText(page);
    return text.empty() ? L"none" : text;
}

// What an offered job adds to "offered": its page, or what the job itself says of the printer.
std::wstring Detail(IInternalPrintPage*, int32_t pageId)
{
    return L" (page " + std::to_wstring(pageId) + L")";
}

std::wstring Detail(ICleanPens* job, int32_t)
{
    int32_t level = 0;
    job->GetMaxCleanPensLevel(&level, nullptr);
    return L" (highest level " + std::to_wstring(level) + L", verification page " +
           (job->IsVerificationPageSupported() ? L"yes" : L"no") + L")";
}

std::wstring Detail(IPenAlignment* job, int32_t)
{
    int32_t mode = 0;
    job->GetPenAlignmentMode(&mode, nullptr);
    return std::wstring(L" (") + AlignmentModeName(mode) + L")";
}

std::wstring Detail(IDisposable*, int32_t)
{
    return std::wstring();
}

template <class I>
void Offer(IConfigJobFactory* factory, const wchar_t* name, int32_t pageId, CLines& lines)
{
    TDisposablePtr<I> job;
    const HRESULT hr = factory->CreateInterface(job.Receive(), nullptr);
    lines.Value(name, hr, SUCCEEDED(hr) && job ? L"offered" + Detail(job.Get(), pageId) : std::wstring());
}

void ReportCapabilities(IConfigService* service, CLines& lines)
{
    TDisposablePtr<IConfigCapabilities> capabilities;
    HRESULT hr = service->GetInterface(capabilities.Receive(), nullptr);
    if (FAILED(hr)) {
        lines.Value(L"Capabilities", hr, std::wstring());
        return;
    }
    int32_t mode = 0;
    hr = capabilities->GetPenAlignmentMode(&mode, nullptr);
    lines.Value(L"PenAlignmentMode", hr, AlignmentModeName(mode));
    std::set<int32_t> pages;
    hr = capabilities->GetInternalPrintPages(pages, nullptr);
    lines.Value(L"InternalPrintPages", hr, PagesText(pages));
    std::set<int32_t> frontPanel;
    hr = capabilities->GetFrontPanelOnlyPages(frontPanel, nullptr);
    lines.Value(L"FrontPanelOnlyPages", hr, PagesText(frontPanel));
}

} // namespace

std::wstring PageText(int32_t pageId)
{
    CInternalPrintDynDataAdaptorHelper pages(nullptr);
    std::wstring name;
    if (FAILED(pages.MapCapabilitiesPage(pageId, name)) || name.empty())
        return std::to_wstring(pageId);
    return std::to_wstring(pageId) + L" " + name;
}

bool ReportMaintenance(IConfigService* service, CReport& report)
{
    CLines lines(report);
    ReportCapabilities(service, lines);
    TDisposablePtr<IConfigJobFactory> factory;
    const HRESULT hr = service->GetInterface(factory.Receive(), nullptr);
    if (FAILED(hr))
        return report.Fail(L"jobfactory", hr);
    IConfigJobFactory* jobs = factory.Get();
    Offer<IPrinterStatusReport>(jobs, L"IPrinterStatusReport", 10, lines);
    Offer<IRibCleanPrinter>(jobs, L"IRibCleanPrinter", 37, lines);
    Offer<IWirelessNetworkPage>(jobs, L"IWirelessNetworkPage", 44, lines);
    Offer<IPrintQualityDiagnosticPage>(jobs, L"IPrintQualityDiagnosticPage", 35, lines);
    Offer<ILinefeedCalibrationPage>(jobs, L"ILinefeedCalibrationPage", 27, lines);
    Offer<ITestPage>(jobs, L"ITestPage", 0, lines);
    Offer<IDiagnosticPage>(jobs, L"IDiagnosticPage", 12, lines);
    Offer<ICleanPens>(jobs, L"ICleanPens", 0, lines);
    Offer<IScanCalibration>(jobs, L"IScanCalibration", 0, lines);
    Offer<IPenAlignment>(jobs, L"IPenAlignment", 0, lines);
    return lines.Passed();
}

} // namespace KvConfigQuery
