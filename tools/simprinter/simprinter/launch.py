"""Starting a fleet as a child process from a Python test driver.

    from simprinter.launch import FleetProcess
    with FleetProcess(["--count", "4", "--base", "127.0.40.1", "--http-port", "8080"]) as fleet:
        for p in fleet.printers:          # the ready file's description of each printer
            run_the_program_against(p["address"])
    # the fleet has stopped here (it also stops by itself if the driver dies)
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time

FLEET = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fleet")


class FleetProcess:
    def __init__(self, args, start_timeout=60.0):
        self.args = list(args)
        self.start_timeout = start_timeout
        self.proc = None
        self.description = None
        self._tmp = None

    @property
    def printers(self):
        return self.description["printers"]

    def start(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="simprinter-launch-")
        ready = os.path.join(self._tmp.name, "ready.json")
        # stdin is a pipe that only this object holds: when the driver dies the pipe closes and the
        # fleet stops, even if the driver's parent lives on.
        self.proc = subprocess.Popen(
            [sys.executable, FLEET, *self.args, "--ready-file", ready, "--stop-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + self.start_timeout
        while not os.path.exists(ready):
            if self.proc.poll() is not None:
                err = self.proc.stderr.read().decode(errors="replace")
                self._cleanup()
                raise RuntimeError(f"the fleet did not start: {err.strip()}")
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("the fleet did not start in time")
            time.sleep(0.05)
        with open(ready, encoding="utf-8") as f:
            self.description = json.load(f)
        return self

    def stop(self, timeout=15.0):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(5)
        self._cleanup()

    def _cleanup(self):
        if self.proc:
            for pipe in (self.proc.stdin, self.proc.stderr):
                if pipe:
                    pipe.close()
        if self._tmp:
            self._tmp.cleanup()
            self._tmp = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
