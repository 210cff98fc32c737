#!/usr/bin/env python3
"""The user-interface language and product group, each scenario in a fresh process of the probe.

Installer packages are built here with msitools' msibuild (a Property table with DeviceGroup); the
probe runs under Wine with the scenario's folder as current directory.
Usage: ui_language_test.py PROBE_EXE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.sax.saxutils

PROBE = sys.argv[1]
WINE_RUN = os.environ["KV_WINE_RUN"]


def write_config(folder, device_group):
    os.makedirs(folder, exist_ok=True)
    lines = ["[DeviceInfo]", "ModelName=Probe"]
    if device_group is not None:
        lines.append("DeviceGroup=" + device_group)
    with open(os.path.join(folder, "config.ini"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def build_msi(path, device_group):
    folder = os.path.dirname(path)
    os.makedirs(folder, exist_ok=True)
    table = os.path.join(folder, "Property.idt")
    with open(table, "w", newline="\r\n") as f:
        f.write("Property\tValue\ns72\tl0\nProperty\tProperty\n")
        f.write("DeviceGroup\t%s\n" % device_group)
        f.write("ProductCode\t{6B0E7D5A-1C2B-4D3E-8F90-A1B2C3D4E5F6}\nProductLanguage\t1033\n")
        f.write("ProductVersion\t1.0.0\nManufacturer\tTest\nProductName\tProbe\n")
    subprocess.run(["msibuild", path, "-s", "Probe", "Test", "x64;1033", "{0D2F3C4B-5A69-4788-9A0B-1C2D3E4F5061}"],
                   check=True)
    subprocess.run(["msibuild", path, "-i", table], check=True)
    os.remove(table)


def run_probe(cwd, args, env_extra=None):
    env = dict(os.environ)
    env.update(env_extra or {})
    # Output to a file, not a pipe: Wine's helper processes of a persistent server keep inherited
    # pipes open after the probe has ended.
    with tempfile.TemporaryFile(mode="w+") as output, tempfile.TemporaryFile(mode="w+") as errors:
        done = subprocess.run([WINE_RUN, PROBE] + args, cwd=cwd, env=env, stdout=output, stderr=errors,
                              timeout=120)
        output.seek(0)
        printed = output.read()
        errors.seek(0)
        complaints = errors.read()[-2000:]
    match = re.search(r"package=(-?\d+) first=(\d+) second=(\d+) group=(-?\d+)", printed)
    if not match:
        raise AssertionError("probe printed %r, exit status %d, stderr %r" % (printed, done.returncode, complaints))
    return tuple(int(g) for g in match.groups())


def start_persistent_wineserver():
    """Keeps one wineserver for the whole run (each probe then starts in well under a second).

    The server ends by itself five seconds after its last client, so that tests running beside
    this one that attached to it are never cut off. Returns it when this run started it."""
    subprocess.run([WINE_RUN, "--init"], check=True)
    with open(WINE_RUN) as script:
        match = re.search(r'WINESERVER="([^"]+)"', script.read())
    prefix = os.environ.get("KV_WINEPREFIX") or os.path.join(os.environ["KV_BUILD_DIR"], "wineprefix")
    if not match:
        return None
    server = subprocess.Popen([match.group(1), "-f", "-p5"], env=dict(os.environ, WINEPREFIX=prefix),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        server.wait(timeout=1)
        return None  # another server of this prefix is running: use it, leave it alone
    except subprocess.TimeoutExpired:
        return server


def main():
    server = start_persistent_wineserver()
    result = run_cases()
    if server is not None:
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            pass  # still serving other tests; it ends after their last process
    return result


def run_cases():
    have_msibuild = shutil.which("msibuild") is not None
    root = tempfile.mkdtemp(prefix="kv_ui_language_", dir=os.environ.get("KV_BUILD_DIR"))
    results = []

    def case(name, prepare, args, expect, env_extra=None, needs_msi=False):
        folder = os.path.join(root, name)
        os.makedirs(folder)
        if needs_msi and not have_msibuild:
            results.append((name, "skipped", "msibuild (msitools) is not installed"))
            return
        cwd = prepare(folder)
        got = run_probe(cwd, args, env_extra)
        failures = ["%s: expected %s, got %s" % (k, v, got[i]) for i, (k, v) in enumerate(
            zip(("package", "first", "second", "group"), expect)) if v is not None and got[i] != v]
        results.append((name, "failed" if failures else "passed", "; ".join(failures)))

    def install_folder(group):
        def prepare(folder):
            write_config(os.path.join(folder, "Prod"), group)
            bin_folder = os.path.join(folder, "Prod", "Bin", "x")
            os.makedirs(bin_folder)
            return bin_folder
        return prepare

    def package(file_name, group):
        def prepare(folder):
            build_msi(os.path.join(folder, file_name), group)
            return folder
        return prepare

    def unreadable_package(folder):
        with open(os.path.join(folder, "broken_x64.msi"), "wb") as f:
            f.write(b"not an installer package")
        return folder

    def empty(folder):
        return folder

    # (package group, first, second, cached device group); None: not checked.
    case("folder_kzb_shows_ukrainian", install_folder("InkPDL_KZB"), ["/langid", "1058"], (2, 1058, 1058, 7))
    case("folder_tonmarc_shows_romanian", install_folder("Tonmarc"), ["/langid", "1048"], (2, 1048, 1048, 9))
    case("folder_default_group_maps_ukrainian_to_english", install_folder(None), ["/langid", "1058"],
         (2, 1033, 1033, 4))
    case("folder_tonvela_sets_no_marker", install_folder("Tonvela"), ["/langid", "1058"], (2, 1033, 1033, 8))
    case("folder_group_is_case_sensitive", install_folder("inkpdl_kzb"), ["/langid", "1058"], (2, 1033, 1033, 4))
    case("folder_swiss_german_langid", install_folder("Ink"), ["/langid", "2055"], (2, 1031, 1031, 5))
    case("package_x64_tonmarc_shows_ukrainian", package("Product_x64.msi", "Tonmarc"), ["/langid", "1058"],
         (9, 1058, 1058, 9), needs_msi=True)
    case("package_x86_kzb_shows_vietnamese", package("Product_x86.msi", "InkPDL_KZB"), ["/langid", "1066"],
         (7, 1066, 1066, 7), needs_msi=True)
    case("package_tonarc_is_group_3", package("Setup_x64.msi", "Tonarc"), ["/langid", "1058"],
         (3, 1033, 1033, 4), needs_msi=True)
    case("package_plexor_counts_as_not_detected", package("Setup_x64.msi", "Plexor"), ["/langid", "1058"],
         (2, 1033, 1033, 4), needs_msi=True)
    case("package_type_not_set_leaves_the_cache", package("Setup_x64.msi", "TypeNotSet"), ["/langid", "1040"],
         (10, 1040, 1040, 4), needs_msi=True)
    case("package_unknown_name_is_default_group", package("Setup_x64.msi", "Laser"), ["/langid", "1058"],
         (4, 1033, 1033, 4), needs_msi=True)
    case("unreadable_package_is_group_10", unreadable_package, ["/langid", "1041"], (10, 1041, 1041, 4))
    case("langid_not_a_number_gives_english", empty, ["/langid", "abc"], (2, 1033, 1033, 4))
    case("langid_catalan_shows_spanish", empty, ["/langid", "1027"], (2, 1034, 1034, 4))
    case("langid_english_jamaica_not_in_map", empty, ["/langid", "8201"], (2, 1033, 1033, 4))
    # Beyond 16 bits, or below 0, no LANGID: their low 16 bits would be German (1031). A value that
    # begins with "-" is an option of its own; a blank before it keeps it the value.
    case("langid_beyond_16_bits_gives_english", empty, ["/langid", "66567"], (2, 1033, 1033, 4))
    case("langid_below_0_gives_english", empty, ["/langid", " -64505"], (2, 1033, 1033, 4))
    case("langid_beyond_32_bits_gives_english", empty, ["/langid", "4294968327"], (2, 1033, 1033, 4))
    case("langid_german_with_leading_zeros", empty, ["/langid", "0001031"], (2, 1031, 1031, 4))
    case("user_language_without_option", empty, [], (2, 1033, 1033, 4))
    case("user_language_swiss_german", empty, [], (2, 1031, 1031, 4), env_extra={"KV_WINE_LANG": "de_CH.UTF-8"})

    shutil.rmtree(root, ignore_errors=True)
    report(results)
    failed = [r for r in results if r[1] == "failed"]
    for name, status, detail in results:
        print("%-55s %s %s" % (name, status, detail))
    return 1 if failed else 0


def report(results):
    target = os.environ.get("KV_TEST_RESULT")
    if not target:
        return
    esc = xml.sax.saxutils.quoteattr
    failures = sum(1 for r in results if r[1] == "failed")
    skipped = sum(1 for r in results if r[1] == "skipped")
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<testsuite name="ui_language" tests="%d" failures="%d" skipped="%d">' % (len(results), failures, skipped)]
    for name, status, detail in results:
        lines.append('  <testcase classname="UILanguage" name=%s>' % esc(name))
        if status == "failed":
            lines.append('    <failure message=%s/>' % esc(detail))
        elif status == "skipped":
            lines.append('    <skipped message=%s/>' % esc(detail))
        lines.append("  </testcase>")
    lines.append("</testsuite>")
    with open(target, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
