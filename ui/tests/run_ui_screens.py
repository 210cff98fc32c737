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
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from with_xvfb import environment, parse_checks, report, start_xvfb, stop_xvfb  # noqa: E402

SCENARIOS = [
    "seam", "main-statuses", "main-many-rows", "pseudo", "startup", "startup-cancel",
    "startup-schedule-fails", "progress", "message-en", "message-ar", "run", "run-two-failures", "run-two-failures-de",
    "lang-de", "lang-ja", "lang-ar", "lang-he",
]
SCENARIO_TIMEOUT = 120
# Wine finds no Tahoma here and draws dialogs in Liberation Sans, which has no Arabic, Hebrew or CJK
# letters. Linked to fonts that have them (the way Windows links its fonts), translated screens show
# their letters instead of empty boxes. Wine shapes Arabic only with the dialog's own font, so a group
# of right-to-left screens names a dialog font with those letters in $KV_UI_DIALOG_FONT.
DEFAULT_DIALOG_FONT = "Liberation Sans"
FALLBACK_FONTS = [("DejaVuSans.ttf", "DejaVu Sans"), ("DroidSansFallbackFull.ttf", "Droid Sans Fallback")]
FONT_KEYS = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion"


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


def set_up_fonts(env):
    def reg_add(key, name, kind, value):
        subprocess.run([env["KV_WINE_RUN"], "reg", "add", rf"{FONT_KEYS}\{key}", "/v", name, "/t", kind, "/d", value,
                        "/f"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=SCENARIO_TIMEOUT, check=False)

    dialog_font = env.get("KV_UI_DIALOG_FONT") or DEFAULT_DIALOG_FONT
    if dialog_font != DEFAULT_DIALOG_FONT:
        reg_add("FontSubstitutes", "MS Shell Dlg", "REG_SZ", dialog_font)
    links = "\\0".join(f"{file},{family}" for file, family in FALLBACK_FONTS)
    for face in (dialog_font, dialog_font + " Bold"):   # Wine links by the face's full name
        reg_add(r"FontLink\SystemLink", face, "REG_MULTI_SZ", links)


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
        set_up_fonts(env)
        for scenario in scenarios:
            output, code = run_scenario(host, dll, scenario, bitmaps, env)
            checks = parse_checks(scenario, output)
            seen = len(checks)
            cases += checks
            ended = code in (0, 1)
            cases.append((scenario, "host ends normally", ended and (code == 0 or seen > 0),
                          f"exit code {code}" + ("" if ended else "\n" + output[-3000:])))
            print(f"--- {scenario} (exit {code})")
            print(output.rstrip())
    finally:
        stop_xvfb(server)
    to_png(bitmaps, shots)

    print(f"screenshots: {shots}")
    return report("ui_screens", cases)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
