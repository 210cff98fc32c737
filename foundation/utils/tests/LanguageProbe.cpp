// Prints what the language selection decides in this process, for ui_language_test.py, which runs
// it in prepared current folders. The selection keeps its state for the whole process, so every
// scenario needs a process of its own.
//
// Output: "package=<group> first=<langid> second=<langid> group=<cached device group>".

#include "foundation/utils/UILanguage.h"

#include <cstdio>

#include "foundation/utils/ZandtConfig.h"

int wmain()
{
    const int package = KvUtils::GetDeviceGroupFromInstallerPackage();
    const LANGID first = KvUtils::GetUILanguage();
    const LANGID second = KvUtils::GetUILanguage();
    const int group = KvUtils::CZandtConfig::GetDeviceGroup();
    std::printf("package=%d first=%u second=%u group=%d\n", package, first, second, group);
    return 0;
}
