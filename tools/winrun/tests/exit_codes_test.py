#!/usr/bin/env python3
"""wine-run hands back every way a Windows program can end: small exit codes as they are, a code
that does not fit in a Unix exit status (an HRESULT, an exception code such as Wine's
"unimplemented function" 0x80000100, whose low byte is 0) as a failure that names the whole code,
and a crash likewise. Killing wine-run (a test's timeout) ends the program too.

usage: exit_codes_test.py <kv_exit_probe.exe>   (environment: KV_WINE_RUN, KV_SOURCE_DIR, KV_TEST_RESULT)
"""

import os
import subprocess
import tempfile
import sys
import time
import uuid

sys.path.insert(0, os.path.join(os.environ["KV_SOURCE_DIR"], "ui", "tests"))
from with_xvfb import report  # noqa: E402  (the JUnit report the native tests share)
sys.path.insert(0, os.path.join(os.environ["KV_SOURCE_DIR"], "tools", "winrun"))
from exitcode import ExitCodeFile  # noqa: E402

WINESERVER = "/usr/lib/wine/wineserver64" if os.path.exists("/usr/lib/wine/wineserver64") else "/usr/lib/wine/wineserver"

# (name, probe arguments, wine-run's exit status, text its stderr must hold or None for no report,
#  the whole code the exit code file receives)
CASES = [
    ("a clean exit is 0", ["exit", "0"], 0, None, 0),
    ("a small code is kept exactly", ["exit", "183"], 183, None, 183),
    ("an exception code with a zero low byte fails and is named", ["exit", "0x80000100"], 255, "0x80000100",
     0x80000100),
    ("256 fails and is named", ["exit", "256"], 255, "0x00000100", 256),
    ("an HRESULT fails and is named", ["exit", "0x83E8E8FA"], 255, "0x83E8E8FA", 0x83E8E8FA),
    ("a death in an unimplemented function fails and is named", ["stub"], 255, "0x80000100", 0x80000100),
    ("a death of an access violation fails and is named", ["fault"], 255, "0xC0000005", 0xC0000005),
]


def run_case(probe, args, status, text, whole):
    with tempfile.TemporaryDirectory(prefix="kv_winrun_") as folder:
        code_file = ExitCodeFile(folder)
        done = subprocess.run([os.environ["KV_WINE_RUN"], probe, *args], capture_output=True, timeout=180,
                              env=dict(os.environ, **code_file.environment()))
        written = code_file.code(None)
    err = done.stderr.decode("utf-8", "replace")
    problems = []
    if done.returncode != status:
        problems.append("exit status %d, expected %d" % (done.returncode, status))
    report = [line for line in err.splitlines() if line.startswith("kv_winrun:")]
    if text is None and report:
        problems.append("a report for a clean ending: %s" % report)
    if text is not None and not any(text in line for line in report):
        problems.append("no report naming %s" % text)
    if written != whole:
        problems.append("exit code file holds %r, expected %d" % (written, whole))
    return problems, err


def probe_processes(token):
    """Unix processes whose command line carries the token."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if token.encode() in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def killed_launcher_ends_program(probe):
    token = "kvwait-" + uuid.uuid4().hex
    proc = subprocess.Popen([os.environ["KV_WINE_RUN"], probe, "wait", token], stdout=subprocess.PIPE)
    try:
        line = proc.stdout.readline()
        if b"waiting" not in line:
            return ["the probe did not start: %r" % line]
        proc.kill()
        proc.wait(timeout=60)
        deadline = time.monotonic() + 60
        while probe_processes(token) and time.monotonic() < deadline:
            time.sleep(0.2)
        left = probe_processes(token)
        for pid in left:
            os.kill(pid, 9)
        return ["the program outlived its killed wine-run: %s" % left] if left else []
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()


def prefixes_have_their_own_server_folder(probe):
    """Debian's Wine keeps a prefix's server sockets in a random folder named in the prefix's file
    "wineserver", under a name made of the prefix folder's inode. Copies of one base that shared
    the folder would let a new prefix (on a reused inode) meet a removed prefix's server."""
    with tempfile.TemporaryDirectory(prefix="kv_winrun_prefixes_") as folder:
        names = []
        for name in ("first", "second"):
            env = dict(os.environ, KV_WINEPREFIX=os.path.join(folder, name))
            done = subprocess.run([os.environ["KV_WINE_RUN"], probe, "exit", "0"], capture_output=True,
                                  timeout=180, env=env)
            if done.returncode != 0:
                return ["the probe did not run in the %s prefix: %r" % (name, done.stderr[-500:])]
            server_file = os.path.join(folder, name, "wineserver")
            names.append(open(server_file).read().strip() if os.path.exists(server_file) else None)
            subprocess.run([WINESERVER, "-k"], env=dict(env, WINEPREFIX=env["KV_WINEPREFIX"]),
                           capture_output=True, timeout=60)
    if names[0] is not None and names[0] == names[1]:
        return ["both prefixes keep their server sockets in %s" % names[0]]
    return []


def main(argv):
    probe = argv[1]
    cases = []
    for name, args, status, text, whole in CASES:
        problems, err = run_case(probe, args, status, text, whole)
        cases.append(("winrun", name, not problems, "; ".join(problems) + ("\n" + err[-1500:] if problems else "")))
    problems = killed_launcher_ends_program(probe)
    cases.append(("winrun", "a killed wine-run ends its program", not problems, "; ".join(problems)))
    problems = prefixes_have_their_own_server_folder(probe)
    cases.append(("winrun", "each prefix has a server folder of its own", not problems, "; ".join(problems)))
    return report("winrun_exit_codes", cases)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
