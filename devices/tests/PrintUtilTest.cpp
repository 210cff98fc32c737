// The print utility and the port-monitor records against the fake spooler: driver removal with its
// retries, monitor and folder; purging queues; the record layouts; and the refusal of names that
// would reach outside their one path or port segment.
#include "devices/tests/FakeDeviceTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "devices/DeviceErrors.h"
#include "devices/PortData.h"
#include "devices/PrintUtil.h"
#include "foundation/utils/FileUtils.h"
#include "foundation/utils/PathUtils.h"

namespace
{

using namespace KvDeviceManager;
using namespace KvFakeTree;
using namespace KvErrorCode;

// A scratch printer driver directory with one folder per driver and a neighbour that must survive.
class CDriverDirectory
{
public:
    // Builds "<temp>\kv-drivers-<process id>-<tick count>\3" so that runs in parallel don't share
    // folders. Inside it go three driver folders, each with a "driver.dll", and a "shared.dll" at
    // the directory level. A removal that reaches past its one folder would then leave a visible
    // gap.
    CDriverDirectory()
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        wchar_t name[64] = {};
        // The array starts zeroed and at most 63 characters are written into it, so the name stays
        // terminated even when _snwprintf truncates.
        _snwprintf(name, 63, L"kv-drivers-%lu-%lu", static_cast<unsigned long>(GetCurrentProcessId()),
                   static_cast<unsigned long>(GetTickCount()));
        m_root = KvUtils::CPathUtils::CombinePath(temp, name);
        // The driver directory is one level below the scratch root. The destructor can then remove
        // everything at once, and the tests can still check that the directory itself survived.
        m_directory = KvUtils::CPathUtils::CombinePath(m_root, L"3");
        CreateDirectoryW(m_root.c_str(), nullptr);
        CreateDirectoryW(m_directory.c_str(), nullptr);
        // Only "SimPrinterAlpha_PCL" is meant to go when the PCL driver is removed.
        // "SimPrinterAlphaFax" and "Neighbour" are siblings that every test expects to outlive the
        // removal.
        for (const wchar_t* folder : {L"SimPrinterAlpha_PCL", L"SimPrinterAlphaFax", L"Neighbour"})
        {
            const std::wstring path = Folder(folder);
            CreateDirectoryW(path.c_str(), nullptr);
            std::ofstream(KvUtils::CPathUtils::CombinePath(path, L"driver.dll").c_str()) << "driver";
        }
        std::ofstream(KvUtils::CPathUtils::CombinePath(m_directory, L"shared.dll").c_str()) << "shared";
    }
    // Removes the whole scratch root, including anything a failing test left behind.
    ~CDriverDirectory() { KvUtils::CFileUtils::RemoveDirectoryTree(m_root, true); }
    const std::wstring& Path() const { return m_directory; }
    std::wstring Folder(const wchar_t* name) const { return KvUtils::CPathUtils::CombinePath(m_directory, name); }
    bool Exists(const wchar_t* name) const { return KvUtils::CPathUtils::DirectoryExists(Folder(name)); }
    // True only while the driver directory, its "Neighbour" folder and "shared.dll" all still
    // exist. A removal that climbed above or spread beside its own folder makes it false.
    bool DirectoryIntact() const
    {
        return KvUtils::CPathUtils::DirectoryExists(m_directory) && Exists(L"Neighbour") &&
               KvUtils::CFileUtils::FileExists(KvUtils::CPathUtils::CombinePath(m_directory, L"shared.dll"));
    }

private:
    std::wstring m_root;
    std::wstring m_directory;
};

TEST(PrintUtil, DriverRemovalRetriesWhileInUseAndStillRemovesTheFolder)
{
    // inUseAnswers is how many times the fake spooler answers "in use" before it deletes.
    // deleteError and monitorError are the spooler's answers to the driver and monitor deletions.
    // The last three fields are the expected delete attempts, total sleep and whether the monitor
    // deletion was attempted.
    struct Case
    {
        const char* name;
        int inUseAnswers;
        DWORD deleteError;
        DWORD monitorError;
        HRESULT result;
        int attempts;
        DWORD slept;
        bool monitorDeleted;
    };
    // The retries are 2000 ms apart and capped at five attempts. Two "in use" answers give three
    // attempts and 4000 ms. Nine answers stop at the fifth attempt after four waits (8000 ms),
    // with AccessDenied and no monitor deletion. A monitor still in use still counts as success. A
    // monitor that needs a restart turns S_OK into RebootRequired.
    const Case cases[] = {
        {"RemovedAtOnceWithItsMonitor", 0, 0, 0, S_OK, 1, 0, true},
        {"InUseTwiceThenRemoved", 2, 0, 0, S_OK, 3, 4000, true},
        {"InUseForGood", 9, 0, 0, DevMgrError_AccessDenied, 5, 8000, false},
        {"RestartNeeded", 0, ERROR_SUCCESS_REBOOT_REQUIRED, 0, DevMgrError_RebootRequired, 1, 0, false},
        {"OtherFailure", 0, ERROR_ACCESS_DENIED, 0, DevMgrError_SystemCallFailed, 1, 0, false},
        {"MonitorStillUsedCountsAsRemoved", 0, 0, ERROR_PRINT_MONITOR_IN_USE, S_OK, 1, 0, true},
        {"MonitorRemovalNeedsRestart", 0, 0, ERROR_SUCCESS_RESTART_REQUIRED, DevMgrError_RebootRequired, 1, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CDriverDirectory directory;
        FakeTree tree = CompositePrinterTree();
        tree.driverDirectory = directory.Path();
        tree.drivers[0].inUseAnswers = c.inUseAnswers;
        tree.drivers[0].deleteError = c.deleteError;
        tree.drivers[0].monitorDeleteError = c.monitorError;
        CFakeWindows windows(tree);
        // The lower-case name still finds the driver, and the spooler is asked with the driver's
        // stored spelling, as the expected call list shows.
        EXPECT_EQ(c.result, CPrintUtil::UninstallPrinterDriver(L"simprinter alpha pcl"));
        // Each attempt appears as one "delete driver" call. The monitor deletion follows the last
        // attempt only in the cases that reach it.
        std::vector<std::wstring> expected(c.attempts, L"delete driver SimPrinter Alpha PCL");
        if (c.monitorDeleted)
            expected.push_back(L"delete monitor SimPrinter Language Monitor");
        EXPECT_EQ(expected, windows.calls);
        EXPECT_EQ(c.slept, windows.sleptMs);
        // The folder named from the hardware id goes whatever the spooler answered.
        EXPECT_FALSE(directory.Exists(L"SimPrinterAlpha_PCL"));
        EXPECT_TRUE(directory.Exists(L"SimPrinterAlphaFax"));
        EXPECT_TRUE(directory.DirectoryIntact());
    }
}

TEST(PrintUtil, DriverFolderFromAHardwareIdIsOneSafeFolderOrNothing)
{
    // The folder name is the text after the last backslash, with '&' turned into '_'. The result
    // is empty whenever that text could name anything but one plain folder: empty, "." or "..",
    // text with forward slashes, a drive prefix, or a device name such as "NUL".
    struct Case
    {
        const char* name;
        std::wstring hardwareId;
        std::wstring folder;
    };
    const Case cases[] = {
        {"LastPartWithAmpersands", L"USBPRINT\\SimPrinterAlpha&PCL", L"SimPrinterAlpha_PCL"},
        {"NoBackslash", L"SimPrinterAlpha&PCL", L"SimPrinterAlpha_PCL"},
        {"EmptyLastPart", L"USBPRINT\\", L""},
        {"ParentFolder", L"USBPRINT\\..", L""},
        {"CurrentFolder", L"USBPRINT\\.", L""},
        {"ForwardSlashes", L"USBPRINT\\../../Windows", L""},
        {"DriveRelative", L"USBPRINT\\C:Windows", L""},
        {"DeviceName", L"USBPRINT\\NUL", L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.folder, CPrintUtil::DriverFolderName(c.hardwareId));
    }
    // Removing a driver whose hardware id names the driver directory's parent leaves it alone.
    for (const wchar_t* hostile : {L"USBPRINT\\..", L"USBPRINT\\", L"USBPRINT\\.", L"..\\.."})
    {
        CDriverDirectory directory;
        FakeTree tree = CompositePrinterTree();
        // The driver directory here is "Neighbour", so ".." would mean the "3" folder that
        // DirectoryIntact checks. An empty or "." folder name would mean "Neighbour" itself.
        tree.driverDirectory = directory.Folder(L"Neighbour");
        tree.drivers[0].hardwareId = hostile;
        CFakeWindows windows(tree);
        // The removal still succeeds: an unusable folder name only skips the folder step.
        EXPECT_EQ(S_OK, CPrintUtil::UninstallPrinterDriver(L"SimPrinter Alpha PCL"));
        EXPECT_TRUE(directory.DirectoryIntact());
        // "Neighbour" keeps its own "driver.dll", so an empty folder name did not turn into
        // removing the driver directory itself.
        EXPECT_TRUE(KvUtils::CFileUtils::FileExists(directory.Folder(L"Neighbour") + L"\\driver.dll"));
    }
}

TEST(PrintUtil, UnknownDriverTouchesNothing)
{
    CFakeWindows windows(CompositePrinterTree());
    // An unknown driver gives DeviceNotFound and an empty name gives InvalidArg. Neither reaches
    // the spooler, so the call list stays empty.
    EXPECT_EQ(DevMgrError_DeviceNotFound, CPrintUtil::UninstallPrinterDriver(L"Another Driver"));
    EXPECT_EQ(DevMgrError_InvalidArg, CPrintUtil::UninstallPrinterDriver(L""));
    EXPECT_TRUE(windows.calls.empty());
}

TEST(PrintUtil, PurgeWaitsBoundedForAnEmptyQueue)
{
    struct Case
    {
        const char* name;
        int jobs;
        bool purgeClears;
        HRESULT result;
        size_t purges;
        DWORD slept;
    };
    // One purge is counted as one call, and the queue is checked once a second after it. Three
    // jobs that a purge clears take one purge and 1000 ms. A stuck job takes 10 rounds × 10 checks
    // × 1000 ms = 100000 ms, and the call still returns S_OK. An empty queue is neither purged nor
    // waited on.
    const Case cases[] = {
        {"EmptyQueueIsNotPurged", 0, true, S_OK, 0, 0},
        {"JobsGoWithOnePurge", 3, true, S_OK, 1, 1000},
        // A job that never leaves: ten rounds of one purge and ten checks a second apart.
        {"StuckJobEndsAfterTheLastRound", 1, false, S_OK, 10, 100000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeTree tree = CompositePrinterTree();
        tree.queues[0].jobs = c.jobs;
        tree.queues[0].purgeClearsJobs = c.purgeClears;
        CFakeWindows windows(tree);
        EXPECT_EQ(c.result, CPrintUtil::DeleteAllPrintJobs(L"SimPrinter Alpha (USB)"));
        EXPECT_EQ(c.purges, windows.calls.size());
        EXPECT_EQ(c.slept, windows.sleptMs);
        // Every printer handle the purge opened has been closed again, whichever way the case
        // ended.
        EXPECT_EQ(0, windows.openPrinters);
    }
    CFakeWindows windows(CompositePrinterTree());
    // A queue that doesn't exist is a failed system call here, not InvalidArg as in the data
    // getters below.
    EXPECT_EQ(DevMgrError_SystemCallFailed, CPrintUtil::DeleteAllPrintJobs(L"No Such Queue"));
}

TEST(PrintUtil, QueuesAreFoundByTheirDevnode)
{
    CFakeWindows windows(CompositePrinterTree());
    std::wstring name;
    // The devnode id is matched without regard to letter case, and the queue's own name comes
    // back.
    EXPECT_EQ(S_OK, CPrintUtil::FindPrinterName(L"usbprint\\simprinter_alpha_fax\\8&q&0&usb002", name));
    EXPECT_EQ(L"SimPrinter Alpha Fax", name);
    EXPECT_EQ(DevMgrError_DeviceNotFound, CPrintUtil::FindPrinterName(L"USBPRINT\\NONE\\1", name));
    EXPECT_EQ(DevMgrError_InvalidArg, CPrintUtil::FindPrinterName(L"", name));
    EXPECT_EQ(0, windows.openPrinters);
}

// The raw UTF-16 bytes of the text, two per character. No terminator is added, so
// std::wstring(L"SimPrinter\0", 11) gives 22 bytes and L"SimPrinter" gives 20.
std::vector<BYTE> Bytes(const std::wstring& text)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(text.data());
    return std::vector<BYTE>(p, p + text.size() * sizeof(wchar_t));
}

TEST(PrintUtil, PrinterDataIsOneStringWithoutItsTerminator)
{
    struct Case
    {
        const char* name;
        DWORD type;
        std::vector<BYTE> stored;
        bool present;
        DWORD error;
        HRESULT result;
        std::wstring value;
    };
    // Text with or without its stored terminator reads the same, and zero bytes read as empty
    // text. Wrong types and errors leave the caller's "kept" untouched. ERROR_ACCESS_DENIED maps
    // to AccessDenied, a missing value to PrinterDataNotFound, and any other spooler error to
    // SystemCallFailed.
    const Case cases[] = {
        {"Text", REG_SZ, Bytes(std::wstring(L"SimPrinter\0", 11)), true, 0, S_OK, L"SimPrinter"},
        {"TextWithoutTerminator", REG_SZ, Bytes(L"SimPrinter"), true, 0, S_OK, L"SimPrinter"},
        {"OnlyTheTerminator", REG_SZ, Bytes(std::wstring(L"\0", 1)), true, 0, S_OK, L""},
        {"NoBytesAtAll", REG_SZ, {}, true, 0, S_OK, L""},
        {"MultiString", REG_MULTI_SZ, Bytes(std::wstring(L"a\0b\0\0", 5)), true, 0, DevMgrError_PrinterDataWrongType, L"kept"},
        {"Missing", REG_SZ, {}, false, 0, DevMgrError_PrinterDataNotFound, L"kept"},
        {"AccessDenied", REG_SZ, {}, false, ERROR_ACCESS_DENIED, DevMgrError_AccessDenied, L"kept"},
        {"OtherSpoolerError", REG_SZ, {}, false, ERROR_INVALID_DATA, DevMgrError_SystemCallFailed, L"kept"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeTree tree = CompositePrinterTree();
        if (c.present)
            tree.queues[0].data[L"DsSpooler/printerName"] = {c.type, c.stored};
        tree.queues[0].dataError = c.error;
        CFakeWindows windows(tree);
        std::wstring value = L"kept";
        EXPECT_EQ(c.result, CPrintUtil::GetPrinterDataValue(L"SimPrinter Alpha (USB)", L"DsSpooler", L"printerName", value));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(0, windows.openPrinters);
    }
    CFakeWindows windows(CompositePrinterTree());
    std::wstring value;
    EXPECT_EQ(DevMgrError_InvalidArg, CPrintUtil::GetPrinterDataValue(L"No Such Queue", L"PnPData", L"DeviceInstanceId", value));
    // An unknown queue and an empty key name are both rejected as InvalidArg before any lookup
    // result is returned.
    EXPECT_EQ(DevMgrError_InvalidArg, CPrintUtil::GetPrinterDataValue(L"SimPrinter Alpha (USB)", L"", L"DeviceInstanceId", value));
}

TEST(PrintUtil, ContainerIdentifierIsStoredAsSixteenBytes)
{
    const GUID container = {0x5A7E1B2C, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
    struct Case
    {
        const char* name;
        DWORD error;
        HRESULT result;
    };
    // ERROR_ACCESS_DENIED maps to AccessDenied and ERROR_INVALID_PARAMETER to InvalidArg. Any
    // other error maps to SystemCallFailed.
    const Case cases[] = {
        {"Stored", 0, S_OK},
        {"AccessDenied", ERROR_ACCESS_DENIED, DevMgrError_AccessDenied},
        {"InvalidParameter", ERROR_INVALID_PARAMETER, DevMgrError_InvalidArg},
        {"OtherError", ERROR_NOT_ENOUGH_MEMORY, DevMgrError_SystemCallFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeTree tree = CompositePrinterTree();
        tree.queues[0].dataError = c.error;
        CFakeWindows windows(tree);
        EXPECT_EQ(c.result, CPrintUtil::SetPrinterDataValue(L"SimPrinter Alpha (USB)", container));
        if (c.result == S_OK)
        {
            // The check reads the fake's own copy of the tree, since the local tree was copied
            // into it before the call.
            const auto& stored = windows.tree.queues[0].data[L"PnPData/DeviceContainerID"];
            EXPECT_EQ(static_cast<DWORD>(REG_BINARY), stored.first);
            ASSERT_EQ(16u, stored.second.size());
            // The 16 stored bytes are the GUID exactly as laid out in memory, with no text form in
            // between.
            EXPECT_EQ(0, memcmp(&container, stored.second.data(), 16));
        }
        EXPECT_EQ(0, windows.openPrinters);
    }
    CFakeWindows windows(CompositePrinterTree());
    EXPECT_EQ(DevMgrError_InvalidArg, CPrintUtil::SetPrinterDataValue(L"No Such Queue", container));
}

TEST(PrintUtil, DriverNamesAndWsdPorts)
{
    CFakeWindows windows(CompositePrinterTree());
    std::wstring driver;
    EXPECT_EQ(S_OK, CPrintUtil::GetPrinterDriverName(L"SimPrinter Alpha Fax", driver));
    EXPECT_EQ(L"SimPrinter Alpha Fax", driver);
    EXPECT_EQ(DevMgrError_InvalidArg, CPrintUtil::GetPrinterDriverName(L"No Such Queue", driver));
    // The lower-case port name counts as WSD. "WSD-missing" shows that the prefix alone is not
    // enough.
    EXPECT_TRUE(CPrintUtil::IsWSDPrinter(L"wsd-7c1e-0001"));
    EXPECT_FALSE(CPrintUtil::IsWSDPrinter(L"USB001"));
    EXPECT_FALSE(CPrintUtil::IsWSDPrinter(L"WSD-missing"));
    EXPECT_EQ(0, windows.openPrinters);
}

// Reads the NUL-terminated wide text that starts at a byte offset. It relies on the zero bytes
// that follow each field.
std::wstring FieldAt(const BYTE* record, size_t offset)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(record + offset));
}

TEST(PortData, AddPortRecordHasItsThreeFieldsAtTheirPlaces)
{
    CFakeWindows windows(CompositePrinterTree());
    CPortData data(true);
    ASSERT_EQ(S_OK, data.SetPortData(L"ORV_SN0001", L"SN0001", L"SimPrinter Alpha"));
    ASSERT_EQ(S_OK, data.OpenTransceiveInterface(L"SimPrinter Alpha"));
    EXPECT_EQ(L",XcvMonitor Orv Discovery Port Monitor (SimPrinter Alpha)", data.GetTransceiveName());
    DWORD status = 99;
    ASSERT_EQ(S_OK, data.SendCommand(L"AddPort", status));
    EXPECT_EQ(0u, status);
    const std::vector<BYTE>& sent = windows.lastXcvInput;
    // The record is three fixed 128-byte fields (64 wide characters each), at byte offsets 0, 128
    // and 256. "ORV_SN0001" has 10 characters and its terminator ends at byte 21, so the check
    // below expects bytes 22 to 127 to be zero.
    ASSERT_EQ(kAddPortRecordBytes, sent.size());
    EXPECT_EQ(L"ORV_SN0001", FieldAt(sent.data(), 0));
    EXPECT_EQ(L"SN0001", FieldAt(sent.data(), 128));
    EXPECT_EQ(L"SimPrinter Alpha", FieldAt(sent.data(), 256));
    // Everything after each text is zero.
    for (size_t i = (10 + 1) * 2; i < 128; ++i)
        ASSERT_EQ(0, sent[i]) << i;
    data.ClosePrinter();
    EXPECT_EQ(0, windows.openPrinters);
    // Exactly one open of the monitor's transceive name and one command were recorded, and
    // ClosePrinter released the handle.
    EXPECT_EQ((std::vector<std::wstring>{L"open ,XcvMonitor Orv Discovery Port Monitor (SimPrinter Alpha)", L"xcv AddPort"}),
              windows.calls);
}

TEST(PortData, LocalPortSendsItsNameWithTheTerminator)
{
    CFakeWindows windows(CompositePrinterTree());
    CPortData data(false);
    ASSERT_EQ(S_OK, data.SetPortData(L"192.168.0.7_1", L"ignored", L"ignored"));
    // The local-port record is only the port name and its terminator: 13 characters give (13 + 1)
    // × 2 = 28 bytes. The serial and model are not stored.
    EXPECT_EQ((13u + 1) * 2, data.GetDataSize());
    ASSERT_EQ(S_OK, data.OpenTransceiveInterface(L"SimPrinter Alpha"));
    EXPECT_EQ(L",XcvMonitor Local Port", data.GetTransceiveName());
    DWORD status = 0;
    ASSERT_EQ(S_OK, data.SendCommand(L"AddPort", status));
    ASSERT_EQ(28u, windows.lastXcvInput.size());
    // Byte 26 is the low byte of the terminator that follows the 13 characters.
    EXPECT_EQ(0, windows.lastXcvInput[26]);
    EXPECT_EQ(L"192.168.0.7_1", FieldAt(windows.lastXcvInput.data(), 0));

    CDeletePortData remove(true);
    ASSERT_EQ(S_OK, remove.SetPortName(L"ORV_SN0001"));
    // A delete record has its own fixed size, with the port name at offset 0.
    EXPECT_EQ(kDeletePortRecordBytes, remove.GetDataSize());
    EXPECT_EQ(L"ORV_SN0001", FieldAt(remove.GetData(), 0));
}

TEST(PortData, NamesFromDevicesMustFitAndStayOneName)
{
    struct Case
    {
        const char* name;
        std::wstring port;
        std::wstring serial;
        std::wstring model;
        HRESULT result;
    };
    // 63 characters plus the terminator fill a 128-byte field exactly, so 63 fits and 64 is
    // refused. The table also refuses a serial with "..\", a comma in the port name, and an empty
    // port or serial.
    const std::wstring longest(63, L'S');
    const Case cases[] = {
        {"LongestFieldsFit", longest, longest, longest, S_OK},
        {"SerialTooLong", L"ORV_1", longest + L"S", L"SimPrinter", DevMgrError_InvalidArg},
        {"ModelTooLong", L"ORV_1", L"SN1", longest + L"M", DevMgrError_InvalidArg},
        {"PortTooLong", longest + L"P", L"SN1", L"SimPrinter", DevMgrError_InvalidArg},
        {"SerialClimbsOut", L"ORV_1", L"..\\..\\x", L"SimPrinter", DevMgrError_InvalidArg},
        {"PortWithComma", L"ORV,XcvMonitor", L"SN1", L"SimPrinter", DevMgrError_InvalidArg},
        {"EmptyPort", L"", L"SN1", L"SimPrinter", DevMgrError_InvalidArg},
        {"EmptySerial", L"ORV_1", L"", L"SimPrinter", DevMgrError_InvalidArg},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPortData data(true);
        EXPECT_EQ(c.result, data.SetPortData(c.port, c.serial, c.model));
        if (c.result == S_OK)
        {
            EXPECT_EQ(c.port, FieldAt(data.GetData(), 0));
            // Bytes 126 and 127 are the last wide character of the port field, which must still be
            // zero.
            EXPECT_EQ(0, data.GetData()[126] | data.GetData()[127]);  // the terminator still fits
        }
        else
            EXPECT_TRUE(data.GetPortName().empty());
    }
    CDeletePortData remove(true);
    // The delete record refuses a name that climbs out of its segment in the same way.
    EXPECT_EQ(DevMgrError_InvalidArg, remove.SetPortName(L"..\\PORT"));
}

} // namespace
