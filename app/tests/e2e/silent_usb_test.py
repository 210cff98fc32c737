#!/usr/bin/env python3
"""Silent mode with USB printers: UnitRefreshUsbTree.exe (the program over the fake device tree of the
device-manager tests) finds the tree's composite printer, queries it over its management channel and
streams the firmware over its print channel. Both channels are named pipes that the USB peer
(tools/usbpeer) relays to a simulated printer on loopback (127.72.4.1): HTTP to port 80, the
firmware to port 9100. A second run without the peer finds the printer but cannot reach it.
With download identifiers (VerifyDownloadID=1) a printer that could not be asked fails the run,
while one that answered with an identifier of no folder is not applicable and fails nothing. A USB
search that fails (the fake tree refuses to list the USB devices) fails the run with 1359.

usage: silent_usb_test.py <UnitRefreshUsbTree.exe> <usbpeer.exe> <test UI library>
       (environment: KV_WINE_RUN, KV_SOURCE_DIR)
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.request

sys.path.insert(0, os.path.join(os.environ["KV_SOURCE_DIR"], "tools", "simprinter"))
sys.path.insert(0, os.path.join(os.environ["KV_SOURCE_DIR"], "tools", "winrun"))
from exitcode import ExitCodeFile  # noqa: E402
from simprinter import make_firmware  # noqa: E402
from simprinter.launch import FleetProcess  # noqa: E402

BASE = "127.72.4.1"
PRINT = r"\\.\pipe\usb#vid_7001&pid_1234&mi_00#7&p&0&0000#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"
MANAGEMENT = r"\\.\pipe\usb#vid_7001&pid_1234&mi_02#7&p&0&0002#{6bdd1fc6-810f-11d0-bec7-08002be2092f}"
MODEL = "SimPrinter Alpha"   # the model name of the tree's print queue
UPDATE_FAILED = 1603    # the exit code of a silent run in which a printer failed
SEARCH_FAILED = 1359    # the exit code of a run whose printer search failed
NO_FOLDERS_ID = "00C0FFEE"  # a download identifier the simulated printer does not report

# Silent runs with one per-version folder listing NO_FOLDERS_ID: (name, with the peer, exit code,
# lines the update log holds, a text it must not hold).
VERIFYING_CASES = [
    ("silent_usb_unasked_printer_fails_the_run", False, UPDATE_FAILED,
     ["USB001 (FW version:) cannot be set to flash: query failed!\n", "Total devices to flash: 0\n"],
     "is set to flash"),
    ("silent_usb_printer_of_no_folder_fails_nothing", True, 0,
     ["USB001 (FW version:1.0.0) cannot be set to flash\n", "Total devices to flash: 0\n"],
     "query failed"),
]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def state():
    with urllib.request.urlopen("http://%s/_sim/state" % BASE, timeout=10) as answer:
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


def program_folder(root, name, exe, test_ui, firmware, verifying=False):
    folder = os.path.join(root, name)
    os.makedirs(folder)
    shutil.copy(exe, os.path.join(folder, "UnitRefresh.exe"))
    # The program loads its user-interface library in every mode; silent mode shows no screen.
    shutil.copy(test_ui, os.path.join(folder, "UnitRefreshUI.dll"))
    config = "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n" % MODEL
    if verifying:
        config += "VerifyDownloadID=1\n[FolderList]\n1=v9\n"
        os.makedirs(os.path.join(folder, "v9"))
        with open(os.path.join(folder, "v9", "UnitRefresh.ini"), "w") as f:
            f.write("[DeviceInfo]\nFirmwareVersion=9.9.9\n[DownloadID]\n1=%s\n" % NO_FOLDERS_ID)
    with open(os.path.join(folder, "UnitRefresh.ini"), "w") as f:
        f.write(config)
    with open(os.path.join(folder, "fw.bin"), "wb") as f:
        f.write(firmware)
    return folder


def run_silent(wine_run, folder, **environment):
    exit_code = ExitCodeFile(folder)
    with exit_code.stderr() as errors:
        status = subprocess.run([wine_run, os.path.join(folder, "UnitRefresh.exe"), "/silent"], cwd=folder,
                                env=dict(os.environ, **exit_code.environment(), **environment),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors,
                                timeout=180).returncode
    code = exit_code.code(status)
    with open(os.path.join(folder, "UnitRefresh.log"), encoding="latin-1") as f:
        return code, f.read().replace("\r\n", "\n")


def run_verifying_cases(wine_run, root, exe, test_ui, firmware, with_peer, failures):
    for name, peer, expected, lines, absent in VERIFYING_CASES:
        if peer != with_peer:
            continue
        try:
            code, log = run_silent(wine_run, program_folder(root, name, exe, test_ui, firmware, verifying=True))
            check(code == expected, "exit code %d, not %d:\n%s" % (code, expected, log))
            for line in lines:
                check(line in log, "update log lacks %r:\n%s" % (line, log))
            check(absent not in log, "update log holds %r:\n%s" % (absent, log))
            print("PASS " + name)
        except Failure as error:
            failures.append(str(error))
            print("FAIL %s\n" % name, error)


def main():
    exe, peer_exe, test_ui = sys.argv[1:4]
    wine_run = os.environ["KV_WINE_RUN"]
    firmware = make_firmware("2.0.0", 300 * 1024 + 7)
    root = tempfile.mkdtemp(prefix="kv_e2e_usb_", dir=os.environ.get("KV_BUILD_DIR"))
    subprocess.run([wine_run, "--init"], check=False)
    failures = []
    with FleetProcess(["--count", "1", "--base", BASE, "--install-delay", "0.5", "--busy-time", "0.5",
                       "--reboot-time", "1"]):
        # Without the peer the pipes do not exist: the printer is listed but cannot be asked or
        # updated, and the run still ends with its lines.
        try:
            code, log = run_silent(wine_run, program_folder(root, "no-peer", exe, test_ui, firmware))
            # Silent mode has no screen: the exit code is what tells the script the update failed.
            check(code == UPDATE_FAILED, "exit code %d without the peer" % code)
            for line in ["KRV is running in silent mode.\n", "User selected <Update> button\n",
                         "Total devices to flash: 1\n", "Updating USB001: Sent failed", "All threads ended\n"]:
                check(line in log, "log without the peer lacks %r:\n%s" % (line, log))
            check("Device update successful" not in log, log)
            check(not [e for e in state()["events"] if e["event"] == "firmware"], "firmware arrived without the peer")
            print("PASS silent_usb_printer_out_of_reach")
        except Failure as error:
            failures.append(str(error))
            print("FAIL silent_usb_printer_out_of_reach\n", error)
        run_verifying_cases(wine_run, root, exe, test_ui, firmware, False, failures)
        # The USB search itself fails (the tree's listing of the USB devices is refused): nothing
        # was searched, which a script must not read as a computer without printers to update.
        try:
            code, log = run_silent(wine_run, program_folder(root, "search-failed", exe, test_ui, firmware),
                                   KV_USB_TREE_FAILURE="SetupDiGetClassDevs USB=5")
            check(code == SEARCH_FAILED, "exit code %d, not %d:\n%s" % (code, SEARCH_FAILED, log))
            check("KRV is running in silent mode.\n" in log and "USB device search failed (error 0x" in log,
                  "update log lacks the failed search:\n%s" % log)
            for text in ["No USB device found", "set to flash", "Total devices to flash"]:
                check(text not in log, "update log holds %r:\n%s" % (text, log))
            print("PASS silent_usb_failed_search_fails_the_run")
        except Failure as error:
            failures.append(str(error))
            print("FAIL silent_usb_failed_search_fails_the_run\n", error)

        peer = subprocess.Popen([wine_run, peer_exe, "--channel", "%s=%s:80" % (MANAGEMENT, BASE),
                                 "--channel", "%s=%s:9100" % (PRINT, BASE), "--stop-on-stdin-eof"],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            check(wait_for_line(peer.stdout, "ready", 60), "the USB peer did not start")
            # Before the update below, while the printer still runs 1.0.0.
            run_verifying_cases(wine_run, root, exe, test_ui, firmware, True, failures)
            code, log = run_silent(wine_run, program_folder(root, "peer", exe, test_ui, firmware))
            check(code == 0, "exit code %d" % code)
            for line in ["KRV is running in silent mode.\n", "\nUSB001 (FW version:1.0.0) is set to flash\n",
                         "Total devices to flash: 1\n", "Updating USB001: Sent successful, Device update successful\n",
                         "All threads ended\n"]:
                check(line in log, "update log lacks %r:\n%s" % (line, log))
            now = state()
            streams = [(e["length"], e["sha256"]) for e in now["events"] if e["event"] == "firmware"]
            check(streams == [(len(firmware), hashlib.sha256(firmware).hexdigest())],
                  "firmware over the print channel: %r" % streams)
            check(now["version"] == "2.0.0", "the printer runs %s" % now["version"])
            print("PASS silent_usb_printer_updated")
        except Failure as error:
            failures.append(str(error))
            print("FAIL silent_usb_printer_updated\n", error)
        finally:
            peer.stdin.close()
            try:
                peer.wait(15)
            except subprocess.TimeoutExpired:
                peer.kill()   # the peer this test started, by its process
                peer.wait(5)
    if not failures:
        shutil.rmtree(root, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
