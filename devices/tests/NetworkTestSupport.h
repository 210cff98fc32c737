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

// One HTTP/1.0 exchange with a numeric IPv4 or IPv6 address (nothing is resolved), bounded by
// short time-outs; false unless the peer answers 200, whose body is then in `answer`. A GET when
// `body` is empty, else a POST of it as SOAP.
bool HttpExchange(const std::string& address, unsigned short port, const std::string& path, const std::string& body,
                  std::string& answer);

// Whether the text is an IPv4 or IPv6 address (not a name to resolve).
bool IsNumericAddress(const std::string& text);

// Heap blocks allocated and not yet freed by the whole process.
long LiveHeapBlocks();

} // namespace KvNetTest
