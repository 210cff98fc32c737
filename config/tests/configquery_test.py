#!/usr/bin/env python3
"""configquery under wine against simulated printers (configquery_fleet.json, 127.67.2.0/24).

Each case runs the tool the way a support engineer would and checks what it prints and its exit
code against what the printer serves: a ready printer, a busy one, printers that fail in several
ways, nothing at the address, four printers asked at the same time (one with a moved status
resource), and a printer of connection type 4 read from canned files taken from a ready printer.
"""
import base64
import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.request
import xml.etree.ElementTree as ET
from concurrent.futures import ThreadPoolExecutor

SOURCE = os.environ["KV_SOURCE_DIR"]
BUILD = os.environ["KV_BUILD_DIR"]
WINE_RUN = os.environ["KV_WINE_RUN"]
sys.path.insert(0, os.path.join(SOURCE, "tools", "simprinter"))
from simprinter.launch import FleetProcess  # noqa: E402

TOOL = os.path.join(BUILD, "tools", "configquery", "configquery.exe")
SCENARIO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "configquery_fleet.json")
CANNED = os.path.join(os.path.dirname(TOOL), "TestData", "DeviceModel", "CannedXmlFiles", "SimPrinter-Alpha")


def run_with_errors(*args):
    """(exit code, stdout, stderr) of one run of the tool.

    The output goes to files, not pipes: a Wine service that the run happens to start inherits
    them and lives on, and a reader of a pipe would wait for that service instead of the tool.
    """
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run([WINE_RUN, TOOL, *args], stdout=out, stderr=err, timeout=120).returncode
        texts = []
        for f in (out, err):
            f.seek(0)
            texts.append(f.read().decode("utf-8", "replace").replace("\r\n", "\n"))
    return code, texts[0], texts[1]


def run(*args):
    code, out, _ = run_with_errors(*args)
    return code, out


def blocks(text):
    """{address: {key: [values]}} from the tool's blocks."""
    result, current = {}, None
    for line in text.splitlines():
        if line.startswith("Printer: "):
            current = result.setdefault(line[len("Printer: "):], {})
        elif current is not None and line.startswith("  ") and ": " in line:
            key, value = line.strip().split(": ", 1)
            current.setdefault(key, []).append(value)
    return result


def requests_of(address):
    with urllib.request.urlopen("http://%s:8080/_sim/requests" % address, timeout=10) as answer:
        return json.loads(answer.read().decode())


def bodies(address, method, target):
    """The bodies the printer recorded for requests of the method to the target."""
    return [base64.b64decode(r["body_base64"]) for r in requests_of(address)
            if r["method"] == method and r["target"] == target]


def forget(address):
    """Empties the printer's request record."""
    request = urllib.request.Request("http://%s:8080/_sim/requests" % address, method="DELETE")
    urllib.request.urlopen(request, timeout=10).read()


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def case_ready_printer():
    code, out = run("127.67.2.1:8080")
    b = blocks(out)["127.67.2.1:8080"]
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect(b["SerialNumber"] == ["CQ0001"], out)
    expect(b["FirmwareVersion"] == ["2.5.0"], out)
    expect(b["DownloadID"] == ["00FF10A0B1C2D3E4"], out)
    expect(b["Model"] and b["Model"][0], out)
    expect(b["Ready"] == ["yes"], out)
    expect(b["Status"][0].startswith("158 "), out)


def case_busy_printer_is_not_ready():
    code, out = run("127.67.2.2:8080")
    b = blocks(out)["127.67.2.2:8080"]
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect(b["Ready"] == ["no"], out)
    expect(not any(s.startswith(("158 ", "84 ")) for s in b["Status"]), out)


def failing(address, step, code_text=None):
    code, out = run(address)
    expect(code == 1, "exit %d\n%s" % (code, out))
    errors = blocks(out)[address].get("error", [])
    expect(errors and errors[0].startswith(step + ": "), out)
    if code_text:
        expect(code_text in errors[0], out)
    expect("Ready" not in blocks(out)[address], out)


def case_printer_answering_503():
    failing("127.67.2.3:8080", "service")


def case_malformed_product_configuration():
    failing("127.67.2.4:8080", "productinfo", "0x83E8EEFF")


def case_product_configuration_of_another_root():
    failing("127.67.2.5:8080", "productinfo", "0x83E8EEDB")


def case_nothing_at_the_address():
    failing("127.67.2.9:8080", "service", "0x83E8E8FA")


def case_printers_asked_at_once_keep_their_own_uris():
    addresses = ["127.67.2.1:8080", "127.67.2.6:8080", "127.67.2.1:8080", "127.67.2.6:8080"]
    code, out = run(*addresses)
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect(out.count("Ready: yes") == 4, out)
    expect(out.count("FirmwareVersion: 3.0.1") == 2 and out.count("FirmwareVersion: 2.5.0") == 2, out)
    moved = [r["target"] for r in requests_of("127.67.2.6") if r["method"] == "GET"]
    expect("/DevMgmt/Moved/ProductStatusDyn.xml" in moved, moved)
    expect("/DevMgmt/ProductStatusDyn.xml" not in moved, moved)


def case_connection_type_4_reads_canned_files():
    for path in ("/DevMgmt/DiscoveryTree.xml", "/DevMgmt/ProductConfigDyn.xml", "/DevMgmt/ProductStatusDyn.xml"):
        with urllib.request.urlopen("http://127.67.2.1:8080" + path, timeout=10) as answer:
            body = answer.read()
        target = os.path.join(CANNED, *path.strip("/").split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(body)
    code, out = run("--connection-type", "4", "--model", "SimPrinter-Alpha", "--serial", "CQ-CANNED", "canned-printer")
    b = blocks(out)["canned-printer"]
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect(b["FirmwareVersion"] == ["2.5.0"] and b["SerialNumber"] == ["CQ0001"], out)
    expect(b["Ready"] == ["yes"], out)


def case_manifests_steps_and_their_uris():
    code, out = run("--manifests", "127.67.2.7:8080", "127.67.2.1:8080")
    expect(code == 0, "exit %d\n%s" % (code, out))
    b = blocks(out)["127.67.2.7:8080"]
    expect(b["ParseIoMgmtManifest"] == ["0x00000000 S_OK"], out)
    expect(b["io:IoMgmtResourceType/EthernetAdapter"] == ["/IoMgmt/Adapters/Eth0"], out)
    expect(b["ParseCalibrationManifest"] == ["0x00000000 S_OK"], out)
    expect(b["cal:CalibrationType/CalibrationSession"] == ["/Calibration/Sessions/New"], out)
    for step in ("ParseNimbuloManifest", "ParseSubscriptionManifest", "ParseOOBEManifest"):
        expect(b[step] == ["0x83E8E8FB ServiceError_ResourceNotSupported"], out)
    expect(len([k for k in b if k.startswith("Pars")]) == 11, out)
    plain = blocks(out)["127.67.2.1:8080"]
    expect(plain["ParseIoMgmtManifest"] == ["0x00000000 S_OK"], out)
    expect(plain["ParseCalibrationManifest"] == ["0x83E8E8FB ServiceError_ResourceNotSupported"], out)
    expect("cal:CalibrationType/CalibrationSession" not in plain, out)
    gets = [r["target"] for r in requests_of("127.67.2.7") if r["method"] == "GET"]
    expect(gets.count("/Nimbulo/NimbuloManifest.xml") == 1, gets)


def case_cancel_print_jobs():
    code, out = run("--cancel-print-jobs", "127.67.2.7:8080")
    expect(code == 0, "exit %d\n%s" % (code, out))
    expect(blocks(out)["127.67.2.7:8080"]["CancelPrintJobs"] == ["0x00000000 S_OK"], out)
    puts = [r for r in requests_of("127.67.2.7") if r["method"] == "PUT"]
    expect([r["target"] for r in puts] == ["/Jobs/JobList/1"], [r["target"] for r in puts])
    expect("Canceled" in puts[0]["body"] and "/Jobs/JobList/1" in puts[0]["body"], puts[0]["body"])


def case_product_settings():
    code, out = run("--settings", "127.67.2.7:8080")
    expect(code == 0, "exit %d\n%s" % (code, out))
    b = blocks(out)["127.67.2.7:8080"]
    expect(b["Fax"] == ["yes"] and b["EWS"] == ["disabled"], out)
    expect(b["EWSResourceURI"] == ["/index.html", "/ews/setup.html"], out)
    expect(b["ControlPanelAccess"] == ["open"], out)
    expect(b["TimeStamp"][0].endswith("-05:30") and len(b["TimeStamp"][0]) == 25, out)


def case_help_prints_every_option():
    for switch in ("--help", "-h", "/?"):
        code, out, err = run_with_errors(switch)
        expect(code == 0, "%s: exit %d\n%s%s" % (switch, code, out, err))
        for text in ("usage: configquery", "--connection-type 2|4", "--consumables", "--run-job JOB",
                     "--cancel-after-start", "--wifi-scan", "a scan switches", "Wi-Fi radio on", "Exit code"):
            expect(text in out, "%s: %r missing\n%s" % (switch, text, out))


# Refused before any printer is asked: exit code 2, and the error names what was wrong.
BAD_COMMAND_LINES = [
    (["--connection-type", "3", "127.67.2.1:8080"], "--connection-type takes 2 or 4"),
    (["--bogus", "127.67.2.1:8080"], "unknown option --bogus"),
    (["127.67.2.1:8080", "--model"], "--model takes a value"),
    (["--session-timeout", "soon", "127.67.2.1:8080"], "--session-timeout takes a number of milliseconds"),
    # The run-time library read these as 15 and 2147483647: only ASCII digits in range count.
    (["--session-timeout", "\uff11\uff15", "127.67.2.1:8080"], "--session-timeout takes a number of milliseconds"),
    (["--session-timeout", "99999999999", "127.67.2.1:8080"], "--session-timeout takes a number of milliseconds"),
    (["--wifi-scan", "127.67.2.1:8080"], "--wifi-scan goes with --network"),
    (["--network"], "no printer address given"),
]


def case_bad_command_line():
    for args, reason in BAD_COMMAND_LINES:
        code, out, err = run_with_errors(*args)
        expect(code == 2, "%s: exit %d\n%s%s" % (args, code, out, err))
        expect("configquery: " + reason in err and "usage: configquery" in err, "%s: %s" % (args, err))


CASES = [v for k, v in sorted(globals().items()) if k.startswith("case_")]


def moved_scenario(path, old_prefix, new_prefix):
    """A copy of a scenario file with its printers moved to another range (a temporary file)."""
    with open(path, encoding="utf-8") as f:
        text = f.read().replace(old_prefix, new_prefix)
    handle, moved = tempfile.mkstemp(suffix=".json", prefix="configquery_")
    with os.fdopen(handle, "w", encoding="utf-8") as f:
        f.write(text)
    return moved


def run_one(case):
    """(failure text or None, seconds) of one case."""
    started = time.time()
    try:
        case()
        return None, time.time() - started
    except Exception as error:  # noqa: BLE001 - every failure is reported, then the next case runs
        return str(error), time.time() - started


def run_cases(name, cases, scenario, lane=None):
    """Runs each case with the scenario's fleet up; writes a JUnit report to $KV_TEST_RESULT.

    With lane (case -> key), cases of one key run in order and the lanes side by side (four at a
    time): cases that share no printer need not wait for each other.
    """
    lanes = {}
    for case in cases:
        lanes.setdefault(lane(case) if lane else None, []).append(case)
    results = {}

    def run_lane(lane_cases):
        for case in lane_cases:
            results[case] = run_one(case)

    with FleetProcess(["--scenario", scenario]):
        with ThreadPoolExecutor(max_workers=min(4, len(lanes))) as pool:
            list(pool.map(run_lane, lanes.values()))
    suite = ET.Element("testsuite", name=name)
    failures = 0
    for case in cases:
        failure, seconds = results[case]
        element = ET.SubElement(suite, "testcase", classname=name, name=case.__name__[5:], time="%.2f" % seconds)
        if failure is None:
            print("PASS", case.__name__[5:])
        else:
            failures += 1
            ET.SubElement(element, "failure", message=failure[:200]).text = failure
            print("FAIL", case.__name__[5:], "\n", failure)
    suite.set("tests", str(len(cases)))
    suite.set("failures", str(failures))
    if os.environ.get("KV_TEST_RESULT"):
        ET.ElementTree(suite).write(os.environ["KV_TEST_RESULT"], encoding="utf-8", xml_declaration=True)
    print("%d passed, %d failed" % (len(cases) - failures, failures))
    return 1 if failures else 0


def main():
    return run_cases("configquery", CASES, SCENARIO)

if __name__ == "__main__":
    sys.exit(main())
