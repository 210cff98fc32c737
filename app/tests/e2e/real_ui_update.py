#!/usr/bin/env python3
"""UnitRefresh.exe with its real user interface (UnitRefreshUI.dll) updates simulated printers.

Usage: real_ui_update.py --exe UnitRefresh.exe --ui UnitRefreshUI.dll --driver e2e_ui_driver.exe
                         --work FOLDER [--base 127.72.3.1] [--check]

Starts a small fleet on loopback (from --base), lays out a program folder (program, UI library,
update configuration with a version folder, firmware, device list), runs the program in user mode
(/c devices.ini) under an X server of its own (Xvfb; a display already given in $DISPLAY is used
when --own-display is not set and one exists) with a wine prefix of its own, and lets the driver
work the screens: Select All, Update, the end-of-run message, Close. Pictures of the main screen
after the queries and after the update land in WORK/shots as PNG files.

Prints each printer's row before and after the update and the update log. With --check the rows,
the log and the firmware the printers received are checked; the exit code tells the result.
"""
import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools", "simprinter"))
sys.path.insert(0, os.path.join(SOURCE, "ui", "tests"))
from simprinter import make_firmware  # noqa: E402
from simprinter.launch import FleetProcess  # noqa: E402
from with_xvfb import start_xvfb, stop_xvfb  # noqa: E402

MODEL = "Simulated Printers SimPrinter-Alpha"
DOWNLOAD_ID = "0A1B2C3D4E5F6071"


def next_address(address, step):
    parts = [int(p) for p in address.split(".")]
    parts[3] += step
    return ".".join(str(p) for p in parts)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def layout(folder, args, printers):
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(os.path.join(folder, "v2"))
    os.makedirs(os.path.join(folder, "shots"))
    shutil.copy(args.exe, os.path.join(folder, "UnitRefresh.exe"))
    shutil.copy(args.ui, os.path.join(folder, "UnitRefreshUI.dll"))
    firmware = make_firmware("2.0.0", 256 * 1024)
    files = {
        "UnitRefresh.ini": ("[ModelName]\r\n1=%s\r\n[DeviceInfo]\r\nTimeOut=5\r\nVerifyDownloadID=1\r\n"
                            "UpdateFile=v2\\firmware.bin\r\n[FolderList]\r\n1=v2\r\n" % MODEL),
        "v2/UnitRefresh.ini": ("[DeviceInfo]\r\nUpdateFile=firmware.bin\r\nFirmwareVersion=2.0.0\r\n"
                               "[DownloadID]\r\n1=%s\r\n" % DOWNLOAD_ID),
        "devices.ini": "[IPAddress]\r\n" + "".join("%d=%s\r\n" % (i + 1, p["address"])
                                                   for i, p in enumerate(printers)),
    }
    for name, text in files.items():
        with open(os.path.join(folder, name), "w", newline="") as f:
            f.write(text)
    with open(os.path.join(folder, "v2", "firmware.bin"), "wb") as f:
        f.write(firmware)
    return firmware


def fleet_printers(base):
    return [
        {"address": next_address(base, 0), "serial": "DEMO0001"},
        {"address": next_address(base, 1), "serial": "DEMO0002"},
        {"address": next_address(base, 2), "serial": "DEMO0003", "version": "2.0.0",
         "download_id": "FFFF000000000000"},
        {"address": next_address(base, 3), "serial": "DEMO0004", "model": "OtherPrinter-1"},
    ]


def start_fleet(args):
    """The started fleet, or None after a plain message: a busy address is an everyday mistake
    (another demo still running), not a fault of this script."""
    fleet = FleetProcess(args)
    try:
        return fleet.start()
    except RuntimeError as err:
        busy = re.search(r"cannot listen on (\S+?):", str(err))
        if busy and "in use" in str(err).lower():
            print("The simulated printers could not start: the address %s is busy (another program, perhaps "
                  "another demo, listens there). End that program or choose another range (scripts/demo "
                  "--base ADDRESS)." % busy.group(1), file=sys.stderr)
        else:
            print("The simulated printers could not start: %s" % err, file=sys.stderr)
        return None


def received(address):
    with urllib.request.urlopen("http://%s/_sim/state" % address, timeout=10) as answer:
        state = json.load(answer)
    return state["version"], [(e["length"], e["sha256"]) for e in state["events"]
                              if e.get("event") == "firmware" and e.get("complete")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--ui", required=True)
    parser.add_argument("--driver", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--base", default="127.72.3.1")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--own-display", action="store_true", help="always start an Xvfb of our own")
    parser.add_argument("--close-during-update", action="store_true",
                        help="the driver also closes the main screen while the printers update")
    args = parser.parse_args()
    for name in ("exe", "ui", "driver", "work"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    wine_run = os.environ.get("KV_WINE_RUN") or os.path.join(os.path.dirname(os.path.abspath(args.exe)), "..",
                                                             "wine-run")
    not_found = next_address(args.base, 250)
    printers = fleet_printers(args.base)
    scenario = {"defaults": {"model": "SimPrinter-Alpha", "version": "1.0.0", "download_id": DOWNLOAD_ID},
                "services": ["wsd-directed"], "printers": printers}
    os.makedirs(args.work, exist_ok=True)
    folder = os.path.join(args.work, "program")
    firmware = layout(folder, args, printers + [{"address": not_found}])
    scenario_path = os.path.join(args.work, "fleet.json")
    with open(scenario_path, "w") as f:
        json.dump(scenario, f)

    server = None
    env = dict(os.environ, KV_WINEPREFIX=os.path.join(os.path.abspath(args.work), "wineprefix"),
               KV_WINEDLLOVERRIDES="wsdapi=")   # Wine's WS-Discovery API is a stub: the program's own SOAP road
    if args.own_display or not os.environ.get("DISPLAY"):
        server, number = start_xvfb()
        env["DISPLAY"] = ":%d" % number
    problems = []
    try:
        fleet = start_fleet(["--scenario", scenario_path, "--install-delay", "0.5", "--busy-time", "1",
                             "--reboot-time", "2"])
        if fleet is None:
            return 1
        try:
            program = subprocess.Popen([wine_run, os.path.join(folder, "UnitRefresh.exe"), "/c", "devices.ini"],
                                       env=env, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # The driver's output goes to a file: Wine's helper processes would hold a pipe open.
            output_path = os.path.join(args.work, "driver.txt")
            with open(output_path, "w") as out:
                driver_args = [windows_path(os.path.join(folder, "shots"))]
                if args.close_during_update:
                    driver_args.append("--close-during-update")
                driver = subprocess.Popen([wine_run, args.driver] + driver_args,
                                          env=env, cwd=folder, stdout=out, stderr=subprocess.STDOUT,
                                          stdin=subprocess.DEVNULL)
                try:
                    driver.wait(timeout=400)
                    timed_out = ""
                except subprocess.TimeoutExpired:
                    driver.kill()   # the driver this script started, by its process
                    driver.wait()
                    timed_out = "\n(driver timed out)"
            with open(output_path, encoding="utf-8", errors="replace") as f:
                output = f.read() + timed_out
            try:
                code = program.wait(timeout=60)
            except subprocess.TimeoutExpired:
                program.kill()   # the program this script started, by its process
                program.wait()
                code = None
            states = {p["serial"]: received(p["address"]) for p in printers}
        finally:
            fleet.stop()
    finally:
        if server is not None:
            stop_xvfb(server)

    for shot in sorted(os.listdir(os.path.join(folder, "shots"))):
        bmp = os.path.join(folder, "shots", shot)
        if shot.endswith(".bmp") and shutil.which("convert"):
            subprocess.run(["convert", bmp, bmp[:-4] + ".png"], check=False)
            os.remove(bmp)
    lines = [line.rstrip("\r") for line in output.splitlines()]
    if "UPDATED" not in lines or any(line.startswith("CHECK ") and "FAIL" in line for line in lines):
        print("The driver's output:\n" + output)
    with open(os.path.join(folder, "UnitRefresh.log"), encoding="latin-1") as f:
        log = f.read().replace("\r\n", "\n")
    for line in lines:
        if line.startswith("MESSAGE "):
            print("End-of-run message: " + line[len("MESSAGE "):])
    print("Each printer's result (serial, address: update log, firmware now, firmware received):")
    digest = hashlib.sha256(firmware).hexdigest()
    for printer in printers + [{"address": not_found, "serial": "(nothing listens)"}]:
        address = printer["address"]
        result = [l for l in log.splitlines() if l.startswith(("Updating %s:" % address, "%s " % address))
                  or "(%s) found but" % address in l]
        state = states.get(printer["serial"])
        firmware_text = ""
        if state is not None:
            version, streams = state
            firmware_text = "; runs %s; %s" % (version, ", ".join(
                "%d bytes, %s" % (length, "byte-exact" if sha == digest else "NOT the firmware file")
                for length, sha in streams) or "no firmware received")
        print("  %s %s: %s%s" % (printer["serial"], address, " / ".join(result) or "listed, not selected for update",
                                 firmware_text))
    print("Update log:")
    print(log)
    print("Pictures: " + ", ".join(sorted(os.path.join(folder, "shots", s) for s in os.listdir(
        os.path.join(folder, "shots")))))
    print("UnitRefresh.exe ended with %s" % code)

    if not args.check:
        return 0 if code == 0 else 1
    if code != 0:
        problems.append("exit code %s" % code)
    if "UPDATED" not in lines or any(line.startswith("CHECK ") and "FAIL" in line for line in lines):
        problems.append("driver checks failed")
    if args.close_during_update and not any(line.startswith("CLOSED_DURING_UPDATE") for line in lines):
        problems.append("the main screen was not closed during the update")
    for serial in ("DEMO0001", "DEMO0002"):
        version, streams = states[serial]
        if version != "2.0.0" or streams != [(len(firmware), digest)]:
            problems.append("%s: version %s, streams %r" % (serial, version, streams))
    if states["DEMO0003"][1] or states["DEMO0004"][1]:
        problems.append("a printer that needed nothing got firmware")
    for line in ("Updating %s: Sent successful, Device update successful\n" % printers[0]["address"],
                 "Updating %s: Sent successful, Device update successful\n" % printers[1]["address"],
                 "%s not found\n" % not_found, "found but reported as Simulated Printers OtherPrinter-1\n",
                 "Total devices to flash: 2\n"):
        if line not in log:
            problems.append("update log lacks %r" % line)
    shots = os.listdir(os.path.join(folder, "shots"))
    for name in ("after_queries", "after_update"):
        if not any(s.startswith(name + ".") for s in shots):
            problems.append("no picture %s" % name)
    for problem in problems:
        print("FAILED: " + problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
