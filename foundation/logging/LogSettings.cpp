// Reading the trace log settings from HKEY_CURRENT_USER\Software\Orv\Kv\Logging: the root, the
// program's key, the module's key and one subkey per source file, each level overriding only the
// values it holds.
#include "foundation/winapi/KernelApi.h"  // Winsock 2 before windows.h

#include <windows.h>

#include <exception>

#include "foundation/logging/LogInternal.h"
#include "foundation/logging/LogModule.h"

namespace KvLogging {
namespace {

const DWORD g_dwMaxNameChars = 260;

class CRegKey {
public:
    CRegKey() = default;
    ~CRegKey() { Close(); }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    bool Open(HKEY parent, const std::wstring& path)
    {
        Close();
        return RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &m_hKey) == ERROR_SUCCESS || (m_hKey = nullptr);
    }
    bool Create(HKEY parent, const std::wstring& path)
    {
        Close();
        return RegCreateKeyExW(parent, path.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &m_hKey, nullptr) ==
                   ERROR_SUCCESS ||
               (m_hKey = nullptr);
    }
    void Close()
    {
        if (m_hKey != nullptr) RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// A value of another type or size than a DWORD is ignored.
bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data)) {
        return false;
    }
    value = data;
    return true;
}

// A REG_SZ of at most 260 characters; anything else (another type, a longer text) is ignored.
bool ReadString(HKEY key, const wchar_t* name, std::wstring& value)
{
    wchar_t buffer[g_dwMaxNameChars + 1];
    DWORD type = 0;
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    buffer[size / sizeof(wchar_t)] = L'\0';
    value = buffer;  // stops at the first terminator, whatever the stored size
    return true;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text) c = towlower(c);
    return text;
}

} // namespace

void CLogModule::ReadKeyValues(HKEY key, LogSettings& settings, const LogSettings* parent, CRegValuesBlock& block)
{
    ReadDword(key, L"LogInfoDetailLevel", settings.dwInfoDetailLevel);
    ReadDword(key, L"LogCategories", settings.dwCategories);
    ReadDword(key, L"LogOptions", settings.dwOptions);
    // Information levels are filtered by LogInfoDetailLevel, never by the mask.
    settings.dwCategories |= 0xF;

    std::wstring fileName;
    if (!ReadString(key, L"LogFileName", fileName)) return;  // absent: the file stays as it was
    if (fileName.empty()) {
        settings.pFile = parent != nullptr ? parent->pFile : settings.pFile;
        return;
    }
    settings.pFile = block.FindOrCreateFile(fileName);
}

bool CLogModule::IsRefreshDue() const
{
    // While no file is named there is nothing to open: a module without settings then reads the
    // registry once a poll period, not on every line. Each module keeps its own schedule: another
    // module's busy logging must not keep a silent one from ever seeing its new settings.
    const bool pendingFile = m_pSettings->pFile != nullptr && m_pSettings->pFile->bOpenPending;
    return !m_bPolled || m_bForceRefresh || pendingFile ||
           g_pKernelApi->GetTickCount() - m_dwLastPollTick > m_dwPollPeriodMs;
}

void CLogModule::RefreshSettings(CRegValuesBlock& block)
{
    if (!IsRefreshDue()) return;
    m_bPolled = true;
    m_bForceRefresh = false;
    ResetSettings();

    CRegKey root;
    if (root.Open(HKEY_CURRENT_USER, g_wszLoggingRoot)) {
        DWORD pollSeconds = m_dwPollPeriodMs / 1000;
        if (ReadDword(root.Get(), L"LogParmsPollTime", pollSeconds)) {
            m_dwPollPeriodMs = (pollSeconds == 0 ? 30 : (pollSeconds > 86400 ? 86400 : pollSeconds)) * 1000;
        }
        ReadKeyValues(root.Get(), *m_pSettings, nullptr, block);

        const std::wstring programKeyPath = std::wstring(g_wszLoggingRoot) + L"\\" + m_wstrProgramFileName;
        std::wstring moduleKeyPath = programKeyPath;
        const size_t dot = m_wstrProgramFileName.find_last_of(L'.');
        const std::wstring programBaseName =
            dot == std::wstring::npos ? m_wstrProgramFileName : m_wstrProgramFileName.substr(0, dot);
        if (m_wstrName != programBaseName) moduleKeyPath += L"\\" + m_wstrName;

        CRegKey moduleKey;
        const bool moduleOpened = (m_pSettings->dwCategories & 0x1000000)
                                      ? moduleKey.Create(HKEY_CURRENT_USER, moduleKeyPath)
                                      : moduleKey.Open(HKEY_CURRENT_USER, moduleKeyPath);
        CRegKey programKey;
        if (programKey.Open(HKEY_CURRENT_USER, programKeyPath)) {
            ReadKeyValues(programKey.Get(), *m_pSettings, nullptr, block);
            if (CExtMonitorSettings* monitor = Monitor()) monitor->Configure(programKey.Get(), m_wstrProgramFileName);
            if (moduleOpened) {
                ReadKeyValues(moduleKey.Get(), *m_pSettings, nullptr, block);
                ReadSourceFileSettings(moduleKeyPath, moduleKey.Get(), block);
            }
        }
    }
    DWORD sourceCategories = 0;
    for (const auto& entry : block.mapSourceFiles) sourceCategories |= entry.second->dwCategories;
    block.dwSourceCategories = sourceCategories;
    m_dwLastPollTick = g_pKernelApi->GetTickCount();
    PublishQuietState();
}

CLogModule::EQuiet CLogModule::QuietState(unsigned long flags) const
{
    if (!m_bInitialised || !m_bQuietKnown.load(std::memory_order_acquire)) return EQuiet::Loud;
    const CRegValuesBlock* block = RegValues();
    if (block == nullptr) return EQuiet::Loud;
    // Another module's refresh may change the source-file categories at any time.
    const DWORD sourceCategories = static_cast<const volatile DWORD&>(block->dwSourceCategories);
    if ((flags & (m_dwQuietCategories.load(std::memory_order_relaxed) | sourceCategories)) != 0) return EQuiet::Loud;
    return g_pKernelApi->GetTickCount() - m_dwQuietPollTick.load(std::memory_order_relaxed) <=
                   m_dwQuietPollPeriodMs.load(std::memory_order_relaxed)
               ? EQuiet::Quiet
               : EQuiet::PollDue;
}

bool CLogModule::IsLineQuiet(unsigned long flags) const
{
    const EQuiet state = QuietState(flags);
    return state == EQuiet::Quiet || (state == EQuiet::PollDue && m_bRefreshClaimed.load(std::memory_order_acquire));
}

void CLogModule::PublishQuietState()
{
    // With a file named, a pending open also makes a refresh due: such a module keeps the locked path.
    const bool known = m_pSettings->pFile == nullptr && m_bPolled && !m_bForceRefresh;
    m_bQuietKnown.store(false, std::memory_order_release);
    if (!known) return;
    m_dwQuietCategories.store(m_pSettings->dwCategories, std::memory_order_relaxed);
    m_dwQuietPollTick.store(m_dwLastPollTick, std::memory_order_relaxed);
    m_dwQuietPollPeriodMs.store(m_dwPollPeriodMs, std::memory_order_relaxed);
    m_bQuietKnown.store(true, std::memory_order_release);
}

void CLogModule::ReadSourceFileSettings(const std::wstring& moduleKeyPath, HKEY moduleKey, CRegValuesBlock& block)
{
    for (DWORD index = 0;; ++index) {
        wchar_t name[g_dwMaxNameChars];
        DWORD nameLength = g_dwMaxNameChars;
        FILETIME lastWrite = {0, 0};
        if (RegEnumKeyExW(moduleKey, index, name, &nameLength, nullptr, nullptr, nullptr, &lastWrite) != ERROR_SUCCESS) {
            break;
        }
        const std::wstring sourceFile = Lower(std::wstring(name, nameLength));
        auto found = block.mapSourceFiles.find(sourceFile);
        LogSettings* record = nullptr;
        bool isNew = false;
        if (found == block.mapSourceFiles.end()) {
            record = new LogSettings(*m_pSettings);
            isNew = true;
        } else {
            record = found->second;
            if (CompareFileTime(&record->ftLastWrite, &lastWrite) >= 0) continue;  // unchanged since read
        }
        CRegKey sourceKey;
        if (sourceKey.Open(HKEY_CURRENT_USER, moduleKeyPath + L"\\" + std::wstring(name, nameLength))) {
            ReadKeyValues(sourceKey.Get(), *record, m_pSettings, block);
            record->ftLastWrite = lastWrite;
            if (isNew) {
                try {
                    block.mapSourceFiles[sourceFile] = record;
                } catch (const std::exception&) {
                    delete record;
                    throw;
                }
            }
        } else if (isNew) {
            delete record;
        }
    }
}

} // namespace KvLogging
