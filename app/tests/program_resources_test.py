#!/usr/bin/env python3
"""The shipped files' resources as Windows reads them, straight from the PE images: the version block
of UnitRefresh.exe and UnitRefreshUI.dll (one version number, the maker's name), and the program's
icon (the library's own) and manifest.

Usage: program_resources_test.py --version V --company NAME --machine i386|amd64 EXE DLL"""
import argparse
import os
import re
import struct
import sys

MACHINES = {"i386": 0x14C, "amd64": 0x8664}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
VFT_APP, VFT_DLL = 1, 2
SUPPORTED_OS = ["{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"]


class PeImage:
    """The machine and the resource tree (type -> name -> bytes of the first language) of a PE file."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("%s is not a PE image" % path)
        self.machine, sections, _, _, _, optional_size = struct.unpack_from("<HHIIIH", self.data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.resource_rva = struct.unpack_from("<I", self.data, directories + 2 * 8)[0]
        table = optional + optional_size
        self.sections = [struct.unpack_from("<IIII", self.data, table + i * 40 + 8) for i in range(sections)]
        self.resources = {}
        if self.resource_rva:
            base = self.offset(self.resource_rva)
            for rtype, names in self.entries(base, base):
                self.resources[rtype] = {}
                for name, languages in self.entries(base, names):
                    first = self.entries(base, languages)[0][1]
                    rva, size = struct.unpack_from("<II", self.data, first)
                    self.resources[rtype][name] = self.data[self.offset(rva):self.offset(rva) + size]

    def offset(self, rva):
        for virtual_size, virtual_address, raw_size, raw_pointer in self.sections:
            if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
                return rva - virtual_address + raw_pointer
        raise ValueError("address 0x%x is in no section" % rva)

    def entries(self, base, directory):
        """(id, file offset of the subdirectory or data entry) of one resource directory."""
        named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
        result = []
        for i in range(named + numbered):
            ident, target = struct.unpack_from("<II", self.data, directory + 16 + i * 8)
            result.append((ident, base + (target & 0x7FFFFFFF)))
        return result


def version_block(data):
    """(fixed file info numbers, {key: text}) of a VS_VERSIONINFO resource."""
    def node(at):
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        end = data.index(b"\0\0", at + 6)
        while (end - at - 6) % 2:
            end = data.index(b"\0\0", end + 1)
        key = data[at + 6:end].decode("utf-16-le")
        value_at = (end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        children, child = [], (value_at + value_size + 3) & ~3
        while child < at + length:
            children.append(node(child))
            child = (child + children[-1][3] + 3) & ~3
        return key, data[value_at:value_at + value_size], children, length

    key, value, children, _ = node(0)
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", value, 0)
    file_type = struct.unpack_from("<I", value, 36)[0]
    if key != "VS_VERSION_INFO" or signature != 0xFEEF04BD:
        raise ValueError("no VS_VERSION_INFO")
    fixed = {"FileVersion": (file_ms >> 16, file_ms & 0xFFFF, file_ls >> 16, file_ls & 0xFFFF),
             "ProductVersion": (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF),
             "FileType": file_type}
    strings = {}
    for child_key, _, tables, _ in children:
        if child_key == "StringFileInfo":
            for _, _, values, _ in tables:
                for name, text, _, _ in values:
                    strings[name] = text.decode("utf-16-le").rstrip("\0")
    return fixed, strings


class Checks:
    def __init__(self):
        self.failures = 0

    def expect(self, condition, what, detail=""):
        print("%s: %s%s" % ("ok" if condition else "WRONG", what, "" if condition else " (%s)" % detail))
        self.failures += 0 if condition else 1


def check_version(checks, image, name, args, file_type):
    block = image.resources.get(RT_VERSION, {})
    checks.expect(len(block) == 1, "%s has one version block" % name, sorted(block))
    if len(block) != 1:
        return
    fixed, strings = version_block(next(iter(block.values())))
    numbers = tuple(int(n) for n in args.version.split("."))
    checks.expect(fixed["FileVersion"] == numbers and fixed["ProductVersion"] == numbers,
                  "%s: fixed file and product version %s" % (name, args.version), fixed)
    checks.expect(fixed["FileType"] == file_type, "%s: file type %d" % (name, file_type), fixed["FileType"])
    expected = {"FileVersion": args.version, "ProductVersion": args.version, "ProductName": "UnitRefresh",
                "CompanyName": args.company, "OriginalFilename": name}
    for key, text in expected.items():
        checks.expect(strings.get(key) == text, "%s: %s %r" % (name, key, text), strings.get(key))
    checks.expect(bool(strings.get("FileDescription")), "%s: a FileDescription" % name, strings)
    copyright_text = strings.get("LegalCopyright", "")
    checks.expect(copyright_text.startswith("Copyright") and args.company in copyright_text,
                  "%s: LegalCopyright of %s" % (name, args.company), copyright_text)


def icons(image):
    """The icon images of every icon group, in group order."""
    result = []
    for group in image.resources.get(RT_GROUP_ICON, {}).values():
        count = struct.unpack_from("<H", group, 4)[0]
        for i in range(count):
            ident = struct.unpack_from("<H", group, 6 + i * 14 + 12)[0]
            result.append(image.resources.get(RT_ICON, {}).get(ident))
    return result


def check_manifest(checks, image, args):
    manifest = image.resources.get(RT_MANIFEST, {}).get(1, b"").decode("utf-8", "replace")
    checks.expect(bool(manifest), "UnitRefresh.exe has a process manifest (resource 1)")
    if not manifest:
        return
    checks.expect('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' in manifest,
                  "the manifest asks for common controls 6")
    level = re.search(r'requestedExecutionLevel level="([^"]+)"', manifest)
    checks.expect(level is not None and level.group(1) == "requireAdministrator",
                  "the manifest requires an administrator", level and level.group(1))
    checks.expect(all('<supportedOS Id="%s"/>' % guid in manifest for guid in SUPPORTED_OS),
                  "the manifest lists Windows 7 to 10 as supported")
    identity = re.search(r'<assemblyIdentity type="win32" name="[^"]+" version="([^"]+)"\s+'
                         r'processorArchitecture="([^"]+)"', manifest)
    architecture = {"i386": "x86", "amd64": "amd64"}[args.machine]
    checks.expect(identity is not None and identity.groups() == (args.version, architecture),
                  "the manifest names the program %s for %s" % (args.version, architecture),
                  identity and identity.groups())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--company", required=True)
    parser.add_argument("--machine", choices=sorted(MACHINES), required=True)
    parser.add_argument("exe")
    parser.add_argument("dll")
    args = parser.parse_args()
    checks = Checks()
    missing = [path for path in (args.exe, args.dll) if not os.path.isfile(path)]
    if missing:
        print("WRONG: missing %s: build that tree first (scripts/test builds both)" % ", ".join(missing))
        return 1
    program, library = PeImage(args.exe), PeImage(args.dll)
    for path, image in ((args.exe, program), (args.dll, library)):
        checks.expect(image.machine == MACHINES[args.machine], "%s is built for %s" % (path, args.machine),
                      hex(image.machine))
    check_version(checks, program, "UnitRefresh.exe", args, VFT_APP)
    check_version(checks, library, "UnitRefreshUI.dll", args, VFT_DLL)
    program_icons = icons(program)
    checks.expect(program_icons and None not in program_icons and program_icons == icons(library),
                  "UnitRefresh.exe shows the user-interface library's icon", "%d images" % len(program_icons))
    check_manifest(checks, program, args)
    print("%d checks failed" % checks.failures)
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
