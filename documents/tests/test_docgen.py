#!/usr/bin/env python3
"""The table generator refuses data files that would give wrong tables, naming the file; a valid
file gives the same output twice (so an unchanged table never rebuilds its users)."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
DOCGEN = os.path.join(HERE, "..", "generator", "docgen.py")
DATA = os.path.join(HERE, "..", "data")


def run(kind, data, out):
    path = os.path.join(out, "data.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f)
    return subprocess.run([sys.executable, DOCGEN, kind, "--data", path, "--out-dir", out],
                          capture_output=True, text=True)


class Refusals(unittest.TestCase):
    def test_bad_data_files_are_refused(self):
        code = {"code": "0x83E8EEFF", "name": "A", "meaning": "m"}
        resource = {"name": "A", "type": "a:A", "uri": "", "volatility": 0}
        cases = [
            ("codes", {"codes": [code, dict(code, name="B")]}, "given to A and B"),
            ("codes", {"codes": [code, dict(code, code="0x83E8EEFE")]}, "name A given twice"),
            ("codes", {"codes": [dict(code, code="0x80004005")]}, "not of the form"),
            ("codes", {"codes": [code], "aliases": [{"alias": "C", "of": "Z"}]}, "unknown code"),
            ("resources", {"groups": [{"group": "g", "resources": [resource, dict(resource, name="B")]}]},
             "given twice"),
            ("resources", {"groups": [{"group": "g", "resources": [dict(resource, volatility=1)]}]},
             "volatility must be 0 or 2"),
        ]
        for kind, data, message in cases:
            with self.subTest(message), tempfile.TemporaryDirectory() as out:
                result = run(kind, data, out)
                self.assertEqual(2, result.returncode)
                self.assertIn("data.json", result.stderr)
                self.assertIn(message, result.stderr)

    def test_the_real_tables_generate_stably(self):
        for kind, name in (("codes", "ResultCodes.json"), ("resources", "VedraResources.json")):
            with tempfile.TemporaryDirectory() as out:
                with open(os.path.join(DATA, name), encoding="utf-8") as f:
                    data = json.load(f)
                self.assertEqual(0, run(kind, data, out).returncode)
                first = {n: open(os.path.join(out, n), encoding="utf-8").read() for n in os.listdir(out)}
                self.assertEqual(0, run(kind, data, out).returncode)
                second = {n: open(os.path.join(out, n), encoding="utf-8").read() for n in os.listdir(out)}
                self.assertEqual(first, second)


if __name__ == "__main__":
    unittest.main()
