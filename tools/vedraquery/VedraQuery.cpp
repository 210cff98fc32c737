// vedraquery: asks one printer for its product information, status and alerts through the device
// document layer and the real HTTP client, the way a configuration service does:
//
//     vedraquery <address[:port]> [--cache-name NAME] [--key KEY] [--product-folder DIR]
//                [--read TYPE]... [--revalidate TYPE] [--set-time] [--post URI] [--busy-wait MS]
//                [--no-info] [--cycles N] [--timeout MS]
//
// It prints one "Name: value" line per fact and ends with 0, or prints "error: <step>: 0x........
// <name>" and ends with 1. --read reads a resource by type through the document cache (again for
// each time it is given), --revalidate reads a resource and then asks again with its ETag,
// --set-time writes the printer's clock, --post sends an empty POST to a URI (--busy-wait sets how
// long a 503 answer is asked again), --cycles repeats the whole session (a new disk cache each time,
// which purges the printer's cache folder first). --product-folder points the product configuration
// (and so the data folder that holds the disk cache) at another folder.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "documents/DataAdaptorImpl.h"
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

using namespace KvDeviceModel;
using KvUtils::TDisposablePtr;

namespace {

struct Options {
    std::wstring address;
    std::wstring cacheName = L"VedraQuery";
    std::wstring key;
    std::wstring productFolder;
    std::vector<std::wstring> reads;
    std::wstring revalidate;
    bool setTime = false;
    std::wstring post;
    long busyWaitMs = -1;
    bool info = true;
    int cycles = 1;
    DWORD timeoutMs = 5000;
};

void Print(const wchar_t* name, const std::wstring& value)
{
    std::wprintf(L"%ls: %ls\n", name, value.c_str());
}

int Fail(const wchar_t* step, HRESULT hr)
{
    const wchar_t* name = KvErrorCode::ResultCodeName(hr);
    std::wprintf(L"error: %ls: 0x%08lX %ls\n", step, static_cast<unsigned long>(hr), name ? name : L"");
    std::fflush(stdout);
    return 1;
}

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

bool ParseArguments(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        auto value = [&](std::wstring& target) {
            if (i + 1 >= argc)
                return false;
            target = argv[++i];
            return true;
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
            options.busyWaitMs = std::wcstol(text.c_str(), nullptr, 10);
            if (options.busyWaitMs < 0)
                return false;
        } else if (arg == L"--set-time") {
            options.setTime = true;
        } else if (arg == L"--no-info") {
            options.info = false;
        } else if (arg == L"--cycles" || arg == L"--timeout") {
            if (!value(text))
                return false;
            const long number = std::wcstol(text.c_str(), nullptr, 10);
            if (number <= 0)
                return false;
            if (arg == L"--cycles")
                options.cycles = static_cast<int>(number);
            else
                options.timeoutMs = static_cast<DWORD>(number);
        } else if (!arg.empty() && arg[0] != L'-' && options.address.empty()) {
            options.address = arg;
        } else {
            return false;
        }
    }
    if (options.key.empty())
        options.key = options.address;
    return !options.address.empty();
}

void PrintProductInfo(const ProductInfo& info)
{
    Print(L"Manufacturer", info.Manufacturer);
    Print(L"MakeAndModel", info.MakeAndModel);
    Print(L"ProductNumber", info.ProductNumber);
    Print(L"SerialNumber", info.SerialNumber);
    Print(L"FirmwareVersion", info.VersionRevision);
    wchar_t date[16] = {};
    _snwprintf(date, 15, L"%04u-%02u-%02u", info.VersionDate.wYear, info.VersionDate.wMonth, info.VersionDate.wDay);
    Print(L"FirmwareDate", date);
    Print(L"UUID", info.UUID);
    Print(L"PasswordStatus", info.PasswordStatus);
    Print(L"PasswordSet", info.PasswordSet ? L"yes" : L"no");
    Print(L"RegionSetupCode", Number(info.RegionSetupCode));
}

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

// One configuration-service-like session against the printer.
int RunSession(const Options& options)
{
    TDisposablePtr<KvIOStack::IDeviceConnection> connection(
        KvIOStack::CHTTPClient::CreateNewConnection(false, options.address.c_str()));
    if (!connection)
        return Fail(L"connection", E_INVALIDARG);
    connection->SetReadTimeout(options.timeoutMs);
    TDisposablePtr<KvIOStack::IHTTPClient> client(KvIOStack::CHTTPClientFactory::CreateHTTPClient(connection.Get()));
    if (!client)
        return Fail(L"http client", E_OUTOFMEMORY);

    auto* fileCacheObject = new CXmlFileCache();
    TDisposablePtr<IXmlFileCache> fileCache = TDisposablePtr<IXmlFileCache>::Share(fileCacheObject);
    HRESULT hr = fileCache->Initialize(options.cacheName, options.key, connection.Get(), client.Get());
    if (FAILED(hr))
        return Fail(L"disk cache", hr);
    Print(L"CacheFolder", fileCacheObject->GetCacheRootPath());

    auto* factoryObject = new CVedraXmlDocumentFactoryAggregator();
    TDisposablePtr<IXmlDocumentFactory> factory = TDisposablePtr<IXmlDocumentFactory>::Share(factoryObject);
    hr = factory->Initialize();
    if (FAILED(hr))
        return Fail(L"factories", hr);
    TDisposablePtr<IXmlDocumentCache> cache =
        TDisposablePtr<IXmlDocumentCache>::Share(new CXmlDocumentCache(factory.Get(), fileCache.Get()));
    TDisposablePtr<IDataAdaptor> adaptor =
        TDisposablePtr<IDataAdaptor>::Share(new CDataAdaptorImpl(cache.Get(), client.Get()));

    hr = adaptor->OpenSession(nullptr, options.timeoutMs);
    if (FAILED(hr))
        return Fail(L"open session", hr);
    struct SessionClose {
        IDataAdaptor* adaptor;
        ~SessionClose() { adaptor->CloseSession(); }
    } closeAtEnd{adaptor.Get()};

    hr = adaptor->Initialize(nullptr);
    if (FAILED(hr))
        return Fail(L"discovery tree", hr);

    for (const std::wstring& type : options.reads) {
        TDisposablePtr<IXmlDocument> document;
        hr = cache->GetDocument(type, document.Receive(), nullptr, true);
        if (FAILED(hr))
            return Fail(L"read", hr);
        std::string text;
        cache->GetLastRawXMLData(type, text, nullptr, false);
        Print(L"Read", type + L" " + Number(text.size()) + L" bytes");
    }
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
        if (FAILED(hr)) {
            PrintStatus(statuses, alerts);
            return Fail(L"status", hr);
        }
        PrintStatus(statuses, alerts);
    }
    fileCache->Terminate();
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fwprintf(stderr, L"usage: vedraquery <address[:port]> [--cache-name NAME] [--key KEY] "
                              L"[--product-folder DIR] [--read TYPE]... [--revalidate TYPE] [--set-time] [--post URI] [--busy-wait MS] "
                              L"[--no-info] [--cycles N] [--timeout MS]\n");
        return 2;
    }
    if (!options.productFolder.empty())
    {
        KvUtils::CZandtConfig::ResetCache();
        KvUtils::CZandtConfig::SetProductFolder(options.productFolder);
    }
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 0;
    for (int cycle = 0; cycle < options.cycles && result == 0; ++cycle)
        result = RunSession(options);
    std::fflush(stdout);
    ::CoUninitialize();
    return result;
}
