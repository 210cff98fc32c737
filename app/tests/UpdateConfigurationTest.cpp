// The update configuration, the per-version folders, the device list file and the update log, read
// from real files beside a program path in a fresh folder per case. Each row gives the files, the
// command line, and the exact outcome: InitFromFile's answer, the mediator's members and the text the
// update log gained.
#include <windows.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/TessaroMediator.h"
#include "app/tests/AppTestFiles.h"

using namespace KvTessaro;

namespace
{

// One file or folder, written into the program's folder before the mediator starts.
struct File
{
    const char* path;    // relative to the program's folder
    std::string content; // bytes; a path ending in "\\" makes a folder
};

struct Case
{
    const char* name;
    const wchar_t* arguments; // after the program path; "<dir>" is the program's folder
    // Written in order before the mediator starts; a later entry of the same path overwrites an
    // earlier one.
    std::vector<File> files;
    // What InitFromFile must answer; members and log are compared whether or not it accepts.
    bool accepted;
    const wchar_t* members; // see Render; "<dir>" is the program's folder
    std::wstring log;       // what the update log gained after its start line
};

// Copies each byte into one wide character, so it suits the ASCII case names and paths used here.
std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

std::wstring Replace(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    // The search resumes behind the inserted text, so a replacement that itself contains from is
    // not expanded again; each <dir> becomes the case's folder.
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::wstring Join(const StringList& values, const wchar_t* separator)
{
    std::wstring text;
    // The separator goes only between values, so an empty list joins to an empty string and a
    // single value stands alone.
    for (const std::wstring& value : values)
        text += (text.empty() ? L"" : separator) + value;
    return text;
}

std::wstring FilesByVersion(CTessaroMediator& m)
{
    std::wstring files;
    // Pairs come out in the container's own order, which the rows show as text order: 2.10.0 sorts
    // before 2.9.0.
    for (const auto& entry : m.GetFirmwareFileByVersion())
        files += (files.empty() ? L"" : L";") + entry.first + L":" + entry.second;
    return files;
}

// Puts every member the rows check into one line in a fixed order, so a single comparison covers
// the whole state and a difference shows where it lies.
std::wstring Render(CTessaroMediator& m)
{
    std::wstring ids;
    // Each version's download identifiers are joined with '+', the versions with ';', e.g.
    // 1.0:AA+0A;2.0:CC.
    for (const auto& entry : m.GetDownloadIdsByVersion())
        ids += (ids.empty() ? L"" : L";") + entry.first + L":" + Join(entry.second, L"+");
    const std::wstring files = FilesByVersion(m);
    // timeout= shows the stored text: a clamped value is replaced, so 4 shows as 5, but 30min is
    // in range and keeps its letters.
    return L"models=" + Join(m.GetModelNames(), L",") + L" model=" + m.GetModelName() + L" timeout=" + m.GetTimeOut() +
           L" verify=" + m.GetVerifyDownloadId() + L" skip=" + m.GetSkipFwVerification() + L" file=" +
           m.GetUpdateFile() + L" version=" + m.GetFirmwareVersion() + L" folders=" + Join(m.GetFolders(), L",") +
           L" ids=" + ids + L" files=" + files + L" users=" + Join(m.GetUserAddresses(), L",") + L" hosts=" +
           Join(m.GetUserHostNames(), L",");
}

// The bytes of a Unicode ini file: UTF-16 little-endian behind its byte order mark.
std::string Utf16File(const std::wstring& text)
{
    std::string bytes = "\xff\xfe";
    for (wchar_t c : text)
    {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

const std::string kFirmware = "firmware bytes";
// The count 36 spans the whole literal: it starts with a NUL byte, so without the count the string
// would be empty. The same junk serves as a configuration and as a device list, and both are
// refused.
const std::string kJunk = std::string("\x00\x01\xfe\xff junk ]]][[ = =\x00\r\n\x1b[ModelName\x00=1", 36);

// An update configuration without a time-out gets the smallest one.
#define KV_NO_TIMEOUT_LINE L"Timeout is not set! Adjusted to 5 mins (min timeout value)\n"

// What Render gives for a mediator that read nothing at all.
const wchar_t kNoMembers[] = L"models= model= timeout= verify= skip= file= version= folders= ids= files= users= hosts=";
// Logged after the failure lines of a device list that cannot be read.
const wchar_t kRetry[] = L"Remember to enclose the full path that contains space with double quote, for e.g -c "
                         L"\"C:\\My Document\\printer.txt\"\n";

// Folder row traced: with folders v2 (2.0, b.bin), v1 (1.0, no file) and v1b (1.0, its own b.bin),
// v1 inherits v2's file, so 1.0 maps to v2\b.bin. v1b, a second folder of 1.0, adds neither its
// file nor DD to the version, yet the UpdateFile member ends as the last file read, v1b\b.bin.
std::vector<Case> Cases()
{
    // Written byte for byte with LF line ends only; the rows show these read as well as the CR LF
    // of Utf16File.
    const std::string model = "[ModelName]\n1=Orv 100\n";
    // Names a firmware file relative to the program folder; Render shows it resolved, as
    // <dir>\fw.bin.
    const std::string fw = "[DeviceInfo]\nUpdateFile=fw.bin\n";
    // Time-out rows traced: 4 logs 4 and becomes 5, and 61 logs 61 and becomes 60. Both abc and
    // full-width digits log 0 and become 5. Twenty nines log 2147483647 and become 60. An empty
    // value counts as absent, and 30min logs 30. Numbered lists stop at the first missing or empty
    // key and log the keys left: keys 1, 2, 4, 5 read 1 and 2 and name 4, 5.
    return {
        {"MissingConfigurationReportsMissingModel", L"", {}, false, kNoMembers,
         L"KRV is running in normal mode.\nMissing printer modelname! Please check the configuration file\n"},
        {"JunkConfigurationReportsMissingModel", L"", {{"UnitRefresh.ini", kJunk}}, false, kNoMembers,
         L"KRV is running in normal mode.\nMissing printer modelname! Please check the configuration file\n"},
        {"MinimalConfigurationIsAccepted", L"", {{"UnitRefresh.ini", model + fw}, {"fw.bin", kFirmware}}, true,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE},
        {"ModelNamesAreSortedWithoutDuplicatesFirstReadIsTheModel", L"",
         {{"UnitRefresh.ini", "[ModelName]\n1=B\n2=A\n3=B\n" + fw}, {"fw.bin", kFirmware}}, true,
         L"models=A,B model=B timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: B\n" KV_NO_TIMEOUT_LINE},
        {"ListEndsAtTheFirstMissingKey", L"",
         {{"UnitRefresh.ini", "[ModelName]\n1=A\n3=C\n" + fw}, {"fw.bin", kFirmware}}, true,
         L"models=A model=A timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nList [ModelName] in <dir>\\UnitRefresh.ini ends at missing or empty key 2! "
         L"Keys not read: 3\nPrinter model: A\n" KV_NO_TIMEOUT_LINE},
        {"KeysAfterAGapInEveryListAreNamed", L"/c list.ini",
         {{"UnitRefresh.ini", "[ModelName]\n1=A\n[DeviceInfo]\nTimeOut=5\nVerifyDownloadID=1\n[FolderList]\n1=v1\n3=v3\n"},
          {"v1\\UnitRefresh.ini", "[DeviceInfo]\nUpdateFile=f.bin\nFirmwareVersion=1.0\n[DownloadID]\n1=AA\n2=\n3=BB\nx=CC\n"},
          {"v1\\f.bin", kFirmware},
          {"list.ini", "[IPAddress]\n1=10.0.0.1\n2=10.0.0.2\n4=10.0.0.4\n5=10.0.0.5\n[Hostname]\n2=p2\n"}},
         true,
         L"models=A model=A timeout=5 verify=1 skip= file=<dir>\\v1\\f.bin version=1.0 folders=v1 ids=1.0:AA "
         L"files=1.0:<dir>\\v1\\f.bin users=10.0.0.1,10.0.0.2 hosts=",
         L"KRV is running in user mode\nUser-specified file path is captured as <dir>\\list.ini\n"
         L"Reading IP addreses from user-specified file\n********************************************\n"
         L"List [IPAddress] in <dir>\\list.ini ends at missing or empty key 3! Keys not read: 4, 5\n"
         L"10.0.0.1\n10.0.0.2\nReading hostnames from user-specified file\n******************************************\n"
         L"List [Hostname] in <dir>\\list.ini ends at missing or empty key 1! Keys not read: 2\n"
         L"Printer model: A\nTimeout: 5\nVerifyDownloadID: true\n"
         L"List [FolderList] in <dir>\\UnitRefresh.ini ends at missing or empty key 2! Keys not read: 3\n"
         L"Firmware version: 1.0\n"
         L"List [DownloadID] in <dir>\\v1\\UnitRefresh.ini ends at missing or empty key 2! Keys not read: 3, x\n"},
        {"TimeOutFourIsRaisedToFive", L"",
         {{"UnitRefresh.ini", model + fw + "TimeOut=4\n"}, {"fw.bin", kFirmware}}, true,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\nTimeout: 4\n"
         L"Timeout is set too low! Adjusted to 5 mins (min timeout value)\n"},
        {"TimeOutAboveSixtyIsLoweredToSixty", L"",
         {{"UnitRefresh.ini", model + fw + "TimeOut=61\n"}, {"fw.bin", kFirmware}}, true,
         L"models=Orv 100 model=Orv 100 timeout=60 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\nTimeout: 61\n"
         L"Timeout is set too high! Adjust to 60 mins (max timeout value)\n"},
        {"TimeOutWithoutDigitsCountsAsZero", L"",
         {{"UnitRefresh.ini", model + fw + "TimeOut=abc\n"}, {"fw.bin", kFirmware}}, true,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\nTimeout: 0\n"
         L"Timeout is set too low! Adjusted to 5 mins (min timeout value)\n"},
        {"HugeTimeOutSaturatesInsteadOfOverflowing", L"",
         {{"UnitRefresh.ini", model + fw + "TimeOut=99999999999999999999\n"}, {"fw.bin", kFirmware}}, true,
         L"models=Orv 100 model=Orv 100 timeout=60 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\nTimeout: 2147483647\n"
         L"Timeout is set too high! Adjust to 60 mins (max timeout value)\n"},
        {"EmptyTimeOutCountsAsAbsent", L"",
         {{"UnitRefresh.ini", model + fw + "TimeOut=\n"}, {"fw.bin", kFirmware}}, true,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE},
        {"TimeOutInRangeIsKeptAsWritten", L"",
         {{"UnitRefresh.ini", model + fw + "TimeOut=30min\n"}, {"fw.bin", kFirmware}}, true,
         L"models=Orv 100 model=Orv 100 timeout=30min verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\nTimeout: 30\n"},
        // The run-time library's _wtoi reads full-width digits as 30; only ASCII digits count.
        {"TimeOutInFullWidthDigitsCountsAsZero", L"",
         {{"UnitRefresh.ini", Utf16File(L"[ModelName]\r\n1=Orv 100\r\n[DeviceInfo]\r\nUpdateFile=fw.bin\r\n"
                                        L"TimeOut=\uff13\uff10\r\n")},
          {"fw.bin", kFirmware}},
         true,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\nTimeout: 0\n"
         L"Timeout is set too low! Adjusted to 5 mins (min timeout value)\n"},
        {"VerifyDownloadIdOtherThanOneIsOff", L"",
         {{"UnitRefresh.ini", model + fw + "VerifyDownloadID=true\nSkipFWVerification=1\n"}, {"fw.bin", kFirmware}}, true,
         L"models=Orv 100 model=Orv 100 timeout=5 verify=true skip=1 file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE L"VerifyDownloadID: false\nSkip Firmware verificaton: true\n"},
        {"VerifyDownloadIdWithoutFoldersIsRefused", L"",
         {{"UnitRefresh.ini", model + fw + "VerifyDownloadID=1\n"}, {"fw.bin", kFirmware}}, false,
         L"models=Orv 100 model=Orv 100 timeout=5 verify=1 skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE L"VerifyDownloadID: true\n"
         L"Empty folder list! Please check the configuration file\n"},
        {"FoldersMapVersionsToIdentifiersAndFilesAFolderWithoutFileInheritsTheOneBefore", L"",
         {{"UnitRefresh.ini", model + "[DeviceInfo]\nVerifyDownloadID=1\n[FolderList]\n1=v2\n2=v1\n3=v1b\n"},
          {"v2\\UnitRefresh.ini", "[DeviceInfo]\nUpdateFile=b.bin\nFirmwareVersion=2.0\n[DownloadID]\n1=CC\n"},
          {"v2\\b.bin", kFirmware},
          {"v1\\UnitRefresh.ini", "[DeviceInfo]\nFirmwareVersion=1.0\n[DownloadID]\n1=AA\n2=0A\n"},
          {"v1b\\UnitRefresh.ini", "[DeviceInfo]\nUpdateFile=b.bin\nFirmwareVersion=1.0\n[DownloadID]\n1=DD\n"},
          {"v1b\\b.bin", kFirmware}},
         true,
         L"models=Orv 100 model=Orv 100 timeout=5 verify=1 skip= file=<dir>\\v1b\\b.bin version=1.0 folders=v2,v1,v1b "
         L"ids=1.0:AA+0A;2.0:CC files=1.0:<dir>\\v2\\b.bin;2.0:<dir>\\v2\\b.bin users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE L"VerifyDownloadID: true\nFirmware version: 2.0\n"
         L"Firmware version: 1.0\nFirmware version: 1.0\n"},
        // BB is listed by two versions (twice by one of them), CC by 2.10.0 and by a second folder of
        // 2.9.0 that does not count; the newest version as a person reads it is named, never the
        // last in text order or the last folder.
        {"AnIdentifierOfSeveralFoldersIsNamedWithTheNewestVersion", L"",
         {{"UnitRefresh.ini", model + fw + "VerifyDownloadID=1\n[FolderList]\n1=v210\n2=v29\n3=v29b\n"},
          {"fw.bin", kFirmware},
          {"v210\\UnitRefresh.ini", "[DeviceInfo]\nFirmwareVersion=2.10.0\n[DownloadID]\n1=BB\n2=CC\n3=BB\n"},
          {"v29\\UnitRefresh.ini", "[DeviceInfo]\nFirmwareVersion=2.9.0\n[DownloadID]\n1=AA\n2=BB\n"},
          {"v29b\\UnitRefresh.ini", "[DeviceInfo]\nFirmwareVersion=2.9.0\n[DownloadID]\n1=CC\n"}},
         true,
         L"models=Orv 100 model=Orv 100 timeout=5 verify=1 skip= file=<dir>\\fw.bin version=2.9.0 "
         L"folders=v210,v29,v29b ids=2.10.0:BB+CC+BB;2.9.0:AA+BB files=2.10.0:<dir>\\fw.bin;2.9.0:<dir>\\fw.bin "
         L"users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE L"VerifyDownloadID: true\n"
         L"Firmware version: 2.10.0\nFirmware version: 2.9.0\nFirmware version: 2.9.0\n"
         L"Download ID BB is listed in more than one folder: v210 (2.10.0), v29 (2.9.0); version 2.10.0 is used\n"},
        {"FolderWithoutConfigurationIsMissingItsVersion", L"",
         {{"UnitRefresh.ini", model + fw + "VerifyDownloadID=1\n[FolderList]\n1=nowhere\n"}, {"fw.bin", kFirmware}}, false,
         L"models=Orv 100 model=Orv 100 timeout=5 verify=1 skip= file=<dir>\\fw.bin version= folders=nowhere ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE L"VerifyDownloadID: true\n"
         L"Missing firmware version! Please check the configuration file\n"},
        {"FolderWithoutDownloadIdIsRefused", L"",
         {{"UnitRefresh.ini", model + fw + "VerifyDownloadID=1\n[FolderList]\n1=v1\n"},
          {"fw.bin", kFirmware},
          {"v1\\UnitRefresh.ini", "[DeviceInfo]\nFirmwareVersion=1.0\n"}},
         false,
         L"models=Orv 100 model=Orv 100 timeout=5 verify=1 skip= file=<dir>\\fw.bin version=1.0 folders=v1 ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE L"VerifyDownloadID: true\nFirmware version: 1.0\n"
         L"Missing download ID! Please check the configuration file\n"},
        {"FolderNamingAMissingFirmwareFileIsRefused", L"",
         {{"UnitRefresh.ini", model + "[DeviceInfo]\nVerifyDownloadID=1\n[FolderList]\n1=v1\n"},
          {"v1\\UnitRefresh.ini", "[DeviceInfo]\nUpdateFile=gone.bin\nFirmwareVersion=1.0\n[DownloadID]\n1=AA\n"}},
         false,
         L"models=Orv 100 model=Orv 100 timeout=5 verify=1 skip= file=<dir>\\v1\\gone.bin version= folders=v1 ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE L"VerifyDownloadID: true\nInvalid firmware file specified.\n"
         L"Failed to read configuration!\nPlease check the configuration file.\n"},
        {"MissingUpdateFileIsRefused", L"", {{"UnitRefresh.ini", model}}, false,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file= version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE L"Invalid firmware file specified.\n"
         L"Failed to read configuration!\nPlease check the configuration file.\n"},
        {"UpdateFileNamingAFolderIsRefused", L"", {{"UnitRefresh.ini", model + fw}, {"fw.bin\\", ""}}, false,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in normal mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE L"Invalid firmware file specified.\n"
         L"Failed to read configuration!\nPlease check the configuration file.\n"},
        {"SilentModeIsAnnounced", L"/silent", {{"UnitRefresh.ini", model + fw}, {"fw.bin", kFirmware}}, true,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         L"KRV is running in silent mode.\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE},
        {"DeviceListMixesAddressesAndHostNamesWithoutRepeats", L"/c list.ini /silent",
         {{"UnitRefresh.ini", model + fw},
          {"fw.bin", kFirmware},
          {"list.ini", "[IPAddress]\n1=10.0.0.1\n2=10.0.0.2\n3=10.0.0.1\n[Hostname]\n1=printer1\n2=10.0.0.1\n3=printer1\n4=%s%n%d\n"}},
         true,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= "
         L"users=10.0.0.1,10.0.0.2,printer1,10.0.0.1,%s%n%d hosts=printer1,10.0.0.1,%s%n%d",
         L"KRV is running in user mode\nUser-specified file path is captured as <dir>\\list.ini\n"
         L"Reading IP addreses from user-specified file\n********************************************\n"
         L"10.0.0.1\n10.0.0.2\nReading hostnames from user-specified file\n******************************************\n"
         L"printer1\n10.0.0.1\n%s%n%d\nPrinter model: Orv 100\n" KV_NO_TIMEOUT_LINE},
        {"DeviceListGivenWithAFolderIsUsedAsGiven", L"/c \"<dir>\\lists\\my list.ini\"",
         {{"UnitRefresh.ini", model + fw}, {"fw.bin", kFirmware}, {"lists\\my list.ini", "[Hostname]\n1=p\n"}}, true,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users=p hosts=p",
         L"KRV is running in user mode\nUser-specified file path is captured as <dir>\\lists\\my list.ini\n"
         L"Reading IP addreses from user-specified file\n********************************************\n"
         L"Reading hostnames from user-specified file\n******************************************\np\n"
         L"Printer model: Orv 100\n" KV_NO_TIMEOUT_LINE},
        {"MissingDeviceListIsRefusedWithTheQuotingHint", L"/c absent.ini",
         {{"UnitRefresh.ini", model + fw}, {"fw.bin", kFirmware}}, false,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         (std::wstring(L"KRV is running in user mode\nUser-specified file path is captured as <dir>\\absent.ini\n"
                       L"Reading IP addreses from user-specified file\n********************************************\n"
                       L"Reading hostnames from user-specified file\n******************************************\n"
                       L"Printer model: Orv 100\n" KV_NO_TIMEOUT_LINE L"Failed to read user-specified file!\nPlease check the user-specified file.\n") +
          kRetry)},
        {"JunkDeviceListIsRefusedLikeAnEmptyOne", L"/c junk.ini",
         {{"UnitRefresh.ini", model + fw}, {"fw.bin", kFirmware}, {"junk.ini", kJunk}}, false,
         L"models=Orv 100 model=Orv 100 timeout=5 verify= skip= file=<dir>\\fw.bin version= folders= ids= files= users= hosts=",
         std::wstring(L"KRV is running in user mode\nUser-specified file path is captured as <dir>\\junk.ini\n"
                      L"Reading IP addreses from user-specified file\n********************************************\n"
                      L"Reading hostnames from user-specified file\n******************************************\n"
                      L"Printer model: Orv 100\n" KV_NO_TIMEOUT_LINE L"Failed to read user-specified file!\nPlease check the user-specified file.\n") +
             kRetry},
    };
}

// A fresh program folder per case, named after it.
class ConfigurationFolder : public ::testing::Test
{
protected:
    // The folder is the temporary directory plus the process id and the row's name, so each row
    // and each test process gets its own; GetTempPathW's answer already ends in a backslash.
    void MakeFolder(const char* name)
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"kv_app_config_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                   Widen(name);
        // If the folder already exists the call fails and the folder is used as found.
        CreateDirectoryW(m_folder.c_str(), nullptr);
    }

    void WriteAll(const std::vector<File>& files)
    {
        // Files are written in row order, and a file may sit in folders no earlier entry listed;
        // Write makes them.
        for (const File& file : files)
            Write(Widen(file.path), file.content);
    }

    void Write(const std::wstring& relative, const std::string& content)
    {
        const std::wstring path = m_folder + L"\\" + relative;
        // CreateDirectoryW makes one level at a time, so every parent is made from the outside in:
        // lists\my list.ini first makes lists. Parents that already exist just fail.
        for (size_t at = relative.find(L'\\'); at != std::wstring::npos; at = relative.find(L'\\', at + 1))
            CreateDirectoryW((m_folder + L"\\" + relative.substr(0, at)).c_str(), nullptr);
        if (!relative.empty() && relative.back() == L'\\')
            return;
        // Binary mode writes the bytes as given: NULs stay and no CR is added before LF.
        FILE* stream = _wfopen(path.c_str(), L"wb");
        // A failed ASSERT here ends only this Write; the case goes on and fails later on the
        // missing file.
        ASSERT_NE(nullptr, stream);
        fwrite(content.data(), 1, content.size(), stream);
        fclose(stream);
    }

    // Raw bytes of the update log in the program's folder, CR LF included.
    std::string ReadLog() { return KvAppTest::ReadBytes(m_folder + L"\\UnitRefresh.log"); }

    // A mediator as the program starts it from that folder.
    void Start(CTessaroMediator& mediator, const std::wstring& commandLine)
    {
        // Configuration, firmware and log are all found beside this path, as the rows' <dir> paths
        // show; the program file itself need not exist.
        mediator.SetProgramPath(m_folder + L"\\UnitRefresh.exe");
        mediator.SetInstanceMutexName(L"kv_app_tests_" + std::to_wstring(GetCurrentProcessId()));
        mediator.SetCommandLine(commandLine.c_str());
        // Init must succeed before InitFromFile is asked.
        EXPECT_EQ(S_OK, mediator.Init());
    }

    // Full path of the case's program folder, without a trailing backslash.
    std::wstring m_folder;
};

// Runs GivesTheMembersAndTheLogLines once per row of Cases.
class UpdateConfiguration : public ConfigurationFolder, public ::testing::WithParamInterface<Case>
{
protected:
    void SetUp() override
    {
        // The folder is named after the row, so rows never share files.
        MakeFolder(GetParam().name);
        WriteAll(GetParam().files);
    }
};

// The log's own start line carries the date and time; everything after it is compared exactly.
std::string AfterStartLine(const std::string& log)
{
    const std::string marker = "Logging started on ";
    // rfind takes the last start line, the one this run wrote, even if the file held earlier runs.
    const size_t start = log.rfind(marker);
    // A missing or unfinished start line gives a marker text that no row expects, so the
    // comparison fails and shows it.
    if (start == std::string::npos)
        return "<no start line>";
    // The start line ends with a blank line, CR LF CR LF; what follows those four bytes is this
    // run's text.
    const size_t end = log.find("\r\n\r\n", start);
    return end == std::string::npos ? "<unterminated start line>" : log.substr(end + 4);
}

std::string OnDisk(const std::wstring& text)
{
    std::string bytes;
    for (wchar_t c : text)
    {
        // Each LF becomes CR LF as in the log file, and every character is narrowed one for one,
        // so L"a\nb" gives "a\r\nb"; expectations must stay ASCII.
        if (c == L'\n')
            bytes += '\r';
        bytes += static_cast<char>(c);
    }
    return bytes;
}

TEST_P(UpdateConfiguration, GivesTheMembersAndTheLogLines)
{
    const Case& c = GetParam();
    // The program path is quoted because the temporary folder may contain blanks; <dir> in the
    // arguments becomes the same folder.
    const std::wstring commandLine = Replace(L"\"" + m_folder + L"\\UnitRefresh.exe\" " + c.arguments, L"<dir>", m_folder);
    {
        CTessaroMediator mediator;
        Start(mediator, commandLine);
        EXPECT_EQ(c.accepted, mediator.InitFromFile());
        // Members are compared on refusal too: what was read before the failing step stays, e.g.
        // the model and time-out 5 when the update file is missing.
        EXPECT_EQ(Replace(c.members, L"<dir>", m_folder), Render(mediator));

        // Without download identifiers every printer takes the configured file.
        DeviceListEntry row;
        // Only a VerifyDownloadId of exactly 1 leaves the row without a file; "true" counts as
        // off, so that row gets UpdateFile.
        mediator.AssignUnverifiedFirmware(row);
        EXPECT_EQ(mediator.GetVerifyDownloadId() == L"1" ? std::wstring() : mediator.GetUpdateFile(), row.FirmwareFile);
    }
    const std::string log = ReadLog();
    // A fresh log begins with a blank line and then the start line, at offset 0.
    EXPECT_EQ(0u, log.find("\r\n\r\nLogging started on ")) << log;
    EXPECT_EQ(OnDisk(Replace(c.log, L"<dir>", m_folder)), AfterStartLine(log));
}

// Each row's name becomes its test's name, so names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(Files, UpdateConfiguration, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The configuration is read again at every Refresh. A deleted (or emptied) UpdateFile keeps the value
// read before, which is UnitRefresh.ini's own file: the per-version folders of an earlier pass named
// theirs for the printers of their identifiers only.
struct RereadCase
{
    // Also names the case's folder and its test.
    const char* name;
    std::vector<File> before; // the files of the first pass
    std::vector<File> after;  // written over them before the second pass
    const wchar_t* rowFile;   // the file a printer gets without download identifiers ("" with them)
    const wchar_t* files;     // the per-version files, as "version:file;..."; "<dir>" is the program's folder
};

std::vector<RereadCase> RereadCases()
{
    const std::string model = "[ModelName]\n1=Orv 100\n";
    // First pass with verification on: v1 has no UpdateFile and takes the configuration's fw.bin,
    // while v2 names its own v2.bin.
    const std::vector<File> verifying = {
        {"UnitRefresh.ini", model + "[DeviceInfo]\nUpdateFile=fw.bin\nVerifyDownloadID=1\n[FolderList]\n1=v1\n2=v2\n"},
        {"fw.bin", kFirmware},
        {"v1\\UnitRefresh.ini", "[DeviceInfo]\nFirmwareVersion=1.0\n[DownloadID]\n1=AA\n"},
        {"v2\\UnitRefresh.ini", "[DeviceInfo]\nUpdateFile=v2.bin\nFirmwareVersion=2.0\n[DownloadID]\n1=BB\n"},
        {"v2\\v2.bin", kFirmware}};
    // Removing the UpdateFile key leaves fw.bin in force. With verification off, a printer gets
    // <dir>\fw.bin and no per-version files remain. With verification on, 1.0 keeps fw.bin and 2.0
    // keeps v2\v2.bin. A new UpdateFile=new.bin replaces the value the folders set before.
    return {
        {"DeletedUpdateFileKeepsTheConfigurationsOwnOnceVerifyingIsOff", verifying,
         {{"UnitRefresh.ini", model + "[DeviceInfo]\nVerifyDownloadID=0\n"}},
         L"<dir>\\fw.bin", L""},
        {"EmptiedUpdateFileKeepsTheConfigurationsOwnOnceVerifyingIsOff", verifying,
         {{"UnitRefresh.ini", model + "[DeviceInfo]\nUpdateFile=\nVerifyDownloadID=0\n"}},
         L"<dir>\\fw.bin", L""},
        {"DeletedUpdateFileGivesAFolderWithoutFileTheConfigurationsOwn", verifying,
         {{"UnitRefresh.ini", model + "[DeviceInfo]\nVerifyDownloadID=1\n[FolderList]\n1=v1\n2=v2\n"}},
         L"", L"1.0:<dir>\\fw.bin;2.0:<dir>\\v2\\v2.bin"},
        {"DeletedUpdateFileKeepsTheValueReadBefore",
         {{"UnitRefresh.ini", model + "[DeviceInfo]\nUpdateFile=fw.bin\n"}, {"fw.bin", kFirmware}},
         {{"UnitRefresh.ini", model}},
         L"<dir>\\fw.bin", L""},
        {"ChangedUpdateFileIsTakenAfterTheFoldersFiles", verifying,
         {{"UnitRefresh.ini", model + "[DeviceInfo]\nUpdateFile=new.bin\nVerifyDownloadID=0\n"}, {"new.bin", kFirmware}},
         L"<dir>\\new.bin", L""},
    };
}

class UpdateConfigurationReread : public ConfigurationFolder, public ::testing::WithParamInterface<RereadCase>
{
protected:
    void SetUp() override
    {
        // Only the first pass's files; the second pass's are written inside the test.
        MakeFolder(GetParam().name);
        WriteAll(GetParam().before);
    }
};

TEST_P(UpdateConfigurationReread, KeepsTheConfigurationsOwnFirmwareFile)
{
    const RereadCase& c = GetParam();
    CTessaroMediator mediator;
    // No arguments: the run is in normal mode, without a device list.
    Start(mediator, L"\"" + m_folder + L"\\UnitRefresh.exe\"");
    ASSERT_TRUE(mediator.InitFromFile());
    // Only the listed files are overwritten; the rest, fw.bin among them, stay on disk, so
    // "deleted" means the key is gone from the configuration, not the file.
    WriteAll(c.after);
    // The second pass reads over the first one's members and must accept as well.
    ASSERT_TRUE(mediator.InitFromFile());
    DeviceListEntry row;
    mediator.AssignUnverifiedFirmware(row);
    // Empty for the verifying row, since with download identifiers files come by version instead.
    EXPECT_EQ(Replace(c.rowFile, L"<dir>", m_folder), row.FirmwareFile);
    // The per-version files after the second pass; none are left once verification is off.
    EXPECT_EQ(Replace(c.files, L"<dir>", m_folder), FilesByVersion(mediator));
}

INSTANTIATE_TEST_SUITE_P(Files, UpdateConfigurationReread, ::testing::ValuesIn(RereadCases()),
                         [](const ::testing::TestParamInfo<RereadCase>& info) { return std::string(info.param.name); });

// Checks the log's framing around one run: the earlier content, the start line, the body and the
// end line.
TEST(UpdateLog, AppendsToAnEarlierLogAndClosesWithItsEndLine)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // One folder per process, not per case; the log in it is rewritten from scratch below.
    const std::wstring folder = std::wstring(temp) + L"kv_app_log_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring logPath = folder + L"\\UnitRefresh.log";
    // A log left by an earlier run, which this run must keep and append to.
    FILE* stream = _wfopen(logPath.c_str(), L"wb");
    ASSERT_NE(nullptr, stream);
    fputs("an earlier run\r\n", stream);
    fclose(stream);
    {
        CTessaroMediator mediator;
        mediator.SetProgramPath(folder + L"\\UnitRefresh.exe");
        mediator.SetInstanceMutexName(L"kv_app_tests_" + std::to_wstring(GetCurrentProcessId()));
        mediator.SetCommandLine(L"UnitRefresh.exe");
        mediator.Init();
        mediator.Log(L"%s and %d: %s\n", L"text", 7, L"100% done %s"); // arguments are never formats
        // CloseLog writes the end line; the Log call after it must leave the file unchanged.
        mediator.CloseLog();
        mediator.Log(L"after the end\n");
    }
    std::string log;
    stream = _wfopen(logPath.c_str(), L"rb");
    ASSERT_NE(nullptr, stream);
    char chunk[4096];
    size_t count;
    // Reads the whole file in binary, so the CR LF pairs arrive as written.
    while ((count = fread(chunk, 1, sizeof chunk, stream)) > 0)
        log.append(chunk, count);
    fclose(stream);
    // The earlier text stays first, then a blank line before the start line: the log is appended
    // to, not replaced.
    EXPECT_EQ(0u, log.find("an earlier run\r\n\r\n\r\nLogging started on ")) << log;
    // The format's %s and %d are filled in, while the argument's own "100% done %s" is written as
    // it stands.
    EXPECT_NE(std::string::npos, log.find(" \r\n\r\nKRV is running in normal mode.\r\ntext and 7: 100% done %s\r\n"
                                          "\r\nLogging ended succesfully on "))
        << log;
    // Date and time each end with a blank: two blanks before "at", one before the line end.
    EXPECT_NE(std::string::npos, log.find("  at ")) << log;
    EXPECT_EQ(std::string::npos, log.find("after the end")) << log;
    // The end line is followed by a blank line, so the file ends in CR LF CR LF.
    EXPECT_EQ("\r\n\r\n", log.substr(log.size() - 4));
}

} // namespace
