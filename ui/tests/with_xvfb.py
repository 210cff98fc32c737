#!/usr/bin/env python3
"""Runs a Windows test program under Wine with an X server of its own.

Usage: with_xvfb.py <wine prefix> <program.exe> [arguments ...]

Windows cannot be created under Wine without a display, so tests that make real windows run here:
an Xvfb on a free display (from :57 up), a wine prefix of their own (all processes of one
wineserver must share one display), the program through $KV_WINE_RUN, then the X server is stopped
by its process id. The program's exit code is passed on; a GoogleTest program writes its report to
$KV_TEST_RESULT.
"""
import os
import re
import signal
import subprocess
import sys
import time
from xml.sax.saxutils import escape, quoteattr

CHECK = re.compile(r"^CHECK (.+?): (ok|FAIL)(?: (.*))?$")


def free_display():
    for number in range(57, 120):
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return number
    raise RuntimeError("no free X display between :57 and :119")


def start_xvfb():
    """Returns (process, display number); retries when another run took the same display."""
    for _ in range(5):
        number = free_display()
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(50):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                return server, number
            if server.poll() is not None:
                break
            time.sleep(0.1)
        stop_xvfb(server)
    raise RuntimeError("Xvfb did not start")


def stop_xvfb(server):
    if server.poll() is None:
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait(5)


def environment(prefix, display):
    env = dict(os.environ)
    env["KV_WINEPREFIX"] = os.path.abspath(prefix)
    env["DISPLAY"] = f":{display}"
    return env


def parse_checks(group, output):
    """The driver's "CHECK name: ok|FAIL detail" lines as (group, name, ok, detail) cases."""
    cases = []
    for line in output.splitlines():
        match = CHECK.match(line.strip())
        if match:
            cases.append((group, match.group(1), match.group(2) == "ok", match.group(3) or ""))
    return cases


def report(suite, cases):
    """Writes the cases as JUnit XML to $KV_TEST_RESULT, prints the failures and the closing line;
    returns the exit code."""
    failed = [case for case in cases if not case[2]]
    result = os.environ.get("KV_TEST_RESULT")
    if result:
        with open(result, "w", encoding="utf-8") as out:
            out.write(f'<testsuite name="{suite}" tests="{len(cases)}" failures="{len(failed)}">\n')
            for group, name, ok, detail in cases:
                out.write(f"  <testcase classname={quoteattr(group)} name={quoteattr(name)}>")
                if not ok:
                    out.write(f"<failure message={quoteattr(detail[:200])}>{escape(detail)}</failure>")
                out.write("</testcase>\n")
            out.write("</testsuite>\n")
    for group, name, _, detail in failed:
        print(f"FAILED {group}: {name}: {detail}")
    print(f"{len(cases) - len(failed)} passed, {len(failed)} failed")
    return 0 if not failed else 1


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    prefix, program, arguments = argv[1], argv[2], argv[3:]
    result = os.environ.get("KV_TEST_RESULT")
    if result:
        arguments.append(f"--gtest_output=xml:{result}")
    server, number = start_xvfb()
    try:
        return subprocess.run([os.environ["KV_WINE_RUN"], program] + arguments,
                              env=environment(prefix, number), timeout=240).returncode
    finally:
        stop_xvfb(server)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
