// vedraquery: asks printers for their product information, status and alerts through the device
// document layer and the real HTTP client, the way a configuration service does:
//
//     vedraquery <address[:port]>... [--cache-name NAME] [--key KEY] [--product-folder DIR]
//                [--read TYPE]... [--revalidate TYPE] [--set-time] [--post URI] [--busy-wait MS]
//                [--settings] [--capabilities] [--jobs] [--cancel-jobs CATEGORY] [--wait-job URL]
//                [--wait-ms MS] [--manifest TYPE] [--set-auto-off N] [--set-product-time TEXT]
//                [--no-info] [--cycles N] [--timeout MS]
//
// It prints one "Name: value" line per fact, one block per printer (each begins with "Printer:
// <address>"), and ends with 0, or prints "error: <step>: 0x........ <name>" and ends with 1; a
// bad command line ends with 2 and names what was wrong, --help (or /?) prints the options.
// --settings prints the settings branch of the product configuration, --capabilities what the
// printer accepts and the pages it renders itself, --jobs its job list, --cancel-jobs cancels the
// active jobs of a category ("Print"), --wait-job waits (up to --wait-ms, 10000 by default) until a
// job is Completed, --manifest parses an interface manifest, --set-auto-off and --set-product-time
// write a setting. --read reads a resource by type through the document cache (again for
// each time it is given), --revalidate reads a resource and then asks again with its ETag,
// --set-time writes the printer's clock, --post sends an empty POST to a URI (--busy-wait sets how
// long a 503 answer is asked again), --cycles repeats the whole session (a new disk cache each time,
// which purges the printer's cache folder first). --product-folder points the product configuration
// (and so the data folder that holds the disk cache) at another folder.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "documents/CapabilityHelpers.h"
#include "documents/DataAdaptorImpl.h"
#include "documents/FWJobs.h"
#include "documents/ManifestInformation.h"
#include "documents/ProductInfo.h"
#include "documents/ProductStatus.h"
#include "documents/ResultCodeTable.h"
#include "documents/VedraResourceTable.h"
#include "documents/XmlDocumentCache.h"
#include "documents/XmlDocumentFactory.h"
#include "documents/XmlDocumentSender.h"
#include "documents/XmlFileCache.h"
#include "foundation/utils/Disposable.h"
#include "foundation/utils/ZandtConfig.h"
#include "io/httpclient/HttpClient.h"
#include "schemas/vedra/KvVedraXml.h"
#include "tools/common/ToolText.h"

using namespace KvDeviceModel;
using KvTools::CodeText;
using KvUtils::TDisposablePtr;

namespace {

// One parsed command line. wmain copies it for each address and fills address and key before each
// session. The -1 in busyWaitMs and autoOff and the empty strings mean the option was not given.
struct Options {
    std::vector<std::wstring> addresses;
    std::wstring address;  // the printer of the session that runs
    std::wstring cacheName = L"VedraQuery";
    // Left empty unless --key is given; wmain then uses the session's address, so each printer
    // gets its own cache folder.
    std::wstring key;
    std::wstring productFolder;
    std::vector<std::wstring> reads;
    std::wstring revalidate;
    bool setTime = false;
    std::wstring post;
    // Passed to the sender only when 0 or more, so without --busy-wait the sender keeps its own
    // busy wait.
    long busyWaitMs = -1;
    bool info = true;
    bool settings = false;
    bool capabilities = false;
    bool jobs = false;
    std::wstring cancelCategory;
    std::wstring waitJob;
    DWORD waitMs = 10000;
    std::wstring manifest;
    // Only values of 0 or more are written. ParseOptions never stores a negative one, so -1 always
    // means no write.
    long autoOff = -1;
    std::wstring productTime;
    // ParseOptions refuses values below 1, so every printer runs at least one session.
    int cycles = 1;
    // Used twice in RunSession: as the connection's read time-out and as the time allowed to open
    // the adaptor session.
    DWORD timeoutMs = 5000;
    std::wstring error;  // why the command line was refused
};

// Most values are the printer's texts: none may make a line of its own.
void Print(const wchar_t* name, const std::wstring& value)
{
    // The name is always a fixed literal from this file, so only the value goes through LineValue.
    std::wprintf(L"%ls: %ls\n", name, KvTools::LineValue(value).c_str());
}

// Always returns 1, so a step can end the session with "return Fail(...)". The flush keeps the
// error line after the facts already printed.
int Fail(const wchar_t* step, HRESULT hr)
{
    std::wprintf(L"error: %ls: %ls\n", step, CodeText(hr).c_str());
    std::fflush(stdout);
    return 1;
}

// Two uppercase hex digits per byte, so {0x0A, 0xFF} gives "0AFF" and an empty vector gives an
// empty string. _snwprintf writes the two digits and a terminator into pair; append copies just
// the two digits.
std::wstring Hex(const std::vector<uint8_t>& bytes)
{
    std::wstring text;
    wchar_t pair[3];
    for (uint8_t b : bytes) {
        _snwprintf(pair, 3, L"%02X", b);
        text.append(pair, 2);
    }
    return text;
}

std::wstring Number(long long value)
{
    return std::to_wstring(value);
}

// Ends with its own newline. wmain prints it before the help text, or after the reason a command
// line was refused.
const wchar_t kUsage[] = L"usage: vedraquery <address[:port]>... [options]\n";

const wchar_t kHelp[] =
    L"Asks printers for their product information, status and alerts through the device document\n"
    L"layer and the real HTTP client, one block per printer.\n"
    L"\n"
    L"  --cache-name NAME        name of the disk cache (default VedraQuery)\n"
    L"  --key KEY                the printer's cache folder (one address only; default: the address)\n"
    L"  --product-folder DIR     folder whose config.ini names the data folder of the disk cache\n"
    L"  --read TYPE              reads a resource by type through the document cache (repeatable)\n"
    L"  --revalidate TYPE        reads a resource, then asks again with its ETag\n"
    L"  --set-time               writes the printer's clock\n"
    L"  --post URI               sends an empty POST to the URI\n"
    L"  --busy-wait MS           how long a 503 answer to --post is asked again\n"
    L"  --settings               the settings branch of the product configuration\n"
    L"  --capabilities           what the printer accepts and the pages it renders itself\n"
    L"  --jobs                   the printer's job list\n"
    L"  --cancel-jobs CATEGORY   cancels the active jobs of a category (Print)\n"
    L"  --wait-job URL           waits until the job is Completed\n"
    L"  --wait-ms MS             how long --wait-job waits (default 10000)\n"
    L"  --manifest TYPE          parses an interface manifest\n"
    L"  --set-auto-off N         writes the auto-off setting\n"
    L"  --set-product-time TEXT  writes the product time\n"
    L"  --no-info                leaves out the product information and status\n"
    L"  --cycles N               repeats the whole session N times, each with a new disk cache\n"
    L"  --timeout MS             read time-out (default 5000)\n"
    L"  --help, /?               this text\n"
    L"\n"
    L"Exit code: 0 when every step succeeded, 1 when one failed, 2 for a bad command line.\n";

// wmain maps these to its exits: Run starts the sessions, Help prints the options and exits 0, Bad
// prints options.error and exits 2.
enum class Parsed { Run, Help, Bad };

// One pass over the arguments. The first refused argument stops the pass with its reason in
// options.error, and the result is true only while error stays empty.
bool ParseOptions(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        // Consumes the next argument by advancing i, so a value is never read again as an option.
        // For example, "--key -x" takes "-x" as the key.
        auto value = [&](std::wstring& target) {
            if (i + 1 >= argc) {
                options.error = arg + L" takes a value";
                return false;
            }
            target = argv[++i];
            return true;
        };
        // Returns false so a branch can return it directly, giving messages such as "--busy-wait
        // takes a number of milliseconds, up to 2147483647".
        auto refuse = [&](const wchar_t* what) {
            options.error = arg + L" takes " + what;
            return false;
        };
        std::wstring text;
        if (arg == L"--cache-name") {
            if (!value(options.cacheName))
                return false;
        } else if (arg == L"--key") {
            if (!value(options.key))
                return false;
        } else if (arg == L"--product-folder") {
            if (!value(options.productFolder))
                return false;
        } else if (arg == L"--read") {
            if (!value(text))
                return false;
            // Keeps order and duplicates, so "--read A --read A" reads A twice.
            options.reads.push_back(text);
        } else if (arg == L"--revalidate") {
            if (!value(options.revalidate))
                return false;
        } else if (arg == L"--post") {
            if (!value(options.post))
                return false;
        } else if (arg == L"--busy-wait") {
            if (!value(text))
                return false;
            int32_t number = 0;
            // The lower bound here is 0; the upper bound is the int32 maximum that the message
            // names.
            if (!KvTools::ReadCount(text, 0, number))
                return refuse(L"a number of milliseconds, up to 2147483647");
            options.busyWaitMs = number;
        } else if (arg == L"--set-time") {
            options.setTime = true;
        } else if (arg == L"--settings") {
            options.settings = true;
        } else if (arg == L"--capabilities") {
            options.capabilities = true;
        } else if (arg == L"--jobs") {
            options.jobs = true;
        } else if (arg == L"--cancel-jobs") {
            if (!value(options.cancelCategory))
                return false;
        } else if (arg == L"--wait-job") {
            if (!value(options.waitJob))
                return false;
        } else if (arg == L"--manifest") {
            if (!value(options.manifest))
                return false;
        } else if (arg == L"--set-product-time") {
            if (!value(options.productTime))
                return false;
        } else if (arg == L"--set-auto-off" || arg == L"--wait-ms") {
            if (!value(text))
                return false;
            int32_t number = 0;
            if (!KvTools::ReadCount(text, 0, number))
                return refuse(L"a number of 0 or more, up to 2147483647");
            if (arg == L"--set-auto-off")
                options.autoOff = number;
            else
                options.waitMs = static_cast<DWORD>(number);
        } else if (arg == L"--no-info") {
            options.info = false;
        } else if (arg == L"--cycles" || arg == L"--timeout") {
            if (!value(text))
                return false;
            int32_t number = 0;
            if (!KvTools::ReadCount(text, 1, number))
                return refuse(L"a number above 0, up to 2147483647");
            if (arg == L"--cycles")
                options.cycles = static_cast<int>(number);
            else
                options.timeoutMs = static_cast<DWORD>(number);
        } else if (!arg.empty() && arg[0] != L'-' && arg[0] != L'/') {
            options.addresses.push_back(arg);
        } else {
            options.error = L"unknown option " + arg;
            return false;
        }
    }
    // One key names one printer's cache folder.
    if (options.addresses.empty())
        options.error = L"no printer address given";
    else if (!options.key.empty() && options.addresses.size() != 1)
        options.error = L"--key goes with one address";
    // These checks run only after the whole loop, so an address may come before or after --key.
    return options.error.empty();
}

// Help is looked for in a first pass over all arguments, so "vedraquery --bogus --help" prints the
// help and exits 0 instead of refusing --bogus.
Parsed ParseArguments(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        if (KvTools::IsHelpSwitch(argv[i]))
            return Parsed::Help;
    }
    return ParseOptions(argc, argv, options) ? Parsed::Run : Parsed::Bad;
}

// Prints one line per field in a fixed order.
void PrintProductInfo(const ProductInfo& info)
{
    Print(L"Manufacturer", info.Manufacturer);
    Print(L"MakeAndModel", info.MakeAndModel);
    Print(L"ProductNumber", info.ProductNumber);
    Print(L"SerialNumber", info.SerialNumber);
    Print(L"FirmwareVersion", info.VersionRevision);
    // Zero-filled and written with a limit of 15, so the 10 characters of the date always end in a
    // terminator.
    wchar_t date[16] = {};
    _snwprintf(date, 15, L"%04u-%02u-%02u", info.VersionDate.wYear, info.VersionDate.wMonth, info.VersionDate.wDay);
    Print(L"FirmwareDate", date);
    Print(L"UUID", info.UUID);
    Print(L"PasswordStatus", info.PasswordStatus);
    Print(L"PasswordSet", info.PasswordSet ? L"yes" : L"no");
    Print(L"RegionSetupCode", Number(info.RegionSetupCode));
}

// Each status code is printed with its name from the schema enumeration, or "(unknown)" when the
// lookup leaves the name empty. Each alert becomes one line whose bracketed parts follow its
// details in order.
void PrintStatus(const std::vector<StatusInfo>& statuses, const AlertTableInfo& alerts)
{
    const CSchemaEnumeration categories(KvVedraXml::binder.types[KvVedraXml::TypeIndex::pscat_StatusCategory], 237);
    for (const StatusInfo& status : statuses) {
        std::wstring name;
        categories.ValueAt(static_cast<uint32_t>(status.StatusCode), name);
        Print(L"Status", Number(status.StatusCode) + L" " + (name.empty() ? L"(unknown)" : name));
    }
    Print(L"Ready", IsAnyStatusReady(statuses) ? L"yes" : L"no");
    Print(L"AlertTableModification", Number(alerts.ModificationNumber));
    for (const AlertInfo& alert : alerts.Alerts) {
        // An alert with id 5, severity 2, priority 1 and no details gives "id=5 severity=2
        // priority=1 details=0". Each detail then appends "[kind=...]", plus colors for a
        // marker-color detail or location and number for a marker-location detail.
        std::wstring line = L"id=" + Number(alert.AlertID) + L" severity=" + Number(alert.Severity) +
                            L" priority=" + Number(alert.Priority) + L" details=" + Number(alert.Details.size());
        for (const AlertDetailInfo& detail : alert.Details) {
            line += L" [kind=" + Number(detail.Kind);
            if (detail.Kind == AlertDetail_MarkerColor)
                line += L" colors=" + Number(detail.MarkerColors);
            if (detail.Kind == AlertDetail_MarkerLocation)
                line += L" location=" + Number(detail.MarkerLocation) + L" number=" + Number(detail.MarkerLocationNumber);
            line += L"]";
        }
        Print(L"Alert", line);
    }
}

// Joins values with commas and no spaces, formatting each with a wide string stream so that
// numbers and strings both work. A std::set comes out in ascending order, so {10, 1, 3} gives
// "1,3,10"; an empty container gives an empty string.
template <class TSet>
std::wstring Joined(const TSet& values)
{
    std::wstring text;
    for (const auto& value : values) {
        std::wostringstream item;
        item << value;
        text += (text.empty() ? L"" : L",") + item.str();
    }
    return text;
}

const wchar_t* YesNo(bool value)
{
    return value ? L"yes" : L"no";
}

// Gives "YYYY-MM-DD hh:mm:ss", 19 characters. PrintSettings cuts out "hh:mm" with substr(11, 5).
template <class TTime>
std::wstring Clock(const TTime& time)
{
    wchar_t text[32];
    _snwprintf(text, 31, L"%04u-%02u-%02u %02u:%02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
               time.wMinute, time.wSecond);
    // _snwprintf leaves the buffer unterminated when it reaches its limit, so the last element is
    // set explicitly.
    text[31] = L'\0';
    return text;
}

// A getter that fails does not end the session: its line shows the code text instead of a value.
// Only the settings block is left out when GetProductSettings fails.
void PrintSettings(IXmlDocumentCache* cache)
{
    CProductConfigDynDataAdaptorHelper helper(cache);
    ProductSettings settings;
    HRESULT hr = helper.GetProductSettings(settings, nullptr);
    Print(L"SettingsRead", CodeText(hr));
    if (SUCCEEDED(hr)) {
        Print(L"Fax", YesNo(settings.Fax));
        Print(L"TimeStamp", Clock(settings.TimeStamp));
        Print(L"HasTimeZone", YesNo(settings.HasTimeZone));
        Print(L"TimeZoneMinutes", Number(settings.TimeZoneMinutes));
        Print(L"EWSPresent", YesNo(settings.EWSPresent));
        Print(L"EWSEnabled", YesNo(settings.EWSEnabled));
        Print(L"EWSResourceURIs", Joined(settings.EWSResourceURIs));
        Print(L"ControlPanelAccess", settings.ControlPanelAccess);
    }
    std::wstring time;
    hr = helper.GetProductTime(time, nullptr);
    Print(L"ProductTime", SUCCEEDED(hr) ? time : CodeText(hr));
    int32_t index = 0;
    hr = helper.GetAutoOff(index, nullptr);
    Print(L"AutoOff", SUCCEEDED(hr) ? Number(index) : CodeText(hr));
    int32_t peid = 0;
    std::wstring name;
    hr = helper.GetCountryAndRegionName(peid, name, nullptr);
    Print(L"Country", SUCCEEDED(hr) ? name + L" peid=" + Number(peid) : CodeText(hr));
    hr = helper.GetDeviceLanguage(name, nullptr);
    Print(L"Language", SUCCEEDED(hr) ? name : CodeText(hr));
    hr = helper.GetOobePhase(index, nullptr);
    Print(L"OobePhase", SUCCEEDED(hr) ? Number(index) : CodeText(hr));
    QuietModeInfo quiet;
    hr = helper.GetQuietModeInfo(quiet, nullptr);
    // Printed whatever the result, with the code text first, so the flags and times can be read
    // together with whether they were read at all.
    Print(L"QuietMode", CodeText(hr) + L" enabled=" + YesNo(quiet.QuietModeEnabled) + L" schedule=" +
                            YesNo(quiet.ScheduleEnabled) + L" start=" + Clock(quiet.StartTime).substr(11, 5) +
                            L" stop=" + Clock(quiet.StopTime).substr(11, 5));
}

// As in PrintSettings, each failed query prints its code text in place and the session goes on.
void PrintCapabilities(IXmlDocumentCache* cache)
{
    CInternalPrintCapDataAdaptorHelper pages(cache);
    std::set<int32_t> managed;
    HRESULT hr = pages.GetSupportedFrontPanelPages(managed, nullptr);
    Print(L"FrontPanelPages", SUCCEEDED(hr) ? Joined(managed) : CodeText(hr));
    CProductConfigCapDataAdaptorHelper config(cache);
    bool autoOff = false;
    hr = config.IsAutoOffSupported(autoOff, nullptr);
    Print(L"AutoOffSupported", SUCCEEDED(hr) ? YesNo(autoOff) : CodeText(hr));
    std::set<int32_t> intervals;
    hr = config.GetSupportedIntervals(intervals, nullptr);
    Print(L"AutoOffIntervals", SUCCEEDED(hr) ? Joined(intervals) : CodeText(hr));
    std::vector<std::wstring> names;
    hr = config.GetSupportedCountryAndRegionNames(names, nullptr);
    Print(L"Countries", SUCCEEDED(hr) ? Joined(names) : CodeText(hr));
    hr = config.GetSupportedLanguages(names, nullptr);
    Print(L"Languages", SUCCEEDED(hr) ? Joined(names) : CodeText(hr));
    QuietModeCapabilities quiet = {false, false};
    hr = config.GetQuietModeCapabilities(quiet, nullptr);
    Print(L"QuietModeSupported", SUCCEEDED(hr) ? YesNo(quiet.QuietModeSupported) : CodeText(hr));
    // Both quiet-mode lines depend on the one call, so both show a value or both show the same
    // code text.
    Print(L"QuietScheduleSupported", SUCCEEDED(hr) ? YesNo(quiet.QuietScheduleSupported) : CodeText(hr));
}

// The 1-based position of a job category by its name ("Print"); 0 for none.
int32_t JobCategory(const std::wstring& name)
{
    const CSchemaEnumeration categories(KvVedraXml::binder.types[KvVedraXml::TypeIndex::anon_JobCategory], 18);
    int32_t position = 0;
    categories.IndexOf(name, position);
    return position;
}

// The helper always lists Print-category jobs. A failed refresh prints the error line and returns
// 1, which RunSession passes on as the session's result.
int PrintJobs(IXmlDocumentCache* cache, KvIOStack::IHTTPClient* client)
{
    CFWJobsHelper jobs(cache, client, FWJobCategory_Print, false);
    const HRESULT hr = jobs.RefreshData(nullptr);
    if (FAILED(hr))
        return Fail(L"jobs", hr);
    for (const FWJobInfo& job : jobs.Jobs())
        Print(L"Job", job.JobUrl + L" state=" + Number(job.JobState) + L" category=" + Number(job.JobCategory) +
                          L" update=" + job.JobStateUpdate);
    Print(L"PrintIdle", YesNo(jobs.IsJobCategoryIdle()));
    return 0;
}

// The "Manifest" line with its code text comes before any error line, so the type that was tried
// is shown even when parsing fails.
int PrintManifest(IXmlDocumentCache* cache, const std::wstring& type)
{
    CManifestDataAdaptorHelper reader(cache);
    CManifestInformation manifest;
    const HRESULT hr = reader.ParseManifest(type, manifest, nullptr);
    Print(L"Manifest", type + L" " + CodeText(hr));
    if (FAILED(hr))
        return Fail(L"manifest", hr);
    for (const std::wstring& ns : manifest.SchemaNamespaces)
        Print(L"InterfaceNamespace", ns);
    // One line per resource description, prefixed with its resource type, followed by its methods
    // joined by commas.
    for (const auto& entry : manifest.Resources) {
        for (const ResourceDescription& description : entry.second)
            Print(L"Resource", entry.first + L" " + description.ResourceURI + L" methods=" + Joined(description.Methods));
    }
    return 0;
}

// One configuration-service-like session against the printer.
int RunSession(const Options& options)
{
    // The one connection is shared by the HTTP client and the disk cache. Its read time-out is set
    // before either uses it.
    TDisposablePtr<KvIOStack::IDeviceConnection> connection(
        KvIOStack::CHTTPClient::CreateNewConnection(false, options.address.c_str()));
    if (!connection)
        return Fail(L"connection", E_INVALIDARG);
    connection->SetReadTimeout(options.timeoutMs);
    TDisposablePtr<KvIOStack::IHTTPClient> client(KvIOStack::CHTTPClientFactory::CreateHTTPClient(connection.Get()));
    if (!client)
        return Fail(L"http client", E_OUTOFMEMORY);

    // The raw pointer is kept for GetCacheRootPath, which the interface does not offer; fileCache
    // owns the object.
    auto* fileCacheObject = new CXmlFileCache();
    TDisposablePtr<IXmlFileCache> fileCache = TDisposablePtr<IXmlFileCache>::Share(fileCacheObject);
    HRESULT hr = fileCache->Initialize(options.cacheName, options.key, connection.Get(), client.Get());
    if (FAILED(hr))
        return Fail(L"disk cache", hr);
    Print(L"CacheFolder", fileCacheObject->GetCacheRootPath());

    auto* factoryObject = new CVedraXmlDocumentFactoryAggregator();
    TDisposablePtr<IXmlDocumentFactory> factory = TDisposablePtr<IXmlDocumentFactory>::Share(factoryObject);
    // The manifest type is added before factory->Initialize, in that order.
    if (!options.manifest.empty())
        factoryObject->AddManifestType(options.manifest);
    hr = factory->Initialize();
    if (FAILED(hr))
        return Fail(L"factories", hr);
    // The document cache reads through the factories and the disk cache, and the adaptor reads
    // through the cache and the client. All of them live until RunSession returns.
    TDisposablePtr<IXmlDocumentCache> cache =
        TDisposablePtr<IXmlDocumentCache>::Share(new CXmlDocumentCache(factory.Get(), fileCache.Get()));
    TDisposablePtr<IDataAdaptor> adaptor =
        TDisposablePtr<IDataAdaptor>::Share(new CDataAdaptorImpl(cache.Get(), client.Get()));

    hr = adaptor->OpenSession(nullptr, options.timeoutMs);
    if (FAILED(hr))
        return Fail(L"open session", hr);
    // Closes the adaptor session on every return below, Fail included. It is declared after
    // adaptor, so it is destroyed first, while the adaptor still exists.
    struct SessionClose {
        IDataAdaptor* adaptor;
        ~SessionClose() { adaptor->CloseSession(); }
    } closeAtEnd{adaptor.Get()};

    hr = adaptor->Initialize(nullptr);
    if (FAILED(hr))
        return Fail(L"discovery tree", hr);

    // Single jobs have no URI of their own in the discovery tree: each is read at its JobUrl.
    cache->RegisterResource(VedraResources::Job.ResourceType, L"", VedraResources::Job.Volatility, L"");

    // Each read goes through the document cache and prints the size of the raw XML the cache holds
    // for that type afterwards. That size stays 0 when GetLastRawXMLData gives nothing.
    for (const std::wstring& type : options.reads) {
        TDisposablePtr<IXmlDocument> document;
        hr = cache->GetDocument(type, document.Receive(), nullptr, true);
        if (FAILED(hr))
            return Fail(L"read", hr);
        std::string text;
        cache->GetLastRawXMLData(type, text, nullptr, false);
        Print(L"Read", type + L" " + Number(text.size()) + L" bytes");
    }
    // The first read returns the ETag, and the second read sends it back. A not-modified answer
    // counts as success, so only other failures end the session.
    if (!options.revalidate.empty()) {
        std::wstring eTag;
        TDisposablePtr<IXmlDocument> first;
        hr = cache->GetDocument(options.revalidate, eTag, first.Receive(), nullptr, true);
        if (FAILED(hr))
            return Fail(L"revalidate first read", hr);
        Print(L"ETag", eTag);
        TDisposablePtr<IXmlDocument> second;
        hr = cache->GetDocument(options.revalidate, eTag, second.Receive(), nullptr, true);
        Print(L"Revalidated", hr == KvErrorCode::VedraError_HttpNotModified ? L"not modified"
                                                                              : (SUCCEEDED(hr) ? L"changed" : L"failed"));
        if (FAILED(hr) && hr != KvErrorCode::VedraError_HttpNotModified)
            return Fail(L"revalidate", hr);
    }
    // The clock is set from GetSystemTime, so it is written in UTC. If CProductInfo fails to
    // initialize, the write is skipped and reported under "set time".
    if (options.setTime) {
        TDisposablePtr<CProductInfo> product = TDisposablePtr<CProductInfo>::Share(new CProductInfo());
        hr = product->Initialize(client.Get(), adaptor.Get(), cache.Get());
        SYSTEMTIME now = {};
        ::GetSystemTime(&now);
        if (SUCCEEDED(hr))
            hr = product->SetTimeStamp(now, true, 0, nullptr);
        if (FAILED(hr))
            return Fail(L"set time", hr);
        Print(L"TimeSet", L"yes");
    }
    // An empty POST through its own sender. The busy wait is set before Initialize, and only when
    // --busy-wait was given.
    if (!options.post.empty()) {
        CXmlDocumentSender sender;
        sender.SetKeep(true);
        std::wstring eTag, location;
        KvIOStack::HTTPHeaderMap headers;
        if (options.busyWaitMs >= 0)
            sender.SetTransientBusyWaitTime(static_cast<DWORD>(options.busyWaitMs));
        hr = sender.Initialize(client.Get());
        if (SUCCEEDED(hr))
            hr = sender.PostDocument(options.post, eTag, location, headers, nullptr);
        if (FAILED(hr))
            return Fail(L"post", hr);
        Print(L"PostedLocation", location);
    }
    if (!options.productTime.empty()) {
        TDisposablePtr<CProductSettings> settings = TDisposablePtr<CProductSettings>::Share(new CProductSettings());
        hr = settings->Initialize(client.Get(), adaptor.Get(), cache.Get());
        if (SUCCEEDED(hr))
            hr = settings->SetProductTime(options.productTime, nullptr);
        if (FAILED(hr))
            return Fail(L"set product time", hr);
        Print(L"ProductTimeSet", options.productTime);
    }
    // The cast cannot wrap: autoOff only reaches this point when it is 0 or more.
    if (options.autoOff >= 0) {
        CProductConfigDynDataAdaptorHelper helper(cache.Get());
        hr = helper.SetAutoOff(client.Get(), static_cast<uint32_t>(options.autoOff), nullptr);
        if (FAILED(hr))
            return Fail(L"set auto-off", hr);
        Print(L"AutoOffSet", Number(options.autoOff));
    }
    // Every write above runs before these printing steps. So "--set-auto-off 2 --settings" prints
    // the auto-off value as read after the write.
    if (options.settings)
        PrintSettings(cache.Get());
    if (options.capabilities)
        PrintCapabilities(cache.Get());
    // PrintJobs has already printed its error line, so only the exit value 1 is passed on.
    if (options.jobs && PrintJobs(cache.Get(), client.Get()) != 0)
        return 1;
    if (!options.cancelCategory.empty()) {
        // An unknown category name is refused before anything is sent to the printer.
        const int32_t category = JobCategory(options.cancelCategory);
        if (category == 0)
            return Fail(L"cancel jobs", E_INVALIDARG);
        TDisposablePtr<CFWJobCanceler> canceler = TDisposablePtr<CFWJobCanceler>::Share(new CFWJobCanceler());
        canceler->Initialize(cache.Get(), client.Get(), category);
        hr = canceler->CancelActiveJob(nullptr);
        Print(L"CancelJobs", CodeText(hr));
        if (FAILED(hr))
            return Fail(L"cancel jobs", hr);
    }
    if (!options.waitJob.empty()) {
        CFWJobsHelper jobs(cache.Get(), client.Get(), FWJobCategory_Print, false);
        // JobWait and JobState are printed before the failure check, so a timed-out wait still
        // shows the job's last state.
        hr = jobs.WaitUntilJobState(options.waitJob, true, options.waitMs, nullptr);
        Print(L"JobWait", CodeText(hr));
        Print(L"JobState", Number(jobs.CurrentJob().JobState));
        if (FAILED(hr))
            return Fail(L"wait job", hr);
    }
    if (!options.manifest.empty() && PrintManifest(cache.Get(), options.manifest) != 0)
        return 1;
    // On by default and turned off with --no-info. A failing firmware download id is not an error
    // and prints "(none)".
    if (options.info) {
        TDisposablePtr<CProductInfo> product = TDisposablePtr<CProductInfo>::Share(new CProductInfo());
        hr = product->Initialize(client.Get(), adaptor.Get(), cache.Get());
        ProductInfo info;
        if (SUCCEEDED(hr))
            hr = product->GetProductInfo(info, nullptr);
        if (FAILED(hr))
            return Fail(L"product information", hr);
        PrintProductInfo(info);
        std::vector<uint8_t> downloadId;
        hr = product->GetFirmwareDownloadId(downloadId, nullptr);
        Print(L"FirmwareDownloadId", SUCCEEDED(hr) ? Hex(downloadId) : L"(none)");

        CProductStatusDynDataAdaptorHelper status(cache.Get());
        std::vector<StatusInfo> statuses;
        AlertTableInfo alerts;
        hr = status.GetStatusAndAlerts(statuses, alerts, nullptr);
        // The statuses and alerts gathered so far are printed in both branches; a failure adds the
        // error line after them.
        if (FAILED(hr)) {
            PrintStatus(statuses, alerts);
            return Fail(L"status", hr);
        }
        PrintStatus(statuses, alerts);
    }
    // Reached only when every step above succeeded. The adaptor session closes after this, when
    // closeAtEnd leaves scope.
    fileCache->Terminate();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    const Parsed parsed = ParseArguments(argc, argv, options);
    // Help goes to standard output and exits 0. A refused command line goes to standard error with
    // the reason, the usage and a pointer to --help, and exits 2.
    if (parsed == Parsed::Help) {
        std::wprintf(L"%ls\n%ls", kUsage, kHelp);
        return 0;
    }
    if (parsed == Parsed::Bad) {
        std::fwprintf(stderr, L"vedraquery: %ls\n%ls(vedraquery --help lists the options)\n", options.error.c_str(),
                      kUsage);
        return 2;
    }
    // The configuration cache is reset before the folder changes, so later configuration reads,
    // including the disk cache's data folder, use the new folder.
    if (!options.productFolder.empty())
    {
        KvUtils::CZandtConfig::ResetCache();
        KvUtils::CZandtConfig::SetProductFolder(options.productFolder);
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Keeps the first non-zero outcome across printers, so outcomes 0, 1, 0 give 1, and later
    // printers still run after a failure.
    int result = 0;
    for (const std::wstring& address : options.addresses) {
        // Each printer gets its own copy with its address, and with the address as key when --key
        // was not given. ParseOptions allows --key only with a single address.
        Options session = options;
        session.address = address;
        if (session.key.empty())
            session.key = address;
        Print(L"Printer", address);
        int outcome = 0;
        // Cycles stop at the first failing session. With --cycles 3 and a failure in the second
        // cycle, only two cycles run.
        for (int cycle = 0; cycle < options.cycles && outcome == 0; ++cycle)
            outcome = RunSession(session);
        result = result != 0 ? result : outcome;
    }
    std::fflush(stdout);
    ::CoUninitialize();
    return result;
}
