// Completing a discovered device: the discovery cache file and the metadata queries to the printer.
#include "discovery/DiscoveredDevice.h"

#include <msxml2.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>

#include "discovery/DiscoveryInternal.h"
#include "discovery/HttpQuery.h"
#include "discovery/VendorExtensionParsers.h"
#include "foundation/utils/IniFile.h"
#include "foundation/utils/PathUtils.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/winapi/ComApi.h"
#include "platform/databinding/Exceptions.h"
#include "platform/databinding/XmlDocument.h"

KV_LOG_SOURCE_FILE();

namespace KvDiscovery {

namespace {

const wchar_t* const g_wszCacheFileName = L"NetworkDevicesCache.ini";
const wchar_t* const g_wszSoapHeader = L"Content-Type: application/soap+xml\r\n";

// These ports are process-wide. SetQueryPorts changes them for every device queried afterwards.
unsigned short g_vedraPort = 80;
unsigned short g_transferPort = 3911;
unsigned short g_printPort = 3910;

// Matching on local-name() ignores the namespace prefixes, which differ between printers.
const wchar_t* const g_wszSerialPath =
    L"//*[local-name()='Body']//*[local-name()='Metadata']//*[local-name()='MetadataSection']//*[local-name()='ThisDevice']//*[local-name()='SerialNumber']";
const wchar_t* const g_wszManufacturerPath =
    L"//*[local-name()='Body']//*[local-name()='Metadata']//*[local-name()='MetadataSection']//*[local-name()='ThisModel']//*[local-name()='Manufacturer']";
// Used only as a presence test: any Hosted Types text containing PrinterServiceType counts.
const wchar_t* const g_wszPrinterServicePath =
    L"//*[local-name()='Body']//*[local-name()='Metadata']//*[local-name()='MetadataSection']//*[local-name()='Relationship']//*[local-name()='Hosted']//*[local-name()='Types']/text()[contains(.,'PrinterServiceType')]";
const wchar_t* const g_wszDeviceIdPath =
    L"//*[local-name()='Body']/*[local-name()='GetPrinterElementsResponse']/*[local-name()='PrinterElements']/*[local-name()='ElementData']/*[local-name()='PrinterDescription']/*[local-name()='DeviceId']";
const wchar_t* const g_wszScanManifestPath =
    L"//*[local-name()='SupportedIfc']/*[local-name()='ResourceType']/text()[contains(.,'orvVedraScanJobManifest')]";
const wchar_t* const g_wszEsclManifestPath =
    L"//*[local-name()='SupportedIfc']/*[local-name()='ResourceType']/text()[contains(.,'eSclManifest')]";

// The metadata query's progress marks go to the trace log: the library also runs inside console
// tools, whose standard output is their report.
void TraceServices(KvLogging::CLogFunction& kvLogFunction, const wchar_t* label, DeviceServices services)
{
    KV_LOG_DEBUG(L"%s%lu", label, static_cast<unsigned long>(services));
}

// Texts from the network go into XML text content: escape what would end or open markup.
std::string XmlEscape(const std::string& text)
{
    // Only &, < and > are replaced, so the result fits element text, as the request builders use
    // it. For example, "A&B<1>" becomes "A&amp;B&lt;1&gt;".
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// An answer goes the road of every XML document from the network: the document layer's input
// screen (no DTD, no entities, bounded size) and its DOM settings (no external resources, bounded
// depth), each answer in a document of its own. Null when it is refused or is no XML, so that
// nothing of it counts.
altova::NodePtr ParseAnswer(KvLogging::CLogFunction& kvLogFunction, const std::string& answer)
{
    try {
        return altova::XmlDocument::LoadFromBytes(std::vector<uint8_t>(answer.begin(), answer.end()));
    } catch (const altova::Exception& refusal) {
        KV_LOG_WARNING(L"Metadata answer not used: %s", refusal.message().c_str());
    } catch (const _com_error& error) {
        KV_LOG_WARNING(L"Metadata answer not used: COM error 0x%08lX", static_cast<unsigned long>(error.Error()));
    }
    // A null node makes every later SelectText on it return false, so a refused answer sets no
    // field.
    return altova::NodePtr();
}

// Nothing is asked of a printer whose answers could not be read.
bool CanCreateDocuments(KvLogging::CLogFunction& kvLogFunction)
{
    try {
        // The document is created only to learn whether the XML layer works. It is not kept.
        return static_cast<bool>(altova::XmlDocument::Create());
    } catch (const altova::Exception& error) {
        KV_LOG_WARNING(L"No XML document for the metadata queries: %s", error.message().c_str());
    } catch (const _com_error& error) {
        KV_LOG_WARNING(L"No XML document for the metadata queries (0x%08lX)", static_cast<unsigned long>(error.Error()));
    }
    return false;
}

// Returns true when the path matches a node. The text is written only when asked for and when
// get_text succeeds, with a null value giving an empty string. With a null text pointer it is a
// pure presence test.
bool SelectText(const altova::NodePtr& document, const wchar_t* path, std::wstring* text)
{
    if (!document) return false;
    BSTR query = SysAllocString(path);
    if (query == nullptr) return false;
    IXMLDOMNode* node = nullptr;
    const HRESULT hr = document->selectSingleNode(query, &node);
    SysFreeString(query);
    if (FAILED(hr) || node == nullptr) return false;
    if (text != nullptr) {
        BSTR value = nullptr;
        if (SUCCEEDED(node->get_text(&value))) *text = value ? value : L"";
        SysFreeString(value);
    }
    node->Release();
    return true;
}

} // namespace

CDiscoveredDeviceBase::CDiscoveredDeviceBase() : m_cacheFile(new KvUtils::CIniFile())
{
    // The cache methods go through m_pCacheFile, which starts out pointing at the owned ini file.
    m_pCacheFile = m_cacheFile.get();
    m_pCacheFile->SetFileName(GetCacheFilePath());
}

CDiscoveredDeviceBase::~CDiscoveredDeviceBase() = default;

// limitMs counts from startTick. INFINITE leaves each query only its own send timeout.
void CDiscoveredDeviceBase::SetQueryDeadline(DWORD startTick, DWORD limitMs)
{
    m_dwQueryStart = startTick;
    m_dwQueryLimitMs = limitMs;
}

void CDiscoveredDeviceBase::SetQueryPorts(unsigned short vedraPort, unsigned short transferPort, unsigned short printPort)
{
    g_vedraPort = vedraPort;
    g_transferPort = transferPort;
    g_printPort = printPort;
}

std::wstring CDiscoveredDeviceBase::GetCacheFilePath()
{
    return KvUtils::CPathUtils::CombinePath(KvUtils::CPathUtils::GetKvornDataDirectory(), g_wszCacheFileName);
}

DWORD CDiscoveredDeviceBase::QueryTimeoutMs() const
{
    const DWORD left = RemainingMs(m_dwQueryStart, m_dwQueryLimitMs);
    // The smaller of the time left and the HTTP send timeout. For example, a 15000 ms limit with
    // 12000 ms gone gives 3000 ms.
    return left < CHttpQuery::SendTimeoutMs ? left : CHttpQuery::SendTimeoutMs;
}

std::string CDiscoveredDeviceBase::NewUuidText()
{
    GUID guid = {};
    // If no GUID can be made, the text is empty and the message id becomes a bare "urn:uuid:".
    if (FAILED(g_pComApi->CoCreateGuid(&guid))) return std::string();
    char text[40];
    // The lowercase 8-4-4-4-12 form is 36 characters plus the terminator, which fits in 40.
    std::snprintf(text, sizeof(text), "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned long>(guid.Data1),
                  guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

std::string CDiscoveredDeviceBase::ToUtf8(const std::wstring& text)
{
    // The length is passed explicitly, and an empty text skips the conversion call.
    return text.empty() ? std::string() : KvUtils::CStringUtils::WideToUtf8(text.c_str(), static_cast<int>(text.size()));
}

std::string CDiscoveredDeviceBase::BuildTransferGetRequest() const
{
    // A WS-Transfer Get addressed to the device uuid. Each call makes new message and sender ids.
    std::string request =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"><soap:Header><wsa:To>";
    request += XmlEscape(ToUtf8(m_uuid));
    request += "</wsa:To><wsa:Action>http://schemas.xmlsoap.org/ws/2004/09/transfer/Get</wsa:Action><wsa:MessageID>urn:uuid:";
    request += NewUuidText();
    request += "</wsa:MessageID><wsa:ReplyTo><wsa:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"
               "</wsa:Address></wsa:ReplyTo><wsa:From><wsa:Address>urn:uuid:";
    request += NewUuidText();
    request += "</wsa:Address></wsa:From></soap:Header><soap:Body/></soap:Envelope>";
    return request;
}

std::string CDiscoveredDeviceBase::BuildGetPrinterElementsRequest() const
{
    // A GetPrinterElements request that asks only for the printer description, addressed by the
    // device IP address.
    std::string request =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:UNS1=\"http://www.microsoft.com/windows/test/testdevice/11/2005\" "
        "xmlns:pri=\"http://schemas.microsoft.com/windows/2006/08/wdp/print\"><soap:Header><wsa:To>http://";
    request += XmlEscape(ToUtf8(m_ipAddress));
    request += ":3910/</wsa:To><wsa:Action>http://schemas.microsoft.com/windows/2006/08/wdp/print/GetPrinterElements"
               "</wsa:Action><wsa:MessageID>urn:uuid:";
    request += NewUuidText();
    request += "</wsa:MessageID><wsa:ReplyTo><wsa:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"
               "</wsa:Address></wsa:ReplyTo><wsa:From><wsa:Address>urn:uuid:";
    request += NewUuidText();
    request += "</wsa:Address></wsa:From><UNS1:ServiceIdentifier>uri:prn</UNS1:ServiceIdentifier></soap:Header><soap:Body>"
               "<pri:GetPrinterElementsRequest><pri:RequestedElements><pri:Name>pri:PrinterDescription</pri:Name>"
               "</pri:RequestedElements></pri:GetPrinterElementsRequest></soap:Body></soap:Envelope>";
    return request;
}

bool CDiscoveredDeviceBase::CacheSectionUsable() const
{
    // The uuid is used as the ini section name, so it must be non-empty and free of characters
    // that would break the file.
    return !m_uuid.empty() && !HasUnsafeProfileCharacters(m_uuid);
}

bool CDiscoveredDeviceBase::ReadFromCache()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveredDeviceBase::ReadFromCache");
    if (!CacheSectionUsable()) return false;
    // Read into temporaries: a partial entry must not wipe what the discovery message carried.
    std::wstring serial, model, manufacturer;
    int services = 0;
    const wchar_t* section = m_uuid.c_str();
    // Serial, model and manufacturer must each be present and non-empty, and Services must be
    // readable. Any miss returns false with the members unchanged.
    if (!m_pCacheFile->GetString(section, L"SerialNumber", serial) || serial.empty()) return false;
    if (!m_pCacheFile->GetString(section, L"ModelName", model) || model.empty()) return false;
    if (!m_pCacheFile->GetString(section, L"Manufacturer", manufacturer) || manufacturer.empty()) return false;
    if (!m_pCacheFile->GetInt(section, L"Services", services)) return false;
    m_serialNumber = serial;
    m_modelName = model;
    m_manufacturer = manufacturer;
    m_services = static_cast<DeviceServices>(services);
    return true;
}

bool CDiscoveredDeviceBase::WriteToCache()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveredDeviceBase::WriteToCache");
    // Only complete entries are written: a missing identity field or zero services keeps the
    // device out of the cache.
    if (m_uuid.empty() || m_serialNumber.empty() || m_modelName.empty() || m_manufacturer.empty() || m_services == 0) {
        return false;
    }
    // Everything here came from the network: a line break or a bracket would add lines or sections.
    if (!CacheSectionUsable() || HasUnsafeProfileCharacters(m_serialNumber) || HasUnsafeProfileCharacters(m_modelName) ||
        HasUnsafeProfileCharacters(m_manufacturer)) {
        KV_LOG_WARNING(L"Device not cached: its identity holds characters that an ini file cannot keep");
        return false;
    }
    const wchar_t* section = m_uuid.c_str();
    // The four keys are written one at a time under the uuid section, replacing any earlier
    // values.
    m_pCacheFile->WriteString(section, L"SerialNumber", m_serialNumber.c_str());
    m_pCacheFile->WriteString(section, L"ModelName", m_modelName.c_str());
    m_pCacheFile->WriteString(section, L"Manufacturer", m_manufacturer.c_str());
    m_pCacheFile->SetInt(section, L"Services", static_cast<int>(m_services));
    return true;
}

bool CDiscoveredDeviceBase::QueryMetadata()
{
    KV_LOG_FUNCTION(g_pLogDiscoveryLib, L"KvDiscovery::CDiscoveredDeviceBase::QueryMetadata");
    try {
        TraceServices(kvLogFunction, L"QueryMetadata - start-::Services: ", m_services);
        // Nothing is asked when uuid, serial and model are known and the services are either known
        // or cannot be queried for lack of an IP address. For example, a device without an IP and
        // with services 0 returns true here.
        if (!m_uuid.empty() && !m_serialNumber.empty() && !m_modelName.empty() && (m_services != 0 || m_ipAddress.empty())) {
            return true;
        }
        TraceServices(kvLogFunction, L"QueryMetadata - inside if loop -::Services: ", m_services);
        // A complete cache entry spares all network queries.
        if (ReadFromCache()) return true;
        TraceServices(kvLogFunction, L"QueryMetadata - inside ReadFromCache -::Services: ", m_services);

        // If answers could not be parsed, nothing is sent, and the device is reported as not
        // completed.
        if (!CanCreateDocuments(kvLogFunction)) return false;
        {
            CHttpQuery vedra(m_ipAddress, g_vedraPort);
            CHttpQuery transfer(m_ipAddress, g_transferPort);
            CHttpQuery print(m_ipAddress, g_printPort);
            std::string answer;
            const std::string get = BuildTransferGetRequest();
            // The same Get goes to the transfer port first, and to the print port only if that
            // query fails. The answer buffer is reused by the later queries.
            if (transfer.Query(L"/", L"POST", g_wszSoapHeader, get, answer, QueryTimeoutMs()) ||
                print.Query(L"/", L"POST", g_wszSoapHeader, get, answer, QueryTimeoutMs())) {
                const altova::NodePtr metadata = ParseAnswer(kvLogFunction, answer);
                // A path that does not match leaves its field as the discovery message set it.
                SelectText(metadata, g_wszSerialPath, &m_serialNumber);
                SelectText(metadata, g_wszManufacturerPath, &m_manufacturer);
                if (SelectText(metadata, g_wszPrinterServicePath, nullptr)) m_services |= DeviceService_Print9100;
            }
            // The printer description is asked for whenever Print9100 is set, whether it came from
            // the discovery message, the cache or the metadata just read.
            if ((m_services & DeviceService_Print9100) != 0) {
                std::wstring deviceId;
                if (print.Query(L"/", L"POST", g_wszSoapHeader, BuildGetPrinterElementsRequest(), answer, QueryTimeoutMs()) &&
                    SelectText(ParseAnswer(kvLogFunction, answer), g_wszDeviceIdPath, &deviceId)) {
                    const CDeviceIdParser parser(deviceId);
                    // When the device id is found, manufacturer and model are replaced by its MFG
                    // and MDL values.
                    m_manufacturer = parser.GetValue(L"MFG");
                    m_modelName = parser.GetValue(L"MDL");
                    // The manageability contract needs both MCT=MF and MCL=EN.
                    if (parser.GetValue(L"MCT") == L"MF" && parser.GetValue(L"MCL") == L"EN") {
                        m_services |= DeviceService_ManageabilityContract;
                    }
                }
                TraceServices(kvLogFunction, L"QueryMetadata - inside Service_PclPrint -::Services: ", m_services);
            }
            // Any parseable discovery tree marks the Vedra service. The scan and eSCL manifests
            // found in it add their own bits.
            if (vedra.Query(L"/DevMgmt/DiscoveryTree.xml", L"GET", std::wstring(), std::string(), answer, QueryTimeoutMs())) {
                const altova::NodePtr tree = ParseAnswer(kvLogFunction, answer);
                if (tree) {
                    m_services |= DeviceService_Vedra;
                    if (SelectText(tree, g_wszScanManifestPath, nullptr)) m_services |= DeviceService_RestScan;
                    if (SelectText(tree, g_wszEsclManifestPath, nullptr)) m_services |= DeviceService_eSCL;
                }
            }
        }
        // WriteToCache applies its own checks and may store nothing. Its result does not change
        // the true returned here.
        WriteToCache();
        return true;
    } catch (const std::bad_alloc&) {
        KV_LOG_WARNING(L"Out of memory while completing the device");
        return false;
    }
}

} // namespace KvDiscovery
