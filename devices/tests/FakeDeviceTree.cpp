/*
 * Stands in for SetupAPI, the Configuration Manager, the registry, the spooler and the kernel's
 * Sleep, all of which read and change one FakeTree owned by CFakeWindows, so device-manager code
 * can run against a scripted machine. Devnode handles are positions in tree.devnodes plus one;
 * device-info sets are FakeSet pointers, registry keys are FakeKey pointers, and printer handles
 * are 0x1000 plus a queue's index, with one fixed handle for a transceiver. Each open set, key and
 * printer raises a counter that the matching close lowers, so a test can see leaks. Calls with
 * side effects append a line to calls, and tree.failures injects error codes looked up through
 * FailureOf. The API overrides stay installed for as long as the Fakes object lives.
 */
#include "devices/tests/FakeDeviceTree.h"

#include "devices/tests/FakeWindowsApis.h"

#include <cwctype>
#include <new>

namespace KvFakeTree
{

// Setup classes and interface classes as braced text. Matching elsewhere goes through EqualNoCase
// against StringFromGUID2 output, so both the upper-case and the lower-case spellings match.
const wchar_t kClassUsb[] = L"{36fc9e60-c465-11cf-8056-444553540000}";
const wchar_t kClassPrinter[] = L"{4d36e979-e325-11ce-bfc1-08002be10318}";
const wchar_t kClassImage[] = L"{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
const wchar_t kClassDiskDrive[] = L"{4d36e967-e325-11ce-bfc1-08002be10318}";
const wchar_t kClassUsbDevice[] = L"{88bae032-5a81-49f0-bc3d-a4ff138216d6}";
const wchar_t kInterfaceUsbPrint[] = L"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";
const wchar_t kInterfaceImage[] = L"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
const wchar_t kInterfaceVolume[] = L"{53F5630D-B6BF-11D0-94F2-00A0C91EFB8B}";

namespace
{

// Kept in lower case because OpenKey lowercases the requested path before comparing it with these
// prefixes.
const wchar_t kEnumRoot[] = L"system\\currentcontrolset\\enum\\";
const wchar_t kClassRoot[] = L"system\\currentcontrolset\\control\\class\\";
const wchar_t kParametersSuffix[] = L"\\device parameters";

// Lowers one character at a time with towlower; the text is taken by value and returned changed.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    return Lower(a) == Lower(b);
}

// A braced GUID is 38 characters, so 40 leaves room for the NUL.
std::wstring GuidText(const GUID* guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(*guid, text, 40);
    return text;
}

// A set holds either devnode handles, for class and enumerator listings, or one interface path,
// for interface listings. The SetupDi calls each read whichever part their kind uses.
struct FakeSet
{
    std::vector<DEVINST> members;
    std::wstring interfacePath;
};

// The kind decides which of a devnode's value maps a key reads and writes. A Mounted key has
// devnode 0 and reads tree.mountedDevices instead.
struct FakeKey
{
    enum Kind { Enum, Parameters, Driver, Mounted, DeviceData } kind;
    DEVINST devnode;
};

FakeSet* AsSet(HDEVINFO set)
{
    // Set handles are plain FakeSet pointers cast back and forth.
    return reinterpret_cast<FakeSet*>(set);
}

// Drops the last backslash part: "USB\VID_7001&PID_1234\SN0001" gives "USB\VID_7001&PID_1234",
// which is used as the default hardware ID and matching ID. An ID with no backslash comes back
// whole.
std::wstring IdPrefix(const std::wstring& id)
{
    return id.substr(0, id.rfind(L'\\'));
}

// Names a devnode's driver key as its setup class, a backslash and the handle in at least four
// digits; handle 2 gives "<setupClass>\0002". OpenKey rebuilds the same text to find the node, so
// the two must agree.
std::wstring DriverKeyOf(const FakeDevNode& node, DEVINST handle)
{
    wchar_t number[8] = {};
    _snwprintf(number, 7, L"%04u", static_cast<unsigned>(handle));
    return node.setupClass + L"\\" + number;
}

// Copies a wide text (with its terminating NUL, and a second for a list) the way the registry
// and the Configuration Manager answer size queries and reads.
std::vector<BYTE> TextBytes(const std::vector<std::wstring>& strings, bool multi)
{
    // For example, {"AB"} as a list takes (2 + 1) * 2 bytes plus a final 2-byte NUL, 8 in all; as
    // a single text it takes 6.
    std::vector<BYTE> bytes;
    for (const std::wstring& s : strings)
    {
        const BYTE* p = reinterpret_cast<const BYTE*>(s.c_str());
        bytes.insert(bytes.end(), p, p + (s.size() + 1) * sizeof(wchar_t));
    }
    if (multi)
        bytes.insert(bytes.end(), sizeof(wchar_t), 0);
    return bytes;
}

// Follows the RegQueryValueEx size protocol. Without a data buffer it only reports the size and
// succeeds. With a short or missing size it reports the size and returns ERROR_MORE_DATA.
// Otherwise it copies the data and sets the size.
LONG AnswerRegistry(DWORD type, const std::vector<BYTE>& data, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (lpType)
        *lpType = type;
    if (lpData == nullptr)
    {
        if (lpcbData)
            *lpcbData = static_cast<DWORD>(data.size());
        return ERROR_SUCCESS;
    }
    if (lpcbData == nullptr || *lpcbData < data.size())
    {
        if (lpcbData)
            *lpcbData = static_cast<DWORD>(data.size());
        return ERROR_MORE_DATA;
    }
    std::copy(data.begin(), data.end(), lpData);
    *lpcbData = static_cast<DWORD>(data.size());
    return ERROR_SUCCESS;
}

// Lays out spooler records followed by their strings in one caller buffer.
class CSpoolerBuffer
{
public:
    // Used in two passes. AddString sums every string's bytes before the caller's buffer is known,
    // so Needed gives records plus strings. After the size check, Start points the string cursor
    // just past the record block, and each Put copies a string there and returns where it landed.
    // Two records of size R with strings "A" and "BC" need 2R + 4 + 6 bytes.
    CSpoolerBuffer(size_t recordSize, size_t count) : m_recordBytes(recordSize * count) {}
    void AddString(const std::wstring& s) { m_stringBytes += (s.size() + 1) * sizeof(wchar_t); }
    DWORD Needed() const { return static_cast<DWORD>(m_recordBytes + m_stringBytes); }
    void Start(BYTE* buffer) { m_buffer = buffer; m_next = m_recordBytes; }
    wchar_t* Put(const std::wstring& s)
    {
        wchar_t* target = reinterpret_cast<wchar_t*>(m_buffer + m_next);
        std::copy(s.begin(), s.end(), target);
        target[s.size()] = L'\0';
        m_next += (s.size() + 1) * sizeof(wchar_t);
        return target;
    }

private:
    size_t m_recordBytes;
    size_t m_stringBytes = 0;
    BYTE* m_buffer = nullptr;
    size_t m_next = 0;
};

HANDLE QueueHandle(size_t index)
{
    // Queue handles are 0x1000 plus the queue's index, so the spooler calls turn a handle back
    // into an index by subtracting 0x1000. A handle below that wraps to a huge size_t and fails
    // their bounds check.
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1000 + index));
}

// Kept apart from the queue handles, so a transceiver handle never resolves to a queue while there
// are fewer than 0x1000 queues.
const HANDLE kTransceiveHandle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x2000));

} // namespace

// ---- the composite printer ----

FakeTree CompositePrinterTree()
{
    // Order matters: each devnode's handle is its position plus one, so the hub is 1 and the
    // composite printer is 2, and the driver key names built from handles follow the same order.
    FakeTree tree;
    auto add = [&tree](FakeDevNode node) { tree.devnodes.push_back(std::move(node)); };
    FakeDevNode hub;
    hub.id = L"USB\\VID_7002&PID_0001\\5&1A2B&0&1";
    hub.setupClass = kClassUsb;
    hub.parentIdPrefix = L"6&HUB&0";
    // Compatible IDs are set only here, so this is the one node that answers CM_DRP_COMPATIBLEIDS;
    // the others report no such value.
    hub.compatibleIds = {L"USB\\Class_09&SubClass_00", L"USB\\Class_09"};
    hub.driverValues = {{L"DriverDesc", L"Generic USB Hub"}};
    add(hub);

    FakeDevNode printer;
    printer.id = L"USB\\VID_7001&PID_1234\\SN0001";
    printer.setupClass = kClassUsb;
    // A child's instance part starts with its parent's ParentIdPrefix. The interfaces below end in
    // "7&P&0&000n", and the print and fax queues under the first interface end in "8&Q&0&...".
    printer.parentIdPrefix = L"7&P&0";
    // Shared by every function node of this printer; the stale printer and the stick have none.
    printer.containerId = L"{5A7E1B2C-0000-4000-8000-000000000001}";
    printer.driverValues = {{L"DriverDesc", L"USB Composite Device"}};
    add(printer);

    FakeDevNode printInterface;
    printInterface.id = L"USB\\VID_7001&PID_1234&MI_00\\7&P&0&0000";
    printInterface.setupClass = kClassUsb;
    printInterface.parentIdPrefix = L"8&Q&0";
    printInterface.containerId = printer.containerId;
    printInterface.driverValues = {{L"DriverDesc", L"USB Printing Support"}};
    // This path is what SetupDiGetDeviceInterfaceDetail hands back when this node is listed for
    // the USB print interface class.
    printInterface.interfaces = {{kInterfaceUsbPrint,
                                  L"\\\\.\\pipe\\usb#vid_7001&pid_1234&mi_00#7&p&0&0000#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"}};
    add(printInterface);

    FakeDevNode printQueue;
    printQueue.id = L"USBPRINT\\SIMPRINTER_ALPHA\\8&Q&0&USB001";
    printQueue.setupClass = kClassPrinter;
    printQueue.containerId = printer.containerId;
    printQueue.driverValues = {{L"DriverDesc", L"SimPrinter Alpha PCL"}, {L"ModelName", L"SimPrinter Alpha"}};
    // The Fax parameter, 0 here and 1 on the fax queue, is a DWORD read from the Device Parameters
    // key. PortName is read as text from the same key and becomes the queue's port in the spooler.
    printQueue.parameters = {{L"Fax", 0}};
    printQueue.textParameters = {{L"PortName", L"USB001"}};
    add(printQueue);

    FakeDevNode faxQueue;
    faxQueue.id = L"USBPRINT\\SIMPRINTER_ALPHA_FAX\\8&Q&0&USB002";
    faxQueue.setupClass = kClassPrinter;
    faxQueue.containerId = printer.containerId;
    faxQueue.driverValues = {{L"DriverDesc", L"SimPrinter Alpha Fax"}};
    faxQueue.parameters = {{L"Fax", 1}};
    faxQueue.textParameters = {{L"PortName", L"USB002"}};
    add(faxQueue);

    FakeDevNode scanner;
    scanner.id = L"USB\\VID_7001&PID_1234&MI_01\\7&P&0&0001";
    scanner.setupClass = kClassImage;
    scanner.containerId = printer.containerId;
    scanner.driverValues = {{L"DriverDesc", L"SimPrinter Alpha Scan"}, {L"FriendlyName", L"SimPrinter Alpha Scanner"}};
    scanner.interfaces = {{kInterfaceImage, L"\\\\?\\usb#vid_7001&pid_1234&mi_01#7&p&0&0001#{6bdd1fc6-810f-11d0-bec7-08002be2092f}"}};
    add(scanner);

    FakeDevNode management;
    management.id = L"USB\\VID_7001&PID_1234&MI_02\\7&P&0&0002";
    management.setupClass = kClassUsb;
    management.containerId = printer.containerId;
    // Driver-key values and a REST parameter on the third interface, which, like the scanner,
    // exposes the image interface class.
    management.driverValues = {{L"DriverDesc", L"SimPrinter Alpha REST"}, {L"CreateFileName", L"VEDRA"}};
    management.parameters = {{L"REST", 1}};
    management.interfaces = {{kInterfaceImage,
                              L"\\\\.\\pipe\\usb#vid_7001&pid_1234&mi_02#7&p&0&0002#{6bdd1fc6-810f-11d0-bec7-08002be2092f}"}};
    add(management);

    FakeDevNode storageInterface;
    storageInterface.id = L"USB\\VID_7001&PID_1234&MI_03\\7&P&0&0003";
    storageInterface.setupClass = kClassUsb;
    storageInterface.parentIdPrefix = L"8&S&0";
    storageInterface.containerId = printer.containerId;
    storageInterface.driverValues = {{L"DriverDesc", L"USB Mass Storage Device"}};
    add(storageInterface);

    FakeDevNode disk;
    disk.id = L"USBSTOR\\DISK&VEN_SIMPRINT&PROD_CARD\\8&S&0&000";
    disk.setupClass = kClassDiskDrive;
    disk.containerId = printer.containerId;
    disk.friendlyName = L"SimPrinter Card Reader USB Device";
    disk.driverValues = {{L"DriverDesc", L"Disk drive"}};
    disk.interfaces = {{kInterfaceVolume, L"\\\\?\\STORAGE#Volume#8&S&0&000#{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}"}};
    add(disk);
    // Values come back as REG_BINARY without a terminating NUL. The C: entry points at nothing in
    // the tree.
    tree.mountedDevices = {{L"\\DosDevices\\C:", L"DMIO:ID:system-disk"},
                           {L"\\DosDevices\\E:", L"\\??\\storage#volume#8&s&0&000#{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}"}};

    // A printer that is not plugged in: its queue devnode lost its driver.
    FakeDevNode stale;
    stale.id = L"USB\\VID_7001&PID_5678\\SN0002";
    stale.setupClass = kClassUsb;
    stale.parentIdPrefix = L"7&X&0";
    // All three stale nodes carry the same problem number, so CM_Get_DevNode_Status reports
    // DN_HAS_PROBLEM for each; none has a container ID.
    stale.problem = 45;
    stale.driverValues = {{L"DriverDesc", L"USB Printing Support"}};
    add(stale);
    FakeDevNode staleInterface;
    staleInterface.id = L"USB\\VID_7001&PID_5678&MI_00\\7&X&0&0000";
    staleInterface.setupClass = kClassUsb;
    staleInterface.parentIdPrefix = L"8&X&0";
    staleInterface.problem = 45;
    staleInterface.driverValues = {{L"DriverDesc", L"USB Printing Support"}};
    add(staleInterface);
    FakeDevNode staleQueue;
    staleQueue.id = L"USBPRINT\\SIMPRINTER_GAMMA\\8&X&0&USB003";
    staleQueue.setupClass = kClassPrinter;
    staleQueue.problem = 45;
    // The queue has no driver values, so it has no driver key, and CM_DRP_DRIVER answers no such
    // value for it.
    staleQueue.configFlags = 0x20000;
    staleQueue.textParameters = {{L"PortName", L"USB003"}};
    add(staleQueue);

    // A plain USB stick: a USB device whose only function is its disk.
    FakeDevNode stick;
    stick.id = L"USB\\VID_7003&PID_0002\\5E4B0001";
    stick.setupClass = kClassUsb;
    stick.parentIdPrefix = L"8&T&0";
    stick.driverValues = {{L"DriverDesc", L"USB Mass Storage Device"}};
    add(stick);
    FakeDevNode stickDisk;
    // Neither stick node has a container ID or interfaces, so the stick has no volume path and no
    // mounted-drive entry.
    stickDisk.id = L"USBSTOR\\DISK&VEN_QUILLBY&PROD_STASH\\8&T&0&0";
    stickDisk.setupClass = kClassDiskDrive;
    stickDisk.friendlyName = L"Quillby Stash USB Device";
    stickDisk.driverValues = {{L"DriverDesc", L"Disk drive"}};
    add(stickDisk);

    // Each queue refers to its devnode by instance ID, and PortOf follows that link to the
    // PortName parameter, so USB001 and USB002 come from the devnodes rather than from here. The
    // stale queue gets no driver name.
    tree.queues = {{L"SimPrinter Alpha (USB)", printQueue.id}, {L"SimPrinter Alpha Fax", faxQueue.id}, {L"SimPrinter Gamma", staleQueue.id}};
    tree.queues[0].driver = L"SimPrinter Alpha PCL";
    tree.queues[1].driver = L"SimPrinter Alpha Fax";
    // The WSD port has no queue or devnode behind it.
    tree.ports = {{L"USB001", L"USB Monitor"}, {L"USB002", L"USB Monitor"}, {L"WSD-7c1e-0001", L"WSD Port Monitor"}};
    // The fax driver has no monitor, so EnumPrinterDrivers gives it a null monitor name.
    tree.drivers = {{L"SimPrinter Alpha PCL", L"SimPrinter Language Monitor", L"USBPRINT\\SimPrinterAlpha&PCL"},
                    {L"SimPrinter Alpha Fax", L"", L"USBPRINT\\SimPrinterAlphaFax"}};
    return tree;
}

// ---- the fakes' shared state ----

struct CFakeWindows::Fakes
{
    // Members are built in declaration order, so the four mocks exist before the overrides that
    // point the global API pointers at them, and the overrides are destroyed first. Sleep is
    // answered by adding the requested milliseconds to sleptMs, so code that waits runs at once
    // and a test can check how long it would have slept.
    explicit Fakes(CFakeWindows& windows)
        : setup(windows), registry(windows), spooler(windows), setupOverride(g_pSetupApi, &setup),
          registryOverride(g_pRegistryApi, &registry), spoolerOverride(g_pSpoolerApi, &spooler),
          kernelOverride(g_pKernelApi, &kernel)
    {
        ON_CALL(kernel, Sleep(testing::_)).WillByDefault(testing::Invoke([&windows](DWORD ms) { windows.sleptMs += ms; }));
    }

    // NiceMock keeps calls without expectations silent.
    testing::NiceMock<CFakeSetupApi> setup;
    testing::NiceMock<CFakeRegistryApi> registry;
    testing::NiceMock<CFakeSpoolerApi> spooler;
    testing::NiceMock<KvWinApi::CMockKernelApi> kernel;
    KvWinApi::CScopedApiOverride<KvWinApi::ISetupApi> setupOverride;
    KvWinApi::CScopedApiOverride<KvWinApi::IRegistryApi> registryOverride;
    KvWinApi::CScopedApiOverride<KvWinApi::ISpoolerApi> spoolerOverride;
    KvWinApi::CScopedApiOverride<KvWinApi::IKernelApi> kernelOverride;
};

// Fakes receives the whole object, so every fake works on this tree and these counters.
CFakeWindows::CFakeWindows(FakeTree t) : tree(std::move(t)), m_fakes(new Fakes(*this)) {}

CFakeWindows::~CFakeWindows() = default;

// Handles are positions plus one, so 0 means not found. IDs compare ignoring case, and a removed
// node is skipped, so once DIF_REMOVE marks a node its ID can no longer be located or opened.
DEVINST CFakeWindows::HandleOf(const std::wstring& id) const
{
    for (size_t i = 0; i < tree.devnodes.size(); ++i)
        if (EqualNoCase(tree.devnodes[i].id, id) && !tree.devnodes[i].removed)
            return static_cast<DEVINST>(i + 1);
    return 0;
}

// The more specific key "call name" wins, then the bare call, then 0. With failures {"SetValue":
// ERROR_ACCESS_DENIED} every value write fails, while {"SetValue Fax": ...} fails only the value
// named Fax. An empty name looks up only the bare call.
DWORD CFakeWindows::FailureOf(const std::wstring& call, const std::wstring& name) const
{
    auto found = tree.failures.find(name.empty() ? call : call + L" " + name);
    if (found == tree.failures.end() && !name.empty())
        found = tree.failures.find(call);
    return found == tree.failures.end() ? 0 : found->second;
}

FakeDevNode* CFakeWindows::Find(DEVINST handle)
{
    // Any handle in 1..size resolves, removed or not; 0 and anything past the end give null.
    return handle >= 1 && handle <= tree.devnodes.size() ? &tree.devnodes[handle - 1] : nullptr;
}

// ---- SetupAPI and Configuration Manager ----

CONFIGRET CFakeSetupApi::CM_Locate_DevNode(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG)
{
    // A null ID is treated as unknown rather than read.
    const DEVINST handle = pDeviceID ? m_w.HandleOf(pDeviceID) : 0;
    if (handle == 0)
        return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = handle;
    return CR_SUCCESS;
}

// Any nonzero problem is reported as DN_HAS_PROBLEM together with the number; otherwise the node
// reads as started.
CONFIGRET CFakeSetupApi::CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG)
{
    const FakeDevNode* node = m_w.Find(dnDevInst);
    if (node == nullptr)
        return CR_INVALID_DEVNODE;
    *pulStatus = node->problem != 0 ? DN_HAS_PROBLEM : DN_STARTED;
    *pulProblemNumber = node->problem;
    return CR_SUCCESS;
}

CONFIGRET CFakeSetupApi::CM_Get_Device_ID(DEVINST dnDevInst, PWCHAR Buffer, ULONG BufferLen, ULONG)
{
    const FakeDevNode* node = m_w.Find(dnDevInst);
    // unreadableId lets a tree make one node's ID fail while the node itself still exists.
    if (node == nullptr || node->unreadableId)
        return CR_INVALID_DEVNODE;
    // BufferLen counts characters, and the ID needs one more for its NUL.
    if (node->id.size() + 1 > BufferLen)
        return CR_BUFFER_SMALL;
    std::copy(node->id.begin(), node->id.end(), Buffer);
    Buffer[node->id.size()] = L'\0';
    return CR_SUCCESS;
}

CONFIGRET CFakeSetupApi::CM_Get_DevNode_Registry_Property(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType,
                                                          PVOID Buffer, PULONG pulLength, ULONG)
{
    const FakeDevNode* node = m_w.Find(dnDevInst);
    if (node == nullptr)
        return CR_INVALID_DEVNODE;
    // Both switches throw from inside the API call, so tests can check how callers handle a C++
    // exception and a foreign one.
    if (node->throwOnRead)
        throw std::bad_alloc();
    if (node->throwForeignOnRead)
        throw ForeignFault{};
    // The flags are a fixed DWORD with no size query: a null or short buffer is simply too small,
    // and the length is not reported back.
    if (ulProperty == CM_DRP_CONFIGFLAGS)
    {
        if (Buffer == nullptr || *pulLength < sizeof(DWORD))
            return CR_BUFFER_SMALL;
        *pulRegDataType = REG_DWORD;
        *static_cast<DWORD*>(Buffer) = node->configFlags;
        *pulLength = sizeof(DWORD);
        return CR_SUCCESS;
    }
    std::vector<std::wstring> strings;
    bool multi = false;
    switch (ulProperty)
    {
    case CM_DRP_HARDWAREID:
        // Hardware IDs written by CM_Set_DevNode_Registry_Property replace the default, but only
        // their first string is returned; without them the ID prefix is used.
        if (!node->hardwareIdBytes.empty())
        {
            const wchar_t* text = reinterpret_cast<const wchar_t*>(node->hardwareIdBytes.data());
            strings = {std::wstring(text)};
        }
        else
        {
            strings = {IdPrefix(node->id)};
        }
        multi = true;
        break;
    case CM_DRP_COMPATIBLEIDS:
        strings = node->compatibleIds;
        multi = true;
        break;
    case CM_DRP_CLASSGUID:
        strings = {node->setupClass};
        break;
    case CM_DRP_DRIVER:
        // Only a node with driver values has a driver key.
        if (!node->driverValues.empty())
            strings = {DriverKeyOf(*node, dnDevInst)};
        break;
    case CM_DRP_FRIENDLYNAME:
        if (!node->friendlyName.empty())
            strings = {node->friendlyName};
        break;
    default:
        break;
    }
    // A single empty text counts as no value, so a node without a setup class answers
    // CR_NO_SUCH_VALUE for CM_DRP_CLASSGUID instead of an empty string.
    if (strings.empty() || (strings.size() == 1 && strings[0].empty()))
        return CR_NO_SUCH_VALUE;
    const std::vector<BYTE> bytes = TextBytes(strings, multi);
    *pulRegDataType = multi ? REG_MULTI_SZ : REG_SZ;
    // The type is set even when the buffer is short, and the needed length is reported back.
    if (Buffer == nullptr || *pulLength < bytes.size())
    {
        *pulLength = static_cast<ULONG>(bytes.size());
        return CR_BUFFER_SMALL;
    }
    std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(Buffer));
    *pulLength = static_cast<ULONG>(bytes.size());
    return CR_SUCCESS;
}

HDEVINFO CFakeSetupApi::SetupDiGetClassDevs(const GUID* ClassGuid, PCWSTR Enumerator, HWND, DWORD Flags)
{
    // A listing that fails as a whole: "SetupDiGetClassDevs USB" for the USB enumerator's.
    if (const DWORD error = m_w.FailureOf(L"SetupDiGetClassDevs", Enumerator != nullptr ? Enumerator : L""))
    {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    // Every set handed out, listing or not, goes back through SetupDiDestroyDeviceInfoList, which
    // frees it and lowers openSets.
    FakeSet* set = new FakeSet();
    if ((Flags & DIGCF_DEVICEINTERFACE) != 0)
    {
        // For interface listings the enumerator is a device instance ID. The set keeps the path of
        // that node's interface in the requested class, the last one if several match, and stays
        // empty otherwise.
        FakeDevNode* node = m_w.Find(Enumerator ? m_w.HandleOf(Enumerator) : 0);
        if (node != nullptr && ClassGuid != nullptr)
            for (const auto& entry : node->interfaces)
                if (EqualNoCase(entry.first, GuidText(ClassGuid)))
                    set->interfacePath = entry.second;
    }
    else
    {
        // Only a full listing of every class in the current profile with no filter is counted, so
        // tests can see how many times the whole tree was scanned.
        if (Enumerator == nullptr && ClassGuid == nullptr && Flags == (DIGCF_ALLCLASSES | DIGCF_PROFILE))
            ++m_w.enumerations;
        // The enumerator gets a trailing backslash before comparing, so "USB" takes "USB\..." IDs
        // but not "USBSTOR\..."; removed nodes are still listed.
        const std::wstring prefix = Enumerator ? Lower(std::wstring(Enumerator) + L"\\") : std::wstring();
        for (size_t i = 0; i < m_w.tree.devnodes.size(); ++i)
        {
            const FakeDevNode& node = m_w.tree.devnodes[i];
            if (!prefix.empty() && Lower(node.id).compare(0, prefix.size(), prefix) != 0)
                continue;
            if (ClassGuid != nullptr && !EqualNoCase(node.setupClass, GuidText(ClassGuid)))
                continue;
            set->members.push_back(static_cast<DEVINST>(i + 1));
        }
    }
    ++m_w.openSets;
    return reinterpret_cast<HDEVINFO>(set);
}

HDEVINFO CFakeSetupApi::SetupDiCreateDeviceInfoList(const GUID*, HWND)
{
    // An empty set, still counted as open.
    ++m_w.openSets;
    return reinterpret_cast<HDEVINFO>(new FakeSet());
}

BOOL CFakeSetupApi::SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet)
{
    // Frees the set and lowers the open count.
    delete AsSet(DeviceInfoSet);
    --m_w.openSets;
    return TRUE;
}

BOOL CFakeSetupApi::SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData)
{
    FakeSet* set = AsSet(DeviceInfoSet);
    // Indexes walk the members in the order they were added; one past the end gives
    // ERROR_NO_MORE_ITEMS, which ends the caller's loop.
    if (MemberIndex >= set->members.size())
    {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    DeviceInfoData->DevInst = set->members[MemberIndex];
    return TRUE;
}

BOOL CFakeSetupApi::SetupDiOpenDeviceInfo(HDEVINFO DeviceInfoSet, PCWSTR DeviceInstanceId, HWND, DWORD,
                                          PSP_DEVINFO_DATA DeviceInfoData)
{
    // An opened node is appended to the set, so it is enumerated after any members already there.
    const DEVINST handle = m_w.HandleOf(DeviceInstanceId);
    if (handle == 0)
    {
        SetLastError(ERROR_NO_SUCH_DEVINST);
        return FALSE;
    }
    AsSet(DeviceInfoSet)->members.push_back(handle);
    DeviceInfoData->DevInst = handle;
    return TRUE;
}

BOOL CFakeSetupApi::SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA, const GUID*, DWORD MemberIndex,
                                                PSP_DEVICE_INTERFACE_DATA)
{
    // A set holds at most one interface, reachable only at index 0.
    if (MemberIndex != 0 || AsSet(DeviceInfoSet)->interfacePath.empty())
    {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    return TRUE;
}

BOOL CFakeSetupApi::SetupDiGetDeviceInterfaceDetail(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA,
                                                    PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                                    DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize, PSP_DEVINFO_DATA)
{
    const std::wstring& path = AsSet(DeviceInfoSet)->interfacePath;
    // A 10-character path needs the offset of DevicePath plus 22 bytes. The size is answered
    // before cbSize is checked, so a caller's size query works with any structure.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(wchar_t));
    if (DeviceInterfaceDetailData == nullptr || DeviceInterfaceDetailDataSize < needed)
    {
        if (RequiredSize)
            *RequiredSize = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // cbSize must be the fixed structure size, not the size of the allocation.
    if (DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
    {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    std::copy(path.begin(), path.end(), DeviceInterfaceDetailData->DevicePath);
    DeviceInterfaceDetailData->DevicePath[path.size()] = L'\0';
    return TRUE;
}

BOOL CFakeSetupApi::SetupDiGetDeviceInstallParams(HDEVINFO, PSP_DEVINFO_DATA DeviceInfoData,
                                                  PSP_DEVINSTALL_PARAMS_W DeviceInstallParams)
{
    const FakeDevNode* node = m_w.Find(DeviceInfoData->DevInst);
    // The restart and reboot flags come from the node; a handle that resolves to nothing gets no
    // flags.
    DeviceInstallParams->Flags = node != nullptr && node->needsRebootOnRemoval ? DI_NEEDREBOOT : 0;
    if (node != nullptr && node->needsRestart)
        DeviceInstallParams->Flags |= DI_NEEDRESTART;
    return TRUE;
}

namespace
{

// Names for the DIF codes the fakes meet. They appear in calls and are the call names used for
// failures and restartAfter.
const std::pair<DI_FUNCTION, const wchar_t*> kDifNames[] = {
    {DIF_REGISTERDEVICE, L"DIF_REGISTERDEVICE"},         {DIF_SELECTBESTCOMPATDRV, L"DIF_SELECTBESTCOMPATDRV"},
    {DIF_ALLOW_INSTALL, L"DIF_ALLOW_INSTALL"},           {DIF_INSTALLDEVICEFILES, L"DIF_INSTALLDEVICEFILES"},
    {DIF_REGISTER_COINSTALLERS, L"DIF_REGISTER_COINSTALLERS"}, {DIF_INSTALLINTERFACES, L"DIF_INSTALLINTERFACES"},
    {DIF_INSTALLDEVICE, L"DIF_INSTALLDEVICE"},           {DIF_REMOVE, L"DIF_REMOVE"},
};

std::wstring DifName(DI_FUNCTION function)
{
    for (const auto& entry : kDifNames)
        if (entry.first == function)
            return entry.second;
    // An unnamed code still gets a name: "DIF_" followed by its number.
    return L"DIF_" + std::to_wstring(function);
}

} // namespace

// Handles class-installer requests for nodes made by SetupDiCreateDeviceInfo. Each request is
// logged first, then the failure for "DIF name rootName" is checked, and restartAfter can set
// needsRestart before the request takes effect.
BOOL CFakeSetupApi::InstallRequest(DI_FUNCTION function, FakeDevNode& node)
{
    const std::wstring name = DifName(function);
    m_w.calls.push_back(name + L" " + node.id);
    if (const DWORD error = m_w.FailureOf(name, node.rootName))
    {
        SetLastError(error);
        return FALSE;
    }
    if (m_w.tree.restartAfter.count(name + L" " + node.rootName) != 0)
        node.needsRestart = true;
    // Removal marks the node removed, which hides it from HandleOf, and deletes every queue tied
    // to its ID.
    if (function == DIF_REMOVE)
    {
        node.removed = true;
        // Walking backwards means an erase leaves the indexes still to visit unchanged.
        for (size_t i = m_w.tree.queues.size(); i-- > 0;)
            if (EqualNoCase(m_w.tree.queues[i].deviceInstanceId, node.id))
            {
                m_w.calls.push_back(L"queue deleted " + m_w.tree.queues[i].name);
                m_w.tree.queues.erase(m_w.tree.queues.begin() + static_cast<std::ptrdiff_t>(i));
            }
        return TRUE;
    }
    if (function == DIF_ALLOW_INSTALL)
    {
        // What Wine's class installers answer: do the default.
        SetLastError(ERROR_DI_DO_DEFAULT);
        return FALSE;
    }
    if (function == DIF_INSTALLDEVICE)
    {
        // A fax request is recognised by "&IP_FAX" in the written hardware ID; the size guard
        // skips the search for an empty or very short one.
        const bool fax = node.hardwareIdBytes.size() > 8 &&
                         std::wstring(reinterpret_cast<const wchar_t*>(node.hardwareIdBytes.data())).find(L"&IP_FAX") != std::wstring::npos;
        // The driver name is the description plus a suffix. A node described as "Desk" made as
        // "Printer" gets "Desk PCL", made as "Scanner" gets "Desk Scan", and with a fax hardware
        // ID gets "Desk Fax"; fax wins even for a scanner.
        const std::wstring driver = node.description + (fax ? L" Fax" : node.rootName == L"Scanner" ? L" Scan" : L" PCL");
        node.driverValues[L"DriverDesc"] = driver;
        node.matchingDeviceId = std::wstring(reinterpret_cast<const wchar_t*>(node.hardwareIdBytes.data()));
        // A node created without a class joins the printer class, spelled in lower case.
        if (node.setupClass.empty())
            node.setupClass = Lower(kClassPrinter);
        // Scanners only get a friendly name. Every other install makes a queue and a driver entry,
        // with the queue named "Fax - Desk" for a fax.
        if (node.rootName == L"Scanner")
        {
            node.driverValues[L"FriendlyName"] = node.description;
        }
        else
        {
            FakeQueue queue;
            queue.name = fax ? L"Fax - " + node.description : node.description;
            queue.deviceInstanceId = node.id;
            queue.driver = driver;
            m_w.calls.push_back(L"queue made " + queue.name);
            m_w.tree.queues.push_back(queue);
            m_w.tree.drivers.push_back({driver, L"", std::wstring(reinterpret_cast<const wchar_t*>(node.hardwareIdBytes.data()))});
        }
    }
    return TRUE;
}

// Makes a root devnode named after DeviceName. Its instance number counts the earlier created
// nodes with the same name, so a second "Printer" gets "ROOT\PRINTER\0001". Its handle is the new
// tree size, and it joins the set.
BOOL CFakeSetupApi::SetupDiCreateDeviceInfo(HDEVINFO DeviceInfoSet, PCWSTR DeviceName, const GUID* ClassGuid,
                                            PCWSTR DeviceDescription, HWND, DWORD, PSP_DEVINFO_DATA DeviceInfoData)
{
    const std::wstring name = DeviceName ? DeviceName : L"";
    if (const DWORD error = m_w.FailureOf(L"SetupDiCreateDeviceInfo", name))
    {
        SetLastError(error);
        return FALSE;
    }
    unsigned number = 0;
    for (const FakeDevNode& existing : m_w.tree.devnodes)
        number += existing.created && existing.rootName == name ? 1 : 0;
    wchar_t suffix[8] = {};
    _snwprintf(suffix, 7, L"%04u", number);
    FakeDevNode node;
    std::wstring upper = name;
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(towupper(c));
    node.id = L"ROOT\\" + upper + L"\\" + suffix;
    node.rootName = name;
    node.description = DeviceDescription ? DeviceDescription : L"";
    // GUID_NULL counts as no class, which the DIF_INSTALLDEVICE step later fills in.
    node.setupClass = ClassGuid != nullptr && *ClassGuid != GUID_NULL ? Lower(GuidText(ClassGuid)) : std::wstring();
    node.created = true;
    m_w.calls.push_back(L"create " + node.id);
    m_w.tree.devnodes.push_back(node);
    DeviceInfoData->DevInst = static_cast<DEVINST>(m_w.tree.devnodes.size());
    AsSet(DeviceInfoSet)->members.push_back(DeviceInfoData->DevInst);
    return TRUE;
}

CONFIGRET CFakeSetupApi::CM_Set_DevNode_Registry_Property(DEVINST dnDevInst, ULONG ulProperty, PCVOID Buffer, ULONG ulLength,
                                                          ULONG)
{
    FakeDevNode* node = m_w.Find(dnDevInst);
    if (node == nullptr)
        return CR_INVALID_DEVNODE;
    // The write is logged before the failure check, and an injected code is returned as the
    // CONFIGRET itself.
    m_w.calls.push_back(L"hardware id " + node->id);
    if (const DWORD error = m_w.FailureOf(L"CM_Set_DevNode_Registry_Property", node->rootName))
        return static_cast<CONFIGRET>(error);
    // Only hardware IDs can be written; the raw bytes are kept as given, terminators included.
    if (ulProperty != CM_DRP_HARDWAREID)
        return CR_INVALID_PROPERTY;
    const BYTE* bytes = static_cast<const BYTE*>(Buffer);
    node->hardwareIdBytes.assign(bytes, bytes + ulLength);
    return CR_SUCCESS;
}

BOOL CFakeSetupApi::SetupDiSetDeviceInstallParams(HDEVINFO, PSP_DEVINFO_DATA DeviceInfoData,
                                                  PSP_DEVINSTALL_PARAMS_W DeviceInstallParams)
{
    const FakeDevNode* node = m_w.Find(DeviceInfoData->DevInst);
    // Without a node, the failure lookup falls back to the bare call name.
    if (const DWORD error = m_w.FailureOf(L"SetupDiSetDeviceInstallParams", node ? node->rootName : L""))
    {
        SetLastError(error);
        return FALSE;
    }
    // Each accepted parameter block is copied into installParams, so a test can read what was
    // asked.
    m_w.installParams.push_back(*DeviceInstallParams);
    return TRUE;
}

BOOL CFakeSetupApi::SetupDiBuildDriverInfoList(HDEVINFO, PSP_DEVINFO_DATA DeviceInfoData, DWORD DriverType)
{
    const FakeDevNode* node = m_w.Find(DeviceInfoData->DevInst);
    // Only compatible-driver lists are accepted; any other type fails without setting an error
    // code.
    if (node == nullptr || DriverType != SPDIT_COMPATDRIVER)
        return FALSE;
    m_w.calls.push_back(L"driver list " + node->id);
    if (const DWORD error = m_w.FailureOf(L"SetupDiBuildDriverInfoList", node->rootName))
    {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL CFakeSetupApi::SetupDiDestroyDriverInfoList(HDEVINFO, PSP_DEVINFO_DATA DeviceInfoData, DWORD)
{
    const FakeDevNode* node = m_w.Find(DeviceInfoData->DevInst);
    // Logged so a test can pair each build with its destroy.
    m_w.calls.push_back(L"driver list destroyed " + (node ? node->id : std::wstring()));
    return TRUE;
}

HKEY CFakeSetupApi::SetupDiCreateDevRegKey(HDEVINFO, PSP_DEVINFO_DATA DeviceInfoData, DWORD, DWORD, DWORD KeyType, HINF,
                                           PCWSTR)
{
    const FakeDevNode* node = m_w.Find(DeviceInfoData->DevInst);
    // A missing node or any injected failure, whatever its code, shows as ERROR_ACCESS_DENIED with
    // INVALID_HANDLE_VALUE as the key. DIREG_DRV opens the driver key; every other type opens the
    // Device Parameters key.
    if (node == nullptr || m_w.FailureOf(L"SetupDiCreateDevRegKey", node->rootName) != 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return static_cast<HKEY>(INVALID_HANDLE_VALUE);
    }
    ++m_w.openKeys;
    // The key counts as open until CloseKey.
    return reinterpret_cast<HKEY>(new FakeKey{KeyType == DIREG_DRV ? FakeKey::Driver : FakeKey::Parameters, DeviceInfoData->DevInst});
}

// Created nodes take the full installer path. For an existing node only DIF_REMOVE is accepted,
// and it is logged without marking the node removed.
BOOL CFakeSetupApi::SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO, PSP_DEVINFO_DATA DeviceInfoData)
{
    FakeDevNode* node = m_w.Find(DeviceInfoData->DevInst);
    if (node != nullptr && node->created)
        return InstallRequest(InstallFunction, *node);
    if (InstallFunction != DIF_REMOVE || node == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    m_w.calls.push_back(L"remove " + node->id);
    return TRUE;
}

BOOL CFakeSetupApi::SetupDiSetClassInstallParams(HDEVINFO, PSP_DEVINFO_DATA, PSP_CLASSINSTALL_HEADER ClassInstallParams,
                                                 DWORD ClassInstallParamsSize)
{
    const auto* removal = reinterpret_cast<const SP_REMOVEDEVICE_PARAMS*>(ClassInstallParams);
    // Accepts only a removal of global scope with the exact structure size; nothing is stored.
    return ClassInstallParamsSize == sizeof(SP_REMOVEDEVICE_PARAMS) && removal->ClassInstallHeader.InstallFunction == DIF_REMOVE &&
           removal->Scope == DI_REMOVEDEVICE_GLOBAL;
}

// ---- registry ----

LONG CFakeRegistryApi::OpenKey(HKEY hKey, LPCWSTR lpSubKey, REGSAM, PHKEY phkResult)
{
    // Only HKEY_LOCAL_MACHINE paths are known: the mounted-devices key, the Enum keys of devnodes
    // with an optional Device Parameters subkey, and the driver keys under the class root.
    if (hKey != HKEY_LOCAL_MACHINE || lpSubKey == nullptr)
        return ERROR_FILE_NOT_FOUND;
    const std::wstring path = Lower(lpSubKey);
    FakeKey key = {FakeKey::Mounted, 0};
    bool found = false;
    if (path == L"system\\mounteddevices")
        found = true;
    else if (path.compare(0, wcslen(kEnumRoot), kEnumRoot) == 0)
    {
        std::wstring id = path.substr(wcslen(kEnumRoot));
        const size_t suffix = wcslen(kParametersSuffix);
        key.kind = FakeKey::Enum;
        // For example, "SYSTEM\CurrentControlSet\Enum\USB\VID_7001&PID_1234\SN0001\Device
        // Parameters" is lowered and loses its suffix, which leaves the composite printer's ID and
        // a Parameters key for handle 2.
        if (id.size() > suffix && id.compare(id.size() - suffix, suffix, kParametersSuffix) == 0)
        {
            id.resize(id.size() - suffix);
            key.kind = FakeKey::Parameters;
        }
        key.devnode = m_w.HandleOf(id);
        found = key.devnode != 0;
    }
    else if (path.compare(0, wcslen(kClassRoot), kClassRoot) == 0)
    {
        const std::wstring driverKey = path.substr(wcslen(kClassRoot));
        // A driver-key path resolves to the first node with driver values whose DriverKeyOf text
        // matches it, ignoring case.
        for (size_t i = 0; i < m_w.tree.devnodes.size() && !found; ++i)
        {
            const FakeDevNode& node = m_w.tree.devnodes[i];
            if (!node.driverValues.empty() && EqualNoCase(DriverKeyOf(node, static_cast<DEVINST>(i + 1)), driverKey))
            {
                key = {FakeKey::Driver, static_cast<DEVINST>(i + 1)};
                found = true;
            }
        }
    }
    if (!found)
        return ERROR_FILE_NOT_FOUND;
    *phkResult = reinterpret_cast<HKEY>(new FakeKey(key));
    // Each open key is its own FakeKey and raises openKeys until CloseKey.
    ++m_w.openKeys;
    return ERROR_SUCCESS;
}

LONG CFakeRegistryApi::CloseKey(HKEY hKey)
{
    // Frees the key and lowers the count.
    delete reinterpret_cast<FakeKey*>(hKey);
    --m_w.openKeys;
    return ERROR_SUCCESS;
}

LONG CFakeRegistryApi::QueryValue(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    // The root key itself holds no values.
    if (hKey == HKEY_LOCAL_MACHINE)
        return ERROR_FILE_NOT_FOUND;
    const FakeKey& key = *reinterpret_cast<FakeKey*>(hKey);
    const std::wstring name = lpValueName ? lpValueName : L"";
    // Mounted values are REG_BINARY and carry no terminating NUL, so a 10-character value is 20
    // bytes.
    if (key.kind == FakeKey::Mounted)
    {
        for (const auto& entry : m_w.tree.mountedDevices)
            if (EqualNoCase(entry.first, name))
            {
                const BYTE* p = reinterpret_cast<const BYTE*>(entry.second.c_str());
                return AnswerRegistry(REG_BINARY, std::vector<BYTE>(p, p + entry.second.size() * sizeof(wchar_t)), lpType,
                                      lpData, lpcbData);
            }
        return ERROR_FILE_NOT_FOUND;
    }
    const FakeDevNode* node = m_w.Find(key.devnode);
    if (node == nullptr)
        return ERROR_INVALID_HANDLE;
    std::wstring text;
    bool isText = false;
    switch (key.kind)
    {
    case FakeKey::Enum:
        // Enum keys answer only ParentIdPrefix and ContainerID, and each only when it is set.
        if (name == L"ParentIdPrefix" && !node->parentIdPrefix.empty())
            text = node->parentIdPrefix, isText = true;
        else if (name == L"ContainerID" && !node->containerId.empty())
            text = node->containerId, isText = true;
        break;
    case FakeKey::Parameters:
    {
        // A DWORD parameter wins over a text parameter of the same name.
        const auto dword = node->parameters.find(name);
        if (dword != node->parameters.end())
        {
            const BYTE* p = reinterpret_cast<const BYTE*>(&dword->second);
            return AnswerRegistry(REG_DWORD, std::vector<BYTE>(p, p + sizeof(DWORD)), lpType, lpData, lpcbData);
        }
        const auto textValue = node->textParameters.find(name);
        if (textValue != node->textParameters.end())
            text = textValue->second, isText = true;
        break;
    }
    case FakeKey::Driver:
    {
        // A stored driver value wins. MatchingDeviceId is answered even when not stored, from the
        // ID written at install or else from the ID prefix.
        const auto value = node->driverValues.find(name);
        if (value != node->driverValues.end())
            text = value->second, isText = true;
        else if (name == L"MatchingDeviceId")
            text = node->matchingDeviceId.empty() ? IdPrefix(node->id) : node->matchingDeviceId, isText = true;
        break;
    }
    default:
        break;
    }
    if (!isText)
        return ERROR_FILE_NOT_FOUND;
    // Text values go back as REG_SZ, including the NUL.
    return AnswerRegistry(REG_SZ, TextBytes({text}, false), lpType, lpData, lpcbData);
}

LONG CFakeRegistryApi::SetValue(HKEY hKey, LPCWSTR lpValueName, DWORD, const BYTE* lpData, DWORD cbData)
{
    const FakeKey* key = reinterpret_cast<FakeKey*>(hKey);
    FakeDevNode* node = key != nullptr ? m_w.Find(key->devnode) : nullptr;
    if (node == nullptr)
        return ERROR_INVALID_HANDLE;
    const std::wstring name = lpValueName ? lpValueName : L"";
    // The data is read as wide text and its trailing NULs are dropped, so L"USB001" written as 14
    // bytes is stored as the six characters USB001.
    std::wstring value(reinterpret_cast<const wchar_t*>(lpData), cbData / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    // Logged before the failure check, so a refused write still shows in calls; failures are keyed
    // by value name.
    m_w.calls.push_back(L"set value " + node->id + L" " + name + L"=" + value);
    if (const DWORD error = m_w.FailureOf(L"SetValue", name))
        return static_cast<LONG>(error);
    // Only Parameters, driver and DeviceData keys accept writes; Enum and mounted keys answer
    // ERROR_ACCESS_DENIED.
    if (key->kind == FakeKey::Parameters)
        node->textParameters[name] = value;
    else if (key->kind == FakeKey::Driver)
        node->driverValues[name] = value;
    else if (key->kind == FakeKey::DeviceData)
        node->deviceData[name] = value;
    else
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

LONG CFakeRegistryApi::CreateKey(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult, LPDWORD)
{
    const FakeKey* key = reinterpret_cast<FakeKey*>(hKey);
    const std::wstring sub = lpSubKey ? lpSubKey : L"";
    // Only a DeviceData subkey under a driver key can be made, spelled exactly so.
    if (key == nullptr || key->kind != FakeKey::Driver || sub != L"DeviceData")
        return ERROR_ACCESS_DENIED;
    if (const DWORD error = m_w.FailureOf(L"CreateKey", sub))
        return static_cast<LONG>(error);
    *phkResult = reinterpret_cast<HKEY>(new FakeKey{FakeKey::DeviceData, key->devnode});
    ++m_w.openKeys;
    return ERROR_SUCCESS;
}

// ---- spooler ----

BOOL CFakeSpoolerApi::OpenPrinter(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW)
{
    // Names beginning with a comma are transceiver opens. They share one handle, and the name is
    // kept so AddPort can give new ports its monitor. Their failure is keyed by the bare call
    // only.
    const std::wstring name = pPrinterName ? pPrinterName : L"";
    if (!name.empty() && name[0] == L',')
    {
        m_w.calls.push_back(L"open " + name);
        if (const DWORD error = m_w.FailureOf(L"OpenPrinter"))
        {
            SetLastError(error);
            return FALSE;
        }
        m_w.openTransceiver = name;
        *phPrinter = kTransceiveHandle;
        ++m_w.openPrinters;
        return TRUE;
    }
    // Queue names compare ignoring case; a queue renamed by DeletePrinter no longer matches its
    // old name.
    for (size_t i = 0; i < m_w.tree.queues.size(); ++i)
        if (EqualNoCase(m_w.tree.queues[i].name, name))
        {
            *phPrinter = QueueHandle(i);
            ++m_w.openPrinters;
            return TRUE;
        }
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
}

BOOL CFakeSpoolerApi::ClosePrinter(HANDLE)
{
    // Any handle lowers the count.
    --m_w.openPrinters;
    return TRUE;
}

// A queue's port is the one its devnode names; none without a devnode.
static std::wstring PortOf(CFakeWindows& w, const FakeQueue& queue)
{
    FakeDevNode* node = w.Find(w.HandleOf(queue.deviceInstanceId));
    if (node == nullptr)
        return std::wstring();
    auto found = node->textParameters.find(L"PortName");
    return found != node->textParameters.end() ? found->second : std::wstring();
}

BOOL CFakeSpoolerApi::EnumPrinters(DWORD, LPWSTR, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                                   LPDWORD pcReturned)
{
    // Only level 5 is served. With no queues the call succeeds with zero needed and zero returned;
    // otherwise the usual two-call size protocol applies.
    if (Level != 5)
        return FALSE;
    CSpoolerBuffer layout(sizeof(PRINTER_INFO_5W), m_w.tree.queues.size());
    std::vector<std::wstring> ports;
    for (const FakeQueue& queue : m_w.tree.queues)
    {
        // Ports are looked up once, so the sizing pass and the copying pass use the same texts.
        ports.push_back(PortOf(m_w, queue));
        layout.AddString(queue.name);
        layout.AddString(ports.back());
    }
    *pcbNeeded = m_w.tree.queues.empty() ? 0 : layout.Needed();
    *pcReturned = 0;
    if (m_w.tree.queues.empty())
        return TRUE;
    if (pPrinterEnum == nullptr || cbBuf < layout.Needed())
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    layout.Start(pPrinterEnum);
    // Records fill the start of the buffer, and their strings follow the whole record block.
    // Queues deleted by DeletePrinter still appear, under their prefixed names.
    auto* records = reinterpret_cast<PRINTER_INFO_5W*>(pPrinterEnum);
    for (size_t i = 0; i < m_w.tree.queues.size(); ++i)
    {
        records[i] = PRINTER_INFO_5W();
        records[i].pPrinterName = layout.Put(m_w.tree.queues[i].name);
        records[i].pPortName = layout.Put(ports[i]);
    }
    *pcReturned = static_cast<DWORD>(m_w.tree.queues.size());
    return TRUE;
}

static FakeQueue* QueueOf(FakeTree& tree, HANDLE printer)
{
    // Subtracting from a handle below 0x1000 wraps, so a transceiver or unknown handle gives null.
    const size_t index = static_cast<size_t>(reinterpret_cast<uintptr_t>(printer)) - 0x1000;
    return index < tree.queues.size() ? &tree.queues[index] : nullptr;
}

BOOL CFakeSpoolerApi::GetPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded)
{
    FakeQueue* queue = QueueOf(m_w.tree, hPrinter);
    // Only level 2 is served, with the name, driver and port filled and every other field zeroed.
    if (queue == nullptr || Level != 2 || pcbNeeded == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::wstring port = PortOf(m_w, *queue);
    CSpoolerBuffer layout(sizeof(PRINTER_INFO_2W), 1);
    for (const std::wstring* text : {&queue->name, &queue->driver, &port})
        layout.AddString(*text);
    *pcbNeeded = layout.Needed();
    if (pPrinter == nullptr || cbBuf < layout.Needed())
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    layout.Start(pPrinter);
    auto* record = reinterpret_cast<PRINTER_INFO_2W*>(pPrinter);
    *record = PRINTER_INFO_2W();
    record->pPrinterName = layout.Put(queue->name);
    record->pDriverName = layout.Put(queue->driver);
    record->pPortName = layout.Put(port);
    return TRUE;
}

DWORD CFakeSpoolerApi::GetPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                        DWORD nSize, LPDWORD pcbNeeded)
{
    FakeQueue* queue = QueueOf(m_w.tree, hPrinter);
    if (queue == nullptr)
        return ERROR_INVALID_HANDLE;
    // A queue's dataError fails every read before any lookup.
    if (queue->dataError != 0)
        return queue->dataError;
    // Values are stored under "key/value". PnPData/DeviceInstanceId, when not stored, is answered
    // from the queue's devnode link.
    const std::wstring name = std::wstring(pKeyName) + L"/" + pValueName;
    std::pair<DWORD, std::vector<BYTE>> value;
    const auto stored = queue->data.find(name);
    if (stored != queue->data.end())
        value = stored->second;
    else if (name == L"PnPData/DeviceInstanceId")
        value = {REG_SZ, TextBytes({queue->deviceInstanceId}, false)};
    else
        return ERROR_FILE_NOT_FOUND;
    *pType = value.first;
    *pcbNeeded = static_cast<DWORD>(value.second.size());
    // An empty value succeeds with zero needed, even without a buffer.
    if (value.second.empty())
        return ERROR_SUCCESS;
    if (pData == nullptr || nSize < value.second.size())
        return ERROR_MORE_DATA;
    std::copy(value.second.begin(), value.second.end(), pData);
    return ERROR_SUCCESS;
}

DWORD CFakeSpoolerApi::SetPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                                        DWORD cbData)
{
    FakeQueue* queue = QueueOf(m_w.tree, hPrinter);
    if (queue == nullptr)
        return ERROR_INVALID_HANDLE;
    const std::wstring name = std::wstring(pKeyName) + L"/" + pValueName;
    // Logged before the error check, so refused writes are visible too.
    m_w.calls.push_back(L"set " + queue->name + L" " + name);
    if (queue->dataError != 0)
        return queue->dataError;
    queue->data[name] = {Type, std::vector<BYTE>(pData, pData + cbData)};
    return ERROR_SUCCESS;
}

BOOL CFakeSpoolerApi::GetPrinterDriver(HANDLE hPrinter, LPWSTR, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded)
{
    FakeQueue* queue = QueueOf(m_w.tree, hPrinter);
    // Only level 1, the driver name, is served.
    if (queue == nullptr || Level != 1)
        return FALSE;
    CSpoolerBuffer layout(sizeof(DRIVER_INFO_1W), 1);
    layout.AddString(queue->driver);
    *pcbNeeded = layout.Needed();
    if (pDriverInfo == nullptr || cbBuf < layout.Needed())
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    layout.Start(pDriverInfo);
    reinterpret_cast<DRIVER_INFO_1W*>(pDriverInfo)->pName = layout.Put(queue->driver);
    return TRUE;
}

BOOL CFakeSpoolerApi::EnumPorts(LPWSTR, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    // Only level 2 is served. Unlike EnumPrinters there is no empty-list shortcut, so with no
    // ports and no buffer the call fails with zero needed.
    if (Level != 2)
        return FALSE;
    CSpoolerBuffer layout(sizeof(PORT_INFO_2W), m_w.tree.ports.size());
    for (const FakePort& port : m_w.tree.ports)
    {
        layout.AddString(port.name);
        layout.AddString(port.monitor);
    }
    *pcbNeeded = layout.Needed();
    *pcReturned = 0;
    if (pPorts == nullptr || cbBuf < layout.Needed())
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    layout.Start(pPorts);
    auto* records = reinterpret_cast<PORT_INFO_2W*>(pPorts);
    for (size_t i = 0; i < m_w.tree.ports.size(); ++i)
    {
        records[i] = PORT_INFO_2W();
        records[i].pPortName = layout.Put(m_w.tree.ports[i].name);
        records[i].pMonitorName = layout.Put(m_w.tree.ports[i].monitor);
    }
    *pcReturned = static_cast<DWORD>(m_w.tree.ports.size());
    return TRUE;
}

BOOL CFakeSpoolerApi::EnumPrinterDrivers(LPWSTR, LPWSTR, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded,
                                         LPDWORD pcReturned)
{
    if (Level != 6)
        return FALSE;
    CSpoolerBuffer layout(sizeof(DRIVER_INFO_6W), m_w.tree.drivers.size());
    for (const FakeDriver& driver : m_w.tree.drivers)
    {
        layout.AddString(driver.name);
        layout.AddString(driver.monitor);
        layout.AddString(driver.hardwareId);
    }
    *pcbNeeded = layout.Needed();
    *pcReturned = 0;
    if (pDriverInfo == nullptr || cbBuf < layout.Needed())
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    layout.Start(pDriverInfo);
    auto* records = reinterpret_cast<DRIVER_INFO_6W*>(pDriverInfo);
    for (size_t i = 0; i < m_w.tree.drivers.size(); ++i)
    {
        records[i] = DRIVER_INFO_6W();
        records[i].pName = layout.Put(m_w.tree.drivers[i].name);
        // A driver without a monitor gets a null pointer, although AddString reserved two bytes
        // for its empty text.
        records[i].pMonitorName = m_w.tree.drivers[i].monitor.empty() ? nullptr : layout.Put(m_w.tree.drivers[i].monitor);
        records[i].pszHardwareID = layout.Put(m_w.tree.drivers[i].hardwareId);
    }
    *pcReturned = static_cast<DWORD>(m_w.tree.drivers.size());
    return TRUE;
}

BOOL CFakeSpoolerApi::DeletePrinterDriverEx(LPWSTR, LPWSTR, LPWSTR pDriverName, DWORD dwDeleteFlag, DWORD)
{
    for (FakeDriver& driver : m_w.tree.drivers)
    {
        // Only a case-insensitive name match with exactly DPD_DELETE_UNUSED_FILES counts; other
        // flags fall through to ERROR_UNKNOWN_PRINTER_DRIVER.
        if (!EqualNoCase(driver.name, pDriverName) || dwDeleteFlag != DPD_DELETE_UNUSED_FILES)
            continue;
        m_w.calls.push_back(L"delete driver " + driver.name);
        // inUseAnswers counts down: with 2, the first two attempts fail as in use and the third
        // goes on to the deleteError check. A successful delete leaves the driver listed.
        if (driver.inUseAnswers > 0)
        {
            --driver.inUseAnswers;
            SetLastError(ERROR_PRINTER_DRIVER_IN_USE);
            return FALSE;
        }
        if (driver.deleteError != 0)
        {
            SetLastError(driver.deleteError);
            return FALSE;
        }
        return TRUE;
    }
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
}

BOOL CFakeSpoolerApi::GetPrinterDriverDirectory(LPWSTR, LPWSTR, DWORD, LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded)
{
    // Answers tree.driverDirectory with its NUL, by the same size protocol.
    const std::vector<BYTE> bytes = TextBytes({m_w.tree.driverDirectory}, false);
    *pcbNeeded = static_cast<DWORD>(bytes.size());
    if (pDriverDirectory == nullptr || cbBuf < bytes.size())
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(bytes.begin(), bytes.end(), pDriverDirectory);
    return TRUE;
}

BOOL CFakeSpoolerApi::DeleteMonitor(LPWSTR, LPWSTR, LPWSTR pMonitorName)
{
    // Logged first. The call fails if any driver naming this monitor carries a monitorDeleteError.
    m_w.calls.push_back(std::wstring(L"delete monitor ") + pMonitorName);
    for (const FakeDriver& driver : m_w.tree.drivers)
        if (driver.monitor == pMonitorName && driver.monitorDeleteError != 0)
        {
            SetLastError(driver.monitorDeleteError);
            return FALSE;
        }
    return TRUE;
}

BOOL CFakeSpoolerApi::EnumJobs(HANDLE hPrinter, DWORD, DWORD, DWORD, LPBYTE, DWORD, LPDWORD pcbNeeded, LPDWORD pcReturned)
{
    const size_t index = static_cast<size_t>(reinterpret_cast<uintptr_t>(hPrinter)) - 0x1000;
    *pcReturned = 0;
    // Jobs are never returned. A queue with jobs asks for a larger buffer, so a caller's size
    // query shows the queue is busy, while an idle queue succeeds with nothing.
    if (index < m_w.tree.queues.size() && m_w.tree.queues[index].jobs > 0)
    {
        *pcbNeeded = sizeof(JOB_INFO_1W) + 64;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    *pcbNeeded = 0;
    return TRUE;
}

BOOL CFakeSpoolerApi::SetPrinter(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command)
{
    const size_t index = static_cast<size_t>(reinterpret_cast<uintptr_t>(hPrinter)) - 0x1000;
    // A level-2 call with command 0 renames the queue to the record's printer name. Otherwise only
    // the purge command is accepted.
    if (index < m_w.tree.queues.size() && Level == 2 && Command == 0 && pPrinter != nullptr)
    {
        FakeQueue& renamed = m_w.tree.queues[index];
        const std::wstring name = reinterpret_cast<PRINTER_INFO_2W*>(pPrinter)->pPrinterName;
        m_w.calls.push_back(L"queue renamed " + renamed.name + L" -> " + name);
        renamed.name = name;
        return TRUE;
    }
    if (index >= m_w.tree.queues.size() || Command != PRINTER_CONTROL_PURGE)
        return FALSE;
    FakeQueue& queue = m_w.tree.queues[index];
    m_w.calls.push_back(L"purge " + queue.name);
    // A purge empties the queue only when purgeClearsJobs is set, so a tree can model a purge that
    // leaves jobs behind.
    if (queue.purgeClearsJobs)
        queue.jobs = 0;
    return TRUE;
}

BOOL CFakeSpoolerApi::DeletePrinter(HANDLE hPrinter)
{
    const size_t index = static_cast<size_t>(reinterpret_cast<uintptr_t>(hPrinter)) - 0x1000;
    if (index >= m_w.tree.queues.size())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    m_w.calls.push_back(L"queue deleted " + m_w.tree.queues[index].name);
    // The queue stays in place (handles are indexes) but can no longer be found or opened.
    m_w.tree.queues[index].name = L"<deleted>" + m_w.tree.queues[index].name;
    return TRUE;
}

BOOL CFakeSpoolerApi::XcvData(HANDLE, PCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE, DWORD,
                              PDWORD pcbOutputNeeded, PDWORD pdwStatus)
{
    // Every command is logged and its input kept, the last input on its own and all inputs in
    // order.
    const std::wstring command = pszDataName;
    m_w.calls.push_back(L"xcv " + command);
    m_w.lastXcvInput.assign(pInputData, pInputData + cbInputData);
    m_w.xcvInputs.push_back({command, m_w.lastXcvInput});
    *pcbOutputNeeded = 0;
    *pdwStatus = ERROR_SUCCESS;
    // Scripted statuses for each command are used front first, one per call; once they run out,
    // calls succeed.
    std::vector<DWORD>& statuses = m_w.tree.xcvStatuses[command];
    if (!statuses.empty())
    {
        *pdwStatus = statuses.front();
        statuses.erase(statuses.begin());
    }
    // The port named at the front of the input (a record or the bare name) comes and goes.
    const std::wstring port = cbInputData >= sizeof(wchar_t) ? std::wstring(reinterpret_cast<const wchar_t*>(pInputData)) : L"";
    // Added ports take the open transceiver's name as their monitor, and a successful DeletePort
    // removes every port with exactly the given name.
    if (*pdwStatus == ERROR_SUCCESS && command == L"AddPort")
        m_w.tree.ports.push_back({port, m_w.openTransceiver});
    if (*pdwStatus == ERROR_SUCCESS && command == L"DeletePort")
        for (size_t i = m_w.tree.ports.size(); i-- > 0;)
            if (m_w.tree.ports[i].name == port)
                m_w.tree.ports.erase(m_w.tree.ports.begin() + static_cast<std::ptrdiff_t>(i));
    // The call itself always succeeds; outcomes travel only in the status.
    return TRUE;
}

} // namespace KvFakeTree
