// Product information read from ProductConfigDyn, and the time-stamp document written to it.
#include "documents/tests/DocumentsTestSupport.h"

#include <gtest/gtest.h>

#include "documents/ProductInfo.h"

namespace {

using namespace KvDeviceModel;
using namespace KvDocumentsTest;
using KvUtils::TDisposablePtr;

const wchar_t* const kType = L"vedra:orvVedraProductConfigDyn";
const wchar_t* const kUri = L"/DevMgmt/ProductConfigDyn.xml";

// Wraps the given children in ProductInformation under a ProductConfigDyn root.
std::string Config(const std::string& information)
{
    return Document("prdcfgdyn2:ProductConfigDyn",
                    "<prdcfgdyn:ProductInformation>" + information + "</prdcfgdyn:ProductInformation>");
}

class ProductInformation : public ::testing::Test {
protected:
    // Initializes COM on the test thread before the cache loads any document.
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

    HRESULT Read(const std::string& text, ProductInfo& info)
    {
        // Serves the text under the ProductConfigDyn type and URI. A fresh helper then reads it
        // through the cache.
        m_printer.Serve(kType, kUri, text);
        CProductConfigDynDataAdaptorHelper helper(&m_printer.Cache());
        return helper.GetProductInfo(info, nullptr);
    }

    CPrinterDocuments m_printer;
};

TEST_F(ProductInformation, OnlyARevisionLeavesEveryOtherFieldAtItsStart)
{
    // Every field is given a value first, so the checks below show GetProductInfo resets info to
    // its starting values before filling it.
    ProductInfo info;
    info.SerialNumber = L"old";
    info.PasswordSet = true;
    info.RegionSetupCode = 5;
    info.SuccessfulAttemptsRemaining = 9;
    ASSERT_EQ(S_OK, Read(Config("<dd:Version><dd:Revision>2.4.1</dd:Revision></dd:Version>"), info));
    EXPECT_EQ(L"2.4.1", info.VersionRevision);
    EXPECT_EQ(L"", info.SerialNumber);
    EXPECT_EQ(L"", info.Manufacturer);
    EXPECT_FALSE(info.PasswordSet);
    // The starting values are an empty string, false, -1 for the region code, 0 for the counters,
    // and 1601-01-01 for the date.
    EXPECT_EQ(-1, info.RegionSetupCode);
    EXPECT_EQ(0, info.SuccessfulAttemptsRemaining);
    EXPECT_EQ(1601, info.VersionDate.wYear);
    EXPECT_EQ(1, info.VersionDate.wMonth);
    EXPECT_EQ(1, info.VersionDate.wDay);
}

TEST_F(ProductInformation, EveryFieldFromItsElement)
{
    ProductInfo info;
    ASSERT_EQ(S_OK, Read(Config("<dd:Version><dd:Revision>1.0</dd:Revision><dd:Date>2023-11-30</dd:Date></dd:Version>"
                                "<dd:MakeAndModel>SimPrinter-Delta</dd:MakeAndModel>"
                                "<dd:MakeAndModelBase>SimPrinter</dd:MakeAndModelBase>"
                                "<dd:SerialNumber>SIM2345</dd:SerialNumber><dd:UUID>u-1</dd:UUID>"
                                "<dd:PasswordStatus>set</dd:PasswordStatus>"
                                "<dd:RegionInformation><dd:SuccessfulAttemptsRemaining>3</dd:SuccessfulAttemptsRemaining>"
                                "<dd:FailedAttemptsRemaining>4</dd:FailedAttemptsRemaining>"
                                "<dd:RegionSetupCode>-7</dd:RegionSetupCode></dd:RegionInformation>"
                                "<prdcfgdyn:Manufacturer><dd:Name>Orv</dd:Name></prdcfgdyn:Manufacturer>"),
                         info));
    EXPECT_EQ(L"SimPrinter-Delta", info.MakeAndModel);
    EXPECT_EQ(L"SimPrinter", info.MakeAndModelBase);
    EXPECT_EQ(L"SIM2345", info.SerialNumber);
    EXPECT_EQ(L"Orv", info.Manufacturer);
    EXPECT_TRUE(info.PasswordSet);
    EXPECT_EQ(3, info.SuccessfulAttemptsRemaining);
    EXPECT_EQ(4, info.FailedAttemptsRemaining);
    // A negative region setup code is read as it stands.
    EXPECT_EQ(-7, info.RegionSetupCode);
    EXPECT_EQ(2023, info.VersionDate.wYear);
    EXPECT_EQ(11, info.VersionDate.wMonth);
    EXPECT_EQ(30, info.VersionDate.wDay);
}

TEST_F(ProductInformation, PasswordStatusAndManufacturerEdges)
{
    struct Case {
        const char* name;
        std::string information;
        bool passwordSet;
        const wchar_t* passwordStatus;
        const wchar_t* manufacturer;
    } cases[] = {
        {"not set", "<dd:PasswordStatus>notSet</dd:PasswordStatus>", false, L"notSet", L""},
        {"outside the enumeration", "<dd:PasswordStatus>locked</dd:PasswordStatus>", false, L"locked", L""},
        {"manufacturer without a name", "<prdcfgdyn:Manufacturer/>", false, L"", L""},
    };
    for (const Case& c : cases) {
        CPrinterDocuments printer;
        printer.Serve(kType, kUri, Config(c.information));
        CProductConfigDynDataAdaptorHelper helper(&printer.Cache());
        ProductInfo info;
        EXPECT_EQ(S_OK, helper.GetProductInfo(info, nullptr)) << c.name;
        EXPECT_EQ(c.passwordSet, info.PasswordSet) << c.name;
        EXPECT_EQ(c.passwordStatus, info.PasswordStatus) << c.name;
        EXPECT_EQ(c.manufacturer, info.Manufacturer) << c.name;
    }
}

TEST_F(ProductInformation, DownloadIdentifierAndServiceId)
{
    // The download identifier is hex text: "0A1B" becomes the bytes 0x0A and 0x1B.
    m_printer.Serve(kType, kUri, Config("<dd:FirmwareDownloadID>0A1B</dd:FirmwareDownloadID>"));
    CProductConfigDynDataAdaptorHelper helper(&m_printer.Cache());
    // Starts with three bytes, so the exact match below shows the vector is replaced.
    std::vector<uint8_t> id{9, 9, 9};
    EXPECT_EQ(S_OK, helper.GetFirmwareDownloadId(id, nullptr));
    EXPECT_EQ((std::vector<uint8_t>{0x0A, 0x1B}), id);
    std::wstring serviceId = L"kept";
    // This document has no ServiceID, so the read fails and serviceId keeps its earlier value.
    EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, helper.GetServiceID(serviceId, nullptr));
    EXPECT_EQ(L"kept", serviceId);
}

TEST_F(ProductInformation, MissingPartsAndUnreadableValuesAreNotAccessible)
{
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"no ProductInformation", Document("prdcfgdyn2:ProductConfigDyn", "<prdcfgdyn2:ProductSettings/>")},
        {"a download identifier that is no hex", Config("<dd:FirmwareDownloadID>XYZ</dd:FirmwareDownloadID>")},
    };
    for (const Case& c : cases) {
        CPrinterDocuments printer;
        printer.Serve(kType, kUri, c.text);
        CProductConfigDynDataAdaptorHelper helper(&printer.Cache());
        ProductInfo info;
        std::vector<uint8_t> id;
        const HRESULT read = helper.GetProductInfo(info, nullptr);
        const HRESULT download = helper.GetFirmwareDownloadId(id, nullptr);
        // The read is checked only for the case without ProductInformation. In the other case
        // ProductInformation exists, and only the identifier is unreadable.
        if (c.text.find("FirmwareDownloadID") == std::string::npos)
            EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, read) << c.name;
        EXPECT_EQ(KvErrorCode::ServiceError_ResourceNotAccessible, download) << c.name;
        // Neither a missing ProductInformation nor non-hex text such as "XYZ" yields any byte.
        EXPECT_TRUE(id.empty()) << c.name;
    }
    // With no cache, the helper reports ServiceError_NotInitialized.
    CProductConfigDynDataAdaptorHelper unbound(nullptr);
    ProductInfo info;
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, unbound.GetProductInfo(info, nullptr));
}

TEST_F(ProductInformation, AnUnreadableOptionalValueStaysUnknownAndTheIdentityStillCounts)
{
    // The identity fields, revision, make and model, and serial, must be read whatever happens to
    // the optional values.
    const std::string identity = "<dd:Version><dd:Revision>3.1</dd:Revision>%DATE%</dd:Version>"
                                 "<dd:MakeAndModel>SimPrinter-Delta</dd:MakeAndModel><dd:SerialNumber>SIM9</dd:SerialNumber>";
    const std::string counters = "<dd:SuccessfulAttemptsRemaining>%OK%</dd:SuccessfulAttemptsRemaining>"
                                 "<dd:FailedAttemptsRemaining>%FAILED%</dd:FailedAttemptsRemaining>"
                                 "<dd:RegionSetupCode>%CODE%</dd:RegionSetupCode>";
    struct Case {
        const char* name;
        const char* date;
        const char* successful;
        const char* failed;
        const char* code;
        WORD year;
        int32_t successfulRemaining;
        int32_t failedRemaining;
        int32_t regionSetupCode;
    } cases[] = {
        {"a date that is no date", "the day after", "3", "4", "7", 1601, 3, 4, 7},
        {"a date without its day", "2023-11", "3", "4", "7", 1601, 3, 4, 7},
        {"a region code that is no number", "2023-11-30", "3", "4", "US", 2023, 3, 4, -1},
        {"a region code beyond 32 bits", "2023-11-30", "3", "4", "99999999999", 2023, 3, 4, -1},
        {"a successful count that is no number", "2023-11-30", "many", "4", "7", 2023, 0, 4, 7},
        {"a failed count beyond 64 bits", "2023-11-30", "3", "99999999999999999999999", "7", 2023, 3, 0, 7},
        {"every optional value unreadable", "soon", "x", "y", "z", 1601, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // Replaces the marker's first occurrence. Every marker appears exactly once in its
        // template.
        auto fill = [](std::string text, const std::string& marker, const std::string& value) {
            return text.replace(text.find(marker), marker.size(), value);
        };
        const std::string information =
            fill(identity, "%DATE%", std::string("<dd:Date>") + c.date + "</dd:Date>") + "<dd:RegionInformation>" +
            fill(fill(fill(counters, "%OK%", c.successful), "%FAILED%", c.failed), "%CODE%", c.code) +
            "</dd:RegionInformation>";
        ProductInfo info;
        // Read still returns S_OK, because unreadable optional values are not an error.
        ASSERT_EQ(S_OK, Read(Config(information), info)) << c.name;
        EXPECT_EQ(L"3.1", info.VersionRevision) << c.name;
        EXPECT_EQ(L"SimPrinter-Delta", info.MakeAndModel) << c.name;
        EXPECT_EQ(L"SIM9", info.SerialNumber) << c.name;
        EXPECT_EQ(c.year, info.VersionDate.wYear) << c.name;
        EXPECT_EQ(c.successfulRemaining, info.SuccessfulAttemptsRemaining) << c.name;
        EXPECT_EQ(c.failedRemaining, info.FailedAttemptsRemaining) << c.name;
        EXPECT_EQ(c.regionSetupCode, info.RegionSetupCode) << c.name;
    }
}

TEST_F(ProductInformation, TheTimeStampCarriesNoMillisecondsAndTheZoneOnlyWhenAsked)
{
    struct Case {
        const char* name;
        bool hasZone;
        uint16_t zoneMinutes;
        const char* expected;
    } cases[] = {
        {"no zone", false, 120, "2024-02-29T13:05:09Z"},
        {"an hour ahead", true, 60, "2024-02-29T13:05:09+01:00"},
    };
    for (const Case& c : cases) {
        CProductConfigDynDataAdaptorHelper helper(&m_printer.Cache());
        // SYSTEMTIME order is year, month, day of week, day, hour, minute, second, milliseconds,
        // so this is 2024-02-29 13:05:09.987. The 987 must not show up in the stamp.
        SYSTEMTIME time = {2024, 2, 4, 29, 13, 5, 9, 987};
        TDisposablePtr<IXmlDocument> document;
        ASSERT_EQ(S_OK, helper.GetTimeStampCmd(time, c.hasZone, c.zoneMinutes, document.Receive())) << c.name;
        std::string text;
        ASSERT_EQ(S_OK, document->Serialize(text));
        // The saved form may use a prefix or a default namespace: find the element by local name.
        const size_t name = text.find("TimeStamp");
        ASSERT_NE(std::string::npos, name) << text;
        // The value is the text between the first '>' after the name and the next '<'.
        const size_t start = text.find('>', name) + 1;
        const std::string value = text.substr(start, text.find('<', start) - start);
        EXPECT_EQ(c.expected, value) << c.name << "\n" << text;
        // The stamp is written inside ProductSettings.
        EXPECT_NE(std::string::npos, text.find("ProductSettings")) << text;
    }
}

TEST_F(ProductInformation, TheFacadeNeedsAllItsParts)
{
    TDisposablePtr<CProductInfo> product = TDisposablePtr<CProductInfo>::Share(new CProductInfo());
    // Initialize is given null for two of its three parts and refuses with E_INVALIDARG. The calls
    // after it must then report ServiceError_NotInitialized.
    EXPECT_EQ(E_INVALIDARG, product->Initialize(nullptr, nullptr, &m_printer.Cache()));
    SYSTEMTIME time = {};
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, product->SetTimeStamp(time, false, 0, nullptr));
    ProductInfo info;
    EXPECT_EQ(KvErrorCode::ServiceError_NotInitialized, product->GetProductInfo(info, nullptr));
}

} // namespace
