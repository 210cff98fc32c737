/*
 * Loads a file's version resource into m_block once and answers string lookups from it, trying
 * every language and code page in its translation table. Any failure while loading leaves no
 * translations, and every lookup then returns null.
 */
#include "foundation/utils/FileVersionInfo.h"

#include <cwchar>
#include <new>

namespace KvUtils {

CFileVersionInfo::CFileVersionInfo(const wchar_t* path)
{
    if (path == nullptr) return;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return;
    try {
        // A failed allocation is caught and leaves the object empty.
        m_block.resize(size);
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!GetFileVersionInfoW(path, 0, size, m_block.data())) return;
    void* table = nullptr;
    UINT length = 0;
    if (VerQueryValueW(m_block.data(), L"\\VarFileInfo\\Translation", &table, &length) && table != nullptr) {
        // Points into m_block, as do the strings GetValue returns, so they last only as long as
        // this object.
        m_pTranslations = static_cast<const Translation*>(table);
        m_nTranslations = length / sizeof(Translation);
    }
}

const wchar_t* CFileVersionInfo::GetValue(const wchar_t* key)
{
    if (key == nullptr || m_block.empty() || m_pTranslations == nullptr || m_nTranslations == 0) return nullptr;
    const wchar_t* found = nullptr;
    for (unsigned int i = 0; i < m_nTranslations; ++i) {
        wchar_t subBlock[260];
        // Language 0x0409 with code page 0x04b0 and key "CompanyName" gives
        // "\StringFileInfo\040904b0\CompanyName".
        if (_snwprintf(subBlock, 259, L"\\StringFileInfo\\%04x%04x\\%s", m_pTranslations[i].language,
                       m_pTranslations[i].codePage, key) < 0) {
            continue;  // a key too long for any version block
        }
        // _snwprintf writes no terminator when the text fills all 259 places, so the last element
        // is set here.
        subBlock[259] = L'\0';
        void* value = nullptr;
        UINT length = 0;
        // A later translation that has the key wins.
        if (VerQueryValueW(m_block.data(), subBlock, &value, &length) && value != nullptr) {
            found = static_cast<const wchar_t*>(value);
        }
    }
    return found;
}

const wchar_t* CFileVersionInfo::GetCompanyName() { return GetValue(L"CompanyName"); }
const wchar_t* CFileVersionInfo::GetFileDescription() { return GetValue(L"FileDescription"); }
const wchar_t* CFileVersionInfo::GetFileVersion() { return GetValue(L"FileVersion"); }
const wchar_t* CFileVersionInfo::GetProductName() { return GetValue(L"ProductName"); }
const wchar_t* CFileVersionInfo::GetProductVersion() { return GetValue(L"ProductVersion"); }

} // namespace KvUtils
