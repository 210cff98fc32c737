#pragma once
// The language of the user interface: the user's Windows display language or the command-line
// option "langid" (a decimal LANGID, 0 to 65535), mapped onto the product's languages; English
// (1033) else.
// Which languages exist depends on the installation's product group, detected from "config.ini"
// above a "Bin" folder or from an installer package in the current directory.

#include <windows.h>

namespace KvUtils {

LANGID GetUILanguage();
// A device group, 2 when no "config.ini" is found, 3 when the current directory cannot be read.
int GetDeviceGroupFromInstallFolder();
// A device group, 2 when no "*x64.msi"/"*x86.msi" is found, 3 when the current directory cannot be
// read, 10 when the package cannot be opened or read.
int GetDeviceGroupFromInstallerPackage();

} // namespace KvUtils
