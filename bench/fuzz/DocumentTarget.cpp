// Device documents through the document layer, the generated bindings and the data-binding
// runtime: each input is served as the printer's document of its sample's kind and read by the
// reader the update road uses (the discovery tree walk, the product information, the status and
// alerts), over a disk-cache stand-in.
#include "documents/tests/DocumentsTestSupport.h"  // Winsock 2 before windows.h

#include <objbase.h>

#include "bench/fuzz/FuzzHarness.h"
#include "documents/ProductInfo.h"
#include "documents/ProductStatus.h"

namespace KvFuzz {

namespace {

using namespace KvDeviceModel;

class CDocumentTarget : public ITarget {
public:
    ~CDocumentTarget() override
    {
        if (m_comReady) CoUninitialize();
    }

    const char* Name() const override { return "documents"; }

    bool Prepare() override
    {
        m_comReady = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        return m_comReady;
    }

    Outcome Run(const Sample& sample, const std::string& input) override
    {
        KvDocumentsTest::CPrinterDocuments printer;
        HRESULT hr = E_FAIL;
        volatile size_t sum = 0;
        if (sample.name.find("DiscoveryTree") == 0) {
            printer.Disk().Serve(L"/DevMgmt/DiscoveryTree.xml", input);
            KvUtils::TDisposablePtr<IDataAdaptor> adaptor =
                KvUtils::TDisposablePtr<IDataAdaptor>::Share(new CDataAdaptorImpl(&printer.Cache(), nullptr));
            hr = adaptor->Initialize(nullptr);
            std::wstring uri;
            printer.Cache().GetResourceURI(L"vedra:orvVedraProductConfigDyn", uri);
            sum = sum + uri.size();
        } else if (sample.name.find("ProductConfigDyn") == 0) {
            printer.Serve(L"vedra:orvVedraProductConfigDyn", L"/DevMgmt/ProductConfigDyn.xml", input);
            CProductConfigDynDataAdaptorHelper helper(&printer.Cache());
            ProductInfo info;
            hr = helper.GetProductInfo(info, nullptr);
            sum = sum + info.VersionRevision.size() + info.MakeAndModel.size() + info.SerialNumber.size();
            std::vector<uint8_t> id;
            helper.GetFirmwareDownloadId(id, nullptr);
            sum = sum + id.size();
        } else {
            printer.Serve(L"vedra:orvVedraProductStatusDyn", L"/DevMgmt/ProductStatusDyn.xml", input);
            CProductStatusDynDataAdaptorHelper helper(&printer.Cache());
            std::vector<StatusInfo> statuses;
            AlertTableInfo alerts;
            hr = helper.GetStatusAndAlerts(statuses, alerts, nullptr);
            for (const StatusInfo& status : statuses) sum = sum + status.StatusCode + status.LocString.size();
            sum = sum + alerts.Alerts.size();
        }
        return SUCCEEDED(hr) ? Outcome::Accepted : Outcome::Refused;
    }

private:
    bool m_comReady = false;
};

} // namespace

std::unique_ptr<ITarget> CreateDocumentTarget()
{
    return std::unique_ptr<ITarget>(new CDocumentTarget());
}

} // namespace KvFuzz
