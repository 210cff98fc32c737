#!/usr/bin/env python3
"""The program's own binary carries the configuration service and creates it.

A static library member that nothing references is dropped by the linker, and with it the static
object that registers service 2: the program would then start without the service and every
device query would fail. Two checks:

- the symbols of UnitRefresh.exe: the registrar's file with its static initialiser (which
  constructs the registrar before the entry point), the registrar, the factory that creates the
  service and the service's start;
- a user-mode run of UnitRefresh.exe itself (/c with a device list, the headless test UI) against
  one simulated printer on 127.67.3.1 (HTTP port 80, directed WS-Discovery on its own address): the
  printer must see the requests that only a started configuration service makes (its discovery
  tree, then product configuration and status), and the program's row must read Ready.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.request

EXE = os.environ["KV_UNITREFRESH_EXE"]
NM = shutil.which("x86_64-w64-mingw32-nm") or shutil.which("nm")

REQUIRED = [
    ("the registrar's file is linked", "g_kvConfigServiceRegistrarLink"),
    ("its static initialiser runs before the entry point", "_GLOBAL__sub_I_g_kvConfigServiceRegistrarLink"),
    ("the registrar", "KvDeviceModel::CServiceFactoryRegistrar::CServiceFactoryRegistrar()"),
    ("the registry", "KvDeviceModel::CServiceRegistry::RegisterServiceFactory(int, KvDeviceModel::IServiceFactory*)"),
    ("the service's factory", "KvDeviceModel::CServiceFactory<KvDeviceModel::CConfigService>::CreateInstance("),
    ("the service's start", "KvDeviceModel::TServiceModelBase<KvDeviceModel::IConfigService, "
                            "KvDeviceModel::CConfigXmlDocumentFactoryAggregator, KvDeviceModel::CConfigDataAdaptor, "
                            "78456ul>::InitializeStack("),
]


PRINTER = "127.67.3.1"
MODEL = "Simulated Printers SimPrinter-Alpha"  # manufacturer and model as the printer announces them


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def run_program_against_a_printer():
    """Problems found, as texts (none when the program created and used the service)."""
    sys.path.insert(0, os.path.join(os.environ["KV_SOURCE_DIR"], "tools", "simprinter"))
    from simprinter.launch import FleetProcess
    folder = tempfile.mkdtemp(prefix="kv_config_program_", dir=os.environ.get("KV_BUILD_DIR"))
    shutil.copy(EXE, os.path.join(folder, "UnitRefresh.exe"))
    shutil.copy(os.environ["KV_TESTUI_DLL"], os.path.join(folder, "UnitRefreshUI.dll"))
    files = {"UnitRefresh.ini": "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\n" % MODEL,
             "fw.bin": "x\n", "devices.ini": "[IPAddress]\n1=%s\n" % PRINTER}
    for name, text in files.items():
        with open(os.path.join(folder, name), "w", newline="\n") as f:
            f.write(text)
    scenario = os.path.join(folder, "fleet.json")
    with open(scenario, "w") as f:
        json.dump({"defaults": {"model": "SimPrinter-Alpha", "version": "1.0.0"}, "services": ["wsd-directed"],
                   "printers": [{"address": PRINTER, "serial": "CFGPROGRAM", "status": "ready"}]}, f)
    problems = []
    with FleetProcess(["--scenario", scenario]):
        # Wine's WS-Discovery API is a stub: turned off, the program takes its own SOAP road.
        env = dict(os.environ, KV_TESTUI_RECORD=windows_path(os.path.join(folder, "ui.txt")),
                   KV_TESTUI_SCRIPT="dump;shutdown", KV_WINEDLLOVERRIDES="wsdapi=")
        done = subprocess.run([os.environ["KV_WINE_RUN"], os.path.join(folder, "UnitRefresh.exe"), "/c", "devices.ini"],
                              cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        with urllib.request.urlopen("http://%s/_sim/requests" % PRINTER, timeout=10) as answer:
            gets = [r["target"] for r in json.loads(answer.read().decode()) if r["method"] == "GET"]
    if done.returncode != 0:
        problems.append("UnitRefresh.exe ended with %d" % done.returncode)
    for path in ("/DevMgmt/DiscoveryTree.xml", "/DevMgmt/ProductConfigDyn.xml", "/DevMgmt/ProductStatusDyn.xml"):
        if path not in gets:
            problems.append("the program never asked for %s (asked: %s)" % (path, gets))
    if gets and gets[0] != "/DevMgmt/DiscoveryTree.xml":
        problems.append("the first document asked for was %s, not the discovery tree" % gets[0])
    record = open(os.path.join(folder, "ui.txt"), encoding="utf-8").read() if os.path.exists(
        os.path.join(folder, "ui.txt")) else ""
    if "Row CFGPROGRAM status=Ready" not in record:
        problems.append("no Ready row for the printer in the UI record:\n" + record)
    if not problems:
        shutil.rmtree(folder, ignore_errors=True)
    return problems


def main():
    failures = 0
    if NM is None:
        failures += len(REQUIRED)
        print("FAIL no nm for the program's symbols")
    else:
        symbols = subprocess.run([NM, "-C", EXE], capture_output=True, text=True, check=True).stdout
        for what, symbol in REQUIRED:
            if symbol in symbols:
                print("PASS", what)
            else:
                failures += 1
                print("FAIL", what, "-", symbol, "is not in", EXE)
    problems = run_program_against_a_printer()
    if problems:
        failures += 1
        print("FAIL the program creates the service and reads the printer\n  " + "\n  ".join(problems))
    else:
        print("PASS the program creates the service and reads the printer")
    total = len(REQUIRED) + 1
    print("%d passed, %d failed" % (total - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
