#pragma once
// Shared by the HTTP client's peer tests: the environment the drivers set, and a product folder of
// the test's own whose data folder holds the certificate pins.
#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/utils/IniFile.h"
#include "foundation/utils/ZandtConfig.h"

namespace KvHttpPeerTest {

inline std::wstring Env(const char* name)
{
    const char* value = getenv(name);
    return value ? std::wstring(value, value + strlen(value)) : std::wstring();
}

// Makes the folder the product folder, with its data folder below it; returns the pin file's path.
inline std::wstring UseProductFolder(const std::wstring& product)
{
    CreateDirectoryW(product.c_str(), nullptr);
    CreateDirectoryW((product + L"\\data").c_str(), nullptr);
    KvUtils::CIniFile config;
    config.SetFileName(product + L"\\config.ini");
    config.SetString(L"Directories", L"DataFolder", product + L"\\data");
    KvUtils::CZandtConfig::ResetCache();
    KvUtils::CZandtConfig::SetProductFolder(product);
    return product + L"\\data\\CertificatePins.ini";
}

} // namespace KvHttpPeerTest
