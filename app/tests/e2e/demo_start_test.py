#!/usr/bin/env python3
"""scripts/demo's command line, and what the demo's runner says when an address of its range is busy.

The demo's options are checked before it sets up or builds anything, so each refused command line
ends at once. The busy address: this test listens on the first printer address itself (127.65.0.1,
HTTP port 80), then starts the runner (app/tests/e2e/real_ui_update.py) on that range; the runner
must end with a plain sentence naming the address, not a Python traceback. The runner's program
files are empty stand-ins: it never gets as far as starting them.
"""
import os
import socket
import subprocess
import sys
import tempfile

SOURCE = os.environ["KV_SOURCE_DIR"]
DEMO = os.path.join(SOURCE, "scripts", "demo")
RUNNER = os.path.join(SOURCE, "app", "tests", "e2e", "real_ui_update.py")
BASE = "127.65.0.1"  # this test's range (tools/simprinter/README.md)

# Arguments, exit code, text the output must hold.
DEMO_COMMAND_LINES = [
    (["--help"], 0, "--base ADDRESS"),
    (["--help"], 0, "default 127.0.10.1"),
    (["--bogus"], 2, "demo: unknown option --bogus"),
    (["--base"], 2, "demo: --base takes an address"),
    (["--base", "10.0.0.1"], 2, "a loopback address 127.X.Y.Z with Z from 1 to 5, not 10.0.0.1"),
    (["--base", "127.0.10.9"], 2, "not 127.0.10.9"),
    (["--base", "127.0.300.1"], 2, "not 127.0.300.1"),
]


def check(condition, message):
    if not condition:
        print("FAIL:", message)
        sys.exit(1)


def check_demo_command_lines():
    for args, code, text in DEMO_COMMAND_LINES:
        done = subprocess.run(["bash", DEMO, *args], capture_output=True, text=True, timeout=60,
                              stdin=subprocess.DEVNULL)
        output = done.stdout + done.stderr
        check(done.returncode == code, "%s: exit %d\n%s" % (args, done.returncode, output))
        check(text in output, "%s: %r missing\n%s" % (args, text, output))


def check_busy_address_is_named():
    with tempfile.TemporaryDirectory(prefix="kv_demo_start_") as folder, \
            socket.socket(socket.AF_INET, socket.SOCK_STREAM) as holder:
        holder.bind((BASE, 80))
        holder.listen(1)
        stand_ins = []
        for name in ("UnitRefresh.exe", "UnitRefreshUI.dll", "driver.exe"):
            path = os.path.join(folder, name)
            open(path, "wb").close()
            stand_ins.append(path)
        # A display given: the runner starts no X server of its own.
        env = dict(os.environ, DISPLAY=":77")
        done = subprocess.run([sys.executable, RUNNER, "--exe", stand_ins[0], "--ui", stand_ins[1],
                               "--driver", stand_ins[2], "--work", os.path.join(folder, "work"), "--base", BASE],
                              capture_output=True, text=True, timeout=120, env=env, stdin=subprocess.DEVNULL)
    output = done.stdout + done.stderr
    check(done.returncode == 1, "exit %d\n%s" % (done.returncode, output))
    check("Traceback" not in output, "a traceback instead of a sentence\n" + output)
    check("the address %s is busy" % BASE in output and "--base ADDRESS" in output, output)


def main():
    check_demo_command_lines()
    check_busy_address_is_named()
    print("demo start: all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
