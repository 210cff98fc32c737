#!/usr/bin/env python3
"""Runs the warranty-key trace test with trace logging switched on for every module, in a Wine
prefix of its own (the logging settings live in the registry, which the other tests' prefix
shares)."""
import os
import subprocess
import sys

ROOT_KEY = r"HKCU\Software\Orv\Kv\Logging"


def main():
    exe = sys.argv[1]
    env = dict(os.environ)
    env["KV_WINEPREFIX"] = os.path.join(os.environ["KV_BUILD_DIR"], "confighelpers-trace-wineprefix")
    wine_run = os.environ["KV_WINE_RUN"]
    log_file = os.path.join(env["KV_WINEPREFIX"], "drive_c", "confighelpers-trace.log")
    if os.path.exists(log_file):
        os.unlink(log_file)
    subprocess.run([wine_run, "--init"], env=env, check=True)
    for name, kind, value in (("LogInfoDetailLevel", "REG_DWORD", "15"), ("LogCategories", "REG_DWORD", "0xFFFFFFFF"),
                              ("LogFileName", "REG_SZ", r"C:\confighelpers-trace.log")):
        subprocess.run([wine_run, "reg", "add", ROOT_KEY, "/v", name, "/t", kind, "/d", value, "/f"], env=env,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env["KV_CONFIGHELPERS_TRACE_LOG"] = r"C:\confighelpers-trace.log"
    args = [wine_run, exe]
    if os.environ.get("KV_TEST_RESULT"):
        args.append("--gtest_output=xml:Z:" + os.environ["KV_TEST_RESULT"].replace("/", "\\"))
    return subprocess.run(args + sys.argv[2:], env=env, cwd=os.path.dirname(exe), timeout=240).returncode


if __name__ == "__main__":
    sys.exit(main())
