// The vendor extension's value parsers. None of them fails: text that does not fit gives nothing.
#include "discovery/VendorExtensionParsers.h"

#include <cwchar>

namespace KvDiscovery {

CDeviceIdParser::CDeviceIdParser(const std::wstring& text) : m_text(text.c_str(), text.size()) {}

// Example: on "MFG:X;CMD:PCL;", GetValue(L"cmd") finds ";CMD:" at 5, so start = 5 + 1 + 4 = 10 and
// the next ';' is at 13, which gives "PCL". A value with no ';' after it runs to the end of the
// text.
std::wstring CDeviceIdParser::GetValue(const wchar_t* key) const
{
    if (key == nullptr || *key == L'\0') return std::wstring();
    KvUtils::CaseInsensitiveString pattern(key);
    pattern += L":";
    size_t start;
    // The key counts only at the very start or right after a ';', so "XCMD:" does not match "CMD".
    if (m_text.compare(0, pattern.size(), pattern) == 0) {
        start = pattern.size();
    } else {
        const size_t found = m_text.find(KvUtils::CaseInsensitiveString(L";") + pattern);
        if (found == KvUtils::CaseInsensitiveString::npos) return std::wstring();
        start = found + 1 + pattern.size();
    }
    const size_t end = m_text.find(L';', start);
    const size_t length = end == KvUtils::CaseInsensitiveString::npos ? KvUtils::CaseInsensitiveString::npos : end - start;
    // The substring is taken from the stored text, so the value keeps its own case even though the
    // key match ignores case.
    const KvUtils::CaseInsensitiveString value = m_text.substr(start, length);
    return std::wstring(value.c_str(), value.size());
}

namespace {

struct ServiceToken {
    const wchar_t* token;
    DeviceServices bit;
};

// Several tokens map to the same bit, so "DSD" and "VEDRA" both set DeviceService_Vedra.
const ServiceToken g_serviceTokens[] = {
    {L"Print9100", DeviceService_Print9100}, {L"RestScan", DeviceService_RestScan},
    {L"CIFS", DeviceService_CIFS},           {L"EWS", DeviceService_EWS},
    {L"DSD", DeviceService_Vedra},           {L"VEDRA", DeviceService_Vedra},
    {L"Fax", DeviceService_Fax},             {L"VedraFax", DeviceService_Fax},
    {L"eSCL", DeviceService_eSCL},
};

// Compared without regard to case; an unknown token adds no bit.
DeviceServices TokenBit(const std::wstring& piece)
{
    for (const ServiceToken& entry : g_serviceTokens) {
        if (_wcsicmp(piece.c_str(), entry.token) == 0) return entry.bit;
    }
    return 0;
}

} // namespace

CDeviceServicesParser::CDeviceServicesParser(const std::wstring& text) : m_text(text)
{
    size_t start = 0;
    // Splits on single spaces: "EWS  eSCL" gives "EWS", "" and "eSCL", and the empty piece adds
    // nothing. Empty text skips the loop and leaves no services.
    while (start <= m_text.size() && !m_text.empty()) {
        const size_t blank = m_text.find(L' ', start);
        const size_t end = blank == std::wstring::npos ? m_text.size() : blank;
        m_services |= TokenBit(m_text.substr(start, end - start));
        if (blank == std::wstring::npos) break;
        start = blank + 1;
    }
}

// Any other text leaves AdapterType_None.
CAdapterTypeParser::CAdapterTypeParser(const std::wstring& text)
{
    if (_wcsicmp(text.c_str(), L"Ethernet") == 0) {
        m_adapterType = AdapterType_Ethernet;
    } else if (_wcsicmp(text.c_str(), L"WifiEmbedded") == 0 || _wcsicmp(text.c_str(), L"WifiAccessory") == 0) {
        m_adapterType = AdapterType_Wireless;
    }
}

CDeviceAddressParser::CDeviceAddressParser(const std::wstring& text) : m_text(text)
{
    std::wstring work = m_text;
    if (work.size() >= 7 && _wcsnicmp(work.c_str(), L"http://", 7) == 0) work.erase(0, 7);
    // The address and its port end at the path; a port that is no number leaves no address either.
    const std::wstring hostPort = work.substr(0, work.find(L'/'));
    if (KvUtils::CStringUtils::IsIPv4Address(hostPort)) {
        // The port is cut off after the check, so the address is only the text before the ':'.
        m_address = hostPort.substr(0, hostPort.find(L':'));
        return;
    }
    const size_t close = work.find(L']');
    // "[fe80::1%4]:80/x" becomes "fe80::1%4". Text without brackets is checked whole, path
    // included.
    if (close != std::wstring::npos && !work.empty() && work[0] == L'[') work = work.substr(1, close - 1);
    if (KvUtils::CStringUtils::IsIPv6Address(work)) m_address = work;
}

bool IsManageabilityContractMarked(const std::wstring& contract)
{
    const CDeviceIdParser parser(contract);
    // Both values must match exactly and with case, unlike the keys.
    return parser.GetValue(L"wsmct") == L"MF" && parser.GetValue(L"wsmcl") == L"EN";
}

} // namespace KvDiscovery
