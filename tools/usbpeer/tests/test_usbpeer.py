#!/usr/bin/env python3
"""The USB peer end to end: a simulated printer on loopback, the peer under Wine relaying two USB
channels (named pipes carrying interface paths) to it, and a Windows program that uses the USB
connection to fetch a document with the HTTP client on the management channel (while a second
program first holds that channel busy) and stream firmware on the print channel. First, the numbers
both programs refuse on their command lines.

usage: test_usbpeer.py <usbpeer.exe> <usbpeer_client.exe>   (environment: KV_WINE_RUN, KV_SOURCE_DIR)
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.join(os.environ["KV_SOURCE_DIR"], "tools", "simprinter"))
from simprinter.config import make_firmware  # noqa: E402
from simprinter.launch import FleetProcess  # noqa: E402

BASE = "127.66.0.1"  # this suite's range (see tools/simprinter/README.md)
HTTP_PORT = 8080
RAW_PORT = 9101
HELD_AFTER_ASKING_S = 1.0  # how long the holder keeps the channel after the client asked for it


def pipe_path(function, interface_class):
    return (r"\\.\pipe\usb#vid_7001&pid_1234&" + function + "#" + str(os.getpid()) + "&0000#" + interface_class)


MANAGEMENT = pipe_path("mi_02", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}")
PRINT = pipe_path("mi_00", "{28d78fad-5a12-11d1-ae5b-0000f803a8c2}")


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def printer_state():
    with urllib.request.urlopen(f"http://{BASE}:{HTTP_PORT}/_sim/state", timeout=5) as answer:
        return json.load(answer)


def printer_requests():
    with urllib.request.urlopen(f"http://{BASE}:{HTTP_PORT}/_sim/requests", timeout=5) as answer:
        return json.load(answer)


def wait_for_line(stream, text, timeout):
    found = threading.Event()

    def watch():
        for line in stream:
            if line.decode(errors="replace").strip() == text:
                found.set()
                return

    threading.Thread(target=watch, daemon=True).start()
    return found.wait(timeout)


# (what the row proves, program, arguments after the program's channels, exit code, text on stderr).
# The run-time library's _wtoi read these as 5 s, 704 ms (the seconds' milliseconds wrapped past
# 32 bits), about 49 days (-1000 ms as unsigned), 5 s and a 5 ms hold; only a whole number of ASCII
# digits in range counts. Every peer here ends at the end of its standard input.
NUMBER_CASES = [
    ("a lifetime in full-width digits is refused", "peer", ["--lifetime", "\uff15"], 2, "bad option --lifetime"),
    ("a lifetime whose milliseconds pass 32 bits is refused", "peer", ["--lifetime", "4294968"], 2,
     "bad option --lifetime"),
    ("a negative lifetime is refused", "peer", ["--lifetime", "-1"], 2, "bad option --lifetime"),
    ("a lifetime with text after it is refused", "peer", ["--lifetime", "5s"], 2, "bad option --lifetime"),
    ("the longest lifetime is taken", "peer", ["--lifetime", "4294967"], 0, ""),
    ("a hold in full-width digits is refused", "client", ["--hold", "\uff15"], 2, ""),
]


def check_numbers(wine_run, peer_exe, client_exe):
    channel = pipe_path("mi_03", "{6bdd1fc6-810f-11d0-bec7-08002be2092f}")
    failures = []
    for proves, program, args, code, text in NUMBER_CASES:
        if program == "peer":
            command = [wine_run, peer_exe, "--channel", f"{channel}={BASE}:{HTTP_PORT}", "--stop-on-stdin-eof"]
        else:
            command = [wine_run, client_exe, channel, channel]
        done = subprocess.run(command + args, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        errors = done.stderr.decode(errors="replace")
        if done.returncode != code or text not in errors:
            failures.append(f"{proves}: exit code {done.returncode}, expected {code}; stderr {errors[-400:]!r}")
    if failures:
        fail("\n  ".join(failures))


def main():
    peer_exe, client_exe = sys.argv[1:3]
    wine_run = os.environ["KV_WINE_RUN"]
    check_numbers(wine_run, peer_exe, client_exe)
    firmware = make_firmware("2.0.0", 3 * 1024 * 1024 + 123)
    fleet_args = ["--count", "1", "--base", BASE, "--http-port", str(HTTP_PORT), "--raw-port", str(RAW_PORT),
                  "--install-delay", "0.1", "--busy-time", "0.2", "--reboot-time", "0.3"]
    with tempfile.TemporaryDirectory(prefix="usbpeer-") as scratch, FleetProcess(fleet_args) as fleet:
        serial = fleet.printers[0]["serial"]
        firmware_file = os.path.join(scratch, "firmware.bin")
        with open(firmware_file, "wb") as f:
            f.write(firmware)
        peer = subprocess.Popen(
            [wine_run, peer_exe, "--channel", f"{MANAGEMENT}={BASE}:{HTTP_PORT}",
             "--channel", f"{PRINT}={BASE}:{RAW_PORT}", "--stop-on-stdin-eof"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            if not wait_for_line(peer.stdout, "ready", 60):
                fail("the peer did not start")
            # A first program holds the management channel; the second one's HTTP session waits
            # for it (the channel lock works across processes) and then goes through. The holder
            # lets go only a while after the second one has asked for the channel, so a session
            # that waited for it reports at least that while, however slowly either program runs.
            holder = subprocess.Popen([wine_run, client_exe, MANAGEMENT, PRINT, "--hold", "120000"],
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if not wait_for_line(holder.stdout, "held", 60):
                holder.kill()
                fail("the holder did not open the management channel")
            client = subprocess.Popen(
                [wine_run, client_exe, MANAGEMENT, PRINT, "Z:" + firmware_file, "/DevMgmt/ProductConfigDyn.xml"],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            log_lines = []
            asking = threading.Event()

            def watch_log():
                for line in client.stderr:
                    log_lines.append(line.decode(errors="replace"))
                    if line.strip() == b"opening session":
                        asking.set()

            watcher = threading.Thread(target=watch_log, daemon=True)
            watcher.start()
            out = []
            reader = threading.Thread(target=lambda: out.append(client.stdout.read()), daemon=True)
            reader.start()
            if not asking.wait(60):
                holder.kill()
                client.kill()
                fail("the client never asked for the management channel")
            time.sleep(HELD_AFTER_ASKING_S)
            holder.stdin.close()
            if holder.wait(30) != 0:
                fail(f"the holder ended with {holder.returncode}")
            try:
                client.wait(120)
            except subprocess.TimeoutExpired:
                client.kill()
                fail("the client did not end after the channel was let go")
            reader.join(30)
            watcher.join(30)
            response = (out[0] if out else b"").decode(errors="replace")
            log = "".join(log_lines)
            if client.returncode != 0:
                fail(f"the client ended with {client.returncode}: {response[:400]} {log[-400:]}")
            if not response.startswith("HTTP/1.1 200"):
                fail("no 200 answer on the management channel: " + response[:200])
            if serial not in response:
                fail("the answer is not the simulated printer's document")
            waited = [int(line.split()[3]) for line in log.splitlines() if line.startswith("session opened after")]
            if not waited or waited[0] < HELD_AFTER_ASKING_S * 1000 * 0.9:
                fail(f"the session did not wait for the busy channel: {log[-400:]}")

            deadline = time.monotonic() + 30
            state = None
            while time.monotonic() < deadline:
                try:
                    state = printer_state()
                    if state["version"] == "2.0.0":
                        break
                except OSError:
                    pass  # rebooting: its listeners are closed for a moment
                time.sleep(0.2)
            if not state or state["version"] != "2.0.0":
                fail(f"the firmware was not installed: {state}")
            streams = [e for e in state["events"] if e["event"] == "firmware"]
            # The channel probe opens and closes the pipe without a byte: it never reaches the printer.
            if len(streams) != 1:
                fail(f"expected one firmware stream, got {streams}")
            if streams[0]["length"] != len(firmware) or streams[0]["sha256"] != hashlib.sha256(firmware).hexdigest():
                fail(f"the firmware did not arrive byte-exact: {streams[0]}")
            gets = [r for r in printer_requests() if not r["target"].startswith("/_sim/")]
            if len(gets) != 1:
                fail(f"expected one request from the client, got {[r['target'] for r in gets]}")
        finally:
            peer.stdin.close()
            try:
                peer.wait(15)
            except subprocess.TimeoutExpired:
                peer.kill()
                peer.wait(5)
    print("PASS: document over the management channel, firmware over the print channel, installed")


if __name__ == "__main__":
    main()
