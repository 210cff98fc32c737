#!/usr/bin/env python3
"""The program drives the real user-interface library: UnitRefresh.exe loads UnitRefreshUI.dll from
beside itself, and a driver program works its screens from the outside, as a user would.

Usage: program_with_ui.py <UnitRefresh.exe> <UnitRefreshUI.dll> <ui_program_driver.exe> <work folder>

Runs only "/pseudo" and "/c <list>" (user mode, with loopback addresses in 127.63.0.0/16 where nothing
listens), never normal mode. Each run: an X server and a wine prefix of its own, a fresh program
folder, the program and the driver side by side; the driver's CHECK lines, the program's exit code
and its update log are the results (JUnit XML in $KV_TEST_RESULT).
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from with_xvfb import environment, parse_checks, report, start_xvfb, stop_xvfb  # noqa: E402

CONFIG = ("[ModelName]\n1=Orv 100\n[DeviceInfo]\nUpdateFile=firmware.bin\nTimeOut=5\n"
          "VerifyDownloadID=0\nSkipFWVerification=0\n")
DEVICE_LIST = "[IPAddress]\n1=127.63.0.1\n2=127.63.0.2\n"
RUNS = [
    ("pseudo", ["/pseudo"], "pseudo"),
    ("user-mode", ["/c", "devices.ini"], "user-mode"),
]


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    exe, dll, driver, work = argv[1:5]
    wine_run = os.environ["KV_WINE_RUN"]
    cases = []
    server, number = start_xvfb()
    env = environment(os.path.join(work, "wineprefix"), number)
    try:
        for name, arguments, scenario in RUNS:
            folder = os.path.join(work, name)
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(os.path.join(folder, "shots"))
            shutil.copy(exe, os.path.join(folder, "UnitRefresh.exe"))
            shutil.copy(dll, os.path.join(folder, "UnitRefreshUI.dll"))
            for file_name, text in (("UnitRefresh.ini", CONFIG), ("devices.ini", DEVICE_LIST)):
                with open(os.path.join(folder, file_name), "w", newline="\r\n") as f:
                    f.write(text)
            with open(os.path.join(folder, "firmware.bin"), "wb") as f:
                f.write(b"\0" * 4096)
            # The program's error output (Wine's and the launcher's messages) tells why a run ended early.
            errors_path = os.path.join(folder, "program-stderr.txt")
            with open(errors_path, "wb") as errors:
                program = subprocess.Popen([wine_run, os.path.join(folder, "UnitRefresh.exe")] + arguments, env=env,
                                           cwd=folder, stdout=subprocess.DEVNULL, stderr=errors)
            try:
                done = subprocess.run([wine_run, driver, scenario, wine_path(os.path.join(folder, "shots"))],
                                      env=env, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                      timeout=150)
                output = done.stdout.decode("utf-8", "replace")
            except subprocess.TimeoutExpired as expired:
                output = (expired.stdout or b"").decode("utf-8", "replace") + "\n(driver timed out)"
            try:
                code = program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                program.kill()   # the program we started, by its process
                program.wait()
                code = None
            print(f"--- {name}\n{output.rstrip()}")
            cases += parse_checks(name, output)
            with open(errors_path, encoding="utf-8", errors="replace") as f:
                errors_text = f.read()[-2000:]
            cases.append((name, "program ends with 0", code == 0, f"exit code {code}; error output:\n{errors_text}"))
            log_path = os.path.join(folder, "UnitRefresh.log")
            log = open(log_path, encoding="latin-1").read() if os.path.exists(log_path) else ""
            mode = "normal" if name == "pseudo" else "user"
            cases.append((name, f"update log names {mode} mode", f"running in {mode} mode" in log, log[-500:]))
            if name == "user-mode":
                cases.append((name, "refresh reached the program", "User selected <Refresh> button" in log, log[-500:]))
            converter = shutil.which("convert")
            for shot in os.listdir(os.path.join(folder, "shots")):
                bmp = os.path.join(folder, "shots", shot)
                if converter and shot.endswith(".bmp"):
                    subprocess.run([converter, bmp, bmp[:-4] + ".png"], check=False)
                    os.remove(bmp)
    finally:
        stop_xvfb(server)

    return report("ui_program_seam", cases)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
