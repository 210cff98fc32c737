#!/usr/bin/env python3
"""A folder purge never reaches through a link: the files a link leads to stay where they are.

Wine shows a host symbolic link to a folder as a folder with a reparse point, as Windows shows a
junction or a folder link; programs under Wine cannot make one themselves, so this driver builds
the trees on the host and runs the purge in a probe under Wine.
Usage: folder_links_test.py PROBE_EXE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROBE = sys.argv[1]
WINE_RUN = os.environ["KV_WINE_RUN"]


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def purge(folder, mode):
    # Output to a file, not a pipe: helper processes of a persistent server keep inherited pipes open.
    with tempfile.TemporaryFile(mode="w+") as output:
        subprocess.run([WINE_RUN, PROBE, windows_path(folder), mode], stdout=output, stderr=subprocess.DEVNULL,
                       timeout=120)
        output.seek(0)
        printed = output.read()
    match = re.search(r"result=([01])", printed)
    if not match:
        raise AssertionError("probe printed %r" % printed)
    return match.group(1) == "1"


def write(path, text="x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, names in os.walk(folder) for f in names)


# name, mode, where the link sits below the purged folder ("" : the purged folder is the link itself)
CASES = [
    ("link_beside_files_kept_folders", "keep", "elsewhere"),
    ("link_beside_files_removed_folders", "remove", "elsewhere"),
    ("link_two_levels_down", "remove", "sub/deeper/elsewhere"),
    ("purged_folder_is_a_link", "remove", ""),
    ("purged_folder_is_a_link_kept_folders", "keep", ""),
]


def run_case(root, name, mode, link):
    target = os.path.join(root, name, "target")
    purged = os.path.join(root, name, "cache")
    write(os.path.join(target, "precious.txt"))
    write(os.path.join(target, "inner", "also.txt"))
    if link:
        write(os.path.join(purged, "cached.xml"))
        write(os.path.join(purged, "sub", "deeper", "cached.xml"))
        os.makedirs(os.path.dirname(os.path.join(purged, link)), exist_ok=True)
    os.symlink(target, os.path.join(purged, link) if link else purged)
    result = purge(purged, mode)
    failures = []
    if files_below(target) != ["inner/also.txt", "precious.txt"]:
        failures.append("the link's target lost files: %s" % files_below(target))
    if link and mode == "keep":
        left = [f for f in files_below(purged) if f.endswith("cached.xml")]
        if left or not result:
            failures.append("result %s, files of the purged folder stayed: %s" % (result, left))
    # Windows removes a link with RemoveDirectoryW; Wine cannot remove a host link, so there the
    # purge stops and says so.
    if mode == "remove" and result != (not os.path.lexists(purged)):
        failures.append("result %s while the purged folder %s" % (result, "stays" if os.path.lexists(purged) else
                                                                      "is gone"))
    return failures


def main():
    subprocess.run([WINE_RUN, "--init"], check=True)
    root = tempfile.mkdtemp(prefix="kv_folder_links_", dir=os.environ.get("KV_BUILD_DIR"))
    failed = 0
    try:
        for name, mode, link in CASES:
            failures = run_case(root, name, mode, link)
            failed += bool(failures)
            print("%-40s %s %s" % (name, "failed" if failures else "passed", "; ".join(failures)))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
