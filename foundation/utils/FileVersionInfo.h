#pragma once
// The string values of a file's version resource ("FileVersion", "CompanyName", ...).
#include <windows.h>

#include <vector>

namespace KvUtils {

class AFileVersionInfo {
public:
    virtual ~AFileVersionInfo() = default;
    virtual const wchar_t* GetValue(const wchar_t* key) = 0;
    virtual const wchar_t* GetCompanyName() = 0;
    virtual const wchar_t* GetFileDescription() = 0;
    virtual const wchar_t* GetFileVersion() = 0;
    virtual const wchar_t* GetProductName() = 0;
    virtual const wchar_t* GetProductVersion() = 0;
};

// Reads the version block once at construction; every failure ends as null values. Returned
// texts point into the block and live as long as the object.
class CFileVersionInfo : public AFileVersionInfo {
public:
    explicit CFileVersionInfo(const wchar_t* path);
    ~CFileVersionInfo() override = default;
    CFileVersionInfo(const CFileVersionInfo&) = delete;
    CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;

    const wchar_t* GetValue(const wchar_t* key) override;
    const wchar_t* GetCompanyName() override;
    const wchar_t* GetFileDescription() override;
    const wchar_t* GetFileVersion() override;
    const wchar_t* GetProductName() override;
    const wchar_t* GetProductVersion() override;

private:
    struct Translation {
        WORD language;
        WORD codePage;
    };

    unsigned int m_nTranslations = 0;
    std::vector<BYTE> m_block;
    const Translation* m_pTranslations = nullptr;
};

} // namespace KvUtils
