#!/usr/bin/env python3
"""Generates the constant tables and typed classes of one schema set from its data file.

    schemagen.py --data vedra.schema.json --out-dir <dir> --header-path schemas/vedra

writes <Set>.h (classes, set traits, type indexes) and <Set>Tables.cpp (namespaces, types, members,
facets, binder, formatter references) into <dir>. Namespace URIs given by "path" are emitted as
L"http://" KV_SCHEMA_DOMAIN_W L"<path>", so every set follows the one schema-domain setting of the
build. The data-file format is described in README.md beside this script.
"""

import argparse
import json
import keyword
import os
import re
import sys

XS_URI = "http://www.w3.org/2001/XMLSchema"

# Built-in types by value family; the family picks the formatter reference (index = family).
FAMILIES = ["integer", "general", "floating", "decimal", "dateTime", "hexBinary", "date", "time",
            "gYear", "gMonth", "gDay", "gYearMonth", "gMonthDay"]
BUILTIN_FAMILY = {
    **{t: "integer" for t in ["integer", "long", "int", "short", "byte", "nonNegativeInteger", "positiveInteger",
                              "nonPositiveInteger", "negativeInteger", "unsignedLong", "unsignedInt",
                              "unsignedShort", "unsignedByte"]},
    **{t: "general" for t in ["string", "normalizedString", "token", "language", "Name", "NCName", "NMTOKEN",
                              "NMTOKENS", "ID", "IDREF", "IDREFS", "ENTITY", "ENTITIES", "anyURI", "QName",
                              "NOTATION", "boolean", "base64Binary", "duration", "anySimpleType", "anyType"]},
    "double": "floating", "float": "floating", "decimal": "decimal", "dateTime": "dateTime",
    "hexBinary": "hexBinary", "date": "date", "time": "time", "gYear": "gYear", "gMonth": "gMonth",
    "gDay": "gDay", "gYearMonth": "gYearMonth", "gMonthDay": "gMonthDay",
}
# Facets other than "enumeration" that a data file may list (they stand before the enumeration);
# the length and digit facets carry their number in the record as well.
OTHER_FACETS = ["pattern", "minLength", "maxLength", "minInclusive", "maxInclusive", "maxExclusive",
                "totalDigits", "fractionDigits", "whitespace"]
NUMERIC_FACETS = {"minLength", "maxLength", "totalDigits", "fractionDigits"}
WHITESPACE = {"preserve": 1, "replace": 2, "collapse": 3}
GET_KINDS = {"text": "Text", "int": "Int", "binary": "Binary"}
CPP_KEYWORDS = set(keyword.kwlist) | {
    "auto", "bool", "break", "case", "catch", "char", "class", "const", "continue", "default", "delete", "do",
    "double", "else", "enum", "explicit", "extern", "float", "for", "friend", "goto", "if", "inline", "int",
    "long", "namespace", "new", "operator", "private", "protected", "public", "register", "return", "short",
    "signed", "sizeof", "static", "struct", "switch", "template", "this", "throw", "try", "typedef", "union",
    "unsigned", "virtual", "void", "volatile", "while"}
# Names the holders must not hide in the generated classes.
RESERVED_MEMBERS = {"GetNode", "SetNode", "CheckedNode", "AsBool", "AsUInt", "AsInt64", "AsUInt64", "AsDouble",
                    "AsDateTime", "StaticInfo", "ContentTypeInfo", "Value", "LoadFromFile", "LoadFromString",
                    "CreateDocument", "SetSchemaLocation", "SaveToBinary", "DestroyDocument",
                    "InitEnumerationFacets", "kEnumerationCount"}


class SchemaError(Exception):
    pass


class Type:
    def __init__(self, key, kind, ns, local=""):
        self.key = key          # data-file name ("dd:URI", "#JobState", "wrapper:dd:URI", ...)
        self.kind = kind        # document, builtin, simple, wrapper, complex
        self.ns = ns            # namespace index
        self.local = local      # local name; empty for anonymous types
        self.base = None        # key of the base type
        self.members = []       # member dicts of its own
        self.enumeration = []
        self.facets = []        # (name, value) of the facets other than enumeration, before it
        self.family = None      # value family, None without a value
        self.cls = None         # C++ class name (without namespaces) when the type has a class
        self.cls_ns = None      # nested C++ namespace (a prefix) or None
        self.get = "text"
        self.content = None     # wrappers: key of the simple type of the text
        self.list_count = None  # the count its enumeration lists expect ("enumerationList")
        self.index = -1


class SchemaSet:
    def __init__(self, data):
        self.name = data["set"]
        self.namespaces = [{"prefix": "", "uri": None, "path": None}] + data["namespaces"]
        if self.namespaces[-1].get("uri") != XS_URI or self.namespaces[-1]["prefix"] != "xs":
            raise SchemaError("the XML Schema namespace (prefix xs) must be the last namespace")
        self.prefix_index = {n["prefix"]: i for i, n in enumerate(self.namespaces) if i > 0}
        self.types = {}
        self.order = []
        self._read(data)
        self._order_types()
        self._build_members()
        self._build_facets()
        self._name_classes()

    # ---- reading -------------------------------------------------------------------------------

    def ns_of(self, qname):
        if qname.startswith("#"):
            return 0
        prefix, sep, _ = qname.partition(":")
        if not sep or prefix not in self.prefix_index:
            raise SchemaError("unknown namespace prefix in %r" % qname)
        return self.prefix_index[prefix]

    @staticmethod
    def local_of(qname):
        return qname.lstrip("#").partition(":")[2] if ":" in qname else qname.lstrip("#")

    def _add(self, t):
        if t.key in self.types:
            raise SchemaError("type %s defined twice" % t.key)
        self.types[t.key] = t
        return t

    def _builtin(self, qname):
        local = self.local_of(qname)
        if local not in BUILTIN_FAMILY:
            raise SchemaError("unknown built-in type %s" % qname)
        if qname not in self.types:
            t = self._add(Type(qname, "builtin", len(self.namespaces) - 1, local))
            t.family = BUILTIN_FAMILY[local]
        return self.types[qname]

    def _read(self, data):
        doc = self._add(Type("#document", "document", 0, self.name))
        doc.members = [dict(m, occurs=m.get("occurs", "0..1")) for m in data["elements"]]
        doc.cls = "C" + self.name
        for s in data.get("simpleTypes", []):
            name = s["name"]
            if name.startswith("xs:"):
                t = self._builtin(name)
            else:
                t = self._add(Type(name, "simple", self.ns_of(name), "" if name.startswith("#") else self.local_of(name)))
                t.base = s.get("base") or "xs:anySimpleType"
                if t.base.startswith("xs:"):
                    self._builtin(t.base)
            t.enumeration = list(s.get("enumeration", []))
            if "enumerationList" in s:
                t.list_count = s["enumerationList"]
                if t.list_count != len(t.enumeration):
                    # A list whose count differs from its values refuses every lookup at run time.
                    raise SchemaError("%s: the enumeration list expects %r values, the type has %d"
                                      % (name, t.list_count, len(t.enumeration)))
                if name.startswith("#") and "class" not in s:
                    raise SchemaError("%s: an anonymous type with an enumeration list needs a class" % name)
                if not name.startswith("#"):
                    t.cls = "C" + t.local
                    t.cls_ns = self.namespaces[t.ns]["prefix"]
            t.facets = []
            for facet in s.get("facets", []):
                if len(facet) != 1 or next(iter(facet)) not in OTHER_FACETS:
                    raise SchemaError("%s: unknown facet %r" % (name, facet))
                t.facets.append(next(iter(facet.items())))
            if "class" in s:
                w = self._add(Type("wrapper:" + name, "wrapper", t.ns, ""))
                w.cls = s["class"]
                w.content = name
                w.get = s.get("get", "text")
                if w.get not in GET_KINDS:
                    raise SchemaError("%s: unknown get kind %r" % (name, w.get))
                w.members = [{"text": name}]
        for c in data.get("complexTypes", []):
            name = c["name"]
            t = self._add(Type(name, "complex", self.ns_of(name), "" if name.startswith("#") else self.local_of(name)))
            t.members = list(c.get("members", []))
            if name.startswith("#"):
                if "class" not in c:
                    raise SchemaError("anonymous type %s needs a class name" % name)
                t.cls = c["class"]
            else:
                t.cls = "C" + t.local
                t.cls_ns = self.namespaces[t.ns]["prefix"]
            if "simpleContent" in c and "base" in c:
                raise SchemaError("%s: simple content and a complex base exclude each other" % name)
            if "simpleContent" in c:
                t.base = "wrapper:" + c["simpleContent"]
                if c["simpleContent"].startswith("xs:"):
                    self._builtin(c["simpleContent"])
            elif "base" in c:
                t.base = c["base"]  # extension of another complex type
        for t in list(self.types.values()):
            for m in t.members:
                if m.get("type", "").startswith("xs:"):
                    self._builtin(m["type"])
        # Resolve families now that every simple type is known.
        for t in self.types.values():
            if t.kind == "simple":
                t.family = self._family(t.key, set())
        for t in self.types.values():
            if t.kind == "wrapper":
                t.family = self.types[t.content].family
        for t in self.types.values():
            if t.kind == "complex" and t.base:
                t.family = self._complex_family(t, set())

    def _complex_family(self, t, seen):
        # A complex type has the value family of its simple content, inherited along its bases.
        if t.key in seen:
            raise SchemaError("derivation cycle at %s" % t.key)
        seen.add(t.key)
        base = self.types.get(t.base)
        if base is None:
            if t.base.startswith("wrapper:"):
                raise SchemaError("%s: simple content %s has no class" % (t.key, t.base[8:]))
            raise SchemaError("%s: unknown base type %s" % (t.key, t.base))
        if base.kind == "wrapper":
            return base.family
        if base.kind != "complex":
            raise SchemaError("%s: base type %s is not a complex type" % (t.key, t.base))
        return self._complex_family(base, seen) if base.base else None

    def _family(self, key, seen):
        if key in seen:
            raise SchemaError("derivation cycle at %s" % key)
        seen.add(key)
        t = self.types.get(key) or self._builtin(key)
        if t.kind == "builtin":
            return t.family
        if t.base not in self.types and not t.base.startswith("xs:"):
            raise SchemaError("%s: unknown base type %s" % (key, t.base))
        return self._family(t.base, seen)

    # ---- table layout --------------------------------------------------------------------------

    def _order_types(self):
        # Per namespace: named types in data order, then the anonymous ones (wrappers); namespace 0
        # starts with the document type; the xs namespace with its built-in types.
        for ns in range(len(self.namespaces)):
            here = [t for t in self.types.values() if t.ns == ns]
            named = [t for t in here if t.kind in ("document", "builtin") or t.local]
            anonymous = [t for t in here if t not in named]
            self.order.extend(named + anonymous)
        for i, t in enumerate(self.order):
            t.index = i

    def _type_for_element(self, ref):
        if ref.startswith("xs:"):
            self._builtin(ref)
        if ref not in self.types:
            raise SchemaError("unknown type %s" % ref)
        t = self.types[ref]
        if t.kind in ("simple", "builtin"):
            wrapper = self.types.get("wrapper:" + ref)
            if wrapper is None:
                raise SchemaError("elements of %s need a class for its content (\"class\")" % ref)
            return wrapper
        return t

    @staticmethod
    def _occurs(text):
        m = re.fullmatch(r"([01])\.\.(\d+|n)", text)
        if not m:
            raise SchemaError("bad occurs %r" % text)
        return int(m.group(1)), (-1 if m.group(2) == "n" else int(m.group(2)))

    def _build_members(self):
        self.member_rows = []
        for t in self.order:
            t.first_member = len(self.member_rows)
            for m in t.members:
                if "text" in m:
                    row = dict(ns="", local="", data=self.types[m["text"]].index, flags=2, min=1, max=1)
                elif "attribute" in m:
                    ref = m["type"]
                    target = self._builtin(ref) if ref.startswith("xs:") else self.types.get(ref)
                    if target is None:
                        raise SchemaError("%s: unknown attribute type %s" % (t.key, ref))
                    lo, hi = self._occurs(m.get("occurs", "0..1"))
                    row = dict(ns="", local=m["attribute"], data=target.index, flags=2, min=lo, max=1)
                else:
                    lo, hi = self._occurs(m["occurs"])
                    target = self._type_for_element(m["type"])
                    row = dict(ns=self.ns_of(m["element"]), local=self.local_of(m["element"]), data=target.index,
                               flags=0, min=lo, max=hi, item=target)
                row["owner"] = t.index
                m["row"] = len(self.member_rows)
                self.member_rows.append(row)
            t.end_member = len(self.member_rows)
        # Types only an element names (added late as built-ins) must already be in the order.
        if any(t.index < 0 for t in self.types.values()):
            raise SchemaError("a built-in type is used only as an element type; list it in simpleTypes with a class")

    def _build_facets(self):
        self.facet_rows = []
        for t in self.order:
            t.first_facet = -1
            t.first_enum = 0
            if t.facets or t.enumeration:
                t.first_facet = len(self.facet_rows)
                self.facet_rows.extend(t.facets)
                t.first_enum = len(self.facet_rows)
                self.facet_rows.extend(("enumeration", v) for v in t.enumeration)
                self.facet_rows.append(None)
            t.whitespace = 0
            for name, value in t.facets:
                if name == "whitespace":
                    if value not in WHITESPACE:
                        raise SchemaError("%s: bad whitespace facet %r" % (t.key, value))
                    t.whitespace = WHITESPACE[value]

    def _name_classes(self):
        seen = {}
        for t in self.order:
            if t.cls:
                full = (t.cls_ns, t.cls)
                if full in seen:
                    raise SchemaError("class %s used twice (%s, %s)" % (t.cls, seen[full], t.key))
                seen[full] = t.key
        for t in self.order:
            names = set(RESERVED_MEMBERS)
            if not self.has_value(t):
                names.discard("Value")  # the holder of an element "Value" is free where no text is
            for m in t.members:
                if "text" in m:
                    continue
                base = re.sub(r"\W", "_", m.get("element") and self.local_of(m["element"]) or m.get("attribute"))
                if base in CPP_KEYWORDS:
                    base += "_"
                name, n = base, 2
                while name in names:
                    name, n = "%s%d" % (base, n), n + 1
                names.add(name)
                m["holder"] = name

    def has_value(self, t):
        while t is not None:
            if t.kind == "wrapper":
                return True
            t = self.types.get(t.base) if t.base else None
        return False

    # ---- output --------------------------------------------------------------------------------

    def qualified_class(self, t):
        return "::%s::%s%s" % (self.name, t.cls_ns + "::" if t.cls_ns else "", t.cls)

    def ns_literal(self, i):
        n = self.namespaces[i]
        if i == 0:
            return 'L""'
        if "uri" in n:
            return 'L"%s"' % n["uri"]
        return 'L"http://" KV_SCHEMA_DOMAIN_W L"%s"' % n["path"]


def cpp_string(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.append("\\x%04X" % ord(ch) if ord(ch) < 0x10000 else "\\U%08X" % ord(ch))
    return 'L"' + "".join(out) + '"'


def index_name(t):
    if t.kind == "document":
        return "Document"
    if t.kind == "wrapper":
        return "Wrapper_" + t.cls
    return re.sub(r"\W", "_", t.key.replace("#", "anon_").replace(":", "_"))


def write_tables(s, path, header_include):
    w = []
    w.append("// Generated by schemas/generator/schemagen.py from the %s data file. Do not edit." % s.name)
    w.append('#include "%s/%s.h"' % (header_include, s.name))
    w.append("")
    w.append("namespace %s {" % s.name)
    w.append("namespace {")
    w.append("")
    for i in range(1, len(s.namespaces)):
        w.append("const wchar_t kNamespace%d[] = %s;" % (i, s.ns_literal(i)))
    w.append("")
    w.append("extern const altova::SchemaNamespaceInfo namespaceTable[];")
    w.append("extern const altova::SchemaTypeInfo typeTable[];")
    w.append("extern const altova::SchemaMemberInfo memberTable[];")
    w.append("extern const altova::SchemaFacetInfo facetTable[];")
    w.append("")
    w.append("} // namespace")
    w.append("")
    w.append("const altova::SchemaBinderInfo binder = {namespaceTable, typeTable, memberTable, facetTable};")
    w.append("")
    w.append("const altova::ValueFormatter* formatterReferences[altova::kFormatterFamilyCount] = {")
    refs = {"integer": "xmlIntegerFormatter", "hexBinary": "xmlHexBinaryFormatter", "date": "xmlDateFormatter",
            "time": "xmlTimeFormatter", "gYear": "xmlGYearFormatter", "gMonth": "xmlGMonthFormatter",
            "gDay": "xmlGDayFormatter", "gYearMonth": "xmlGYearMonthFormatter", "gMonthDay": "xmlGMonthDayFormatter"}
    w.append(",\n".join("    &altova::%s" % refs.get(f, "xmlFormatter") for f in FAMILIES))
    w.append("};")
    w.append("")
    w.append("namespace {")
    w.append("")
    w.append("const altova::SchemaNamespaceInfo namespaceTable[] = {")
    for i, n in enumerate(s.namespaces):
        types = [t.index for t in s.order if t.ns == i]
        first = types[0] if types else next((t.index for t in s.order if t.ns > i), len(s.order))
        end = types[-1] + 1 if types else first
        uri = 'L""' if i == 0 else "kNamespace%d" % i
        w.append('    {&binder, %s, L"%s", %d, %d},' % (uri, n["prefix"], first, end))
    w.append("    {nullptr, nullptr, nullptr, 0, 0},")
    w.append("};")
    w.append("")
    w.append("const altova::SchemaTypeInfo typeTable[] = {")
    for t in s.order:
        base = s.types[t.base].index if t.base else -1
        formatter = "&formatterReferences[%d]" % FAMILIES.index(t.family) if t.family else "nullptr"
        w.append('    {&binder, %d, L"%s", %d, %d, %d, %d, %d, %s}, // %d %s' % (
            t.ns, t.local, base, t.first_member, t.end_member, t.first_facet, t.whitespace, formatter, t.index, t.key))
    w.append("    {nullptr, 0, nullptr, 0, 0, 0, 0, 0, nullptr},")
    w.append("};")
    w.append("")
    w.append("const altova::SchemaMemberInfo memberTable[] = {")
    for i, m in enumerate(s.member_rows):
        uri = 'L""' if not m["ns"] else "kNamespace%d" % m["ns"]
        w.append('    {&binder, %s, L"%s", %d, %d, %d, %d, %d}, // %d' % (
            uri, m["local"], m["owner"], m["data"], m["flags"], m["min"], m["max"], i))
    w.append("    {nullptr, nullptr, nullptr, 0, 0, 0, 0, 0},")
    w.append("};")
    w.append("")
    w.append("const altova::SchemaFacetInfo facetTable[] = {")
    for f in s.facet_rows:
        if f is None:
            w.append("    {0, nullptr, nullptr, 0},")
        else:
            number = int(f[1]) if f[0] in NUMERIC_FACETS else 0
            w.append('    {0, L"%s", %s, %d},' % (f[0], cpp_string(f[1]), number))
    if not s.facet_rows:
        w.append("    {0, nullptr, nullptr, 0},")
    w.append("};")
    w.append("")
    w.append("} // namespace")
    w.append("} // namespace %s" % s.name)
    write_if_changed(path, "\n".join(w) + "\n")


def class_body(s, t):
    w = []
    base_type = s.types[t.base] if t.base else None
    base = s.qualified_class(base_type) if base_type and base_type.cls else "::%s::TypeBase" % s.name
    c = t.cls
    w.append("class %s : public %s" % (c, base))
    w.append("{")
    w.append("public:")
    w.append("    explicit %s(altova::NodePtr node = altova::NodePtr()) : %s(std::move(node)) {}" % (c, base))
    w.append("    %s(const altova::NodeHolder& other) : %s(other.GetNode()) {}" % (c, base))
    w.append("    %s(const %s& other) : %s(other.GetNode()) {}" % (c, c, base))
    w.append("    %s& operator=(const %s& other)" % (c, c))
    w.append("    {")
    w.append("        SetNode(other.GetNode());")
    w.append("        return *this;")
    w.append("    }")
    w.append("    static const altova::SchemaTypeInfo& StaticInfo() { return binder.types[%d]; }" % t.index)
    if t.kind == "wrapper":
        content = s.types[t.content]
        text_row = t.members[0]["row"]
        w.append("    // The simple type of the text: its facets hold the enumeration values.")
        w.append("    static const altova::SchemaTypeInfo& ContentTypeInfo() { return binder.types[%d]; }"
                 % content.index)
        w.append("")
        w.append("    altova::ValueMember<SetTraits, %d, altova::ValueKind::%s, %d, %d> Value{this};" % (
            text_row, GET_KINDS[t.get], content.first_enum, len(content.enumeration)))
        if content.list_count is not None and not content.cls:
            w.extend(enumeration_list(content.list_count, "ContentTypeInfo()"))
    if t.kind == "simple":
        w.extend(enumeration_list(t.list_count, "StaticInfo()"))
    holders = [m for m in t.members if "holder" in m]
    if holders:
        w.append("")
    for m in holders:
        row = s.member_rows[m["row"]]
        if row["flags"] == 0:
            w.append("    altova::ElementMember<SetTraits, %d, %s> %s{this};" % (
                m["row"], s.qualified_class(row["item"]), m["holder"]))
        else:
            w.append("    altova::AttributeMember<SetTraits, %d> %s{this};" % (m["row"], m["holder"]))
    if t.kind == "document":
        w.append("")
        w.append("    static %s LoadFromFile(const std::wstring& path)" % c)
        w.append("    {")
        w.append("        return %s(altova::XmlDocument::LoadFromFile(path));" % c)
        w.append("    }")
        w.append("    static %s LoadFromString(const std::vector<unsigned char>& bytes)" % c)
        w.append("    {")
        w.append("        return %s(altova::XmlDocument::LoadFromBytes(bytes));" % c)
        w.append("    }")
        w.append("    static %s CreateDocument() { return %s(altova::XmlDocument::Create()); }" % (c, c))
        w.append("    void SetSchemaLocation(const std::wstring& location)")
        w.append("    {")
        w.append("        altova::XmlDocument::SetSchemaLocation(CheckedNode(), location);")
        w.append("    }")
        w.append("    std::vector<unsigned char> SaveToBinary(const std::wstring& encoding)")
        w.append("    {")
        w.append("        return altova::XmlDocument::SaveToBytes(CheckedNode(), encoding);")
        w.append("    }")
        w.append("    void DestroyDocument() { SetNode(altova::NodePtr()); }")
    w.append("};")
    w.append("using %sIterator = altova::MemberIterator<%s>;" % (c, c))
    return w


def enumeration_list(count, type_info):
    return [
        "",
        "    // The number of values the enumeration lists of this type expect: all of its values.",
        "    static constexpr uint32_t kEnumerationCount = %d;" % count,
        "    // Fills an enumeration list: any class built from a type record and the expected count.",
        "    template <class TList>",
        "    static void InitEnumerationFacets(TList& list)",
        "    {",
        "        list = TList(%s, kEnumerationCount);" % type_info,
        "    }",
    ]


def bases_first(s, types):
    # Each class after the class it derives from, when that is in the same run.
    done, ordered, pending = set(), [], list(types)
    keys = {t.key for t in types}
    while pending:
        ready = [t for t in pending if t.base not in keys or t.base in done]
        if not ready:
            raise SchemaError("derivation cycle at %s" % pending[0].key)
        for t in ready:
            ordered.append(t)
            done.add(t.key)
        pending = [t for t in pending if t.key not in done]
    return ordered


def write_header(s, path):
    w = []
    w.append("// Generated by schemas/generator/schemagen.py from the %s data file. Do not edit." % s.name)
    w.append("#pragma once")
    w.append("")
    w.append('#include "platform/databinding/TypeSupport.h"')
    w.append('#include "platform/databinding/XmlDocument.h"')
    w.append("")
    w.append("#include <string>")
    w.append("#include <vector>")
    w.append("")
    w.append("namespace %s {" % s.name)
    w.append("")
    w.append("extern const altova::SchemaBinderInfo binder;")
    w.append("// One reference per value family, set to the runtime's formatters before any document exists.")
    w.append("extern const altova::ValueFormatter* formatterReferences[altova::kFormatterFamilyCount];")
    w.append("")
    w.append("struct SetTraits")
    w.append("{")
    w.append("    static const altova::SchemaBinderInfo& Binder() { return binder; }")
    w.append("};")
    w.append("")
    w.append("// Positions of the types in the type table.")
    w.append("namespace TypeIndex {")
    w.append("enum : int")
    w.append("{")
    for t in s.order:
        w.append("    %s = %d," % (index_name(t), t.index))
    w.append("};")
    w.append("} // namespace TypeIndex")
    w.append("")
    w.append("class TypeBase : public altova::NodeHolder")
    w.append("{")
    w.append("public:")
    w.append("    explicit TypeBase(altova::NodePtr node = altova::NodePtr()) : altova::NodeHolder(std::move(node)) {}")
    w.append("};")
    w.append("")
    classes = [t for t in s.order if t.cls]
    for prefix in sorted({t.cls_ns or "" for t in classes}):
        names = sorted(t.cls for t in classes if (t.cls_ns or "") == prefix)
        if prefix:
            w.append("namespace %s {" % prefix)
        w.extend("class %s;" % n for n in names)
        if prefix:
            w.append("} // namespace %s" % prefix)
    w.append("")
    # Bases before the classes derived from them; the document class last.
    def complex_base(t):
        return t.kind == "complex" and t.base and s.types[t.base].kind == "complex"
    ordered = [t for t in classes if t.kind == "wrapper"]
    ordered += bases_first(s, [t for t in classes if t.kind == "simple"])
    ordered += [t for t in classes if t.kind == "complex" and t.base and not complex_base(t)]
    ordered += [t for t in classes if t.kind == "complex" and not t.base]
    ordered += bases_first(s, [t for t in classes if complex_base(t)])
    ordered += [t for t in classes if t.kind == "document"]
    for t in ordered:
        if t.cls_ns:
            w.append("namespace %s {" % t.cls_ns)
        w.extend(class_body(s, t))
        if t.cls_ns:
            w.append("} // namespace %s" % t.cls_ns)
        w.append("")
    w.append("} // namespace %s" % s.name)
    write_if_changed(path, "\n".join(w) + "\n")


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True)
    parser.add_argument("--out-dir", required=True)
    parser.add_argument("--header-path", required=True, help="include path of the generated header's folder")
    args = parser.parse_args(argv)
    with open(args.data, encoding="utf-8") as f:
        data = json.load(f)
    try:
        s = SchemaSet(data)
    except SchemaError as error:
        sys.stderr.write("%s: %s\n" % (args.data, error))
        return 1
    os.makedirs(args.out_dir, exist_ok=True)
    write_header(s, os.path.join(args.out_dir, s.name + ".h"))
    write_tables(s, os.path.join(args.out_dir, s.name + "Tables.cpp"), args.header_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
