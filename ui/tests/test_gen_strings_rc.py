#!/usr/bin/env python3
"""The string-table generator, tested by what it produces for data files of the documented format.

Usage: test_gen_strings_rc.py <ui/resources folder> <windres>
"""
import os
import subprocess
import sys
import tempfile
import unittest

RESOURCES = sys.argv.pop(1) if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "resources")
WINDRES = sys.argv.pop(1) if len(sys.argv) > 1 else "x86_64-w64-mingw32-windres"
sys.path.insert(0, os.path.abspath(RESOURCES))
import gen_strings_rc  # noqa: E402

ENGLISH = '# comment\n\n502 "Plain"\n503 "  blanks kept  "\n504 "Line\\nbreak, \\"quoted\\", back\\\\slash"\nmenu 3304 "Exit"\n'


class Generator(unittest.TestCase):
    def folder(self, files):
        folder = tempfile.mkdtemp()
        for name, text in files.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        return folder

    def generate(self, files):
        folder = self.folder(files)
        out = os.path.join(folder, "out.rc")
        done = subprocess.run([sys.executable, os.path.join(RESOURCES, "gen_strings_rc.py"), folder, out],
                              capture_output=True, text=True)
        text = open(out, encoding="utf-8").read() if os.path.exists(out) else ""
        return done.returncode, text, done.stderr

    def test_escapes_and_blanks_survive(self):
        code, text, _ = self.generate({"0409.txt": ENGLISH})
        self.assertEqual(0, code)
        self.assertIn('503 L"  blanks kept  "', text)
        self.assertIn('504 L"Line\\x000abreak, \\x0022quoted\\x0022, back\\x005cslash"', text)
        self.assertIn('MENUITEM L"Exit", 3304', text)
        self.assertIn("LANGUAGE 0x09, 0x01", text)

    def test_translation_in_its_own_language_block(self):
        hebrew = ENGLISH.replace('"Plain"', '"\u05e9\u05dc\u05d5\u05dd"').replace('"Exit"', '"\u05d9\u05e6\u05d9\u05d0\u05d4"')
        code, text, _ = self.generate({"0409.txt": ENGLISH, "040D.txt": hebrew})
        self.assertEqual(0, code)
        self.assertIn("LANGUAGE 0x0d, 0x01", text)
        self.assertIn('502 L"\\x05e9\\x05dc\\x05d5\\x05dd"', text)

    def test_data_errors_name_file_and_line(self):
        cases = {
            "missing id": ({"0409.txt": ENGLISH, "0407.txt": '502 "a"\n503 "b"\nmenu 3304 "c"\n'}, "0407.txt: ids missing: [504]"),
            "extra id": ({"0409.txt": ENGLISH, "0407.txt": ENGLISH + '505 "x"\n'}, "ids not in 0409.txt: [505]"),
            "twice": ({"0409.txt": ENGLISH + '502 "again"\n'}, "0409.txt:7: id 502 given twice"),
            "bare quote": ({"0409.txt": '502 "a"b"\n'}, "0409.txt:1: a quote inside the text"),
            "bad escape": ({"0409.txt": '502 "a\\qb"\n'}, "0409.txt:1: unknown escape \\q"),
            "no quotes": ({"0409.txt": "502 text\n"}, "0409.txt:1: expected"),
            "unsupported language": ({"0409.txt": ENGLISH, "041E.txt": ENGLISH}, "041E.txt: the file name must be"),
            "no english": ({"0407.txt": ENGLISH}, "0409.txt (the English reference) is missing"),
        }
        for name, (files, message) in cases.items():
            with self.subTest(name):
                code, _, error = self.generate(files)
                self.assertEqual(1, code)
                self.assertIn(message, error)

    def test_shipped_strings_compile(self):
        code, text, error = self.generate({"0409.txt": open(os.path.join(RESOURCES, "strings", "0409.txt"), encoding="utf-8").read()})
        self.assertEqual(0, code, error)
        folder = tempfile.mkdtemp()
        rc = os.path.join(folder, "s.rc")
        with open(rc, "w", encoding="utf-8") as f:
            f.write(text)
        done = subprocess.run([WINDRES, rc, "-O", "coff", "-o", os.path.join(folder, "s.o")], capture_output=True, text=True)
        self.assertEqual(0, done.returncode, done.stderr)


if __name__ == "__main__":
    unittest.main()
