#!/usr/bin/env python3
"""UnitRefresh.exe in normal mode between network namespaces: the printers are found by WS-Discovery
and updated.

The program runs without /c (normal mode: it searches the network by multicast) under Wine in a
client namespace with its own wine prefix and wineserver; each simulated printer runs in a namespace
of its own with its WS-Discovery responder, HTTP on port 80 and the firmware port 9100. Multicast
never leaves these namespaces (devices/tests/netns_world.py). The headless test UI selects every row
and presses Update. The program is UnitRefreshFastClock.exe (its long sleeps compressed), so the
validation's 30 s polls pass in half a second.

Checked: the rows after the search and the queries (the printer of another model gets none), every
row updated, the update log's lines, and the firmware each printer received (length and SHA-256 as
the printer recorded them) followed by its restart with the new version; and that Cancel on the
start-up screen ends the run as cancelled, not as a failed search.

Environment (from CTest): KV_WINE_RUN, KV_BUILD_DIR, KV_SOURCE_DIR, KV_UNITREFRESH_FAST_EXE,
KV_TESTUI_DLL, KV_TEST_RESULT. Needs root and iproute2; without them it prints that it was skipped
and passes.
"""

import hashlib
import os
import shutil
import sys

SOURCE = os.environ["KV_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE, "devices", "tests"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "simprinter"))
import netns_world  # noqa: E402
from netns_world import Printer, World, check, windows_path  # noqa: E402
from simprinter import make_firmware  # noqa: E402

SUBNET = "10.79.0"
MODEL = "Simulated Printers SimPrinter-Alpha"      # manufacturer and model as the printers announce them
PRINTERS = [
    Printer(f"{SUBNET}.11", "KVE-P1-0001", {}),
    Printer(f"{SUBNET}.12", "KVE-P2-0002", {"vars": {"wsd_services": ""}}),   # services from the metadata
    Printer(f"{SUBNET}.13", "KVE-P3-0003", {"model": "OtherPrinter-1"}),          # not the configured model
]
UPDATED = PRINTERS[:2]
RUN_TIMEOUT = 150


class Program(World):
    """The namespaces, the printers and one program folder."""

    def __init__(self, work):
        super().__init__("kve", SUBNET, work, os.path.join(os.environ["KV_BUILD_DIR"], "app", "netns-wineprefix"))
        self.folder = os.path.join(work, "program")
        self.record_path = os.path.join(self.folder, "ui.txt")

    def forget_earlier_runs(self):
        """The discovery cache and the device records an earlier run left in this test's own prefix:
        without them every printer is identified from the network again (the metadata road too)."""
        for folder, dirs, names in os.walk(os.path.join(self.wineprefix, "drive_c"), followlinks=False):
            for name in names:
                if name == "NetworkDevicesCache.ini":
                    os.remove(os.path.join(folder, name))
            for name in dirs:
                if name == "NetworkDevices":
                    shutil.rmtree(os.path.join(folder, name), ignore_errors=True)

    def make_folder(self, files):
        """A fresh program folder for a case: its own update log and test UI record."""
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        shutil.copy(os.environ["KV_UNITREFRESH_FAST_EXE"], os.path.join(self.folder, "UnitRefresh.exe"))
        shutil.copy(os.environ["KV_TESTUI_DLL"], os.path.join(self.folder, "UnitRefreshUI.dll"))
        for name, content in files.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(content if isinstance(content, bytes) else content.encode())

    def run(self, script):
        self.output = os.path.join(self.work, "program.txt")
        code = self.run_program([os.path.join(self.folder, "UnitRefresh.exe")], self.output, RUN_TIMEOUT,
                                cwd=self.folder, KV_TESTUI_RECORD=windows_path(self.record_path),
                                KV_TESTUI_SCRIPT=script)
        check(code is not None, f"UnitRefresh.exe did not end within {RUN_TIMEOUT} s\n{self.log()}")
        return code

    def story(self):
        """What a failure report needs: the update log, the test UI's record, Wine's messages and
        what each printer recorded."""
        parts = ["update log:\n" + self.log()]
        if os.path.exists(self.record_path):
            with open(self.record_path, encoding="utf-8", errors="replace") as f:
                parts.append("test UI:\n" + "".join(line for line in f if not line.startswith("Progress ")))
        parts.append("Wine:\n" + self.wine_messages(self.output))
        for printer in PRINTERS:
            parts.append(f"{printer.serial} events: " + ", ".join(
                "%s%s" % (e.get("event"), "" if e.get("event") != "firmware" else
                          " %s bytes complete=%s%s at %s" % (e.get("length"), e.get("complete", True),
                                                             " (%s)" % e["reason"] if e.get("reason") else "",
                                                             e.get("time")))
                for e in printer.events()))
        return "\n".join(parts)

    def rows(self):
        """Every dump of the test UI as {serial: (status, selected, port)}."""
        dumps = []
        if os.path.exists(self.record_path):
            with open(self.record_path, encoding="utf-8") as f:
                for line in f:
                    if line.startswith("Rows "):
                        dumps.append({})
                    elif line.startswith("Row ") and dumps:
                        fields = dict(field.split("=", 1) for field in line.split()[2:])
                        dumps[-1][line.split()[1]] = (fields["status"], fields["selected"], fields["port"])
        return dumps

    def log(self):
        path = os.path.join(self.folder, "UnitRefresh.log")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            data = f.read()
        check(b"\n" not in data.replace(b"\r\n", b""), "a line end without carriage return in the update log")
        return data.decode("latin-1").replace("\r\n", "\n")


def firmware_received(printer):
    return [(e.get("length"), e.get("sha256")) for e in printer.events("firmware") if e.get("complete", True)]


# ----- the cases -----------------------------------------------------------------------------

def case_normal_mode_finds_the_printers_by_discovery_and_updates_them(world):
    firmware = make_firmware("2.0.0", 256 * 1024)
    world.forget_earlier_runs()
    world.make_folder({
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n" % MODEL,
        "fw.bin": firmware})
    code = world.run("dump;select *;update;dump")
    log = world.log()
    check(code == 0, f"exit code {code}\n{world.story()}")

    dumps = world.rows()
    check(len(dumps) == 2, f"{len(dumps)} dumps of the rows\n{world.story()}")
    expected = {p.serial: ("Ready", "0", p.address) for p in UPDATED}
    check(dumps[0] == expected,
          f"rows after the search and the queries:\n  {dumps[0]}\nexpected\n  {expected}\n{world.story()}")
    expected = {p.serial: ("UpdateSuccessful", "0", p.address) for p in UPDATED}
    check(dumps[1] == expected, f"rows after the update:\n  {dumps[1]}\nexpected\n  {expected}\n{world.story()}")

    for line in ["KRV is running in normal mode.\n", "User selected <Update> button\nTotal devices to flash: 2\n",
                 "All threads ended\n"] + \
                ["Updating %s: Sent successful, Device update successful\n" % p.address for p in UPDATED]:
        check(line in log, f"update log lacks {line!r}:\n{log}")
    check("KRV is running in user mode" not in log and "found but reported as" not in log, log)

    digest = hashlib.sha256(firmware).hexdigest()
    for printer in UPDATED:
        got = firmware_received(printer)
        check(got == [(len(firmware), digest)], f"{printer.serial} received {got}")
        check([e.get("version") for e in printer.events("up")] == ["2.0.0"],
              f"{printer.serial} did not come back with the new version: {printer.events('up')}")
    check(firmware_received(PRINTERS[2]) == [], "the printer of another model got firmware")
    check(all(p.events("wsd-probe") for p in PRINTERS), "a printer never saw the multicast Probe")
    check(PRINTERS[1].events("wsd-metadata"), "the printer without services in its answer was not asked for them")


def case_cancel_on_the_startup_screen_is_no_failed_search(world):
    """Cancel at once on the start-up screen: a cancelled start-up, not a failed search. The program
    ends with 0 without the error screen, the update log names no failed search, and no printer is
    searched or asked."""
    world.forget_earlier_runs()
    world.make_folder({
        "UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n" % MODEL,
        "fw.bin": make_firmware("2.0.0", 1024)})
    probes = {p.serial: len(p.events("wsd-probe")) for p in PRINTERS}
    code = world.run("startup=cancel")
    check(code == 0, f"exit code {code}\n{world.story()}")
    with open(world.record_path, encoding="utf-8") as f:
        record = [line.rstrip("\n") for line in f]
    check("CloseScreen" in record and not any(line.startswith(("ShowScreen 1", "ShowScreen 2")) for line in record),
          f"screens of a cancelled start-up:\n{world.story()}")
    log = world.log()
    check("KRV is running in normal mode.\n" in log and "search failed" not in log, log)
    check({p.serial: len(p.events("wsd-probe")) for p in PRINTERS} == probes,
          f"the network was searched after the cancel\n{world.story()}")


CASES = [case_cancel_on_the_startup_screen_is_no_failed_search,
         case_normal_mode_finds_the_printers_by_discovery_and_updates_them]


def prepare(world):
    # Install quickly; the program's compressed clock polls every half second.
    world.start_printers(PRINTERS, ["--install-delay", "0.2", "--busy-time", "0.5", "--reboot-time", "1.0"],
                         raw_port=9100)


if __name__ == "__main__":
    sys.exit(netns_world.main("e2e_normal_mode_netns", Program, prepare, CASES, "normal_mode_test"))
