#!/usr/bin/env python3
"""The schema generator refuses inconsistent data files with a message naming the fault."""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "generator", "schemagen.py")
XS = {"prefix": "xs", "uri": "http://www.w3.org/2001/XMLSchema"}


def data_file(**overrides):
    data = {
        "set": "KvSample",
        "namespaces": [{"prefix": "a", "path": "/a"}, XS],
        "elements": [{"element": "a:R", "type": "a:R"}],
        "simpleTypes": [{"name": "a:S", "base": "xs:string", "class": "CSType", "enumeration": ["x", "y"]}],
        "complexTypes": [{"name": "a:R", "members": [{"element": "a:X", "type": "a:S", "occurs": "0..n"}]}],
    }
    data.update(overrides)
    return data


def generate(path, folder, set_name):
    result = subprocess.run([sys.executable, GENERATOR, "--data", path, "--out-dir", folder,
                             "--header-path", "schemas/sample"], capture_output=True, text=True)
    tables = header = ""
    if result.returncode == 0:
        with open(os.path.join(folder, set_name + "Tables.cpp")) as f:
            tables = f.read()
        with open(os.path.join(folder, set_name + ".h")) as f:
            header = f.read()
    return result.returncode, result.stderr, tables, header


def run_full(data):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "sample.schema.json")
        with open(path, "w") as f:
            json.dump(data, f)
        return generate(path, folder, data["set"])


def run(data):
    return run_full(data)[:3]


class Refusals(unittest.TestCase):
    CASES = [
        ("xs namespace not last", dict(namespaces=[XS, {"prefix": "a", "path": "/a"}]), "must be the last"),
        ("unknown prefix", dict(elements=[{"element": "b:R", "type": "a:R"}]), "unknown namespace prefix"),
        ("unknown type", dict(elements=[{"element": "a:R", "type": "a:Nope"}]), "unknown type a:Nope"),
        ("simple element without class",
         dict(simpleTypes=[{"name": "a:S", "base": "xs:string"}]), "need a class"),
        ("class used twice",
         dict(simpleTypes=[{"name": "a:S", "class": "CR"}, {"name": "a:T", "class": "CR"}]), "used twice"),
        ("unknown built-in", dict(simpleTypes=[{"name": "a:S", "base": "xs:nope", "class": "C"}]), "unknown built-in"),
        ("bad occurs",
         dict(complexTypes=[{"name": "a:R", "members": [{"element": "a:X", "type": "a:S", "occurs": "2..3"}]}]),
         "bad occurs"),
        ("unknown facet", dict(simpleTypes=[{"name": "a:S", "class": "C", "facets": [{"length": "2"}]}]), "unknown facet"),
        ("anonymous type without class", dict(complexTypes=[{"name": "#R", "members": []}],
                                              elements=[{"element": "a:R", "type": "#R"}]), "needs a class"),
        ("enumeration list shorter than its values",
         dict(simpleTypes=[{"name": "a:S", "class": "C", "enumeration": ["x", "y"], "enumerationList": 1}]),
         "expects 1 values, the type has 2"),
        ("anonymous enumeration list without class",
         dict(simpleTypes=[{"name": "a:S", "class": "C"}, {"name": "#E", "enumeration": ["x"], "enumerationList": 1}]),
         "needs a class"),
        ("unknown complex base", dict(complexTypes=[{"name": "a:R", "base": "a:Nope", "members": []}]),
         "unknown base type a:Nope"),
        ("simple type as complex base", dict(complexTypes=[{"name": "a:R", "base": "a:S", "members": []}]),
         "not a complex type"),
        ("simple content and complex base",
         dict(complexTypes=[{"name": "a:B", "members": []},
                            {"name": "a:R", "base": "a:B", "simpleContent": "a:S", "members": []}]),
         "exclude each other"),
    ]

    def test_refusals(self):
        for proves, overrides, message in self.CASES:
            with self.subTest(proves):
                code, stderr, _ = run(data_file(**overrides))
                self.assertEqual(1, code)
                self.assertIn("sample.schema.json", stderr)
                self.assertIn(message, stderr)

    def test_tables_of_a_small_set(self):
        code, stderr, tables = run(data_file())
        self.assertEqual(0, code, stderr)
        self.assertIn('L"http://" KV_SCHEMA_DOMAIN_W L"/a"', tables)
        # enumeration facets in order, then the end record of the group
        self.assertIn('{0, L"enumeration", L"x", 0},\n    {0, L"enumeration", L"y", 0},\n    {0, nullptr, nullptr, 0},', tables)


    def test_other_facets_stand_before_the_enumeration(self):
        data = data_file(simpleTypes=[{"name": "a:S", "base": "xs:string", "class": "CSType",
                                       "facets": [{"maxLength": "64"}, {"whitespace": "collapse"}],
                                       "enumeration": ["x"]}])
        code, stderr, tables = run(data)
        self.assertEqual(0, code, stderr)
        self.assertIn('{0, L"maxLength", L"64", 64},\n    {0, L"whitespace", L"collapse", 0},\n'
                      '    {0, L"enumeration", L"x", 0},\n    {0, nullptr, nullptr, 0},', tables)
        self.assertRegex(tables, r'\{&binder, 1, L"S", -?\d+, \d+, \d+, 0, 3, ')  # whitespace collapse


    def test_enumeration_lists_and_derived_classes(self):
        data = data_file(
            simpleTypes=[{"name": "a:S", "base": "xs:string", "class": "CSType", "enumeration": ["x", "y", "z"],
                          "enumerationList": 3},
                         {"name": "a:T", "base": "a:S", "enumeration": ["y"], "enumerationList": 1},
                         {"name": "#U", "base": "xs:NMTOKEN", "class": "CUType", "enumeration": ["u"], "enumerationList": 1}],
            complexTypes=[{"name": "a:D", "base": "a:B", "members": [{"attribute": "PEID", "type": "xs:string"}]},
                          {"name": "a:B", "members": [{"element": "a:Value", "type": "a:S", "occurs": "1..1"}]},
                          {"name": "a:R", "members": [{"element": "a:X", "type": "#U", "occurs": "0..n"},
                                                      {"element": "a:D", "type": "a:D", "occurs": "0..1"}]}])
        code, stderr, _, header = run_full(data)
        self.assertEqual(0, code, stderr)
        # Named types get a class of their own; an anonymous type's list sits on its content class.
        self.assertIn("class CT : public ::KvSample::a::CS\n", header)
        self.assertIn("static constexpr uint32_t kEnumerationCount = 1;", header)
        self.assertIn("list = TList(ContentTypeInfo(), kEnumerationCount);", header)
        # A base class stands before the class derived from it; "Value" is free where no text is.
        self.assertLess(header.index("class CB : public ::KvSample::TypeBase"),
                        header.index("class CD : public ::KvSample::a::CB"))
        self.assertRegex(header, r"ElementMember<SetTraits, \d+, ::KvSample::CSType> Value\{this\};")


class RealDataFiles(unittest.TestCase):
    """The committed data files generate, and their facet tables hold each group's facets and one
    end record per group: nothing more, nothing less."""

    FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

    def test_facet_rows_are_facets_plus_one_end_record_per_group(self):
        for folder, set_name in [("vedra", "KvVedraXml"), ("config", "KvConfigXml")]:
            with self.subTest(set_name), tempfile.TemporaryDirectory() as out:
                path = os.path.join(self.FOLDER, folder, folder + ".schema.json")
                code, stderr, tables, _ = generate(path, out, set_name)
                self.assertEqual(0, code, stderr)
                facets = tables.split("facetTable[] = {", 1)[1].split("};", 1)[0]
                rows = [r for r in facets.splitlines() if r.strip().startswith("{")]
                ends = sum(1 for r in rows if "nullptr" in r)
                types = tables.split("typeTable[] = {", 1)[1].split("};", 1)[0]
                groups = sum(1 for r in re.findall(r"\{&binder, (.*)\}, //", types) if int(r.split(", ")[5]) >= 0)
                with open(path, encoding="utf-8") as f:
                    simple = json.load(f)["simpleTypes"]
                listed = [len(t.get("facets", [])) + len(t.get("enumeration", [])) for t in simple]
                self.assertEqual(groups, ends)
                self.assertEqual(sum(1 for n in listed if n), groups)
                self.assertEqual(sum(listed) + groups, len(rows))
                self.assertTrue(rows[-1].strip().startswith("{0, nullptr"), "the last row ends a group")


if __name__ == "__main__":
    unittest.main()
