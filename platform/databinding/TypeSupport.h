// The building blocks of generated classes: the node holder every class derives from, and the
// member holders that generated classes declare per element, attribute and text content. A holder
// keeps one pointer, to the object that contains it, and finds its member record in the set's
// tables through the set traits (TSet::Binder()) and the member's index.
#pragma once

#include "platform/databinding/DateTime.h"
#include "platform/databinding/Exceptions.h"
#include "platform/databinding/Formatters.h"
#include "platform/databinding/ValueParsers.h"
#include "platform/databinding/XmlTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace altova {

// A counted reference to the DOM node a generated object stands for; null for an empty wrapper.
class NodeHolder
{
public:
    NodeHolder() = default;
    explicit NodeHolder(NodePtr node) : m_node(std::move(node)) {}
    NodeHolder(const NodeHolder&) = default;
    NodeHolder& operator=(const NodeHolder&) = default;
    virtual ~NodeHolder() = default;

    // The node with one added reference (null passed on as null).
    NodePtr GetNode() const { return m_node; }
    // Throws _com_error E_POINTER for an empty wrapper.
    const NodePtr& CheckedNode() const
    {
        CheckPointer(m_node.Get());
        return m_node;
    }
    void SetNode(NodePtr node) { m_node = std::move(node); }

    // Typed reads of the node's own text.
    bool AsBool() const { return ParseBool(XmlTree::ReadText(CheckedNode())); }
    uint32_t AsUInt() const { return ParseUnsignedInt(XmlTree::ReadText(CheckedNode())); }
    int64_t AsInt64() const { return ParseLong(XmlTree::ReadText(CheckedNode())); }
    uint64_t AsUInt64() const { return ParseUnsignedLong(XmlTree::ReadText(CheckedNode())); }
    double AsDouble() const { return ParseDouble(XmlTree::ReadText(CheckedNode())); }
    DateTime AsDateTime() const { return ParseDateTime(XmlTree::ReadText(CheckedNode())); }

private:
    NodePtr m_node;
};

// Holders are re-pointed by their object's constructors, never copied from another object.
class MemberHolderBase
{
public:
    explicit MemberHolderBase(NodeHolder* owner) : m_owner(owner) {}
    MemberHolderBase(const MemberHolderBase&) = delete;
    MemberHolderBase& operator=(const MemberHolderBase&) { return *this; }

protected:
    const NodePtr& OwnerNode() const { return m_owner->CheckedNode(); }

private:
    NodeHolder* m_owner;
};

// The iterator of an element member: an object of the item class standing on the current child.
template <class TItem>
class MemberIterator : public TItem
{
public:
    MemberIterator(NodePtr first, const SchemaMemberInfo* member) : TItem(std::move(first)), m_member(member) {}
    MemberIterator(const MemberIterator& other) : TItem(other), m_member(other.m_member) {}

    bool IsEnd() const { return !this->GetNode(); }
    // Moves to the next matching sibling; false (and at the end) when there is none.
    bool MoveNext()
    {
        if (IsEnd())
            return false;
        this->SetNode(XmlTree::NextSibling(this->GetNode(), *m_member));
        return !IsEnd();
    }

private:
    const SchemaMemberInfo* m_member;
};

template <class TSet, int MemberIndex, class TItem>
class ElementMember : public MemberHolderBase
{
public:
    using MemberHolderBase::MemberHolderBase;
    using MemberHolderBase::operator=;
    using Iterator = MemberIterator<TItem>;

    static const SchemaMemberInfo& Info() { return TSet::Binder().members[MemberIndex]; }

    bool exists() const { return static_cast<bool>(XmlTree::FirstChild(OwnerNode(), Info())); }
    TItem first() const { return TItem(XmlTree::FirstChild(OwnerNode(), Info())); }
    TItem append() const { return TItem(XmlTree::AppendElement(OwnerNode(), Info())); }
    Iterator all() const { return Iterator(XmlTree::FirstChild(OwnerNode(), Info()), &Info()); }
    int count() const { return XmlTree::CountChildren(OwnerNode(), Info()); }
    // The matching child at a position counted from 0; an empty wrapper when there is none.
    TItem operator[](int index) const { return TItem(XmlTree::ChildAt(OwnerNode(), Info(), index)); }
};

template <class TSet, int MemberIndex>
class AttributeMember : public MemberHolderBase
{
public:
    using MemberHolderBase::MemberHolderBase;
    using MemberHolderBase::operator=;

    static const SchemaMemberInfo& Info() { return TSet::Binder().members[MemberIndex]; }

    bool exists() const { return static_cast<bool>(XmlTree::FindAttribute(OwnerNode(), Info())); }
    std::wstring get() const
    {
        const NodePtr attribute = XmlTree::FindAttribute(OwnerNode(), Info());
        if (!attribute)
            throw InvalidOperationException(L"Cannot read value of non-existent attribute.");
        return XmlTree::ReadText(attribute);
    }
    void set(const std::wstring& value) const { XmlTree::WriteValue(OwnerNode(), Info(), value); }
};

// What `get()` of a text content returns.
enum class ValueKind
{
    Text,
    Int,
    Binary
};

template <ValueKind Kind>
struct ValueGetter;

// The value operations on the text content of a class with simple content. FirstEnum and EnumCount
// fix the facet range of the content type's enumeration values when the code is generated.
template <class TSet, int MemberIndex, ValueKind Kind, int FirstEnum, int EnumCount>
class ValueMember : public MemberHolderBase
{
public:
    using MemberHolderBase::MemberHolderBase;
    using MemberHolderBase::operator=;

    static const SchemaMemberInfo& Info() { return TSet::Binder().members[MemberIndex]; }

    auto get() const { return ValueGetter<Kind>::Get(OwnerNode(), Info()); }

    void set(const std::wstring& value) const { XmlTree::WriteValue(OwnerNode(), Info(), value); }
    void set(const wchar_t* value) const { set(std::wstring(value)); }
    void set(uint32_t value) const { set(FormatterOf(Info()).FormatUInt(value)); }
    void set(uint64_t value) const { set(FormatterOf(Info()).FormatUInt(value)); }
    void set(const DateTime& value) const { set(FormatterOf(Info()).FormatDateTime(value)); }
    void set(const std::vector<uint8_t>& value) const { set(FormatterOf(Info()).FormatBinary(value)); }

    // Position (from 0) of the text among the content type's enumeration values; -1 for none.
    int getEnumeration() const
    {
        return FindEnumerationIndex(TSet::Binder(), FirstEnum, EnumCount, XmlTree::ReadText(OwnerNode()));
    }
    void setEnumeration(int index) const
    {
        const std::wstring value = EnumerationValueAt(TSet::Binder(), FirstEnum, EnumCount, index);
        set(value);
    }
};

template <>
struct ValueGetter<ValueKind::Text>
{
    static std::wstring Get(const NodePtr& node, const SchemaMemberInfo&) { return XmlTree::ReadText(node); }
};

template <>
struct ValueGetter<ValueKind::Int>
{
    static int32_t Get(const NodePtr& node, const SchemaMemberInfo&) { return ParseInt(XmlTree::ReadText(node)); }
};

template <>
struct ValueGetter<ValueKind::Binary>
{
    static std::vector<uint8_t> Get(const NodePtr& node, const SchemaMemberInfo& member)
    {
        return FormatterOf(member).ParseBinary(XmlTree::ReadText(node));
    }
};

} // namespace altova
