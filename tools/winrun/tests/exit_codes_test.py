#!/usr/bin/env python3
"""wine-run hands back every way a Windows program can end: small exit codes as they are, a code
that does not fit in a Unix exit status (an HRESULT, an exception code such as Wine's
"unimplemented function" 0x80000100, whose low byte is 0) as a failure that names the whole code,
and a crash likewise. Killing wine-run (a test's timeout) ends the program too. A program's output
ends with the program while other programs keep the prefix's desktop in use, once the desktop is
held from the start (wine-run --hold-desktop, as private-net does); without that, Wine's desktop
process keeps the output of the program that made Wine start it.

usage: exit_codes_test.py <kv_exit_probe.exe>   (environment: KV_WINE_RUN, KV_SOURCE_DIR, KV_TEST_RESULT)
"""

import os
import select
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


class OwnPrefix:
    """A prefix of the test's own, set up as private-net sets up the tree's main prefix: a persistent
    wineserver, and Wine's services started with none of the test's output."""

    def __init__(self, folder, name):
        self.prefix = os.path.join(folder, name)
        self.env = dict(os.environ, KV_WINEPREFIX=self.prefix)
        self.server = None

    def __enter__(self):
        subprocess.run([os.environ["KV_WINE_RUN"], "--init"], env=self.env, check=True, capture_output=True,
                       timeout=300)
        self.server = subprocess.Popen([WINESERVER, "-f", "-p"], env=dict(self.env, WINEPREFIX=self.prefix),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([os.environ["KV_WINE_RUN"], "cmd.exe", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
        return self

    def __exit__(self, *exc):
        subprocess.run([WINESERVER, "-k"], env=dict(self.env, WINEPREFIX=self.prefix), capture_output=True,
                       timeout=60)
        try:
            self.server.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()


def ends_within(stream, seconds):
    """Whether the stream reaches its end within the time (what it carries is read and dropped)."""
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return False
        if not os.read(stream.fileno(), 65536):
            return True


def desktop_processes(prefix):
    """Unix processes of the desktop's process (explorer.exe) of the prefix."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if b"explorer.exe" not in f.read():
                    continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                if ("WINEPREFIX=%s\0" % prefix).encode() in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


class DesktopUser:
    """The probe in its desktop mode: it uses the prefix's desktop until its input ends."""

    def __init__(self, probe, env, output):
        self.process = subprocess.Popen([os.environ["KV_WINE_RUN"], probe, "desktop"], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=output)
        ready = select.select([self.process.stdout], [], [], 120)[0]
        self.started = bool(ready) and b"desktop" in self.process.stdout.readline()

    def end(self):
        self.process.stdin.close()
        self.process.wait(timeout=120)


def output_outlives_program(probe, hold):
    """A program that uses the desktop ends while a second one still uses it: its output must end
    with it. Wine starts the desktop's process for the first program that needs the desktop, and
    that process keeps the program's standard error until the desktop closes. Without a holder
    (hold False) this shows the trap: the output stays open until the second program ends."""
    with tempfile.TemporaryDirectory(prefix="kv_winrun_desktop_") as folder, OwnPrefix(folder, "prefix") as own:
        holder = None
        if not hold:
            # The first program of a new prefix opens its desktop too; it closes a second after.
            deadline = time.monotonic() + 60
            while desktop_processes(own.prefix) and time.monotonic() < deadline:
                time.sleep(0.2)
            if desktop_processes(own.prefix):
                return ["the desktop of the prefix's set-up did not close"]
        if hold:
            held = subprocess.run([os.environ["KV_WINE_RUN"], "--hold-desktop"], env=own.env, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=180)
            if held.returncode != 0 or not held.stdout.strip().isdigit():
                return ["the desktop could not be held: %r" % held.stderr[-500:]]
            holder = int(held.stdout)
        first = second = None
        try:
            first = DesktopUser(probe, own.env, subprocess.PIPE)
            second = DesktopUser(probe, own.env, subprocess.DEVNULL)
            if not first.started or not second.started:
                return ["the probe did not open the desktop"]
            first.end()
            if hold:
                return [] if ends_within(first.process.stderr, 60) else [
                    "the output stayed open after its program had ended"]
            if ends_within(first.process.stderr, 5):
                return ["the output ended with its program although no holder kept the desktop"]
            second.end()
            return [] if ends_within(first.process.stderr, 60) else [
                "the output stayed open after the desktop's last user had ended"]
        finally:
            for user in (first, second):
                if user is not None and user.process.poll() is None:
                    user.process.kill()
                    user.process.wait()
            if holder is not None:
                os.kill(holder, 15)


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
    # Without a holder Wine usually keeps the output open (the trap), but whether its desktop process
    # was started for the first program or already by the prefix's set-up is Wine's timing: shown,
    # not judged. The hold is the verdict.
    trap = output_outlives_program(probe, False)
    print("without a holder: %s" % ("; ".join(trap) if trap else "the output outlived its program (the trap)"))
    problems = output_outlives_program(probe, True)
    cases.append(("winrun", "with the desktop held from the start a program's output ends with it", not problems,
                  "; ".join(problems)))
    return report("winrun_exit_codes", cases)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
