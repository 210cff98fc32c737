#pragma once
// The world of the network-device tests: a product folder of their own whose "config.ini" points
// the data directory at a scratch folder, helpers for the record folder, and a count of live heap
// blocks for the ownership tests.
#include <windows.h>

#include <string>

namespace KvNetTest
{

// The scratch product folder (made once per process).
std::wstring ScratchFolder();
// Writes "config.ini" of the scratch product folder (the data folder is always the scratch one)
// and drops the cached configuration.
void WriteConfig(const std::wstring& modelName, const std::wstring& supportedModels);
// Empties the "NetworkDevices" folder.
void ClearRecords();
// Number of files in a folder (not recursive).
size_t CountFiles(const std::wstring& folder);
// The whole file as text, whatever the ini layer wrote (UTF-16 or ANSI).
std::wstring ReadText(const std::wstring& path);
void WriteText(const std::wstring& path, const std::string& text);

// Heap blocks allocated and not yet freed by the whole process.
long LiveHeapBlocks();

} // namespace KvNetTest
