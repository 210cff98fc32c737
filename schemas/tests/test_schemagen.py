#!/usr/bin/env python3
"""The schema generator refuses inconsistent data files with a message naming the fault."""

import json
import os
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


def run(data):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "sample.schema.json")
        with open(path, "w") as f:
            json.dump(data, f)
        result = subprocess.run([sys.executable, GENERATOR, "--data", path, "--out-dir", folder,
                                 "--header-path", "schemas/sample"], capture_output=True, text=True)
        tables = ""
        if result.returncode == 0:
            with open(os.path.join(folder, "KvSampleTables.cpp")) as f:
                tables = f.read()
        return result.returncode, result.stderr, tables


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


if __name__ == "__main__":
    unittest.main()
