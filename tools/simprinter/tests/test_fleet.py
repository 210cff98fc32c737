"""The fleet launcher as a separate process: start, output, scale, clean stops, refusals."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
from concurrent.futures import ThreadPoolExecutor

from support import FLEET, HTTP_PORT, RAW_PORT, can_connect, wait_until

PORTS = ["--http-port", str(HTTP_PORT), "--raw-port", str(RAW_PORT)]


def launch(*args, **kw):
    return subprocess.Popen([sys.executable, FLEET, *PORTS, *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, **kw)


def read_lines(proc, count, timeout=30):
    lines = []
    deadline = time.monotonic() + timeout
    while len(lines) < count and time.monotonic() < deadline:
        line = proc.stdout.readline()
        if not line:
            break
        lines.append(line.rstrip("\n"))
    return lines


def stop(proc, timeout=10):
    proc.send_signal(signal.SIGTERM)
    proc.communicate(timeout=timeout)
    return proc.returncode


def fetch(url):
    if shutil.which("curl"):
        done = subprocess.run(["curl", "-sS", "--max-time", "5", url], capture_output=True, timeout=10)
        return done.stdout if done.returncode == 0 else None
    with urllib.request.urlopen(url, timeout=5) as r:
        return r.read()


class LauncherTests(unittest.TestCase):
    def test_sixty_four_printers_start_serve_and_stop_within_seconds(self):
        started = time.monotonic()
        proc = launch("--count", "64", "--base", "127.61.20.1")
        try:
            lines = read_lines(proc, 64)
            self.assertEqual(len(lines), 64, proc.stderr.read() if proc.poll() is not None else "")
            ready = time.monotonic() - started
            parsed = []
            for line in lines:
                address, serial, rest = line.split(" ", 2)
                model, version = rest.rsplit(" ", 1)
                parsed.append((address, serial, model, version))
            self.assertEqual(len({p[0] for p in parsed}), 64)
            self.assertEqual(len({p[1] for p in parsed}), 64)
            urls = [f"http://{a}:{HTTP_PORT}/DevMgmt/ProductConfigDyn.xml" for a, *_ in parsed]
            with ThreadPoolExecutor(8) as pool:
                bodies = list(pool.map(fetch, urls))
            for (address, serial, model, version), body in zip(parsed, bodies):
                self.assertIsNotNone(body, address)
                self.assertIn(f"<dd:SerialNumber>{serial}</dd:SerialNumber>".encode(), body)
                self.assertIn(f"<dd:Revision>{version}</dd:Revision>".encode(), body)
        finally:
            stopped = time.monotonic()
            self.assertEqual(stop(proc), 0)
        self.assertLess(ready, 15, "start of 64 printers")
        self.assertLess(time.monotonic() - stopped, 5, "stop of 64 printers")
        self.assertFalse(can_connect(parsed[0][0], HTTP_PORT))

    def test_two_hundred_fifty_six_printers_in_one_process(self):
        proc = launch("--count", "256", "--base", "127.61.30.1")
        try:
            lines = read_lines(proc, 256)
            self.assertEqual(len(lines), 256)
            for line in (lines[0], lines[127], lines[-1]):
                address = line.split(" ", 1)[0]
                self.assertIsNotNone(fetch(f"http://{address}:{HTTP_PORT}/DevMgmt/DiscoveryTree.xml"))
                self.assertTrue(can_connect(address, RAW_PORT))
        finally:
            self.assertEqual(stop(proc), 0)

    def test_fleet_ends_when_its_parent_ends(self):
        parent = subprocess.run(
            [sys.executable, "-c",
             "import subprocess, sys; p = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE); "
             "print(p.pid); print(p.stdout.readline().decode().strip())",
             sys.executable, FLEET, *PORTS, "--base", "127.61.21.1"],
            capture_output=True, text=True, timeout=30)
        pid_text, line = parent.stdout.split("\n")[:2]
        self.assertTrue(line.startswith("127.61.21.1 "), parent.stdout + parent.stderr)
        pid = int(pid_text)
        self.assertTrue(wait_until(lambda: not _alive(pid), 5), "fleet outlived its parent")

    def test_fleet_ends_when_stdin_closes(self):
        proc = launch("--base", "127.61.22.1", "--stop-on-stdin-eof", stdin=subprocess.PIPE)
        self.assertEqual(len(read_lines(proc, 1)), 1)
        proc.communicate(input="", timeout=5)     # closes the pipe
        self.assertEqual(proc.returncode, 0)

    def test_launch_helper_for_test_drivers(self):
        from simprinter.launch import FleetProcess
        with FleetProcess([*PORTS, "--count", "2", "--base", "127.61.27.1"]) as fleet:
            self.assertEqual([p["address"] for p in fleet.printers], ["127.61.27.1", "127.61.27.2"])
            self.assertIsNotNone(fetch(f"http://127.61.27.2:{HTTP_PORT}/DevMgmt/DiscoveryTree.xml"))
        self.assertEqual(fleet.proc.returncode, 0, "a clean stop, not a crash")
        with self.assertRaisesRegex(RuntimeError, "outside the loopback range"):
            FleetProcess([*PORTS, "--base", "192.0.2.1"]).start()

    def test_detached_fleet_for_fixtures_and_its_stop(self):
        with tempfile.TemporaryDirectory() as tmp:
            pidfile = os.path.join(tmp, "fleet.pid")
            done = subprocess.run([sys.executable, FLEET, *PORTS, "--count", "2", "--base",
                                   "127.61.23.1", "--detach", "--pidfile", pidfile],
                                  capture_output=True, text=True, timeout=60)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(len(done.stdout.splitlines()), 2)
            self.assertTrue(can_connect("127.61.23.2", HTTP_PORT))
            done = subprocess.run([sys.executable, FLEET, "--stop", pidfile], timeout=60)
            self.assertEqual(done.returncode, 0)
            self.assertFalse(can_connect("127.61.23.2", HTTP_PORT))
            self.assertFalse(os.path.exists(pidfile))

    def test_a_fixture_run_again_replaces_its_fleet_and_stops_it_once(self):
        # ctest --repeat runs a fixture's set-up and clean-up again, too.
        with tempfile.TemporaryDirectory() as tmp:
            pidfile = os.path.join(tmp, "fleet.pid")
            up = [sys.executable, FLEET, *PORTS, "--base", "127.61.29.1", "--detach", "--pidfile", pidfile]
            pids = []
            for _ in range(2):
                done = subprocess.run(up, capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                with open(pidfile) as f:
                    pids.append(int(f.read()))
            self.assertNotEqual(pids[0], pids[1])
            self.assertFalse(_alive(pids[0]), "the first fleet still runs beside the second")
            self.assertTrue(can_connect("127.61.29.1", HTTP_PORT))
            for _ in range(2):
                done = subprocess.run([sys.executable, FLEET, "--stop", pidfile], capture_output=True, text=True,
                                      timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
            self.assertFalse(_alive(pids[1]))
            # A stale pidfile whose id another process took: that process is left alone.
            with open(pidfile, "w") as f:
                f.write("%d\n" % os.getpid())
            self.assertEqual(0, subprocess.run([sys.executable, FLEET, "--stop", pidfile], timeout=60).returncode)
            self.assertFalse(os.path.exists(pidfile))

    def test_a_detached_fleet_lives_as_long_as_its_caller(self):
        # A CTest fixture's fleet must neither die before a slow run's last test nor outlive the run.
        caller_code = ("import subprocess, sys; "
                       "print(subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL).returncode, flush=True); "
                       "sys.stdin.read()")
        with tempfile.TemporaryDirectory() as tmp:
            pidfile = os.path.join(tmp, "fleet.pid")
            caller = subprocess.Popen(
                [sys.executable, "-c", caller_code, sys.executable, FLEET, *PORTS, "--count", "1", "--base",
                 "127.61.28.1", "--detach", "--pidfile", pidfile, "--until-caller-ends"],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            try:
                self.assertEqual("0", caller.stdout.readline().strip())
                with open(pidfile) as f:
                    pid = int(f.read())
                time.sleep(1.5)   # several turns of the watch
                self.assertTrue(_alive(pid) and can_connect("127.61.28.1", HTTP_PORT))
            finally:
                caller.stdin.close()
                caller.wait(30)
            self.assertTrue(wait_until(lambda: not _alive(pid), 30), "the fleet outlived its caller")

    def test_ready_file_and_records(self):
        with tempfile.TemporaryDirectory() as tmp:
            ready = os.path.join(tmp, "ready.json")
            records = os.path.join(tmp, "records")
            proc = launch("--base", "127.61.24.1", "--ready-file", ready, "--record-dir", records)
            try:
                self.assertEqual(len(read_lines(proc, 1)), 1)
                with open(ready) as f:
                    description = json.load(f)
                printer = description["printers"][0]
                self.assertEqual(printer["address"], "127.61.24.1")
                fetch(f"http://127.61.24.1:{HTTP_PORT}/DevMgmt/ProductStatusDyn.xml")
                with open(os.path.join(records, printer["serial"] + ".requests.jsonl")) as f:
                    entry = json.loads(f.readline())
                self.assertEqual((entry["method"], entry["target"], entry["status"]),
                                 ("GET", "/DevMgmt/ProductStatusDyn.xml", 200))
            finally:
                stop(proc)

    def test_refusals_before_any_printer_starts(self):
        with tempfile.TemporaryDirectory() as tmp:
            def scenario(text):
                path = os.path.join(tmp, f"s{len(os.listdir(tmp))}.json")
                with open(path, "w") as f:
                    f.write(text)
                return ["--scenario", path]
            cases = [
                ("address outside loopback", ["--base", "10.1.2.3"], 2, "loopback"),
                ("unknown profile", scenario('{"defaults": {"profile": "fast"}}'), 2, "preset"),
                ("unknown key", scenario('{"printer": []}'), 2, "unknown key"),
                ("broken JSON", scenario("{"), 2, "not valid JSON"),
                ("auth without password", scenario('{"defaults": {"auth": {}}}'), 2, "password"),
                ("firmware file missing", ["--firmware", "/nonexistent.bin=2.0"], 2, "cannot read"),
            ]
            for name, args, code, message in cases:
                with self.subTest(name):
                    proc = launch("--base", "127.61.25.1", *args) if "--base" not in args else launch(*args)
                    out, err = proc.communicate(timeout=30)
                    self.assertEqual(proc.returncode, code, err)
                    self.assertIn(message, err)
                    self.assertEqual(out, "")

    def test_address_in_use_is_reported(self):
        first = launch("--base", "127.61.26.1")
        try:
            self.assertEqual(len(read_lines(first, 1)), 1)
            second = launch("--base", "127.61.26.1")
            out, err = second.communicate(timeout=30)
            self.assertEqual(second.returncode, 1)
            self.assertIn("cannot listen on 127.61.26.1", err)
        finally:
            stop(first)


def _alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie (ended, not yet reaped by init) counts as ended.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except OSError:
        return False


if __name__ == "__main__":
    unittest.main()
