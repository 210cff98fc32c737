#!/usr/bin/env python3
"""The program's export table, read statically: Create_Config_JobFactory is its only export, under
its plain name, at the function's own address. Usage: program_export_test.py OBJDUMP NM EXE..."""
import os
import re
import subprocess
import sys


def exports(objdump, exe):
    text = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", text, re.M).group(1), 16)
    names = re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", text.split("[Ordinal/Name Pointer] Table", 1)[1], re.M) \
        if "[Ordinal/Name Pointer] Table" in text else []
    rvas = [int(v, 16) for v in re.findall(r"\+base\[\s*\d+\]\s+([0-9a-fA-F]+)\s+Export RVA", text)]
    return base, names, rvas


def symbol(nm, exe, name):
    for line in subprocess.run([nm, exe], check=True, capture_output=True, text=True).stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] in (name, "_" + name):
            return int(parts[0], 16)
    return None


def main():
    objdump, nm, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = 0
    for exe in programs:
        if not os.path.isfile(exe):
            print("%s: missing: build that tree first (scripts/test builds both): WRONG" % exe)
            failures += 1
            continue
        base, names, rvas = exports(objdump, exe)
        address = symbol(nm, exe, "Create_Config_JobFactory")
        ok = names == ["Create_Config_JobFactory"] and len(rvas) == 1 and address is not None \
            and base + rvas[0] == address
        print("%s: exports %s at %s, function at %s: %s" % (
            exe, names, [hex(base + r) for r in rvas], hex(address) if address else None, "ok" if ok else "WRONG"))
        failures += 0 if ok else 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
