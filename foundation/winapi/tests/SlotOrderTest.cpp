// The order of a family's operations is part of its interface: code built
// against one order calls the wrong Windows function through another. These
// tables list every family's operations in their fixed order and check that
// each one sits in the virtual-table slot that order gives it.
#include "foundation/winapi/WinApi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

using namespace KvWinApi;

namespace {

// GCC's C++ ABI stores a pointer to a virtual member function as one plus the
// byte offset of its entry in the virtual table (and a this-adjustment).
template <typename TMember>
std::ptrdiff_t VirtualSlotOf(TMember member)
{
    // Mirrors the two machine words of a member-function pointer so their bits can be read. C++
    // itself exposes no slot numbers, so taking the pointer apart is how the test learns them.
    struct Representation
    {
        // For a virtual member this holds one plus the byte offset of its virtual-table entry; for
        // a non-virtual member it holds the function's address.
        std::uintptr_t function;
        // Fills out the second word so the struct has the full size of the member pointer; the
        // slot calculation reads only function.
        std::ptrdiff_t thisAdjustment;
    };
    // Any other member-pointer layout fails the build here rather than yielding slot numbers from
    // misread bits.
    static_assert(sizeof(TMember) == sizeof(Representation), "unexpected member-pointer layout");
    Representation representation;
    // memcpy copies the raw bytes, because no cast converts a member pointer into this struct.
    std::memcpy(&representation, &member, sizeof representation);
    // Function addresses are even under this ABI, so a clear low bit marks a non-virtual member.
    // The returned -1 can never match an expected slot, since those start at 0.
    if ((representation.function & 1) == 0)
        return -1; // not a virtual function
    // Subtracting the marker bit leaves the byte offset, and dividing by the entry size gives the
    // index. With 8-byte entries, slot 2 is stored as 17 and (17 - 1) / 8 = 2; slot 0 is stored as
    // 1.
    return static_cast<std::ptrdiff_t>((representation.function - 1) / sizeof(void*));
}

// One row of a family table: the operation's label for failure messages, and the slot the compiler
// actually gave it.
struct SlotEntry
{
    // Points at a string literal, either made by the macro's stringizing or written by hand in the
    // MsXml table.
    const char* operation;
    // Computed when the table is initialized at program start; it is -1 when the member is not
    // virtual.
    std::ptrdiff_t slot;
};

// #Operation turns the member name into the label. &Interface::Operation must name exactly one
// member, because VirtualSlotOf deduces TMember from it. An overloaded name therefore fails to
// compile and needs the explicit cast form used in the MsXml table.
#define KV_SLOT(Interface, Operation) {#Operation, VirtualSlotOf(&Interface::Operation)}

// Kernel is the one family expected to begin at slot 2 (see its row in kFamilies). LoadLibrary
// must therefore sit in slot 2 and VerifyVersionInfo, the last of the 107 operations, in slot 108.
// Inserting an operation anywhere but at the end shifts every later entry, so this table, the
// interface and the expected count must change together.
const SlotEntry kKernelOperations[] = {
    KV_SLOT(IKernelApi, LoadLibrary),
    KV_SLOT(IKernelApi, FreeLibrary),
    KV_SLOT(IKernelApi, GetProcAddress),
    KV_SLOT(IKernelApi, GetModuleFileName),
    KV_SLOT(IKernelApi, GetModuleFileNameEx),
    KV_SLOT(IKernelApi, GetVersionEx),
    KV_SLOT(IKernelApi, GetCurrentThreadId),
    KV_SLOT(IKernelApi, CreateProcess),
    KV_SLOT(IKernelApi, CloseHandle),
    KV_SLOT(IKernelApi, GetTickCount),
    KV_SLOT(IKernelApi, GetTempPath),
    KV_SLOT(IKernelApi, GetDiskFreeSpaceEx),
    KV_SLOT(IKernelApi, CreateThread),
    KV_SLOT(IKernelApi, _beginthreadex),
    KV_SLOT(IKernelApi, _endthreadex),
    KV_SLOT(IKernelApi, GetExitCodeThread),
    KV_SLOT(IKernelApi, GetExitCodeProcess),
    KV_SLOT(IKernelApi, GetCurrentProcess),
    KV_SLOT(IKernelApi, TerminateThread),
    KV_SLOT(IKernelApi, CreateEvent),
    KV_SLOT(IKernelApi, OpenEvent),
    KV_SLOT(IKernelApi, ResetEvent),
    KV_SLOT(IKernelApi, SetEvent),
    KV_SLOT(IKernelApi, WaitForSingleObject),
    KV_SLOT(IKernelApi, MsgWaitForMultipleObjectsEx),
    KV_SLOT(IKernelApi, WaitForInputIdle),
    KV_SLOT(IKernelApi, GetLocalTime),
    KV_SLOT(IKernelApi, GetSystemTime),
    KV_SLOT(IKernelApi, GetProcessId),
    KV_SLOT(IKernelApi, GetFileAttributes),
    KV_SLOT(IKernelApi, GetFileAttributesEx),
    KV_SLOT(IKernelApi, CreateMutex),
    KV_SLOT(IKernelApi, OpenMutex),
    KV_SLOT(IKernelApi, ReleaseMutex),
    KV_SLOT(IKernelApi, CreateDirectory),
    KV_SLOT(IKernelApi, GetCommandLine),
    KV_SLOT(IKernelApi, GetShortPathName),
    KV_SLOT(IKernelApi, GetFileSizeEx),
    KV_SLOT(IKernelApi, CreateFile),
    KV_SLOT(IKernelApi, EnumProcesses),
    KV_SLOT(IKernelApi, EnumProcessModules),
    KV_SLOT(IKernelApi, GetModuleBaseName),
    KV_SLOT(IKernelApi, OpenProcess),
    KV_SLOT(IKernelApi, OpenProcessToken),
    KV_SLOT(IKernelApi, CreateNamedPipe),
    KV_SLOT(IKernelApi, ConnectNamedPipe),
    KV_SLOT(IKernelApi, DisconnectNamedPipe),
    KV_SLOT(IKernelApi, WaitNamedPipe),
    KV_SLOT(IKernelApi, PeekNamedPipe),
    KV_SLOT(IKernelApi, GetEnvironmentVariable),
    KV_SLOT(IKernelApi, InitializeCriticalSection),
    KV_SLOT(IKernelApi, DeleteCriticalSection),
    KV_SLOT(IKernelApi, EnterCriticalSection),
    KV_SLOT(IKernelApi, LeaveCriticalSection),
    KV_SLOT(IKernelApi, TryEnterCriticalSection),
    KV_SLOT(IKernelApi, WaitForMultipleObjects),
    KV_SLOT(IKernelApi, CheckTokenMembership),
    KV_SLOT(IKernelApi, CopyMemory),
    KV_SLOT(IKernelApi, CreatePipe),
    KV_SLOT(IKernelApi, GetStartupInfo),
    KV_SLOT(IKernelApi, GlobalMemoryStatusEx),
    KV_SLOT(IKernelApi, OpenFileMapping),
    KV_SLOT(IKernelApi, CreateFileMapping),
    KV_SLOT(IKernelApi, MapViewOfFile),
    KV_SLOT(IKernelApi, FlushViewOfFile),
    KV_SLOT(IKernelApi, UnmapViewOfFile),
    KV_SLOT(IKernelApi, GetProductInfo),
    KV_SLOT(IKernelApi, GetSystemDefaultLCID),
    KV_SLOT(IKernelApi, GetSystemDefaultUILanguage),
    KV_SLOT(IKernelApi, GetUserDefaultUILanguage),
    KV_SLOT(IKernelApi, GetUserDefaultLCID),
    KV_SLOT(IKernelApi, GetLocaleInfo),
    KV_SLOT(IKernelApi, FindFirstFile),
    KV_SLOT(IKernelApi, FindNextFile),
    KV_SLOT(IKernelApi, FindClose),
    KV_SLOT(IKernelApi, GetAsyncKeyState),
    KV_SLOT(IKernelApi, DeleteFile),
    KV_SLOT(IKernelApi, GetTempFileName),
    KV_SLOT(IKernelApi, MultiByteToWideChar),
    KV_SLOT(IKernelApi, WideCharToMultiByte),
    KV_SLOT(IKernelApi, WriteFile),
    KV_SLOT(IKernelApi, GetComputerNameEx),
    KV_SLOT(IKernelApi, GetCurrentDirectory),
    KV_SLOT(IKernelApi, SetCurrentDirectory),
    KV_SLOT(IKernelApi, GetUserDefaultLangID),
    KV_SLOT(IKernelApi, GetUserGeoID),
    KV_SLOT(IKernelApi, Sleep),
    KV_SLOT(IKernelApi, LocalAlloc),
    KV_SLOT(IKernelApi, LocalFree),
    KV_SLOT(IKernelApi, GlobalAlloc),
    KV_SLOT(IKernelApi, GlobalLock),
    KV_SLOT(IKernelApi, GlobalUnlock),
    KV_SLOT(IKernelApi, GlobalFree),
    KV_SLOT(IKernelApi, ProcessIdToSessionId),
    KV_SLOT(IKernelApi, GetCurrentProcessId),
    KV_SLOT(IKernelApi, FindResource),
    KV_SLOT(IKernelApi, FindResourceEx),
    KV_SLOT(IKernelApi, LoadResource),
    KV_SLOT(IKernelApi, LockResource),
    KV_SLOT(IKernelApi, SizeofResource),
    KV_SLOT(IKernelApi, GetFileTime),
    KV_SLOT(IKernelApi, DeviceIoControl),
    KV_SLOT(IKernelApi, GetSystemDirectory),
    KV_SLOT(IKernelApi, MoveFileEx),
    KV_SLOT(IKernelApi, CopyFile),
    KV_SLOT(IKernelApi, SetFileAttributes),
    KV_SLOT(IKernelApi, VerifyVersionInfo),
};

// Spooler operations start at slot 0 and end with DocumentProperties in slot 32.
// SpoolerSubstituteTest declares and makes its calls in this same order.
const SlotEntry kSpoolerOperations[] = {
    KV_SLOT(ISpoolerApi, OpenPrinter),
    KV_SLOT(ISpoolerApi, ClosePrinter),
    KV_SLOT(ISpoolerApi, AddPrinter),
    KV_SLOT(ISpoolerApi, DeletePrinter),
    KV_SLOT(ISpoolerApi, EnumPrinters),
    KV_SLOT(ISpoolerApi, GetPrinterDataEx),
    KV_SLOT(ISpoolerApi, SetPrinterDataEx),
    KV_SLOT(ISpoolerApi, GetPrinterDriver),
    KV_SLOT(ISpoolerApi, AddPrinterDriver),
    KV_SLOT(ISpoolerApi, XcvData),
    KV_SLOT(ISpoolerApi, GetPrinter),
    KV_SLOT(ISpoolerApi, DeletePrinterDriverEx),
    KV_SLOT(ISpoolerApi, GetPrinterDriverDirectory),
    KV_SLOT(ISpoolerApi, EnumPrinterDrivers),
    KV_SLOT(ISpoolerApi, SetPrinter),
    KV_SLOT(ISpoolerApi, SetJob),
    KV_SLOT(ISpoolerApi, GetJob),
    KV_SLOT(ISpoolerApi, EnumJobs),
    KV_SLOT(ISpoolerApi, SetDefaultPrinter),
    KV_SLOT(ISpoolerApi, GetDefaultPrinter),
    KV_SLOT(ISpoolerApi, AddMonitor),
    KV_SLOT(ISpoolerApi, DeleteMonitor),
    KV_SLOT(ISpoolerApi, EnumMonitors),
    KV_SLOT(ISpoolerApi, EnumPorts),
    KV_SLOT(ISpoolerApi, StartDocPrinter),
    KV_SLOT(ISpoolerApi, StartPagePrinter),
    KV_SLOT(ISpoolerApi, WritePrinter),
    KV_SLOT(ISpoolerApi, EndPagePrinter),
    KV_SLOT(ISpoolerApi, EndDocPrinter),
    KV_SLOT(ISpoolerApi, FindFirstPrinterChangeNotification),
    KV_SLOT(ISpoolerApi, FindNextPrinterChangeNotification),
    KV_SLOT(ISpoolerApi, FindClosePrinterChangeNotification),
    KV_SLOT(ISpoolerApi, DocumentProperties),
};

// Five shell operations fill slots 0 to 4. Even this small table catches two neighbours being
// swapped, because each entry is checked against its own position.
const SlotEntry kShellOperations[] = {
    KV_SLOT(IShellApi, ShellExecuteEx),
    KV_SLOT(IShellApi, ShellExecute),
    KV_SLOT(IShellApi, SHGetFolderPath),
    KV_SLOT(IShellApi, SHGetSpecialFolderPath),
    KV_SLOT(IShellApi, ExtractIcon),
};

// The registry family fills slots 0 to 9, OpenKey first and QueryInfoKey last; these are the
// operations RegistryApiTest drives through g_pRegistryApi.
const SlotEntry kRegistryOperations[] = {
    KV_SLOT(IRegistryApi, OpenKey),
    KV_SLOT(IRegistryApi, CloseKey),
    KV_SLOT(IRegistryApi, CreateKey),
    KV_SLOT(IRegistryApi, DeleteKey),
    KV_SLOT(IRegistryApi, QueryValue),
    KV_SLOT(IRegistryApi, SetValue),
    KV_SLOT(IRegistryApi, DeleteValue),
    KV_SLOT(IRegistryApi, EnumKey),
    KV_SLOT(IRegistryApi, EnumValue),
    KV_SLOT(IRegistryApi, QueryInfoKey),
};

// User operations fill slots 0 to 22. MsgWaitForMultipleObjects here and the similarly named
// kernel operation are each checked only against their own interface, because the member pointer
// names the class.
const SlotEntry kUserOperations[] = {
    KV_SLOT(IUserApi, OpenWindowStation),
    KV_SLOT(IUserApi, CloseWindowStation),
    KV_SLOT(IUserApi, GetProcessWindowStation),
    KV_SLOT(IUserApi, SetProcessWindowStation),
    KV_SLOT(IUserApi, GetThreadDesktop),
    KV_SLOT(IUserApi, SetThreadDesktop),
    KV_SLOT(IUserApi, OpenDesktop),
    KV_SLOT(IUserApi, CloseDesktop),
    KV_SLOT(IUserApi, ExitWindowsEx),
    KV_SLOT(IUserApi, AllowSetForegroundWindow),
    KV_SLOT(IUserApi, GetUserName),
    KV_SLOT(IUserApi, GetUserNameEx),
    KV_SLOT(IUserApi, PeekMessage),
    KV_SLOT(IUserApi, MsgWaitForMultipleObjects),
    KV_SLOT(IUserApi, GetSystemMetrics),
    KV_SLOT(IUserApi, SystemParametersInfo),
    KV_SLOT(IUserApi, LoadIcon),
    KV_SLOT(IUserApi, DestroyIcon),
    KV_SLOT(IUserApi, RegisterWindowMessage),
    KV_SLOT(IUserApi, SetTimer),
    KV_SLOT(IUserApi, GetMessage),
    KV_SLOT(IUserApi, SendMessageCallback),
    KV_SLOT(IUserApi, GetKeyState),
};

// Eleven COM operations fill slots 0 to 10. Every virtual member counts toward the order,
// including SafeRelease and VariantFromUnknown.
const SlotEntry kComOperations[] = {
    KV_SLOT(IComApi, CoCreateInstance),
    KV_SLOT(IComApi, CoCreateGuid),
    KV_SLOT(IComApi, CoInitializeEx),
    KV_SLOT(IComApi, CoUninitialize),
    KV_SLOT(IComApi, OleInitialize),
    KV_SLOT(IComApi, OleUninitialize),
    KV_SLOT(IComApi, CreateStreamOnHGlobal),
    KV_SLOT(IComApi, SafeRelease),
    KV_SLOT(IComApi, VariantFromUnknown),
    KV_SLOT(IComApi, CoInitializeSecurity),
    KV_SLOT(IComApi, CoSetProxyBlanket),
};

// Setup operations fill slots 0 to 31. The CM_ and CMP_ members sit among the SetupDi and Setup
// ones in the order this table fixes, not grouped by prefix.
const SlotEntry kSetupOperations[] = {
    KV_SLOT(ISetupApi, CM_Locate_DevNode),
    KV_SLOT(ISetupApi, CM_Get_DevNode_Status),
    KV_SLOT(ISetupApi, CM_Get_Device_ID),
    KV_SLOT(ISetupApi, CM_Get_DevNode_Registry_Property),
    KV_SLOT(ISetupApi, CM_Set_DevNode_Registry_Property),
    KV_SLOT(ISetupApi, CM_Disable_DevNode),
    KV_SLOT(ISetupApi, SetupDiGetClassDevs),
    KV_SLOT(ISetupApi, SetupDiCreateDeviceInfoList),
    KV_SLOT(ISetupApi, SetupDiDestroyDeviceInfoList),
    KV_SLOT(ISetupApi, SetupDiEnumDeviceInfo),
    KV_SLOT(ISetupApi, SetupDiGetDeviceRegistryProperty),
    KV_SLOT(ISetupApi, SetupDiOpenDeviceInfo),
    KV_SLOT(ISetupApi, SetupDiCreateDeviceInfo),
    KV_SLOT(ISetupApi, SetupDiEnumDeviceInterfaces),
    KV_SLOT(ISetupApi, SetupDiGetDeviceInterfaceDetail),
    KV_SLOT(ISetupApi, SetupDiGetDeviceInstallParams),
    KV_SLOT(ISetupApi, SetupDiSetDeviceInstallParams),
    KV_SLOT(ISetupApi, SetupDiCallClassInstaller),
    KV_SLOT(ISetupApi, SetupDiOpenClassRegKey),
    KV_SLOT(ISetupApi, SetupDiCreateDevRegKey),
    KV_SLOT(ISetupApi, SetupDiOpenDevRegKey),
    KV_SLOT(ISetupApi, SetupDiBuildDriverInfoList),
    KV_SLOT(ISetupApi, SetupDiDestroyDriverInfoList),
    KV_SLOT(ISetupApi, SetupDiRemoveDevice),
    KV_SLOT(ISetupApi, SetupDiGetSelectedDriver),
    KV_SLOT(ISetupApi, SetupDiGetDriverInfoDetail),
    KV_SLOT(ISetupApi, SetupOpenInfFile),
    KV_SLOT(ISetupApi, SetupFindFirstLine),
    KV_SLOT(ISetupApi, SetupGetLineText),
    KV_SLOT(ISetupApi, SetupCloseInfFile),
    KV_SLOT(ISetupApi, CMP_WaitNoPendingInstallEvents),
    KV_SLOT(ISetupApi, SetupDiSetClassInstallParams),
};

// Several MsXml operations share a name across COM interface types, so KV_SLOT cannot take their
// address. Each row casts to the exact member-pointer type to pick one overload and labels it with
// its first parameter's type, so a failure names which get_item, get_text, get_nodeName or Release
// moved. Each overload takes its own slot, giving 36 rows in slots 0 to 35.
const SlotEntry kMsXmlOperations[] = {
    {"load(IXMLDOMDocument*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMDocument*, VARIANT, VARIANT_BOOL*)>(&IMsXmlApi::load))},
    {"loadXML(IXMLDOMDocument*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMDocument*, BSTR, VARIANT_BOOL*)>(&IMsXmlApi::loadXML))},
    {"get_documentElement(IXMLDOMDocument*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMDocument*, IXMLDOMElement**)>(&IMsXmlApi::get_documentElement))},
    {"get_childNodes(IXMLDOMNode*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNode*, IXMLDOMNodeList**)>(&IMsXmlApi::get_childNodes))},
    {"get_length(IXMLDOMNodeList*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNodeList*, long*)>(&IMsXmlApi::get_length))},
    {"get_item(IXMLDOMNamedNodeMap*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNamedNodeMap*, long, IXMLDOMNode**)>(&IMsXmlApi::get_item))},
    {"get_item(IXMLDOMNodeList*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNodeList*, long, IXMLDOMNode**)>(&IMsXmlApi::get_item))},
    {"nextNode(IXMLDOMNodeList*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNodeList*, IXMLDOMNode**)>(&IMsXmlApi::nextNode))},
    {"QueryInterface(IUnknown*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IUnknown*, REFIID, void**)>(&IMsXmlApi::QueryInterface))},
    {"get_nodeName(IXMLDOMNode*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNode*, BSTR*)>(&IMsXmlApi::get_nodeName))},
    {"get_nodeName(IXMLDOMElement*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMElement*, BSTR*)>(&IMsXmlApi::get_nodeName))},
    {"get_baseName(IXMLDOMNode*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNode*, BSTR*)>(&IMsXmlApi::get_baseName))},
    {"get_namespaceURI(IXMLDOMNode*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNode*, BSTR*)>(&IMsXmlApi::get_namespaceURI))},
    {"get_text(IXMLDOMNode*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNode*, BSTR*)>(&IMsXmlApi::get_text))},
    {"get_text(IXMLDOMElement*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMElement*, BSTR*)>(&IMsXmlApi::get_text))},
    {"get_text(IXMLDOMAttribute*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMAttribute*, BSTR*)>(&IMsXmlApi::get_text))},
    {"get_attributes(IXMLDOMNode*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNode*, IXMLDOMNamedNodeMap**)>(&IMsXmlApi::get_attributes))},
    {"getNamedItem(IXMLDOMNamedNodeMap*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNamedNodeMap*, BSTR, IXMLDOMNode**)>(&IMsXmlApi::getNamedItem))},
    {"AddRef(IUnknown*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IUnknown*)>(&IMsXmlApi::AddRef))},
    {"Release(IUnknown*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IUnknown*)>(&IMsXmlApi::Release))},
    {"Release(IXMLDOMDocument*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMDocument*)>(&IMsXmlApi::Release))},
    {"Release(IXMLDOMNode*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNode*)>(&IMsXmlApi::Release))},
    {"Release(IXMLDOMNodeList*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNodeList*)>(&IMsXmlApi::Release))},
    {"Release(IXMLDOMNamedNodeMap*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNamedNodeMap*)>(&IMsXmlApi::Release))},
    {"Release(IMXNamespaceManager*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IMXNamespaceManager*)>(&IMsXmlApi::Release))},
    {"createNode(IXMLDOMDocument*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMDocument*, VARIANT, BSTR, BSTR, IXMLDOMNode**)>(&IMsXmlApi::createNode))},
    {"appendChild(IXMLDOMNode*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNode*, IXMLDOMNode*, IXMLDOMNode**)>(&IMsXmlApi::appendChild))},
    {"removeChild(IXMLDOMNode*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMNode*, IXMLDOMNode*, IXMLDOMNode**)>(&IMsXmlApi::removeChild))},
    {"put_value(IXMLDOMAttribute*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMAttribute*, VARIANT)>(&IMsXmlApi::put_value))},
    {"setAttributeNode(IXMLDOMElement*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMElement*, IXMLDOMAttribute*, IXMLDOMAttribute**)>(&IMsXmlApi::setAttributeNode))},
    {"save(IXMLDOMDocument*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IXMLDOMDocument*, VARIANT)>(&IMsXmlApi::save))},
    {"pushNodeContext(IMXNamespaceManager*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IMXNamespaceManager*, IXMLDOMNode*, VARIANT_BOOL)>(&IMsXmlApi::pushNodeContext))},
    {"getURI(IMXNamespaceManager*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IMXNamespaceManager*, const wchar_t*, IXMLDOMNode*, wchar_t*, int*)>(&IMsXmlApi::getURI))},
    {"getPrefix(IMXNamespaceManager*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IMXNamespaceManager*, const wchar_t*, long, wchar_t*, int*)>(&IMsXmlApi::getPrefix))},
    {"declarePrefix(IMXNamespaceManager*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IMXNamespaceManager*, const wchar_t*, const wchar_t*)>(&IMsXmlApi::declarePrefix))},
    {"popContext(IMXNamespaceManager*)", VirtualSlotOf(static_cast<HRESULT (IMsXmlApi::*)(IMXNamespaceManager*)>(&IMsXmlApi::popContext))},
};

// WinSock operations fill slots 0 to 22, from WSAStartup to WSAGetLastError. The lowercase socket
// names are members of IWinSockApi here, so &IWinSockApi::bind names the member and not the global
// function.
const SlotEntry kWinSockOperations[] = {
    KV_SLOT(IWinSockApi, WSAStartup),
    KV_SLOT(IWinSockApi, WSAStringToAddress),
    KV_SLOT(IWinSockApi, WSACleanup),
    KV_SLOT(IWinSockApi, WSASocket),
    KV_SLOT(IWinSockApi, setsockopt),
    KV_SLOT(IWinSockApi, WSACreateEvent),
    KV_SLOT(IWinSockApi, WSAEventSelect),
    KV_SLOT(IWinSockApi, WSAConnect),
    KV_SLOT(IWinSockApi, WSAEnumNetworkEvents),
    KV_SLOT(IWinSockApi, WSAResetEvent),
    KV_SLOT(IWinSockApi, shutdown),
    KV_SLOT(IWinSockApi, closesocket),
    KV_SLOT(IWinSockApi, WSACloseEvent),
    KV_SLOT(IWinSockApi, WSADuplicateSocket),
    KV_SLOT(IWinSockApi, bind),
    KV_SLOT(IWinSockApi, listen),
    KV_SLOT(IWinSockApi, accept),
    KV_SLOT(IWinSockApi, recv),
    KV_SLOT(IWinSockApi, send),
    KV_SLOT(IWinSockApi, getaddrinfo),
    KV_SLOT(IWinSockApi, freeaddrinfo),
    KV_SLOT(IWinSockApi, WSAAddressToString),
    KV_SLOT(IWinSockApi, WSAGetLastError),
};

// Twelve IP-helper operations fill slots 0 to 11, with NotifyAddrChange last.
const SlotEntry kIPHelperOperations[] = {
    KV_SLOT(IIPHelperApi, GetAdaptersInfo),
    KV_SLOT(IIPHelperApi, GetAdaptersAddresses),
    KV_SLOT(IIPHelperApi, GetIfEntry),
    KV_SLOT(IIPHelperApi, GetInterfaceInfo),
    KV_SLOT(IIPHelperApi, IpReleaseAddress),
    KV_SLOT(IIPHelperApi, IpRenewAddress),
    KV_SLOT(IIPHelperApi, AddIPAddress),
    KV_SLOT(IIPHelperApi, DeleteIPAddress),
    KV_SLOT(IIPHelperApi, IcmpCreateFile),
    KV_SLOT(IIPHelperApi, IcmpSendEcho),
    KV_SLOT(IIPHelperApi, IcmpCloseHandle),
    KV_SLOT(IIPHelperApi, NotifyAddrChange),
};

// WinUsb operations fill slots 0 to 21. CMockWinUsbApi lists its methods in the same order, but an
// override reuses the interface's slot, so the mock's own order moves nothing.
const SlotEntry kWinUsbOperations[] = {
    KV_SLOT(IWinUsbApi, WinUsb_Initialize),
    KV_SLOT(IWinUsbApi, WinUsb_Free),
    KV_SLOT(IWinUsbApi, WinUsb_GetAssociatedInterface),
    KV_SLOT(IWinUsbApi, WinUsb_GetDescriptor),
    KV_SLOT(IWinUsbApi, WinUsb_QueryInterfaceSettings),
    KV_SLOT(IWinUsbApi, WinUsb_QueryDeviceInformation),
    KV_SLOT(IWinUsbApi, WinUsb_SetCurrentAlternateSetting),
    KV_SLOT(IWinUsbApi, WinUsb_GetCurrentAlternateSetting),
    KV_SLOT(IWinUsbApi, WinUsb_QueryPipe),
    KV_SLOT(IWinUsbApi, WinUsb_SetPipePolicy),
    KV_SLOT(IWinUsbApi, WinUsb_GetPipePolicy),
    KV_SLOT(IWinUsbApi, WinUsb_ReadPipe),
    KV_SLOT(IWinUsbApi, WinUsb_WritePipe),
    KV_SLOT(IWinUsbApi, WinUsb_ControlTransfer),
    KV_SLOT(IWinUsbApi, WinUsb_ResetPipe),
    KV_SLOT(IWinUsbApi, WinUsb_AbortPipe),
    KV_SLOT(IWinUsbApi, WinUsb_FlushPipe),
    KV_SLOT(IWinUsbApi, WinUsb_SetPowerPolicy),
    KV_SLOT(IWinUsbApi, WinUsb_GetPowerPolicy),
    KV_SLOT(IWinUsbApi, WinUsb_GetOverlappedResult),
    KV_SLOT(IWinUsbApi, WinUsb_ParseConfigurationDescriptor),
    KV_SLOT(IWinUsbApi, WinUsb_ParseDescriptors),
};

// Crypt operations fill slots 0 to 10: data protection and hashing first, certificate-store calls
// last.
const SlotEntry kCryptOperations[] = {
    KV_SLOT(ICryptApi, CryptUnprotectData),
    KV_SLOT(ICryptApi, CryptAcquireContext),
    KV_SLOT(ICryptApi, CryptCreateHash),
    KV_SLOT(ICryptApi, CryptHashData),
    KV_SLOT(ICryptApi, CryptGetHashParam),
    KV_SLOT(ICryptApi, CryptDestroyHash),
    KV_SLOT(ICryptApi, CryptReleaseContext),
    KV_SLOT(ICryptApi, CertOpenStore),
    KV_SLOT(ICryptApi, CertAddEncodedCertificateToStore),
    KV_SLOT(ICryptApi, CertDeleteCertificateFromStore),
    KV_SLOT(ICryptApi, CertCloseStore),
};

// Nine security operations fill slots 0 to 8. OpenProcessToken also appears in the kernel table,
// and each entry is checked only against its own class.
const SlotEntry kSecurityOperations[] = {
    KV_SLOT(ISecurityApi, OpenProcessToken),
    KV_SLOT(ISecurityApi, LookupPrivilegeValue),
    KV_SLOT(ISecurityApi, AdjustTokenPrivileges),
    KV_SLOT(ISecurityApi, ConvertStringSecurityDescriptorToSecurityDescriptor),
    KV_SLOT(ISecurityApi, InitializeSecurityDescriptor),
    KV_SLOT(ISecurityApi, SetSecurityDescriptorDacl),
    KV_SLOT(ISecurityApi, ImpersonateLoggedOnUser),
    KV_SLOT(ISecurityApi, DuplicateToken),
    KV_SLOT(ISecurityApi, RevertToSelf),
};

// The three internet operations fill slots 0 to 2.
const SlotEntry kInternetOperations[] = {
    KV_SLOT(IInternetApi, HttpSendRequest),
    KV_SLOT(IInternetApi, InternetCloseHandle),
    KV_SLOT(IInternetApi, InternetSetOption),
};
#undef KV_SLOT

// One test case per family, handed to the parameterized test by value.
struct FamilyCase
{
    // Becomes the test-name suffix and is what PrintTo writes, so it may hold only letters, digits
    // and underscores, as gtest requires of parameter names.
    const char* name;
    // Points at one of the tables above, which live for the whole program.
    const SlotEntry* operations;
    // The table's real length, taken from the array type by Family.
    size_t count;
    // Written by hand in kFamilies. Comparing it with count catches a table that gained or lost an
    // entry by accident.
    size_t expectedCount;
    // A virtual destructor declared before the operations takes the first two
    // slots (complete and deleting destructor); one declared after them, or
    // none at all, leaves the operations starting at slot 0.
    std::ptrdiff_t firstSlot;
};

// gtest finds this by argument-dependent lookup, since it shares the anonymous namespace with
// FamilyCase. Without it, failure messages would show the parameter as raw bytes.
void PrintTo(const FamilyCase& row, std::ostream* out)
{
    *out << row.name;
}

// Deducing N from the array reference fills count from the table itself, with no sizeof expression
// that could name the wrong array.
template <size_t N>
FamilyCase Family(const char* name, const SlotEntry (&operations)[N], size_t expectedCount, std::ptrdiff_t firstSlot)
{
    // The fields are filled in declaration order, so the argument order here must follow
    // FamilyCase.
    return FamilyCase{name, operations, N, expectedCount, firstSlot};
}

// Columns are the test-name suffix, the table, the expected count and the first slot. Only Kernel,
// whose name marks a destructor declared first, starts at 2. A new family needs both a table above
// and a row here.
const FamilyCase kFamilies[] = {
    Family("Kernel_DestructorFirst", kKernelOperations, 107, 2),
    Family("Spooler", kSpoolerOperations, 33, 0),
    Family("Shell", kShellOperations, 5, 0),
    Family("Registry", kRegistryOperations, 10, 0),
    Family("User", kUserOperations, 23, 0),
    Family("Com", kComOperations, 11, 0),
    Family("Setup", kSetupOperations, 32, 0),
    Family("MsXml", kMsXmlOperations, 36, 0),
    Family("WinSock", kWinSockOperations, 23, 0),
    Family("IPHelper", kIPHelperOperations, 12, 0),
    Family("WinUsb", kWinUsbOperations, 22, 0),
    Family("Crypt", kCryptOperations, 11, 0),
    Family("Security", kSecurityOperations, 9, 0),
    Family("Internet", kInternetOperations, 3, 0),
};

// Empty fixture; TestWithParam supplies GetParam for the rows of kFamilies.
class SlotOrderTest : public testing::TestWithParam<FamilyCase>
{
};

TEST_P(SlotOrderTest, OperationsOccupyConsecutiveSlotsInTheirFixedOrder)
{
    const FamilyCase& family = GetParam();
    // A count mismatch is reported, and the loop still checks every entry the table does have.
    EXPECT_EQ(family.expectedCount, family.count);
    for (size_t i = 0; i < family.count; ++i)
    {
        // Entry i must sit at firstSlot + i. For Registry, QueryInfoKey at position 9 must be slot
        // 9; for Kernel, LoadLibrary at position 0 must be slot 2. EXPECT rather than ASSERT
        // reports every misplaced operation in one run, and a non-virtual member's -1 fails at any
        // position.
        EXPECT_EQ(family.firstSlot + static_cast<std::ptrdiff_t>(i), family.operations[i].slot)
            << "operation " << family.operations[i].operation << " (position " << i << ")";
    }
}

// Runs the test once per row of kFamilies. The lambda names each instance after its row, for
// example EveryFamily/SlotOrderTest.OperationsOccupyConsecutiveSlotsInTheirFixedOrder/WinUsb, so a
// failure points straight at the family.
INSTANTIATE_TEST_SUITE_P(EveryFamily, SlotOrderTest, testing::ValuesIn(kFamilies),
                         [](const testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

} // namespace
