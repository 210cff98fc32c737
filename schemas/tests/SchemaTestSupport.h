// What the tests of both schema sets share: text conversion and the table rules every generated
// set follows.
#pragma once

#include "platform/databinding/SchemaInfo.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace KvSchemaTests {

inline std::string Utf8(const std::wstring& text)
{
    std::string out;
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    out.resize(n);
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

inline int CountTypes(const altova::SchemaBinderInfo& binder)
{
    int n = 0;
    while (binder.types[n].binder != nullptr)
        ++n;
    return n;
}

// Namespace type ranges and type member ranges are adjacent, cover their tables and agree with the
// namespace and owner each record names.
inline void ExpectRangesCoverTheTables(const altova::SchemaBinderInfo& binder)
{
    const int types = CountTypes(binder);
    int expectedFirst = 0;
    for (int n = 0; binder.namespaces[n].binder; ++n)
    {
        EXPECT_EQ(expectedFirst, binder.namespaces[n].firstType) << "namespace " << n;
        for (int t = binder.namespaces[n].firstType; t < binder.namespaces[n].endType; ++t)
            EXPECT_EQ(n, binder.types[t].namespaceIndex) << "type " << t;
        expectedFirst = binder.namespaces[n].endType;
    }
    EXPECT_EQ(types, expectedFirst);

    int expectedMember = 0;
    for (int t = 0; t < types; ++t)
    {
        EXPECT_EQ(expectedMember, binder.types[t].firstMember) << "type " << t;
        for (int m = binder.types[t].firstMember; m < binder.types[t].endMember; ++m)
            EXPECT_EQ(t, binder.members[m].containingType) << "member " << m;
        expectedMember = binder.types[t].endMember;
        EXPECT_EQ(&binder, binder.types[t].binder);
    }
    EXPECT_EQ(nullptr, binder.members[expectedMember].binder) << "members end with a zero record";
}

} // namespace KvSchemaTests
