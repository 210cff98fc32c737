#!/usr/bin/env python3
"""netinstall over the fake device tree against a simulated printer that answers the directed
WS-Discovery probe on its own address (127.64.0.0/24, service "wsd-directed", HTTP port 80):
install, online and uninstall by address, each in a new process, with the calls that reached the
fake Windows and the record on disk.

usage: netinstall_test.py <netinstall_faketree.exe>   (environment: KV_WINE_RUN, KV_SOURCE_DIR)
"""

import json
import os
import subprocess
import sys
import tempfile
import urllib.request

sys.path.insert(0, os.path.join(os.environ["KV_SOURCE_DIR"], "tools", "simprinter"))
from simprinter.launch import FleetProcess  # noqa: E402

ADDRESS = "127.64.0.1"  # this suite's range (see tools/simprinter/README.md)
SERIAL = "SIM4A001"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def run(tool, folder, *args):
    env = dict(os.environ, KV_WINEDLLOVERRIDES="wsdapi=")  # Wine's WS-Discovery API is a stub
    done = subprocess.run([os.environ["KV_WINE_RUN"], tool, "--product-folder", windows_path(folder), *args],
                          env=env, capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8", errors="replace").replace("\r", "")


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


def main(argv):
    tool = argv[1]
    with tempfile.TemporaryDirectory(prefix="kv_netinstall_") as folder:
        os.makedirs(os.path.join(folder, "data"))
        with open(os.path.join(folder, "config.ini"), "w") as ini:
            ini.write(f"[Directories]\r\nDataFolder={windows_path(os.path.join(folder, 'data'))}\r\n")
        scenario = os.path.join(folder, "fleet.json")
        with open(scenario, "w") as f:
            json.dump({"defaults": {"model": "SimJet 3000", "version": "1.0.0"}, "services": ["wsd-directed"],
                       "printers": [{"address": ADDRESS, "serial": SERIAL}]}, f)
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
            code, out = run(tool, folder, "repair", ADDRESS)
            check(code == 2, "an unknown operation is a bad command line", out)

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
