// Printer-given URIs reach the request line by many roads (job URLs, the discovery tree, resource
// maps, Locations): the HTTP client itself refuses a target the wire cannot carry unchanged, and
// nothing reaches the printer.
#include "documents/tests/DocumentsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include "documents/XmlDocumentSender.h"
#include "documents/tests/LoopbackPrinter.h"
#include "foundation/utils/Disposable.h"

namespace {

using namespace KvDocumentsTest;
using KvUtils::TDisposablePtr;

class RequestTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_client = TDisposablePtr<KvIOStack::IHTTPClient>(m_device.NewClient());
        ASSERT_TRUE(m_client);
    }

    CLoopbackPrinter m_device;
    TDisposablePtr<KvIOStack::IHTTPClient> m_client;  // released before the device stops
};

TEST_F(RequestTargets, ATargetTheWireCannotCarryUnchangedIsRefusedAndNothingIsSent)
{
    struct Case {
        const char* proves;
        const wchar_t* target;
    } const cases[] = {
        {"em spaces, which code page 1252 would make blanks", L"/Jobs/JobList/1\u2003HTTP/1.0\u2003X"},
        {"an en quad", L"/Jobs/JobList/1\u2000HTTP/1.0"},
        {"a six-per-em space", L"/Jobs/JobList/1\u2006HTTP/1.0"},
        {"an ideographic space", L"/Jobs/JobList/1\u3000HTTP/1.0"},
        {"a non-ASCII letter", L"/DevMgmt/Caf\u00e9.xml"},
        {"a letter outside code page 1252", L"/DevMgmt/\u0141.xml"},
        {"a blank", L"/Jobs/JobList/1 HTTP/1.0"},
        {"a header smuggled in", L"/Jobs/JobList/1\r\nX-Evil: 1"},
        {"a tab", L"/Jobs/JobList/1\tx"},
        {"DEL", L"/Jobs/JobList/1\x7f"},
        {"a C1 control", L"/Jobs/JobList/1\x85"},
    };
    const KvIOStack::EHTTPRequestMethod methods[] = {KvIOStack::HTTPMethodGet, KvIOStack::HTTPMethodPut,
                                                     KvIOStack::HTTPMethodPost};
    for (const Case& c : cases) {
        for (KvIOStack::EHTTPRequestMethod method : methods)
            EXPECT_EQ(E_INVALIDARG, m_client->Navigate(c.target, method, nullptr)) << c.proves;
    }
    EXPECT_TRUE(m_device.Requests().empty());

    // Every printable ASCII character but the blank is carried as it is.
    std::wstring printable = L"/";
    for (wchar_t c = L'!'; c <= L'~'; ++c)
        printable.push_back(c);
    EXPECT_EQ(S_OK, m_client->Navigate(printable.c_str(), KvIOStack::HTTPMethodGet, nullptr));
    const std::vector<RecordedRequest> requests = m_device.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(std::string(printable.begin(), printable.end()), requests[0].path);
}

// A settings PUT goes to the URI the printer registered for the resource: the sender's road ends at
// the same check.
TEST_F(RequestTargets, ASettingsPutToAnUnusableUriSendsNothing)
{
    CPrinterDocuments printer;
    TDisposablePtr<KvDeviceModel::IXmlDocument> document;
    ASSERT_EQ(S_OK, printer.Cache().CreateEmptyDocument(L"vedra:orvVedraProductConfigDyn", document.Receive()));
    KvDeviceModel::CXmlDocumentSender sender;
    sender.SetKeep(true);
    ASSERT_EQ(S_OK, sender.Initialize(m_client.Get()));
    const wchar_t* const uris[] = {L"/DevMgmt/ProductConfigDyn.xml\u2003HTTP/1.0\u2003X", L"/DevMgmt/Caf\u00e9.xml"};
    for (const wchar_t* uri : uris) {
        std::wstring eTag, location;
        KvIOStack::HTTPHeaderMap headers;
        EXPECT_EQ(E_INVALIDARG, sender.PutDocument(document.Get(), uri, eTag, location, headers, nullptr)) << Utf8(uri);
    }
    EXPECT_TRUE(m_device.Requests().empty());
}

} // namespace
