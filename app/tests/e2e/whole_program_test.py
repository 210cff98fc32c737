#!/usr/bin/env python3
"""Whole-program runs of UnitRefresh.exe under Wine against simulated printers on loopback.

Every run is in user mode (/c with a device list file): the program talks only to the addresses in
that list, all in 127.72.0.0/16. The printers answer the directed WS-Discovery probe and the
metadata exchange on their own addresses (service "wsd-directed"), the configuration service's
documents over HTTP on port 80 and the firmware stream on port 9100. The headless test UI selects
rows and presses Update; the runs use UnitRefreshFastClock.exe (the program with its long sleeps
compressed), so the 30 s validation polls and the 5-minute time-out pass in seconds.

Each row's final status, the update log's lines and the firmware each printer received (length and
SHA-256 as the printer recorded them) are checked.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import urllib.request
import xml.etree.ElementTree as ET

SOURCE = os.environ["KV_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE, "tools", "simprinter"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "winrun"))
from simprinter import make_firmware  # noqa: E402
from simprinter.config import PROFILE_PRESETS, pad_model  # noqa: E402
from simprinter.launch import FleetProcess  # noqa: E402
from exitcode import ExitCodeFile  # noqa: E402

WINE_RUN = os.environ["KV_WINE_RUN"]
EXE = os.environ["KV_UNITREFRESH_EXE"]
FAST_EXE = os.environ["KV_UNITREFRESH_FAST_EXE"]
TEST_UI = os.environ["KV_TESTUI_DLL"]
# At least five times the slowest program run measured on a loaded machine (the slow sink's, 65 s,
# nearly all of it the firmware stream through the printer's small window).
RUN_TIMEOUT = 330
RUN_SECONDS = {}   # each program run's (time, deadline); the smallest margin is printed at the end
# Exit codes of a run that did not do what it was asked (read whole from wine-run's exit code file).
CONFIGURATION_UNUSABLE = 1610

MODEL = "Simulated Printers SimPrinter-Alpha"   # manufacturer and model as the printers announce them
DOWNLOAD_ID = "0A1B2C3D4E5F6071"
LONG_MODEL = "Simulated Printers " + pad_model("SimPrinter-Alpha", 300)   # as the long-model printer announces it
STATUS_PATH = "/DevMgmt/ProductStatusDyn.xml"
NOT_FOUND = "127.72.255.1"                 # nothing listens there
DIRECTED_PROBE = "/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery"

SLOW_SINK_STALL_EVERY = 256 * 1024
# A result line for a printer that is in no device list, as a printer's text would forge it.
FORGED = "Updating 127.72.8.9: Sent successful, Device update successful"

# address, serial, printer settings; the first octets tell the run: 127.72.1.x without download
# identifiers, 127.72.2.x with them, 127.72.6.x the fault profiles (without download identifiers).
PRINTERS = [
    ("127.72.1.1", "E2EUPDATE", {}),
    ("127.72.1.2", "E2EBUSY", {"profile": {"preset": "busy", "busy_polls": 2}}),
    ("127.72.1.3", "E2ERESET", {"profile": "reset-firmware"}),
    ("127.72.1.4", "E2ENEVER", {"profile": "never-installs"}),
    ("127.72.1.5", "E2EOTHERVER", {"profile": "wrong-version"}),
    ("127.72.1.6", "E2EFOREIGN", {"model": "OtherPrinter-1"}),
    ("127.72.1.7", "E2ENOPORT", {"profile": "refuse-9100"}),
    ("127.72.1.8", "E2ESTALL", {"profile": {"preset": "stall", "fault_paths": ["/DevMgmt/ProductStatusDyn.xml"]}}),
    ("127.72.1.9", "E2EGARBAGE", {"profile": "malformed-xml"}),
    ("127.72.2.1", "E2EIDUPDATE", {}),
    ("127.72.2.2", "E2EIDCURRENT", {"version": "2.0.0", "download_id": "FFFF000000000000"}),
    ("127.72.2.3", "E2EIDUNKNOWN", {"download_id": "0000000000000001"}),
    ("127.72.2.4", "E2EIDOTHERVER", {"profile": "wrong-version"}),
    ("127.72.2.5", "E2EIDGARBLED", {"profile": "malformed-xml"}),
    ("127.72.6.1", "E2EKEEPVER", {"profile": "keeps-version"}),
    ("127.72.6.2", "E2ESAMEVER", {"version": "2.0.0"}),
    # Pauses after each 256 KiB (not each MiB): a short stream, each pause still mid-stream.
    ("127.72.6.3", "E2ESLOWSINK", {"profile": {"preset": "slow-sink", "raw_stall_every": SLOW_SINK_STALL_EVERY}}),
    ("127.72.6.4", "E2ECUTSTATUS", {"profile": {"preset": "close-mid-answer", "fault_paths": [STATUS_PATH]}}),
    ("127.72.6.5", "E2EDRIPPROBE", {"profile": "drip-probe"}),
    ("127.72.6.6", "E2EFORBIDDEN", {"redirects": {STATUS_PATH: {"status": 403}}}),
    ("127.72.6.7", "E2ENOLENGTH", {"profile": "no-length"}),
    ("127.72.6.8", "E2EUNKFIRST", {"profile": "unknown-status-first"}),
    ("127.72.6.9", "E2EUNKLAST", {"profile": "unknown-status-last"}),
    ("127.72.6.10", "E2EBADDATE", {"profile": "bad-date"}),
    ("127.72.6.11", "E2ELONGMODEL", {"profile": "long-model"}),
    # 127.72.9.x: the look-ups of the device list end out of the list's order.
    ("127.72.9.1", "E2ELATE", {"profile": {"preset": "slow", "delay_ms": 3000, "fault_paths": [DIRECTED_PROBE]}}),
    ("127.72.9.2", "E2EORDERA", {}),
    ("127.72.9.3", "E2ESILENT", {"profile": "stall"}),
    ("127.72.9.4", "E2EORDERB", {}),
    ("127.72.9.5", "E2ELATE", {}),   # the late printer's serial again, answering at once
    # 127.72.7.x: the fleet of group "timeout" installs slowly (see FLEET_TIMING).
    ("127.72.7.1", "E2ESLOWBOOT", {}),
    # 127.72.46.x: printers that break HTTP's rules beside one that keeps them (group "hostile").
    ("127.72.46.1", "E2EHGOOD", {}),
    # Answers its status request with a challenge without a body, then sends a byte every 30 ms.
    ("127.72.46.2", "E2EHTRICKLE", {"sequences": {STATUS_PATH: {"then": "repeat", "answers": [
        {"status": 401, "headers": {"WWW-Authenticate": 'Basic realm="Printer"'}, "trickle_ms": 30}]}}}),
    # Sends "102 Processing" before its product configuration.
    ("127.72.46.3", "E2EHINTERIM", {"sequences": {"/DevMgmt/ProductConfigDyn.xml": {"then": "repeat", "answers": [
        {"normal": True, "interim": [102]}]}}}),
    # Set the pace of their status answers, one piece every 30 ms for as long as the program stays:
    # "100 Continue" over and over, a head that never ends, a body under a length of 50000000.
    ("127.72.46.4", "E2EHFLOOD", {"sequences": {STATUS_PATH: {"then": "repeat", "answers": [
        {"interim_every_ms": 30}]}}}),
    ("127.72.46.5", "E2EHENDLESS", {"sequences": {STATUS_PATH: {"then": "repeat", "answers": [
        {"head_every_ms": 30}]}}}),
    ("127.72.46.6", "E2EHDRIP", {"sequences": {STATUS_PATH: {"then": "repeat", "answers": [
        {"normal": True, "headers": {"Content-Length": "50000000"}, "body_every_ms": 30}]}}}),
    ("127.72.46.7", "E2EHGOOD2", {}),
    # 127.72.8.x: printers whose texts try to write lines of their own into the update log (the
    # discovery answers carry characters beyond ASCII as the discovery library reads them, so the
    # texts keep to the ASCII controls an XML document can carry).
    ("127.72.8.1", "E2ETEXTMODEL", {"reports": {"model": "SimPrinter-Alpha\r\n" + FORGED + "\r\n",
                                                "serial": "E2E\rTEXT\u2028MODEL", "host_name": "a\n" + FORGED}}),
    ("127.72.8.2", "E2ETEXTHOST", {"reports": {"host_name": "b\r" + FORGED + "\t\x7f"}}),
    ("127.72.8.3", "E2ETEXTHOST", {"reports": {"host_name": "c\x7f\r\n" + FORGED}}),
]

# Install quickly; the validation's polls are 30 s apart on the program's compressed clock. The
# printers of group "timeout" are off the network until 40 s after the transfer, for the program
# with the real clock.
FLEET_TIMING = {"timeout": ["--install-delay", "0.5", "--busy-time", "1", "--reboot-time", "38.5"]}
QUICK_INSTALL = ["--install-delay", "0.2", "--busy-time", "0.5", "--reboot-time", "1.0"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def printer_state(address):
    with urllib.request.urlopen("http://%s/_sim/state" % address, timeout=10) as answer:
        return json.load(answer)


def last_events(address, count=12):
    """The printer's last events for a failure message, or why they could not be had."""
    try:
        return repr(printer_state(address)["events"][-count:])
    except (OSError, ValueError, KeyError) as error:
        return "no events: %s" % error


def received_firmware(address):
    """(length, sha256) of every complete firmware stream the printer took."""
    return [(e.get("length"), e.get("sha256")) for e in printer_state(address)["events"]
            if e.get("event") == "firmware" and e.get("complete", True)]


class Run:
    """One program folder (program, test UI, configuration, firmware) and its run."""

    def __init__(self, root, name, exe, files):
        self.folder = os.path.join(root, name)
        os.makedirs(self.folder)
        shutil.copy(exe, os.path.join(self.folder, "UnitRefresh.exe"))
        shutil.copy(TEST_UI, os.path.join(self.folder, "UnitRefreshUI.dll"))
        for path, content in files.items():
            full = os.path.join(self.folder, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as f:
                f.write(content if isinstance(content, bytes) else content.encode())
        self.record_path = os.path.join(self.folder, "ui.txt")

    def run(self, arguments, script, timeout=RUN_TIMEOUT, **environment):
        env = dict(os.environ, KV_TESTUI_RECORD=windows_path(self.record_path), KV_TESTUI_SCRIPT=script,
                   KV_WINEDLLOVERRIDES="wsdapi=",  # Wine's WS-Discovery API is a stub: the program's own SOAP road
                   **environment)
        exit_code = ExitCodeFile(self.folder)
        env.update(exit_code.environment())
        with exit_code.stderr() as errors:
            process = subprocess.Popen([WINE_RUN, os.path.join(self.folder, "UnitRefresh.exe")] + arguments, env=env,
                                       cwd=self.folder, stdout=subprocess.DEVNULL, stderr=errors)
        started = time.time()
        try:
            return exit_code.code(process.wait(timeout=timeout))
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise Failure("UnitRefresh.exe did not end within %d s" % timeout)
        finally:
            RUN_SECONDS[os.path.basename(self.folder)] = (time.time() - started, timeout)

    def record(self):
        with open(self.record_path, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f]

    def rows(self, dump):
        """Rows of the given dump (0 first) as {serial: (status, selected)}."""
        dumps, current = [], None
        for line in self.record():
            if line.startswith("Rows "):
                current = {}
                dumps.append(current)
            elif line.startswith("Row ") and current is not None:
                fields = line.split()
                current[fields[1]] = (fields[2][len("status="):], fields[3][len("selected="):])
        return dumps[dump]

    def log(self):
        with open(os.path.join(self.folder, "UnitRefresh.log"), "rb") as f:
            data = f.read()
        check(b"\n" not in data.replace(b"\r\n", b""), "a line end without carriage return in the update log")
        return data.decode("latin-1").replace("\r\n", "\n")


def expect_rows(actual, expected, what):
    check(actual == expected, "%s:\n  %r\nexpected\n  %r" % (what, actual, expected))


def device_list(addresses):
    return "[IPAddress]\n" + "".join("%d=%s\n" % (i + 1, a) for i, a in enumerate(addresses))


def script_for(serials, timeout=RUN_TIMEOUT):
    """The test UI's script: the rows, the selection, Update, the rows again. The UI waits for the
    start-up screen and for the update as long as the program run may take (its own waits are 60 s):
    only the run's deadline is a verdict on time."""
    wait_ms = timeout * 1000
    return ";".join(["startup=%d" % wait_ms, "dump"] + ["select %s" % s for s in serials] +
                    ["update %d" % wait_ms, "dump"])


# --- cases ------------------------------------------------------------------------------------------

def case_user_mode_without_download_ids(root):
    """The configured firmware goes to every selected printer; a new version validates."""
    # Large enough that the printer's reset reaches the sender before its last write (loopback
    # buffers would otherwise take a small file whole).
    firmware = make_firmware("2.0.0", 2 * 1024 * 1024 + 5000)
    addresses = [p[0] for p in PRINTERS if p[0].startswith("127.72.1.")] + [NOT_FOUND]
    run = Run(root, "plain", FAST_EXE, {
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n" % MODEL,
        "fw.bin": firmware, "devices.ini": device_list(addresses)})
    selected = ["E2EUPDATE", "E2EBUSY", "E2ERESET", "E2ENEVER", "E2EOTHERVER", "E2ENOPORT", "E2ESTALL",
                "E2EGARBAGE"]
    before = {a: len(received_firmware(a)) for a in addresses[:-1]}
    code = run.run(["/c", "devices.ini"], script_for(selected))
    check(code == 0, "exit code %d" % code)

    # A failed query leaves a row Ready when download identifiers are not verified: the stalled and
    # the garbled printer are offered, and their updates fail.
    expect_rows(run.rows(0), {
        "E2EUPDATE": ("Ready", "0"), "E2EBUSY": ("Busy", "0"), "E2ERESET": ("Ready", "0"),
        "E2ENEVER": ("Ready", "0"), "E2EOTHERVER": ("Ready", "0"), "E2ENOPORT": ("Ready", "0"),
        "E2ESTALL": ("Ready", "0"), "E2EGARBAGE": ("Ready", "0"), "Unknown0": ("NotFound", "0")},
        "rows after the queries")
    expect_rows(run.rows(1), {
        "E2EUPDATE": ("UpdateSuccessful", "0"), "E2EBUSY": ("UpdateSuccessful", "0"),
        "E2ERESET": ("UpdateFailed", "1"), "E2ENEVER": ("UpdateFailed", "1"),
        "E2EOTHERVER": ("UpdateSuccessful", "0"), "E2ENOPORT": ("UpdateFailed", "1"),
        "E2ESTALL": ("UpdateFailed", "1"), "E2EGARBAGE": ("UpdateFailed", "1"),
        "Unknown0": ("NotFound", "0")}, "rows after the update")

    log = run.log()
    for line in [
        "Validating IP addresses and hostnames\n" + "*" * 37 + "\n",
        "127.72.1.1 found\n",
        "e2eforeign (127.72.1.6) found but reported as Simulated Printers OtherPrinter-1\n",
        "%s not found\n" % NOT_FOUND,
        "User selected <Update> button\nTotal devices to flash: 8\n",
        "Updating 127.72.1.1: Sent successful, Device update successful\n",
        "Updating 127.72.1.2: Sent successful, Device update successful\n",
        "Updating 127.72.1.3: Sent failed, Device update failed\n",
        "Updating 127.72.1.4: Sent successful, FW validation timeout!\nDevice update failed\n",
        "Updating 127.72.1.5: Sent successful, Device update successful\n",
        "Updating 127.72.1.7: Sent failed, Device update failed\n",
        "Updating 127.72.1.8: Sent failed: Device not ready!\n",
        # Its version cannot be read: a printer that rejected the file could not be told from one
        # that took it, so nothing is sent.
        "Updating 127.72.1.9: Sent failed: Firmware version unknown!\n",
        "All threads ended\n",
    ]:
        check(line in log, "update log lacks %r:\n%s" % (line, log))
    check(log.count("found but reported as") == 1, log)

    digest = hashlib.sha256(firmware).hexdigest()
    for address, serial in [("127.72.1.1", "E2EUPDATE"), ("127.72.1.2", "E2EBUSY"), ("127.72.1.4", "E2ENEVER"),
                            ("127.72.1.5", "E2EOTHERVER")]:
        got = received_firmware(address)[before[address]:]
        check(got == [(len(firmware), digest)], "%s received %r" % (serial, got))
    check(printer_state("127.72.1.1")["version"] == "2.0.0", "the updated printer does not run 2.0.0")
    check(received_firmware("127.72.1.3")[before["127.72.1.3"]:] == [], "the reset stream counted as complete")
    check(received_firmware("127.72.1.6") == [], "the printer of another model got firmware")


def case_user_mode_with_download_ids(root):
    """Each printer's download identifier picks its version folder; the target version validates."""
    firmware = make_firmware("2.0.0", 7000)
    addresses = [p[0] for p in PRINTERS if p[0].startswith("127.72.2.")]
    run = Run(root, "ids", FAST_EXE, {
        "UnitRefresh.ini": ("[ModelName]\n1=%s\n[DeviceInfo]\nTimeOut=5\nVerifyDownloadID=1\nUpdateFile=none.bin\n"
                            "[FolderList]\n1=v2\n" % MODEL),
        "none.bin": b"never sent",
        "v2/UnitRefresh.ini": ("[DeviceInfo]\nUpdateFile=fw2.bin\nFirmwareVersion=2.0.0\n[DownloadID]\n1=%s\n"
                               % DOWNLOAD_ID),
        "v2/fw2.bin": firmware, "devices.ini": device_list(addresses)})
    before = {a: len(received_firmware(a)) for a in addresses}
    code = run.run(["/c", "devices.ini"], script_for(["E2EIDUPDATE", "E2EIDOTHERVER"]))
    check(code == 0, "exit code %d" % code)

    # A printer whose query failed (its configuration document is garbled) is not one whose identifier
    # is in no folder: nothing is known of it, so it is listed as disconnected, and named in the log.
    expect_rows(run.rows(0), {
        "E2EIDUPDATE": ("Ready", "0"), "E2EIDCURRENT": ("UpToDate", "0"), "E2EIDUNKNOWN": ("NotApplicable", "0"),
        "E2EIDOTHERVER": ("Ready", "0"), "E2EIDGARBLED": ("Disconnected", "0")}, "rows after the queries")
    expect_rows(run.rows(1), {
        "E2EIDUPDATE": ("UpdateSuccessful", "0"), "E2EIDCURRENT": ("UpToDate", "0"),
        "E2EIDUNKNOWN": ("NotApplicable", "0"), "E2EIDOTHERVER": ("UpdateFailed", "1"),
        "E2EIDGARBLED": ("Disconnected", "0")}, "rows after the update")

    log = run.log()
    for line in ["VerifyDownloadID: true\n", "Firmware version: 2.0.0\n",
                 "127.72.2.5 (FW version:) cannot be set to flash: query failed!\n",
                 "Updating 127.72.2.1: Sent successful, Device update successful\n",
                 "Updating 127.72.2.4: Sent successful, FW validation timeout!\nDevice update failed\n",
                 "Total devices to flash: 2\n", "All threads ended\n"]:
        check(line in log, "update log lacks %r:\n%s" % (line, log))
    check(log.count("cannot be set to flash") == 1, "only the garbled printer's query failed:\n%s" % log)
    digest = hashlib.sha256(firmware).hexdigest()
    for address in ("127.72.2.1", "127.72.2.4"):
        got = received_firmware(address)[before[address]:]
        check(got == [(len(firmware), digest)], "%s received %r" % (address, got))
    for address in ("127.72.2.2", "127.72.2.3", "127.72.2.5"):
        check(received_firmware(address)[before[address]:] == [], "%s got firmware" % address)


# The program's write deadline per 2048-byte block and the slow sink's pause after each MiB: the pause
# outlasts a write's wait turn (1 s) and stays five times within the deadline.
WRITE_DEADLINE_S = 10.0
SLOW_SINK_STALL_S = PROFILE_PRESETS["slow-sink"]["raw_stall_ms"] / 1000.0


def case_fault_profiles(root):
    """Printers with faults of real networks and real firmware: each ends with its true result."""
    firmware = make_firmware("2.0.0", 2 * 1024 * 1024 + 5000)
    faults = [p for p in PRINTERS if p[0].startswith("127.72.6.") and p[1] != "E2EDRIPPROBE"]
    # The slow sink runs in a program run of its own, with a firmware sized to meet two of its pauses.
    slow = [p for p in faults if p[1] == "E2ESLOWSINK"]
    run_fault_printers(root, "faults", firmware, [p for p in faults if p not in slow])
    # Past two of its pauses, so the sender meets them mid-stream. Its validation gets the longest
    # time-out, 60 minutes (120 polls, a minute of sleeps on the fast clock, each poll's request in
    # real time besides): far beyond the printer's restart (1.7 s) on a loaded machine. A run that
    # validates takes no longer for it.
    run_fault_printers(root, "slow-sink", make_firmware("2.0.0", 2 * SLOW_SINK_STALL_EVERY + 5000), slow, minutes=60)
    stalls = [e for e in printer_state("127.72.6.3")["events"] if e.get("event") == "firmware-stall"]
    check(len(stalls) >= 2, "the slow sink never paused: %r" % stalls)
    streams = [e for e in printer_state("127.72.6.3")["events"] if e.get("event") == "firmware"]
    print("slowest step: the slow sink's stream took %.1f s with %d pauses of %.1f s; write deadline %.0f s "
          "(margin %.1fx)" % (streams[-1].get("seconds", 0), len(stalls), SLOW_SINK_STALL_S, WRITE_DEADLINE_S,
                              WRITE_DEADLINE_S / SLOW_SINK_STALL_S))


def run_fault_printers(root, name, firmware, faults, minutes=5):
    """One program run over the fault printers; each row, log line, stream and version checked."""
    addresses = [p[0] for p in faults]
    run = Run(root, name, FAST_EXE, {
        "UnitRefresh.ini": "[ModelName]\n1=%s\n2=%s\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=%d\n"
                           % (MODEL, LONG_MODEL, minutes),
        "fw.bin": firmware, "devices.ini": device_list(addresses)})
    before = {a: len(received_firmware(a)) for a in addresses}
    code = run.run(["/c", "devices.ini"], script_for([p[1] for p in faults]))
    check(code == 0, "exit code %d" % code)

    # (row after the update, update-log line, firmware taken whole, version afterwards)
    sent_failed = ("UpdateFailed", "1"), "Sent failed: Device not ready!\n", False, "1.0.0"
    updated = ("UpdateSuccessful", "0"), "Sent successful, Device update successful\n", True, "2.0.0"
    timed_out = ("UpdateFailed", "1"), "Sent successful, FW validation timeout!\nDevice update failed\n", True
    expected = {
        # Restarted, but with the version from before: no update, however the printer behaved.
        "E2EKEEPVER": timed_out + ("1.0.0",),
        # The firmware of the version the printer already runs changes nothing either.
        "E2ESAMEVER": timed_out + ("2.0.0",),
        # A printer that stops reading for longer than a write's wait still gets the whole stream.
        "E2ESLOWSINK": updated,
        # A status answer cut short or refused (403 without a new location) is no ready printer.
        "E2ECUTSTATUS": sent_failed,
        "E2EFORBIDDEN": sent_failed,
        # Answers that end with the connection, status lists with a category no schema knows
        # (in either place), a firmware date that is no date, a 300-character model name.
        "E2ENOLENGTH": updated, "E2EUNKFIRST": updated, "E2EUNKLAST": updated, "E2EBADDATE": updated,
        "E2ELONGMODEL": updated,
    }
    serials = [p[1] for p in faults]
    expect_rows(run.rows(0), {serial: ("Ready", "0") for serial in serials}, "rows after the queries")
    log = run.log()
    rows = run.rows(1)
    # The last events of a printer whose row went wrong: what it saw of the transfer and its restart.
    seen = "".join("\n%s: %s" % (serial, last_events(address))
                   for address, serial, _ in faults if rows.get(serial) != expected[serial][0])
    expect_rows(rows, {serial: expected[serial][0] for serial in serials},
                "rows after the update (update log:\n%s)%s" % (log, seen))
    for address in addresses:
        check("%s found\n" % address in log, "update log lacks %r:\n%s" % (address, log))
    check("Total devices to flash: %d\n" % len(faults) in log and "All threads ended\n" in log, log)
    digest = hashlib.sha256(firmware).hexdigest()
    for address, serial, _ in faults:
        _, line, whole, version = expected[serial]
        check("Updating %s: %s" % (address, line) in log, "update log lacks the line of %s %r:\n%s" % (serial, line, log))
        got = received_firmware(address)[before[address]:]
        check(got == ([(len(firmware), digest)] if whole else []), "%s received %r" % (serial, got))
        check(printer_state(address)["version"] == version, "%s does not run %s" % (serial, version))


def case_printers_that_break_the_rules_hold_no_other(root):
    """A printer that keeps sending stray bytes ends its own work, within the run's deadline, and the
    printer beside it is updated; one that sends an interim answer first is updated too."""
    firmware = make_firmware("2.0.0", 5000)
    addresses = ["127.72.46.1", "127.72.46.2", "127.72.46.3"]
    run = Run(root, "hostile", FAST_EXE, {
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n" % MODEL,
        "fw.bin": firmware, "devices.ini": device_list(addresses)})
    before = {a: len(received_firmware(a)) for a in addresses}
    code = run.run(["/c", "devices.ini"], script_for(["E2EHGOOD", "E2EHINTERIM"]))
    check(code == 0, "exit code %d" % code)
    log = run.log()
    rows = run.rows(1)
    check(rows.get("E2EHGOOD") == ("UpdateSuccessful", "0") and rows.get("E2EHINTERIM") == ("UpdateSuccessful", "0"),
          "rows after the update: %r (update log:\n%s)" % (rows, log))
    for line in ["Updating 127.72.46.1: Sent successful, Device update successful\n",
                 "Updating 127.72.46.3: Sent successful, Device update successful\n", "All threads ended\n"]:
        check(line in log, "update log lacks %r:\n%s" % (line, log))
    digest = hashlib.sha256(firmware).hexdigest()
    for address in ("127.72.46.1", "127.72.46.3"):
        got = received_firmware(address)[before[address]:]
        check(got == [(len(firmware), digest)], "%s received %r" % (address, got))
    check(received_firmware("127.72.46.2")[before["127.72.46.2"]:] == [], "the trickling printer got firmware")


# A network connection's read time-out in the program: no answer of a printer may take longer to
# bring its header, nor bring its body slower than 1 KiB per second over that time.
READ_TIMEOUT_S = 30
# One read time-out, the connection's wait turn and ample room for a loaded machine; ten read
# time-outs, where such an answer ended before, lie far beyond.
HELD_LIMIT_S = READ_TIMEOUT_S + 20
PACED = [("127.72.46.4", "E2EHFLOOD"), ("127.72.46.5", "E2EHENDLESS"), ("127.72.46.6", "E2EHDRIP")]


def connections(address):
    with urllib.request.urlopen("http://%s/_sim/connections" % address, timeout=10) as answer:
        return json.load(answer)


def requests_taken(address):
    """How many requests the printer has taken (its control channel's aside)."""
    with urllib.request.urlopen("http://%s/_sim/requests" % address, timeout=10) as answer:
        return len(json.load(answer))


def status_connections(address, at_least):
    """The printer's ended connections whose last request was for its status, once at least that many
    have ended: the printer records a connection when it sees its end, a moment after the program's."""
    deadline = time.time() + 30
    while True:
        ended = [c for c in connections(address) if c.get("last_path") == STATUS_PATH]
        if len(ended) >= at_least or time.time() > deadline:
            return ended
        time.sleep(0.1)


def case_printers_that_set_their_answers_pace_hold_no_other(root):
    """Printers that flood interim answers, send a head without end or drip a body of 50000000 bytes:
    each such answer ends within one read time-out of its request, so the start-up and the update
    take that long and no longer, those printers fail alone and the printer beside them is updated."""
    firmware = make_firmware("2.0.0", 5000)
    good = "127.72.46.7"
    run = Run(root, "paced", FAST_EXE, {
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n" % MODEL,
        "fw.bin": firmware, "devices.ini": device_list([good] + [a for a, _ in PACED])})
    before = {a: len(received_firmware(a)) for a in [good] + [a for a, _ in PACED]}
    code = run.run(["/c", "devices.ini"], script_for(["E2EHGOOD2"] + [s for _, s in PACED]))
    check(code == 0, "exit code %d" % code)
    log = run.log()
    # Their status could not be read: listed as ready without it, offered, and not ready for the update.
    expect_rows(run.rows(0), dict([("E2EHGOOD2", ("Ready", "0"))] + [(s, ("Ready", "0")) for _, s in PACED]),
                "rows after the queries")
    expect_rows(run.rows(1), dict([("E2EHGOOD2", ("UpdateSuccessful", "0"))] +
                                  [(s, ("UpdateFailed", "1")) for _, s in PACED]),
                "rows after the update (update log:\n%s)" % log)
    for line in ["Updating %s: Sent successful, Device update successful\n" % good, "All threads ended\n"] + \
                ["Updating %s: Sent failed: Device not ready!\n" % a for a, _ in PACED]:
        check(line in log, "update log lacks %r:\n%s" % (line, log))
    digest = hashlib.sha256(firmware).hexdigest()
    check(received_firmware(good)[before[good]:] == [(len(firmware), digest)], "the good printer's firmware")
    for address, serial in PACED:
        check(received_firmware(address)[before[address]:] == [], "%s got firmware" % serial)
        # The printer's own clock: from its status request's arrival to the program's leaving.
        held = [c["closed"] - c["last_request"] for c in status_connections(address, 2)]
        check(len(held) >= 2, "%s was asked for its status %d times, not at start and before the update"
              % (serial, len(held)))
        check(max(held) < HELD_LIMIT_S, "%s held a status answer %.1f s: %r" % (serial, max(held), held))
    # The start-up and the update each wait one read time-out for them, not ten.
    seconds = RUN_SECONDS["paced"][0]
    check(seconds < 5 * READ_TIMEOUT_S, "the run took %.0f s" % seconds)
    print("paced printers: the longest status answer was held %.1f s (limit %d s), the run took %.0f s (limit %d s)"
          % (max(c["closed"] - c["last_request"] for a, _ in PACED for c in status_connections(a, 2)),
             HELD_LIMIT_S, seconds, 5 * READ_TIMEOUT_S))


def case_cancel_beside_printers_that_set_their_answers_pace(root):
    """Cancel pressed at once on the start-up screen: the start-up ends as cancelled, no printer is
    asked anything, and the program ends at once with 0."""
    addresses = ["127.72.46.7"] + [a for a, _ in PACED]
    run = Run(root, "paced-cancel", EXE, {
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\n" % MODEL,
        "fw.bin": make_firmware("2.0.0", 100), "devices.ini": device_list(addresses)})
    asked = {a: requests_taken(a) for a in addresses}
    check(run.run(["/c", "devices.ini"], "startup=cancel") == 0, "exit code")
    record = run.record()
    check("CloseScreen" in record and not any(line.startswith("ShowScreen 1") or line.startswith("ShowScreen 2")
                                              for line in record), record)
    log = run.log()
    check(" found\n" not in log and "Updating" not in log, log)
    for address in addresses:
        check(requests_taken(address) == asked[address], "%s was asked after the cancel" % address)
    seconds = RUN_SECONDS["paced-cancel"][0]
    check(seconds < READ_TIMEOUT_S, "the cancelled run took %.0f s" % seconds)


def case_dripping_probe_ends_the_search(root):
    """A printer that drips its answer to the directed probe is not found, in the search's time."""
    run = Run(root, "drip", EXE, {
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\n" % MODEL,
        "fw.bin": make_firmware("2.0.0", 100), "devices.ini": device_list(["127.72.6.5"])})
    check(run.run(["/c", "devices.ini"], "dump") == 0, "exit code")
    expect_rows(run.rows(0), {"Unknown0": ("NotFound", "0")}, "rows after the search")
    check("127.72.6.5 not found\n" in run.log(), run.log())
    probes = [e for e in printer_state("127.72.6.5")["events"] if e.get("event") == "wsd-directed-probe"]
    check(probes, "the printer was never asked")


def case_startup_cancel_asks_no_printer(root):
    """Cancel on the start-up screen ends the run before any printer is asked, with nothing updated."""
    run = Run(root, "cancel", EXE, {
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\n" % MODEL,
        "fw.bin": make_firmware("2.0.0", 100), "devices.ini": device_list(["127.72.1.1"])})
    asked = requests_taken("127.72.1.1")
    check(run.run(["/c", "devices.ini"], "startup=cancel") == 0, "exit code")
    record = run.record()
    check(not any(line.startswith("ShowScreen 1") for line in record) and "CloseScreen" in record, record)
    log = run.log()
    check("KRV is running in user mode" in log and " found\n" not in log and "Updating" not in log, log)
    check(requests_taken("127.72.1.1") == asked, "the printer was asked after the cancel")


def case_bad_configuration_shows_the_error_screen(root):
    """An update configuration without a model: screen 2 with 0x83E8FFF6, no printer is asked."""
    run = Run(root, "bad-config", EXE, {
        "UnitRefresh.ini": "[DeviceInfo]\nUpdateFile=fw.bin\n", "fw.bin": b"x",
        "devices.ini": device_list(["127.72.2.1"])})
    code = run.run(["/c", "devices.ini"], "dump")
    check(code == CONFIGURATION_UNUSABLE, "exit code %d" % code)
    record = run.record()
    check("ShowScreen 2 error=0x83E8FFF6" in record and not any(l.startswith("ShowScreen 1") for l in record),
          record)
    log = run.log()
    check("Missing printer modelname! Please check the configuration file\n" in log and " found\n" not in log, log)


def case_trace_log_header_shows_the_file_version(root):
    """With the trace log on, its file header names the program and shows the FileVersion of its
    version block. The trace settings live in HKCU, so the run has a wine prefix of its own."""
    prefix = os.path.join(os.environ["KV_BUILD_DIR"], "e2e-trace-wineprefix")
    run = Run(root, "trace", EXE, {
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\n" % MODEL, "fw.bin": b"x",
        "devices.ini": device_list(["127.72.2.1"])})
    trace = os.path.join(run.folder, "trace.log")
    settings = (("LogFileName", "REG_SZ", windows_path(trace)), ("LogCategories", "REG_DWORD", "0x400000F0"),
                ("LogInfoDetailLevel", "REG_DWORD", "15"))
    env = dict(os.environ, KV_WINEPREFIX=prefix)
    subprocess.run([WINE_RUN, "--init"], env=env, check=True)
    for name, kind, value in settings:
        subprocess.run([WINE_RUN, "reg", "add", r"HKCU\Software\Orv\Kv\Logging", "/v", name, "/t", kind,
                        "/d", value, "/f"], env=env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    check(run.run(["/c", "devices.ini"], "dump", KV_WINEPREFIX=prefix) == 0, "exit code")
    check(os.path.exists(trace), "no trace log at %s" % trace)
    with open(trace, "rb") as f:
        text = f.read().decode("utf-16-le")
    header = [line for line in text.split("\r\n") if line.startswith("(++) ")]
    check(len(header) >= 6 and header[0].startswith("(++) Module File Name: ")
          and "UnitRefresh.exe (" in header[0], header)
    check("(++)     File Version: %s" % os.environ["KV_PROGRAM_VERSION"] in header, header)


def case_refresh_finds_the_printers_again(root):
    """Refresh gives every printer back and finds it again; the log stays open across the passes."""
    run = Run(root, "refresh", EXE, {
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\n" % MODEL,
        "fw.bin": make_firmware("2.0.0", 100), "devices.ini": device_list(["127.72.2.1", NOT_FOUND])})
    check(run.run(["/c", "devices.ini"], "dump;refresh|dump") == 0, "exit code")
    expected = {"E2EIDUPDATE": ("Ready", "0"), "Unknown0": ("NotFound", "0")}
    expect_rows(run.rows(0), expected, "rows of the first pass")
    expect_rows(run.rows(1), expected, "rows after the refresh")
    log = run.log()
    at = log.index("User selected <Refresh> button\n")
    for part in (log[:at], log[at:]):
        check(part.count("127.72.2.1 found\n") == 1 and part.count("%s not found\n" % NOT_FOUND) == 1, log)
    check(log.count("Logging started on ") == 1 and log.count("Logging ended succesfully on ") == 1, log)


def case_missing_timeout_waits_for_a_printer_that_installs_for_40_s(root):
    """Without TimeOut the validation waits the smallest time-out, not one poll: a printer off the
    network until 40 s after the transfer comes back with the new version and counts as updated."""
    firmware = make_firmware("2.0.0", 5000)
    run = Run(root, "no-timeout", EXE, {
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\n" % MODEL,
        "fw.bin": firmware, "devices.ini": device_list(["127.72.7.1"])})
    # The real clock: the validation polls every 30 s for up to 5 minutes.
    code = run.run(["/c", "devices.ini"], "dump;select E2ESLOWBOOT;update 540000;dump", timeout=600)
    check(code == 0, "exit code %d" % code)
    expect_rows(run.rows(1), {"E2ESLOWBOOT": ("UpdateSuccessful", "0")}, "rows after the update")
    log = run.log()
    for line in ["Printer model: %s\nTimeout is not set! Adjusted to 5 mins (min timeout value)\n" % MODEL,
                 "Updating 127.72.7.1: Sent successful, Device update successful\n"]:
        check(line in log, "update log lacks %r:\n%s" % (line, log))
    check(printer_state("127.72.7.1")["version"] == "2.0.0", "the printer does not run 2.0.0")


def case_printer_texts_are_data_in_the_update_log(root):
    """Model, host name and serial number as the printers report them carry line breaks and other
    control characters: each reaches its lines of the update log on that line, those characters
    shown as blanks, and no line of the printers' making appears."""
    def shown(text):
        return "".join(" " if ord(c) < 32 or 0x7F <= ord(c) <= 0x9F or c in "\u2028\u2029" else c for c in text)

    reports = {p[0]: p[2]["reports"] for p in PRINTERS if p[0].startswith("127.72.8.")}
    run = Run(root, "texts", EXE, {
        # A model no printer reports, sorted before the real one: every printer found gets a
        # "found but reported as" line with its host name, address and model.
        "UnitRefresh.ini": "[ModelName]\n1=%s\n2=AAA Never Reported\n[DeviceInfo]\nUpdateFile=fw.bin\n" % MODEL,
        "fw.bin": make_firmware("2.0.0", 100), "devices.ini": device_list(sorted(reports))})
    check(run.run(["/c", "devices.ini"], "dump") == 0, "exit code")
    expect_rows(run.rows(0), {"E2ETEXTHOST": ("Ready", "0")}, "rows")
    log = run.log()
    model = "Simulated Printers " + shown(reports["127.72.8.1"]["model"])
    expected = [
        # Of no configured model: a line per configured model.
        "%s (127.72.8.1) found but reported as %s\n" % (shown(reports["127.72.8.1"]["host_name"]), model),
        "%s (127.72.8.2) found but reported as %s\n127.72.8.2 found\n" % (shown(reports["127.72.8.2"]["host_name"]), MODEL),
        "%s (127.72.8.3) found but reported as %s\nDuplicate %s (127.72.8.3) found\n"
        % (shown(reports["127.72.8.3"]["host_name"]), MODEL, shown(reports["127.72.8.3"]["host_name"])),
    ]
    for line in expected:
        check(line in log, "update log lacks %r:\n%r" % (line, log))
    check(log.count("(127.72.8.1) found but reported as %s\n" % model) == 2, log)
    forged = [line for line in log.split("\n") if line.startswith("Updating")]
    check(not forged, "the printers wrote lines of their own: %r" % forged)
    check(not any(c in log for c in "\r\t\x7f"), "control characters in the update log: %r" % log)


def case_lookups_that_end_out_of_order_keep_the_list_order(root):
    """The rows, their numbering and the log follow the device list, whichever look-up ends first."""
    addresses = ["127.72.9.1", "127.72.255.2", "127.72.9.2", "127.72.9.3", "127.72.9.5", "127.72.255.3",
                 "127.72.9.4"]
    run = Run(root, "order", EXE, {
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\n" % MODEL,
        "fw.bin": make_firmware("2.0.0", 100), "devices.ini": device_list(addresses)})
    check(run.run(["/c", "devices.ini"], "dump") == 0, "exit code")
    order = [line.split()[1] for line in run.record() if line.startswith("Row ")]
    check(order == ["E2ELATE", "Unknown0", "E2EORDERA", "Unknown1", "Unknown2", "E2EORDERB"], order)
    expect_rows(run.rows(0), {
        "E2ELATE": ("Ready", "0"), "Unknown0": ("NotFound", "0"), "E2EORDERA": ("Ready", "0"),
        "Unknown1": ("NotFound", "0"), "Unknown2": ("NotFound", "0"), "E2EORDERB": ("Ready", "0")}, "rows")
    log = run.log()
    expected = ("Validating IP addresses and hostnames\n" + "*" * 37 + "\n"
                "127.72.9.1 found\n127.72.255.2 not found\n127.72.9.2 found\n127.72.9.3 not found\n"
                "Duplicate e2elate (127.72.9.5) found\n127.72.255.3 not found\n127.72.9.4 found\n")
    check(expected in log, "update log lacks %r:\n%s" % (expected, log))
    progress = [float(line.split()[1]) for line in run.record() if line.startswith("Progress ")]
    check(progress == sorted(progress) and progress[-1] == 100.0, progress)


CASES = {"plain": [case_user_mode_without_download_ids],
         "ids": [case_user_mode_with_download_ids],
         "screens": [case_startup_cancel_asks_no_printer, case_bad_configuration_shows_the_error_screen,
                     case_refresh_finds_the_printers_again, case_trace_log_header_shows_the_file_version],
         "faults": [case_fault_profiles, case_dripping_probe_ends_the_search],
         "order": [case_lookups_that_end_out_of_order_keep_the_list_order],
         "timeout": [case_missing_timeout_waits_for_a_printer_that_installs_for_40_s],
         "hostile": [case_printers_that_break_the_rules_hold_no_other,
                     case_printers_that_set_their_answers_pace_hold_no_other,
                     case_cancel_beside_printers_that_set_their_answers_pace],
         "texts": [case_printer_texts_are_data_in_the_update_log]}


def fleet_scenario(folder):
    printers = []
    for address, serial, settings in PRINTERS:
        printer = {"address": address, "serial": serial, "download_id": DOWNLOAD_ID}
        printer.update(settings)
        printers.append(printer)
    scenario = {"defaults": {"model": "SimPrinter-Alpha", "version": "1.0.0"}, "services": ["wsd-directed"],
                "printers": printers}
    path = os.path.join(folder, "fleet.json")
    with open(path, "w") as f:
        json.dump(scenario, f)
    return path


def main(argv):
    """argv[1] names the group of cases to run (one test registration each, to keep each short)."""
    cases = CASES[argv[1]]
    root = tempfile.mkdtemp(prefix="kv_e2e_", dir=os.environ.get("KV_BUILD_DIR"))
    subprocess.run([WINE_RUN, "--init"], check=False)
    suite = ET.Element("testsuite", name="e2e_user_mode_" + argv[1])
    failed = 0
    with FleetProcess(["--scenario", fleet_scenario(root)] + FLEET_TIMING.get(argv[1], QUICK_INSTALL)):
        for case in cases:
            name = case.__name__[len("case_"):]
            started = time.time()
            element = ET.SubElement(suite, "testcase", classname="e2e_user_mode", name=name)
            try:
                case(root)
                print("PASS", name, "%.1f s" % (time.time() - started))
            except Exception as error:
                failed += 1
                text = str(error) if isinstance(error, Failure) else traceback.format_exc()
                ET.SubElement(element, "failure", message=text[:200]).text = text
                print("FAIL", name, "\n", text)
            element.set("time", "%.2f" % (time.time() - started))
    suite.set("tests", str(len(cases)))
    suite.set("failures", str(failed))
    if os.environ.get("KV_TEST_RESULT"):
        ET.ElementTree(suite).write(os.environ["KV_TEST_RESULT"], encoding="utf-8", xml_declaration=True)
    if failed == 0:
        shutil.rmtree(root, ignore_errors=True)
    if RUN_SECONDS:
        tightest = min(RUN_SECONDS, key=lambda name: RUN_SECONDS[name][1] / max(RUN_SECONDS[name][0], 0.001))
        seconds, deadline = RUN_SECONDS[tightest]
        print("slowest step: the program run %r took %.1f s; run deadline %d s (margin %.1fx)"
              % (tightest, seconds, deadline, deadline / max(seconds, 0.001)))
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
