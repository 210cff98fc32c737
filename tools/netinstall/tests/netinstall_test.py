#!/usr/bin/env python3
"""netinstall over the fake device tree against simulated printers that answer the directed
WS-Discovery probe on their own addresses (127.64.0.0/24, service "wsd-directed", HTTP port 80):
install, online and uninstall by address, each in a new process, with the calls that reached the
fake Windows and the record on disk; a printer whose model text carries a line break of its own;
the help and the command lines refused before anything is asked.

usage: netinstall_test.py <netinstall_faketree.exe>   (environment: KV_WINE_RUN, KV_SOURCE_DIR)
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import urllib.request

sys.path.insert(0, os.path.join(os.environ["KV_SOURCE_DIR"], "tools", "simprinter"))
from simprinter.launch import FleetProcess  # noqa: E402

ADDRESS = "127.64.0.1"  # this suite's range (see tools/simprinter/README.md)
SERIAL = "SIM4A001"
FORGING_ADDRESS = "127.64.0.2"
FORGED_MODEL = "SimPrinter Alpha\r\nResult: 0x00000000"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def run_plain(tool, *args):
    """(exit code, stdout, stderr) of the tool with these arguments only."""
    env = dict(os.environ, KV_WINEDLLOVERRIDES="wsdapi=")  # Wine's WS-Discovery API is a stub
    done = subprocess.run([os.environ["KV_WINE_RUN"], tool, *args], env=env, capture_output=True, timeout=120)
    return (done.returncode, done.stdout.decode("utf-8", errors="replace").replace("\r", ""),
            done.stderr.decode("utf-8", errors="replace").replace("\r", ""))


def run(tool, folder, *args):
    code, out, _ = run_plain(tool, "--product-folder", windows_path(folder), *args)
    return code, out


def set_version(tool, version):
    """The Windows version Wine shows this one program ("win81"), or its default (None)."""
    key = "HKCU\\Software\\Wine\\AppDefaults\\" + os.path.basename(tool)
    command = ["reg", "add", key, "/v", "Version", "/d", version, "/f"] if version else ["reg", "delete", key, "/f"]
    subprocess.run([os.environ["KV_WINE_RUN"], *command], capture_output=True, timeout=60)


def check(condition, message, output=""):
    if not condition:
        print("FAIL:", message)
        print(output)
        sys.exit(1)


def directed_probes():
    with urllib.request.urlopen(f"http://{ADDRESS}/_sim/state", timeout=5) as answer:
        events = json.load(answer)["events"]
    return sum(1 for event in events if event.get("event") == "wsd-directed-probe")


# Refused before anything is asked: exit code 2 and the reason, naming what was wrong.
BAD_COMMAND_LINES = [
    (["repair", ADDRESS], "unknown operation repair"),
    (["--bogus", "install", ADDRESS], "unknown option --bogus"),
    (["install"], "install takes one address"),
    (["findmac", "02-00-7F"], "findmac takes the MAC as online prints it"),
    (["findmac", "02:00:7F:40:00:0G"], "findmac takes the MAC as online prints it"),
    (["findmac", "02:00-7F:40:00:01"], "findmac takes the MAC as online prints it"),
]


def check_command_line(tool, folder):
    for switch in ("--help", "/?"):
        code, out, err = run_plain(tool, switch)
        check(code == 0, switch + ": exit %d" % code, out + err)
        for text in ("usage: netinstall", "install ADDRESS", "uninstall ADDRESS", "online ADDRESS", "findmac MAC",
                     "02:00:7F:40:00:01", "--product-folder DIR", "Exit code"):
            check(text in out, "%s: %r missing" % (switch, text), out)
    for args, reason in BAD_COMMAND_LINES:
        code, out, err = run_plain(tool, "--product-folder", windows_path(folder), *args)
        check(code == 2, "%s: exit %d" % (args, code), out + err)
        check("netinstall: " + reason in err and "usage: netinstall" in err, "%s: the reason" % args, err)


def check_printer_text_stays_on_its_line(tool, folder):
    code, out = run(tool, folder, "online", FORGING_ADDRESS)
    check(code == 0, "online of the printer with the forging model", out)
    results = [line for line in out.split("\n") if line.startswith("Result:")]
    check(results == ["Result: 0x00000000 S_OK"], "the printer's model made a line of its own", out)
    check("SimPrinter Alpha  Result: 0x00000000\n" in out, "the model on its own line", out)
    # Only the tool's facts before the record: no trace line of a library, no empty line.
    facts = out.split("Record:", 1)[0].split("\n")[:-1]
    check(all(re.match(r"^[A-Za-z]+: \S", line) for line in facts), "a line that is no fact", out)


def main(argv):
    tool = argv[1]
    with tempfile.TemporaryDirectory(prefix="kv_netinstall_") as folder:
        os.makedirs(os.path.join(folder, "data"))
        with open(os.path.join(folder, "config.ini"), "w") as ini:
            ini.write(f"[Directories]\r\nDataFolder={windows_path(os.path.join(folder, 'data'))}\r\n")
        scenario = os.path.join(folder, "fleet.json")
        with open(scenario, "w") as f:
            json.dump({"defaults": {"model": "SimPrinter Alpha", "version": "1.0.0"}, "services": ["wsd-directed"],
                       "printers": [{"address": ADDRESS, "serial": SERIAL},
                                    {"address": FORGING_ADDRESS, "serial": "SIM4A002", "model": FORGED_MODEL}]}, f)
        record = os.path.join(folder, "data", "NetworkDevices", SERIAL + ".ini")
        fleet = FleetProcess(["--scenario", scenario]).start()
        try:
            probes = directed_probes()
            code, out = run(tool, folder, "install", ADDRESS)
            check(code == 0 and "Result: 0x00000000" in out, "install failed", out)
            check(directed_probes() > probes, "the printer saw no directed probe", out)
            check("MAC: 02:00:7F:40:00:01" in out, "the printer's identity", out)
            for line in ["Call: create ROOT\\PRINTER\\0000", "Call: xcv AddPort",
                         "Call: set value ROOT\\PRINTER\\0000 PortName=" + SERIAL,
                         "Call: DIF_INSTALLDEVICE ROOT\\PRINTER\\0000", "[PrinterInfo]",
                         "DeviceInstanceId=ROOT\\PRINTER\\0000", "[ConfigInfo]", "PortNumber=80"]:
                check(line in out, "missing: " + line, out)
            check(os.path.exists(record), "no record left by the installation", out)

            code, out = run(tool, folder, "online", ADDRESS)
            check(code == 0 and "Installed: 1" in out and "Online: 0" in out, "online", out)

            code, out = run(tool, folder, "uninstall", ADDRESS)
            check(code == 0 and "Result: 0x00000000" in out and "Record: none" in out, "uninstall", out)
            check(not os.path.exists(record), "the record outlived the removal", out)

            code, out = run(tool, folder, "uninstall", ADDRESS)
            check(code == 1 and "Result: 0x83E8FAFB" in out, "a device that is not installed", out)
            check_command_line(tool, folder)
            check_printer_text_stays_on_its_line(tool, folder)

            # Seen as Windows 8.1 or 10 the print function takes the WS-Discovery road, which Wine
            # lacks (no Function Discovery): the installation fails and leaves no record.
            for version in ["win81", "win10"]:
                set_version(tool, version)
                try:
                    code, out = run(tool, folder, "install", ADDRESS)
                finally:
                    set_version(tool, None)
                check(code == 1 and "Result: 0x83E8FAF2" in out and "Record: none" in out, "install as " + version, out)
                check(not os.path.exists(record), "a record left by the failed installation as " + version, out)
        finally:
            fleet.stop()
    print("netinstall: all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
