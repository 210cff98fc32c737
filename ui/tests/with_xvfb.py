#!/usr/bin/env python3
"""Runs a Windows test program under Wine with an X server of its own.

Usage: with_xvfb.py <wine prefix> <program.exe> [arguments ...]

Windows cannot be created under Wine without a display, so tests that make real windows run here:
an Xvfb on a display it picks itself, a wine prefix of their own (all processes of one
wineserver must share one display), the program through $KV_WINE_RUN, then the X server is stopped
by its process id. The program's exit code is passed on; a GoogleTest program writes its report to
$KV_TEST_RESULT.
"""
import os
import re
import signal
import subprocess
import sys
from xml.sax.saxutils import escape, quoteattr

CHECK = re.compile(r"^CHECK (.+?): (ok|FAIL)(?: (.*))?$")


def start_xvfb():
    """Returns (process, display number). Xvfb picks a free display itself (-displayfd) and names it
    once it accepts connections: a display chosen here could be taken by another clone's run between
    the choice and the start, and that run's server would then be taken for ours."""
    read_end, write_end = os.pipe()
    try:
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                   "-nolisten", "tcp"], pass_fds=(write_end,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        write_end = None
        with os.fdopen(read_end, "rb") as answer:
            read_end = None
            number = answer.readline().strip()
    finally:
        for fd in (read_end, write_end):
            if fd is not None:
                os.close(fd)
    if not number.isdigit():
        stop_xvfb(server)
        raise RuntimeError("Xvfb did not start")
    return server, int(number)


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
