/*
 * CIniFile implements IIniFile over the one path given to SetFileName. Every getter reads raw text
 * through ReadString and then parses it, and every setter formats its value and writes it through
 * WriteValue. An empty value counts as absent, so every getter returns false for it. The narrow
 * methods convert to and from the ANSI code page and then call the same wide functions.
 */
#pragma once
// Typed access to one Windows ini file through the private-profile functions. Values are text:
// booleans "true"/"false" or "Yes"/"No", integers decimal (ASCII digits), floating-point values "%f".

#include <string>
#include <vector>

namespace KvUtils {

class IIniFile {
public:
    virtual ~IIniFile() {}
    // Rejects an empty path and keeps the previous one.
    virtual bool SetFileName(const std::wstring& path) = 0;
    virtual std::wstring GetFileName() const = 0;
    // Any text other than "true", in any letter case, yields false and still returns true.
    virtual bool GetBool(const wchar_t* section, const wchar_t* key, bool& value) = 0;
    // Also false when the text parses to 0 but is not exactly "0": "abc" and "00" both fail,
    // though value has already been set to 0.
    virtual bool GetInt(const wchar_t* section, const wchar_t* key, int& value) = 0;
    virtual bool GetStringA(const char* section, const char* key, std::string& value) = 0;
    virtual bool GetString(const wchar_t* section, const wchar_t* key, std::wstring& value) = 0;
    // Clears value on failure, whereas GetString leaves it untouched.
    virtual bool ReadString(const wchar_t* section, const wchar_t* key, std::wstring& value) = 0;
    // Only 1 writes "Yes" and every other number writes "No"; GetYesNo reads back 1 only for
    // "Yes".
    virtual bool SetYesNo(const wchar_t* section, const wchar_t* key, int value) = 0;
    virtual bool SetBool(const wchar_t* section, const wchar_t* key, bool value) = 0;
    virtual bool SetInt(const wchar_t* section, const wchar_t* key, int value) = 0;
    virtual bool SetString(const wchar_t* section, const wchar_t* key, const std::wstring& value) = 0;
    virtual bool SetStringA(const char* section, const char* key, const std::string& value) = 0;
    virtual bool WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) = 0;
    // A null key deletes the whole section.
    virtual bool DeleteKey(const wchar_t* section, const wchar_t* key) = 0;
};

class CIniFile : public IIniFile {
public:
    CIniFile();
    ~CIniFile() override;

    bool SetFileName(const std::wstring& path) override;
    std::wstring GetFileName() const override;
    bool GetBool(const wchar_t* section, const wchar_t* key, bool& value) override;
    bool GetInt(const wchar_t* section, const wchar_t* key, int& value) override;
    bool GetStringA(const char* section, const char* key, std::string& value) override;
    bool GetString(const wchar_t* section, const wchar_t* key, std::wstring& value) override;
    bool ReadString(const wchar_t* section, const wchar_t* key, std::wstring& value) override;
    bool SetYesNo(const wchar_t* section, const wchar_t* key, int value) override;
    bool SetBool(const wchar_t* section, const wchar_t* key, bool value) override;
    bool SetInt(const wchar_t* section, const wchar_t* key, int value) override;
    bool SetString(const wchar_t* section, const wchar_t* key, const std::wstring& value) override;
    bool SetStringA(const char* section, const char* key, const std::string& value) override;
    bool WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* value) override;
    bool DeleteKey(const wchar_t* section, const wchar_t* key) override;

    // A null value deletes the key.
    virtual bool WriteValue(const wchar_t* section, const wchar_t* key, const wchar_t* value);
    // Writes six decimals, so 2.5 becomes "2.500000".
    virtual bool SetDouble(const wchar_t* section, const wchar_t* key, double value);
    virtual bool GetYesNo(const wchar_t* section, const wchar_t* key, int& value);
    // Same zero rule as GetInt: "0.0" returns false with value 0.
    virtual bool GetDouble(const wchar_t* section, const wchar_t* key, double& value);
    // Every key name of a section, in file order; empty when the section or the file is missing.
    std::vector<std::wstring> GetKeyNames(const wchar_t* section);

private:
    std::wstring m_path;
};

} // namespace KvUtils
