#pragma once
// Whole files for the update application's tests: the files of a program folder and its update log.
#include <windows.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace KvAppTest
{

// The file's bytes; empty when it cannot be read.
inline std::string ReadBytes(const std::wstring& path)
{
    std::string bytes;
    FILE* stream = _wfopen(path.c_str(), L"rb");
    if (stream == nullptr)
        return bytes;
    char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, stream)) > 0)
        bytes.append(block, got);
    fclose(stream);
    return bytes;
}

inline void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    FILE* stream = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(nullptr, stream) << "cannot write the test's file";
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fclose(stream);
}

} // namespace KvAppTest
