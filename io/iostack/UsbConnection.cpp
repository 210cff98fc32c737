/*
 * Implements a USB device connection. When the connection was set up from a device, Open refreshes
 * it and walks its kept function kinds until one yields a usable address; it then takes a
 * machine-wide named event as a channel lock and opens the device file exclusively for overlapped
 * IO. For WinUSB paths, the WinUSB interface and its bulk pipes are then opened, and the transfer
 * hooks send bytes through those pipes instead of the base class's file IO. Open and Close keep a
 * session count, and only the last Close releases the handles and the lock. Paths of the printer
 * interface class also get a read-ahead buffer that Read fills and drains. A signaled failure
 * event makes IsOpen report false once, so that the next Open reopens the channel.
 */
#include "io/iostack/UsbConnection.h"

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <new>

#include "foundation/utils/CriticalSectionLock.h"
#include "foundation/utils/Progress.h"
#include "foundation/utils/StringUtils.h"
#include "foundation/winapi/SecurityApi.h"
#include "foundation/winapi/WinUsbApi.h"
#include "io/iostack/IoStackInternal.h"

KV_DEFINE_LOG_MODULE(IOUSB);

namespace KvIOStack {

using namespace KvErrorCode;

KV_IO_LOG_SOURCE_FILE(L"IOUSB");

#define KV_USB_LOG_FUNCTION(name) KV_LOG_FUNCTION(&KvLogModule_IOUSB(), name)

namespace {

// The read and write timeouts are handed to the CIOCommon constructor. The shadow size is the
// capacity of the printer-path read-ahead buffer.
const DWORD kUsbReadTimeoutMs = 8000;
const DWORD kUsbWriteTimeoutMs = 8000;
const uint32_t kShadowBufferBytes = 2048;
// The access mask granted to Everyone in the channel lock's ACL.
const DWORD kEventAllAccess = 0x1F0003;

// The makers' REST interface classes, reached through WinUSB.
const wchar_t* const kWinUsbInterfaceClasses[] = {
    L"afb4b8b5-6712-4af4-9c8e-127a201138d7",
    L"03ed8e60-777a-48c8-903e-73a76923f00a",
    L"4e5b5531-ac60-4623-8672-bd70f28de4cc",
    L"72463de3-8406-4af2-a13b-eb7351c94e2a",
};
// When the text form of this GUID appears in a device path, Init turns on the read-ahead buffer.
const GUID kUsbPrintInterface = {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

// Returns a lower-cased copy, one character at a time with towlower, so that the GUID text in
// device paths is matched without regard to case.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

// The security of the channel lock: Everyone may use the event, so that processes of other users
// and sessions see it and stay off the channel. Everything is freed with the object.
class CChannelLockSecurity {
public:
    CChannelLockSecurity() = default;
    // Frees each part only if Build got that far, so an object whose Build failed part way is
    // still released completely.
    ~CChannelLockSecurity()
    {
        if (m_descriptor)
            LocalFree(m_descriptor);
        if (m_acl)
            LocalFree(m_acl);
        if (m_everyone)
            FreeSid(m_everyone);
    }
    CChannelLockSecurity(const CChannelLockSecurity&) = delete;
    CChannelLockSecurity& operator=(const CChannelLockSecurity&) = delete;

    // False (with the failure logged by the caller's trace) when any step fails.
    bool Build(KvLogging::CLogFunction& trace)
    {
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &m_everyone)) {
            trace.Log(KvLogging::LogFlagError, __LINE__, L"AllocateandINitializeSid failed with error (%d)", static_cast<int>(GetLastError()));
            return false;
        }
        EXPLICIT_ACCESSW access = {};
        access.grfAccessPermissions = kEventAllAccess;
        access.grfAccessMode = SET_ACCESS;
        access.grfInheritance = NO_INHERITANCE;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        // The SID pointer is passed as the trustee name because TrusteeForm says the trustee is
        // given as a SID.
        access.Trustee.ptstrName = static_cast<LPWSTR>(m_everyone);
        const DWORD aclResult = SetEntriesInAclW(1, &access, nullptr, &m_acl);
        if (aclResult != ERROR_SUCCESS) {
            trace.Log(KvLogging::LogFlagError, __LINE__, L"SetEntriesinACL failed with error (%d)", static_cast<int>(aclResult));
            return false;
        }
        m_descriptor = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
        if (!m_descriptor) {
            trace.Log(KvLogging::LogFlagError, __LINE__, L"LocalAlloc failed with error (%d)", static_cast<int>(GetLastError()));
            return false;
        }
        if (!g_pSecurityApi->InitializeSecurityDescriptor(m_descriptor, SECURITY_DESCRIPTOR_REVISION)) {
            trace.Log(KvLogging::LogFlagError, __LINE__, L"InitializeSecurityDescriptor failed with error (%d)", static_cast<int>(GetLastError()));
            return false;
        }
        if (!g_pSecurityApi->SetSecurityDescriptorDacl(m_descriptor, TRUE, m_acl, FALSE)) {
            trace.Log(KvLogging::LogFlagError, __LINE__, L"SetSecurityDescriptorDacl failed with error (%d)", static_cast<int>(GetLastError()));
            return false;
        }
        m_attributes.nLength = sizeof(m_attributes);
        m_attributes.lpSecurityDescriptor = m_descriptor;
        // Handles created with these attributes are not inherited by child processes.
        m_attributes.bInheritHandle = FALSE;
        return true;
    }

    SECURITY_ATTRIBUTES* Attributes() { return &m_attributes; }

private:
    PSID m_everyone = nullptr;
    PACL m_acl = nullptr;
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes = {};
};

} // namespace

// ---- read-ahead buffer ----

HRESULT CIOUSB::ShadowBuffer::CopyData(void* destination, uint32_t size, uint32_t* copied)
{
    if (!destination || !copied || !data)
        return IOError_Fail;
    const uint32_t waiting = fill > position ? fill - position : 0;
    const uint32_t count = std::min(size, waiting);
    if (count > 0)
        std::memcpy(destination, data + position, count);
    position += count;
    *copied = count;
    return S_OK;
}

void CIOUSB::ShadowBuffer::Release()
{
    // Zeroing the counts together with the null data pointer is what Read tests to see that the
    // read-ahead buffer is off.
    delete[] data;
    data = nullptr;
    capacity = position = fill = 0;
}

// ---- life ----

CIOUSB::CIOUSB()
    : CIOCommon(0, kUsbReadTimeoutMs, kUsbWriteTimeoutMs), m_pDevice(nullptr), m_LockedKind(KvDeviceManager::DeviceFunction_None),
      m_hChannelLock(nullptr), m_bWinUSB(false), m_hWinUSB(INVALID_HANDLE_VALUE), m_ucBulkInPipe(0), m_ucBulkOutPipe(0)
{
    KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::CIOUSB");
    // An auto-reset event that starts unsignaled. If creation fails, the handle is set to
    // INVALID_HANDLE_VALUE, so IsOpen and Open skip the event altogether.
    m_hFailureEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hFailureEvent) {
        KV_LOG_ERROR(L"Unable to create event (%d)", static_cast<int>(GetLastError()));
        m_hFailureEvent = INVALID_HANDLE_VALUE;
    }
}

CIOUSB::~CIOUSB()
{
    // Cleanup forces the session count to zero and closes everything before the read-ahead buffer
    // is freed.
    Cleanup();
    m_Shadow.Release();
}

IDeviceConnection* CIOUSB::Clone(bool)
{
    KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::Clone");
    CIOUSB* copy = nullptr;
    try {
        copy = new CIOUSB();
        // The copy is initialised the same way as this object: from the device and its kept kinds
        // when there is a device, otherwise from the device path. The secure flag is ignored. On
        // success the copy is returned with one reference added; on failure it is deleted.
        const HRESULT hr = m_pDevice ? copy->Initialize(m_pDevice, m_KeptKinds) : copy->Initialize(m_strDevicePath.c_str());
        if (hr != S_OK) {
            delete copy;
            return nullptr;
        }
        copy->AddRef();
        return copy;
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CIOUSB::Clone");
        delete copy;
        return nullptr;
    }
}

HRESULT CIOUSB::Initialize(const wchar_t*, void*)
{
    // This form of Initialize does nothing and always succeeds.
    return S_OK;
}

HRESULT CIOUSB::Initialize(KvDeviceManager::IDevice* device, const DeviceFunctionKinds& kinds)
{
    KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::Initialize");
    KvDeviceManager::IUSBDevice* usbDevice = nullptr;
    if (!device || kinds.empty() || device->GetUSBDevice(&usbDevice) != S_OK || !usbDevice)
        return KV_LOG_RETURN(IOError_Fail);
    try {
        m_pDevice = usbDevice;
        m_KeptKinds.clear();
        // Only the kinds for which the device currently has a function are kept, in the order the
        // caller gave them; LockChannel later tries them in that same order.
        for (DeviceFunctionKind kind : kinds) {
            KvDeviceManager::IDeviceFunction* function = nullptr;
            if (m_pDevice->GetFunction(kind, &function) == S_OK)
                m_KeptKinds.push_back(kind);
        }
        if (m_KeptKinds.empty())
            return KV_LOG_RETURN(IOError_Fail);
        m_LockedKind = KvDeviceManager::DeviceFunction_None;
        return KV_LOG_RETURN(S_OK);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CIOUSB::Initialize");
        return KV_LOG_RETURN(IOError_Fail);
    }
}

HRESULT CIOUSB::Initialize(const wchar_t* path)
{
    // Clearing the device makes Open skip the refresh and lock step and open this path directly.
    m_pDevice = nullptr;
    m_LockedKind = KvDeviceManager::DeviceFunction_None;
    return Init(path);
}

HRESULT CIOUSB::Init(const wchar_t* path)
{
    KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::Init");
    if (!path || !*path)
        return KV_LOG_RETURN(IOError_Fail);
    try {
        // Cleanup closes any earlier channel and, through Close, releases any held lock. For this
        // reason LockChannel must call Init before LockChannelObject, not after.
        Cleanup();
        m_strDevicePath = path;
        KV_LOG_INFO(0, L"CIOUSB address is %s", path);
        const std::wstring lowered = Lower(m_strDevicePath);
        m_bWinUSB = false;
        // The path counts as WinUSB once any of the class strings is found in it; the OR keeps the
        // flag true once it has been set.
        for (const wchar_t* interfaceClass : kWinUsbInterfaceClasses)
            m_bWinUSB = m_bWinUSB || lowered.find(interfaceClass) != std::wstring::npos;
        KV_LOG_INFO(0, m_bWinUSB ? L"WinUSB IO detected" : L"WinUSB IO NOT detected");

        // The buffer is released first so that a path outside the printer class leaves read-ahead
        // off. The allocation uses nothrow, so a failed allocation is reported as IOError_Fail
        // instead of throwing.
        m_Shadow.Release();
        std::wstring printClass;
        KvUtils::CStringUtils::GuidToString(kUsbPrintInterface, printClass);
        if (lowered.find(Lower(printClass)) != std::wstring::npos) {
            m_Shadow.data = new (std::nothrow) uint8_t[kShadowBufferBytes];
            if (!m_Shadow.data)
                return KV_LOG_RETURN(IOError_Fail);
            m_Shadow.capacity = kShadowBufferBytes;
        }
        return KV_LOG_RETURN(S_OK);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CIOUSB::Init");
        return KV_LOG_RETURN(IOError_Fail);
    }
}

const wchar_t* CIOUSB::GetServiceAddress()
{
    // Returns null rather than an empty string when no path has been set.
    return m_strDevicePath.empty() ? nullptr : m_strDevicePath.c_str();
}

HRESULT CIOUSB::Navigate(IHTTPNavigateParams*, CHTTPClient*, KvUtils::CProgressAggregator*)
{
    // Navigation is not supported over this connection and always fails.
    return IOError_Fail;
}

// ---- the channel lock ----

std::wstring CIOUSB::ChannelLockName(const std::wstring& path)
{
    std::wstring name = L"Global\\" + path;
    std::replace(name.begin() + 7, name.end(), L'\\', L'#');
    return name;
}

HANDLE CIOUSB::OpenChannelFile() const
{
    // A share mode of 0 opens the device exclusively. The overlapped flag matches the OVERLAPPED
    // structures that the transfer hooks pass on.
    return CreateFileW(m_strDevicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// Tries each kept kind in order. For each, it takes the function's address as the path, takes the
// named lock, and checks that the device file opens. The probe handle is closed at once; Open
// opens the file again later. The first kind that passes is recorded in m_LockedKind. A device
// error stops the whole search with Error_DeviceNotInstalled. Otherwise the result is the last
// kind's error, or IOError_Fail when no kinds are kept.
HRESULT CIOUSB::LockChannel(KvDeviceManager::IDeviceFunction** function)
{
    KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::LockChannel");
    if (!function || !m_pDevice)
        return KV_LOG_RETURN(IOError_Fail);
    HRESULT hr = IOError_Fail;
    for (DeviceFunctionKind kind : m_KeptKinds) {
        *function = nullptr;
        const HRESULT found = m_pDevice->GetFunction(kind, function);
        if (found == DevMgrError_DeviceError) {
            hr = Error_DeviceNotInstalled;
            break;
        }
        if (found != S_OK || !*function)
            continue;
        hr = Init((*function)->GetAddress().c_str());
        if (hr != S_OK)
            continue;
        hr = LockChannelObject(ChannelLockName(m_strDevicePath));
        if (hr != S_OK)
            continue;
        const HANDLE probe = OpenChannelFile();
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            m_LockedKind = kind;
            hr = S_OK;
            break;
        }
        KV_LOG_ERROR(L"CreateFile failed with err = %d", static_cast<int>(GetLastError()));
        // The lock is released before the next kind is tried, so a kind whose file would not open
        // keeps no lock.
        UnlockChannelObject();
        hr = IOError_Fail;
    }
    return KV_LOG_RETURN(hr);
}

HRESULT CIOUSB::LockChannelObject(const std::wstring& name)
{
    KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::LockChannelObject");
    // A leftover lock handle is closed before a new lock is taken.
    if (m_hChannelLock) {
        KV_LOG_ERROR(L"Entered MutexThread with a non-NULL mutex handle!");
        UnlockChannelObject();
    }
    try {
        CChannelLockSecurity security;
        if (!security.Build(kvLogFunction)) {
            // An unlocked channel lets a second process mix its bytes into a firmware stream:
            // without the lock the channel is not used at all.
            KV_LOG_ERROR(L"The channel lock could not be secured; the channel is not used unlocked");
            return KV_LOG_RETURN(IOError_Fail);
        }
        // Holding the lock means being the creator of this named event. The handle is kept open
        // for as long as the channel is held, so the name stays in place.
        const HANDLE event = CreateEventW(security.Attributes(), FALSE, TRUE, name.c_str());
        if (!event) {
            KV_LOG_ERROR(L"CreateMutex failed with error (%d)", static_cast<int>(GetLastError()));
            return KV_LOG_RETURN(IOError_ChannelBusy);
        }
        // CreateEventW also succeeds when the name already exists, and then sets
        // ERROR_ALREADY_EXISTS. That case means another holder has the channel, so the handle is
        // closed and the channel is reported busy.
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            KV_LOG_ERROR(L"CreateMutex failed with error ERROR_ALREADY_EXISTS");
            CloseHandle(event);
            return KV_LOG_RETURN(IOError_ChannelBusy);
        }
        m_hChannelLock = event;
        return KV_LOG_RETURN(S_OK);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CIOUSB::LockChannelObject");
        return KV_LOG_RETURN(IOError_Fail);
    }
}

void CIOUSB::UnlockChannelObject()
{
    if (m_hChannelLock) {
        CloseHandle(m_hChannelLock);
        m_hChannelLock = nullptr;
    }
}

// ---- open and close ----

void CIOUSB::OpenWinUsbInterface()
{
    KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::OpenWinUsbInterface");
    WINUSB_INTERFACE_HANDLE handle = INVALID_HANDLE_VALUE;
    // Failures are not reported here: the transfers that follow fail and say so.
    if (!g_pWinUsbApi->WinUsb_Initialize(m_hIO, &handle))
        return;
    // The handle is recorded before the queries, so FreeWinUsbInterface releases it even when a
    // later query fails.
    m_hWinUSB = handle;
    USB_INTERFACE_DESCRIPTOR descriptor = {};
    if (!g_pWinUsbApi->WinUsb_QueryInterfaceSettings(m_hWinUSB, 0, &descriptor))
        return;
    // Scans the endpoints of interface 0, setting 0, for bulk pipes. Bit 7 of the pipe ID marks an
    // IN endpoint, so a pipe is taken for reading if that bit is set and for writing otherwise. If
    // there are several bulk pipes in one direction, the last one found wins.
    for (UCHAR index = 0; index < descriptor.bNumEndpoints; ++index) {
        WINUSB_PIPE_INFORMATION pipe = {};
        if (!g_pWinUsbApi->WinUsb_QueryPipe(m_hWinUSB, 0, index, &pipe) || pipe.PipeType != UsbdPipeTypeBulk)
            continue;
        if ((pipe.PipeId & 0x80) != 0)
            m_ucBulkInPipe = pipe.PipeId;
        else
            m_ucBulkOutPipe = pipe.PipeId;
    }
}

void CIOUSB::FreeWinUsbInterface()
{
    // Both INVALID_HANDLE_VALUE and null count as no handle. Resetting the handle afterwards means
    // a second call frees nothing.
    if (m_hWinUSB != INVALID_HANDLE_VALUE && m_hWinUSB != nullptr)
        g_pWinUsbApi->WinUsb_Free(m_hWinUSB);
    m_hWinUSB = INVALID_HANDLE_VALUE;
}

HRESULT CIOUSB::RefreshAndLock(KvUtils::CProgressAggregator& progress)
{
    KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::RefreshAndLock");
    // The device is refreshed before the lock is taken, so that LockChannel reads its functions
    // and addresses fresh.
    const HRESULT refreshed = m_pDevice->Refresh(&progress);
    if (refreshed != S_OK) {
        KV_LOG_ERROR(L"Failed to refresh device (%d)", static_cast<int>(refreshed));
        return KV_LOG_RETURN(MapDeviceManagerError(refreshed));
    }
    // A false result from the progress step means the operation was aborted.
    if (!progress.Step(0))
        return KV_LOG_RETURN(IOError_Aborted);
    KvDeviceManager::IDeviceFunction* function = nullptr;
    return KV_LOG_RETURN(LockChannel(&function));
}

HRESULT CIOUSB::Open(KvUtils::CProgressAggregator* progress)
{
    KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::Open");
    try {
        // Open, Close and Cleanup all change the handles and the session count under this same
        // lock.
        KvUtils::CCriticalSectionLock lock(m_OpenLock);
        KvUtils::CProgressAggregator local(progress, 2);
        if (m_hIO != INVALID_HANDLE_VALUE) {
            if (IsOpen()) {
                // A count at or below zero while the handle is open is reset to 0 first, so this
                // Open leaves the count at exactly 1.
                if (m_lSessionCount <= 0) {
                    KV_LOG_ERROR(L"Open called, m_hio != INVALID_HANDLE_VALUE, but m_lSessionCount = %d", static_cast<int>(m_lSessionCount));
                    m_lSessionCount = 0;
                }
                ++m_lSessionCount;
                KV_LOG_INFO(1, L"Open success, session count %d", static_cast<int>(m_lSessionCount));
                return KV_LOG_RETURN(S_OK);
            }
            // A transfer failed since the last Open: reopen the channel.
            FreeWinUsbInterface();
            CloseHandle(m_hIO);
            m_hIO = INVALID_HANDLE_VALUE;
        }
        HRESULT hr = S_OK;
        // Without a device, the path given to Initialize is used as it stands, with no refresh and
        // no channel lock.
        if (m_pDevice)
            hr = RefreshAndLock(local);
        if (hr == S_OK && m_strDevicePath.empty())
            hr = IOError_Fail;
        if (hr == S_OK && !local.Step(0))
            hr = IOError_Aborted;
        if (hr == S_OK) {
            m_hIO = OpenChannelFile();
            if (m_hIO == INVALID_HANDLE_VALUE) {
                KV_LOG_ERROR(L"CreateFile failed with err = %d", static_cast<int>(GetLastError()));
                hr = IOError_Fail;
            }
        }
        // Any failure resets the session count and releases the file handle, the WinUSB handle and
        // the channel lock together.
        if (hr != S_OK) {
            m_lSessionCount = 0;
            CloseUnlocked();
            return KV_LOG_RETURN(hr);
        }
        if (m_bWinUSB)
            OpenWinUsbInterface();
        ++m_lSessionCount;
        KV_LOG_INFO(0, L"Open success, session count %d", static_cast<int>(m_lSessionCount));
        // Clearing any signal left from before this Open keeps the next IsOpen from reporting
        // false for an old failure.
        if (m_hFailureEvent != INVALID_HANDLE_VALUE)
            ResetEvent(m_hFailureEvent);
        return KV_LOG_RETURN(S_OK);
    } catch (...) {
        KV_LOG_EXCEPTION(L"Exception in CIOUSB::Open");
        return KV_LOG_RETURN(IOError_Fail);
    }
}

bool CIOUSB::IsOpen()
{
    if (m_hIO == INVALID_HANDLE_VALUE)
        return false;
    // The wait consumes the auto-reset signal: only the first question after a failure says no.
    return m_hFailureEvent == INVALID_HANDLE_VALUE || WaitForSingleObject(m_hFailureEvent, 0) != WAIT_OBJECT_0;
}

// The count is decremented only while the file handle is open. When the count ends at zero,
// everything is released, even with no handle open. Through Cleanup, this is how a lock left by
// LockChannel is released.
HRESULT CIOUSB::Close()
{
    KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::Close");
    KvUtils::CCriticalSectionLock lock(m_OpenLock);
    if (m_hIO != INVALID_HANDLE_VALUE) {
        --m_lSessionCount;
        KV_LOG_INFO(1, L"Close entered with valid m_hIO handle.  SessionCount has been decremented to %d", static_cast<int>(m_lSessionCount));
        if (m_lSessionCount < 0) {
            KV_LOG_ERROR(L"Entered CIOUSB::Close with a valid IO handle, but m_lSessionCount now equals %d", static_cast<int>(m_lSessionCount));
            m_lSessionCount = 0;
        }
    }
    if (m_lSessionCount == 0)
        CloseUnlocked();
    return KV_LOG_RETURN(S_OK);
}

void CIOUSB::CloseUnlocked()
{
    // The WinUSB handle was built on m_hIO, so it is freed before the file handle is closed. The
    // channel lock is released last.
    FreeWinUsbInterface();
    if (m_hIO != INVALID_HANDLE_VALUE) {
        if (!CloseHandle(m_hIO)) {
            KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::Close");
            KV_LOG_WARNING(L"CloseHandle failed with error = %d", static_cast<int>(GetLastError()));
        }
        m_hIO = INVALID_HANDLE_VALUE;
    }
    UnlockChannelObject();
}

// Once the count has been set to zero, Close decrements it below zero, clamps it back to zero and
// releases everything.
void CIOUSB::Cleanup()
{
    {
        KvUtils::CCriticalSectionLock lock(m_OpenLock);
        m_lSessionCount = 0;
    }
    Close();
}

// ---- transfers ----

BOOL CIOUSB::WriteFileImpl(const void* buffer, uint32_t size, uint32_t* moved, OVERLAPPED* overlapped)
{
    // On WinUSB paths the write goes to the bulk OUT pipe with the caller's OVERLAPPED, and the
    // byte count is reported only when a count pointer is given.
    if (!m_bWinUSB)
        return CIOCommon::WriteFileImpl(buffer, size, moved, overlapped);
    ULONG count = 0;
    const BOOL ok = g_pWinUsbApi->WinUsb_WritePipe(m_hWinUSB, m_ucBulkOutPipe, static_cast<PUCHAR>(const_cast<void*>(buffer)),
                                                   size, &count, overlapped);
    if (moved)
        *moved = count;
    return ok;
}

BOOL CIOUSB::ReadFileImpl(void* buffer, uint32_t size, uint32_t* moved, OVERLAPPED* overlapped)
{
    // Reads take the same route on the bulk IN pipe, with the base class's file read used for
    // paths that are not WinUSB.
    if (!m_bWinUSB)
        return CIOCommon::ReadFileImpl(buffer, size, moved, overlapped);
    ULONG count = 0;
    const BOOL ok = g_pWinUsbApi->WinUsb_ReadPipe(m_hWinUSB, m_ucBulkInPipe, static_cast<PUCHAR>(buffer), size, &count, overlapped);
    if (moved)
        *moved = count;
    return ok;
}

// Serves reads in three ways: paths without a buffer read directly; bytes left in the buffer are
// handed out first; and a request smaller than the buffer refills it. For example, with a capacity
// of 2048 and requests of 512, a refill that brings 1500 bytes gives 512 now, then 512 and 476
// from the buffer, and only then reads the device again.
HRESULT CIOUSB::Read(void* pBuffer, uint32_t ulBufferSize, uint32_t* pulBytesRead, KvUtils::CProgressAggregator* progress)
{
    KV_USB_LOG_FUNCTION(L"KvIOStack::CIOUSB::Read");
    if (!pBuffer || !pulBytesRead) {
        KV_LOG_ERROR(L"CIOUSB::Read called with NULL pointer(s).");
        return KV_LOG_RETURN(IOError_Fail);
    }
    *pulBytesRead = 0;
    if (!m_Shadow.data) {
        KV_LOG_INFO(7, L"CIOUSB::Read: shadow buffer not active, delegating call to base class");
        return KV_LOG_RETURN(CIOCommon::Read(pBuffer, ulBufferSize, pulBytesRead, progress));
    }
    // Leftover bytes are returned even when they are fewer than asked, and the device is not read
    // in that call.
    if (m_Shadow.fill > m_Shadow.position) {
        KV_LOG_INFO(7, L"CIOUSB::Read: using shadow buffer to satisfy request");
        return KV_LOG_RETURN(m_Shadow.CopyData(pBuffer, ulBufferSize, pulBytesRead));
    }
    // A request at least as large as the buffer bypasses it and reads straight into the caller's
    // memory.
    if (ulBufferSize < m_Shadow.capacity) {
        KV_LOG_INFO(7, L"CIOUSB::Read: filling shadow buffer");
        m_Shadow.position = 0;
        m_Shadow.fill = 0;
        uint32_t count = 0;
        const HRESULT hr = CIOCommon::Read(m_Shadow.data, m_Shadow.capacity, &count, progress);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        // Guards against a count larger than the buffer before fill is set, since CopyData reads
        // up to fill.
        if (count > m_Shadow.capacity)
            return KV_LOG_RETURN(IOError_Fail);
        m_Shadow.fill = count;
        return KV_LOG_RETURN(m_Shadow.CopyData(pBuffer, ulBufferSize, pulBytesRead));
    }
    KV_LOG_INFO(7, L"CIOUSB::Read: requested size sufficient, delegating call to base class");
    return KV_LOG_RETURN(CIOCommon::Read(pBuffer, ulBufferSize, pulBytesRead, progress));
}

} // namespace KvIOStack
