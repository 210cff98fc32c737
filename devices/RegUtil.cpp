/*
 * Reads REG_SZ, REG_MULTI_SZ and REG_DWORD values below HKEY_LOCAL_MACHINE through the registry
 * wrapper. CReadKey holds the subkey open for one read and closes it when it leaves scope.
 * ReadTypedValue first asks for the type and size, checks the type, then reads into a buffer of
 * that size. MapQueryError turns registry error codes into the device manager's codes, so each
 * reader reports an absent value, a denied access and a bad handle the same way.
 */
#include "devices/RegUtil.h"

#include <new>
#include <vector>

#include "devices/DeviceManagerInternal.h"
#include "foundation/winapi/RegistryApi.h"

namespace KvDeviceManager
{

using namespace KvErrorCode;

KV_DEVMGR_LOG_SOURCE_FILE(L"RegUtil");

namespace
{

// The key a value is read from: the subkey opened for reading, or HKEY_LOCAL_MACHINE itself.
class CReadKey
{
public:
    // With a null subkey, m_key stays HKEY_LOCAL_MACHINE and m_opened stays false, so the
    // predefined key is not closed. A failed open leaves m_key null, which the readers report as
    // DevMgrError_InvalidArg.
    explicit CReadKey(const wchar_t* subKey) : m_key(HKEY_LOCAL_MACHINE)
    {
        if (subKey != nullptr)
        {
            // The flag is set before the open. A failed open is still skipped by the destructor,
            // because the destructor also needs a non-null key.
            m_opened = true;
            if (g_pRegistryApi->OpenKey(HKEY_LOCAL_MACHINE, subKey, KEY_READ, &m_key) != ERROR_SUCCESS)
                m_key = nullptr;
        }
    }
    ~CReadKey()
    {
        if (m_opened && m_key != nullptr)
            g_pRegistryApi->CloseKey(m_key);
    }
    CReadKey(const CReadKey&) = delete;
    CReadKey& operator=(const CReadKey&) = delete;
    HKEY Get() const { return m_key; }

private:
    HKEY m_key;
    bool m_opened = false;
};

// The key is already open when a query runs, so ERROR_FILE_NOT_FOUND means the value is absent and
// is reported as missing printer data. Any code not listed becomes DevMgrError_SystemCallFailed.
HRESULT MapQueryError(LONG error)
{
    switch (error)
    {
    case ERROR_INVALID_HANDLE:
        return DevMgrError_InvalidArg;
    case ERROR_ACCESS_DENIED:
        return DevMgrError_AccessDenied;
    case ERROR_FILE_NOT_FOUND:
        return DevMgrError_PrinterDataNotFound;
    default:
        return DevMgrError_SystemCallFailed;
    }
}

// Reads a value of the wanted type whole: the type and size first, then the data.
HRESULT ReadTypedValue(const wchar_t* subKey, const wchar_t* valueName, DWORD wantedType, std::vector<BYTE>& data)
{
    CReadKey key(subKey);
    if (key.Get() == nullptr)
        return DevMgrError_InvalidArg;
    DWORD type = 0;
    DWORD size = 0;
    // With a null buffer the query reports only the type and the size. ERROR_MORE_DATA is accepted
    // as well, because both outputs are still filled.
    LONG error = g_pRegistryApi->QueryValue(key.Get(), valueName, &type, nullptr, &size);
    if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA)
        return MapQueryError(error);
    if (type != wantedType)
        return DevMgrError_PrinterDataWrongType;
    // The buffer is zeroed to the reported size. A zero-length value of the right type ends here
    // with an empty vector and S_OK.
    data.assign(size, 0);
    if (size == 0)
        return S_OK;
    DWORD readSize = size;
    // The value can change between the two queries. If it grew, the call answers ERROR_MORE_DATA;
    // if its type changed, the type check fails. Both become DevMgrError_SystemCallFailed.
    error = g_pRegistryApi->QueryValue(key.Get(), valueName, &type, data.data(), &readSize);
    if (error != ERROR_SUCCESS || type != wantedType)
        return DevMgrError_SystemCallFailed;
    // Only the bytes the second read wrote are kept when the value shrank. For example, a size of
    // 10 and a readSize of 6 leave 6 bytes.
    data.resize(readSize < size ? readSize : size);
    return S_OK;
}

} // namespace

HRESULT CRegUtil::GetValue(const wchar_t* subKey, const wchar_t* valueName, std::wstring& value)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CRegUtil::GetValue");
    try
    {
        std::vector<BYTE> data;
        const HRESULT hr = ReadTypedValue(subKey, valueName, REG_SZ, data);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        // An odd byte count loses its last byte in the division. For example, 9 bytes give 4
        // characters.
        std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
        // Only one trailing NUL is dropped. A value stored with two terminating NULs keeps one of
        // them.
        if (!text.empty() && text.back() == L'\0')
            text.pop_back();
        // The caller's string changes only on success.
        value.swap(text);
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

HRESULT CRegUtil::GetValue(const wchar_t* subKey, StringList& values)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CRegUtil::GetValue");
    try
    {
        std::vector<BYTE> data;
        const HRESULT hr = ReadTypedValue(subKey, L"IPV6AddressEx", REG_MULTI_SZ, data);
        if (hr != S_OK)
            return KV_LOG_RETURN(hr);
        // Earlier contents are dropped, so the list holds only this value's strings.
        values.clear();
        SplitMultiString(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t), values);
        return KV_LOG_RETURN(S_OK);
    }
    catch (const std::bad_alloc&)
    {
        values.clear();
        return KV_LOG_RETURN(DevMgrError_OutOfMemory);
    }
}

void CRegUtil::SplitMultiString(const wchar_t* text, size_t count, StringList& values)
{
    size_t start = 0;
    // The count is in characters. For example, "a\0bc\0\0" (6 characters) gives "a" and then "bc";
    // the empty string found at index 5 stops the loop.
    while (start < count)
    {
        size_t end = start;
        while (end < count && text[end] != L'\0')
            ++end;
        if (end == start)
            break;
        values.emplace_back(text + start, end - start);
        start = end + 1;
    }
}

HRESULT CRegUtil::GetValue(const wchar_t* subKey, const wchar_t* valueName, DWORD& value)
{
    KV_DEVMGR_LOG_FUNCTION(L"KvDeviceManager::CRegUtil::GetValue");
    CReadKey key(subKey);
    if (key.Get() == nullptr)
        return KV_LOG_RETURN(DevMgrError_InvalidArg);
    DWORD type = 0;
    DWORD read = 0;
    DWORD size = sizeof(read);
    // The buffer holds exactly one DWORD, so any longer value answers ERROR_MORE_DATA instead of
    // being read.
    const LONG error = g_pRegistryApi->QueryValue(key.Get(), valueName, &type, reinterpret_cast<BYTE*>(&read), &size);
    // A longer value of another type answers "more data": its type is still the answer.
    if (error == ERROR_MORE_DATA && type != REG_DWORD)
        return KV_LOG_RETURN(DevMgrError_PrinterDataWrongType);
    if (error != ERROR_SUCCESS)
        return KV_LOG_RETURN(MapQueryError(error));
    // A four-byte value of another type, such as REG_BINARY, passes the query and is rejected
    // here.
    if (type != REG_DWORD)
        return KV_LOG_RETURN(DevMgrError_PrinterDataWrongType);
    // value is left untouched on every failure path.
    value = read;
    return KV_LOG_RETURN(S_OK);
}

} // namespace KvDeviceManager
