#!/usr/bin/env python3
"""Drives the user-interface library screen by screen under Xvfb and Wine.

Usage: run_ui_screens.py <ui_test_host.exe> <UnitRefreshUI.dll> <screenshot folder> [scenario ...]

Starts an X server of its own on a free display, runs the test host once per scenario through
$KV_WINE_RUN, turns each "CHECK name: ok|FAIL detail" line into a test case (JUnit XML in
$KV_TEST_RESULT), converts the host's bitmaps into PNGs in the screenshot folder and stops the
X server it started, by its process id. Each run uses a wine prefix of its own beside the screenshot
folder; its wineserver ends by itself once the host has ended.
"""
import os
import re
import shutil
import subprocess
import sys
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from with_xvfb import environment, start_xvfb, stop_xvfb  # noqa: E402

SCENARIOS = [
    "seam", "main-statuses", "main-many-rows", "pseudo", "startup", "startup-cancel",
    "startup-schedule-fails", "progress", "message-en", "message-ar", "run", "run-two-failures",
]
CHECK = re.compile(r"^CHECK (.+?): (ok|FAIL)(?: (.*))?$")
SCENARIO_TIMEOUT = 120


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_scenario(host, dll, scenario, shots, env):
    command = [env["KV_WINE_RUN"], host, wine_path(dll), scenario, wine_path(shots)]
    try:
        done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              timeout=SCENARIO_TIMEOUT)
        output, code = done.stdout.decode("utf-8", "replace"), done.returncode
    except subprocess.TimeoutExpired as expired:
        output = (expired.stdout or b"").decode("utf-8", "replace")
        code = None
    return output, code


def to_png(bitmaps, shots):
    """Turns the bitmaps of this run into PNGs in the screenshot folder (kept when no converter)."""
    converter = shutil.which("convert")
    for name in sorted(os.listdir(bitmaps)):
        bmp = os.path.join(bitmaps, name)
        if converter and name.endswith(".bmp"):
            subprocess.run([converter, bmp, os.path.join(shots, name[:-4] + ".png")], check=False)
        else:
            shutil.copy(bmp, shots)
    shutil.rmtree(bitmaps, ignore_errors=True)


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    host, dll, shots = argv[1:4]
    scenarios = argv[4:] or SCENARIOS
    unknown = [name for name in scenarios if name not in SCENARIOS]
    if unknown:
        print(f"unknown scenarios: {unknown}", file=sys.stderr)
        return 2
    os.makedirs(shots, exist_ok=True)
    # The host writes into a folder of this run's own; groups run side by side.
    bitmaps = os.path.join(shots, "bitmaps-" + "-".join(scenarios))
    shutil.rmtree(bitmaps, ignore_errors=True)
    os.makedirs(bitmaps)
    # A wine prefix (and so a wineserver and desktop) of this group's own: every process of one
    # wineserver must use the same X display, and other tests use the build's prefix without one.
    server, number = start_xvfb()
    env = environment(os.path.join(os.path.dirname(os.path.abspath(shots)), "wineprefix-screens-" + scenarios[0]),
                      number)
    cases = []
    try:
        for scenario in scenarios:
            output, code = run_scenario(host, dll, scenario, bitmaps, env)
            seen = 0
            for line in output.splitlines():
                match = CHECK.match(line.strip())
                if match:
                    seen += 1
                    cases.append((scenario, match.group(1), match.group(2) == "ok", match.group(3) or ""))
            ended = code in (0, 1)
            cases.append((scenario, "host ends normally", ended and (code == 0 or seen > 0),
                          f"exit code {code}" + ("" if ended else "\n" + output[-3000:])))
            print(f"--- {scenario} (exit {code})")
            print(output.rstrip())
    finally:
        stop_xvfb(server)
    to_png(bitmaps, shots)

    failed = [case for case in cases if not case[2]]
    result = os.environ.get("KV_TEST_RESULT")
    if result:
        with open(result, "w", encoding="utf-8") as out:
            out.write(f'<testsuite name="ui_screens" tests="{len(cases)}" failures="{len(failed)}">\n')
            for scenario, name, ok, detail in cases:
                out.write(f"  <testcase classname={quoteattr(scenario)} name={quoteattr(name)}>")
                if not ok:
                    out.write(f"<failure message={quoteattr(detail[:200])}>{escape(detail)}</failure>")
                out.write("</testcase>\n")
            out.write("</testsuite>\n")
    for scenario, name, _, detail in failed:
        print(f"FAILED {scenario}: {name}: {detail}")
    print(f"screenshots: {shots}")
    print(f"{len(cases) - len(failed)} passed, {len(failed)} failed")
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
