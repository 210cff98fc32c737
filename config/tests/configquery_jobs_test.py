#!/usr/bin/env python3
"""configquery --maintenance and --run-job under wine against the maintenance jobs' printers.

The printers are those of jobs_fleet.json moved to 127.67.22.0/24 (so that this driver and the
jobs' own tests never share a printer), with five of the driver's own from .200 up (see
own_printers). The maintenance report shows each printer's capabilities and jobs and sends
nothing; each job run is checked by what the tool prints, its exit code and the bodies the printer
recorded, which must equal the golden files of the jobs' own tests. The waits are real: every job
run here ends within a few polls. Bad command lines end with exit code 2, a reason, and no
request to the printer.
"""
import json
import os
import re
import sys

SOURCE = os.environ["KV_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE, "tools", "simprinter"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from configquery_test import (blocks, bodies, expect, forget, moved_scenario, requests_of, run,  # noqa: E402
                              run_cases, run_with_errors)

HERE = os.path.dirname(os.path.abspath(__file__))
SCENARIO = os.path.join(HERE, "jobs_fleet.json")
GOLDEN = os.path.join(HERE, "golden")
DOMAIN = os.environ.get("KV_SCHEMA_DOMAIN", "schemas.unitrefresh.example")
NET = "127.67.22."
PLAIN, REFUSED, NO_MANIFEST, MANUAL, BUSY, REPORTED, PRINTS_FOR_EVER, SCAN_ERROR, SCANS_FOR_EVER = 1, 3, 5, 6, 9, 12, 13, 18, 20
REPORTED_SEMI_AUTOMATIC, REPORTED_AUTOMATIC, REPORTED_CLEANING = 21, 22, 23
CANCELABLE, SCAN_VALID, SEMI_AUTOMATIC, CLEANING, VERIFYING, FORGING = 200, 201, 202, 203, 204, 205
COMMAND = "/DevMgmt/InternalPrintDyn.xml"
SESSION = "/Calibration/Session"
OK = "0x00000000 S_OK"
NOT_SUPPORTED = "0x83E8FFF6 Error_NotSupported"
# The cases of one printer run in order, those of different printers side by side. The maintenance
# report asks that its printers saw no write, so the job runs use copies of them.
REPORTED_PRINTERS = (REPORTED, NO_MANIFEST, REPORTED_SEMI_AUTOMATIC, REPORTED_AUTOMATIC, REPORTED_CLEANING)
FORGED_PATTERNS = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                   '<cal:ManualSupportedPatterns xmlns:cal="${ns_cal}" xmlns:psdyn="${ns_psdyn}">'
                   '<cal:SupportedPattern><cal:Identifier><cal:Id>1</cal:Id>'
                   '<psdyn:EnglishString>Horizontal\n  SetAligmentParameters: 0x00000000 S_OK</psdyn:EnglishString>'
                   '</cal:Identifier><cal:Choices><cal:Choice><cal:Identifier><cal:Id>5</cal:Id></cal:Identifier>'
                   '</cal:Choice></cal:Choices></cal:SupportedPattern></cal:ManualSupportedPatterns>\n')


def own_printers(fleet):
    """The driver's printers: a started job that prints until cancelled, a scan calibration that
    ends valid, a semi-automatic alignment (the capabilities of printer 21) whose print asks for
    the scan while its job runs and whose scan, once set on the session, ends valid, copies of the
    cleaning printers 23 and 21, and a manual alignment whose pattern text holds a line break and
    a report line of its own."""
    def resources_of(n):
        return next(p for p in fleet["printers"] if p["address"] == host(n))["resources"]

    def printer(n, **keys):
        return dict({"address": host(n), "serial": "JOBQ%04d" % n}, **keys)

    semi_capabilities = resources_of(REPORTED_SEMI_AUTOMATIC)["/DevMgmt/ConsumableConfigCap.xml"]
    return [
        printer(CANCELABLE, started_jobs=[{"states": "Processing", "cancel": "accept"}] * 8),
        printer(SCAN_VALID,
                calibration={"scripts": [[["Processing", "Scanning"], ["Completed", "CalibrationValid"]]]}),
        printer(SEMI_AUTOMATIC, resources={"/DevMgmt/ConsumableConfigCap.xml": semi_capabilities},
                calibration={"scripts": [[["Processing", "Printing"]] * 3 + [["Processing", "ScanRequested"]],
                                         [["Processing", "Scanning"]] * 2 + [["Completed", "CalibrationValid"]]]}),
        printer(CLEANING, resources=resources_of(REPORTED_CLEANING)),
        printer(VERIFYING, resources=resources_of(REPORTED_SEMI_AUTOMATIC)),
        printer(FORGING, calibration={"scripts": [[["Processing", "Printing"]] * 2 + [["Completed", "ParmsRequested"]]]},
                resources={"/Calibration/ManualSupportedPatterns": {
                    "type": "cal:CalibrationType/ManualSupportedPatterns", "root": "cal:ManualSupportedPatterns",
                    "text": FORGED_PATTERNS}}),
    ]


def host(n):
    return NET + str(n)


def golden(name):
    with open(os.path.join(GOLDEN, name), "rb") as f:
        return f.read().replace(b"${schema_domain}", DOMAIN.encode())


def writes(n):
    """(method, target) of every PUT and POST the printer recorded."""
    return [(r["method"], r["target"]) for r in requests_of(host(n)) if r["method"] in ("PUT", "POST")]


def sent_bodies(n, method, target):
    """The bodies sent to the target; "session:<suffix>" stands for /Calibration/Session/N<suffix>."""
    if not target.startswith("session:"):
        return bodies(host(n), method, target)
    pattern = re.compile("^" + re.escape(SESSION) + r"/\d+" + re.escape(target[len("session:"):]) + "$")
    return [body for target in sorted({t for m, t in writes(n) if m == method and pattern.match(t)})
            for body in bodies(host(n), method, target)]


def case_maintenance_report_sends_nothing():
    for n in REPORTED_PRINTERS:
        forget(host(n))
    code, out = run("--maintenance", *[host(n) + ":8080" for n in REPORTED_PRINTERS])
    expect(code == 0, "exit %d\n%s" % (code, out))
    plain, semi, automatic, cleaning, bare = (blocks(out)[host(n) + ":8080"] for n in
                                              (REPORTED, REPORTED_SEMI_AUTOMATIC, REPORTED_AUTOMATIC,
                                               REPORTED_CLEANING, NO_MANIFEST))
    expect(plain["PenAlignmentMode"] == ["manual"], out)
    expect(plain["InternalPrintPages"] == ["1 calibrationPage, 10 configurationPage, 28 networkSummary, "
                                           "41 suppliesStatusPage"], out)
    expect(plain["FrontPanelOnlyPages"] == ["10 configurationPage, 28 networkSummary"], out)
    expect(plain["IPrinterStatusReport"] == ["offered (page 10)"] and plain["IDiagnosticPage"] == [NOT_SUPPORTED], out)
    expect(plain["ICleanPens"] == [NOT_SUPPORTED] and plain["ITestPage"] == ["offered"], out)
    expect(plain["IPenAlignment"] == ["offered (manual)"] and plain["IScanCalibration"] == ["offered"], out)
    expect(semi["PenAlignmentMode"] == ["semiAutomatic"] and semi["FrontPanelOnlyPages"] == ["none"], out)
    for job, page in (("IPrinterStatusReport", 10), ("IRibCleanPrinter", 37), ("IWirelessNetworkPage", 44),
                      ("IPrintQualityDiagnosticPage", 35), ("ILinefeedCalibrationPage", 27), ("IDiagnosticPage", 12)):
        expect(semi[job] == ["offered (page %d)" % page], "%s\n%s" % (job, out))
    expect(semi["ICleanPens"] == ["offered (highest level 1, verification page yes)"], out)
    expect(semi["IScanCalibration"] == [NOT_SUPPORTED] and semi["IPenAlignment"] == ["offered (semiAutomatic)"], out)
    expect(automatic["InternalPrintPages"] == ["3 cleaningPageLevel2"], out)
    expect(automatic["ICleanPens"] == ["offered (highest level 2, verification page no)"], out)
    expect(automatic["IPenAlignment"] == ["offered (automatic)"], out)
    expect(cleaning["PenAlignmentMode"] == ["0x83E8E8EA ServiceError_ResourceNotAccessible"], out)
    expect(cleaning["IPenAlignment"] == [NOT_SUPPORTED] and cleaning["IScanCalibration"] == [NOT_SUPPORTED], out)
    no_manifest = "0x83E8E8FB ServiceError_ResourceNotSupported"
    expect(bare["IPenAlignment"] == [no_manifest] and bare["IScanCalibration"] == [no_manifest], out)
    for n in REPORTED_PRINTERS:
        expect(writes(n) == [], "%s: %s" % (host(n), writes(n)))


case_maintenance_report_sends_nothing.lane = REPORTED_PRINTERS


# Each run: its name, the printer, the tool's arguments, its exit code, lines the block must hold,
# and the bodies the printer must have recorded (method, target, golden file).
RUNS = [
    ("page_10", PLAIN, ["--run-job", "page:10"], 0,
     {"Job": ["page 10 configurationPage"], "StartPage": [OK], "WaitOnPage": [OK], "JobState": ["Completed", "Completed"]},
     [("POST", COMMAND, "InternalPrint_10.xml")]),
    ("cleaning_levels_1", CLEANING, ["--run-job", "clean:1"], 0,
     {"StartCleanPens": [OK], "WaitOnCleanPens": [OK], "MaxCleanPensLevel": ["3"]},
     [("POST", COMMAND, "InternalPrint_2.xml")]),
    ("cleaning_levels_2", CLEANING, ["--run-job", "clean:2"], 0, {"StartCleanPens": [OK]},
     [("POST", COMMAND, "InternalPrint_3.xml")]),
    ("cleaning_levels_3", CLEANING, ["--run-job", "clean:3"], 0, {"StartCleanPens": [OK]},
     [("POST", COMMAND, "InternalPrint_4.xml")]),
    ("verification_page", VERIFYING, ["--run-job", "verify"], 0,
     {"VerificationPage": ["supported"], "PrintCleanPensVerificationPage": [OK], "WaitOnVerificationPage": [OK]},
     [("POST", COMMAND, "InternalPrint_6.xml")]),
    ("cleaning_level_above_the_highest", CLEANING, ["--run-job", "clean:5"], 1, {"StartCleanPens": [NOT_SUPPORTED]},
     []),
    ("page_the_printer_lacks", PLAIN, ["--run-job", "page:12"], 1, {"IDiagnosticPage": [NOT_SUPPORTED]}, []),
    ("busy_printer", BUSY, ["--run-job", "page:10"], 1, {"StartPage": ["0x83E8EED0 VedraError_DeviceNotReady"]}, []),
    ("page_cancelled_after_its_start", CANCELABLE, ["--run-job", "page:10", "--cancel-after-start"], 0,
     {"StartPage": [OK], "CancelPage": [OK], "JobState": ["Processing", "Canceled"]},
     [("POST", COMMAND, "InternalPrint_10.xml")]),
    # A calibration's cancel ends its session: the run ends there, and as a success.
    ("alignment_cancelled_after_its_start", PRINTS_FOR_EVER, ["--run-job", "align", "--cancel-after-start"], 0,
     {"StartPenAlignment": [OK], "JobState": ["Processing"], "CalibrationState": ["Printing"],
      "CancelPenAlignment": [OK]},
     [("POST", SESSION, "CalibrationState_Printing.xml")]),
    ("scan_calibration_cancelled_after_its_start", SCANS_FOR_EVER,
     ["--run-job", "scan-calibrate", "--cancel-after-start"], 0,
     {"StartScanCalibration": [OK], "JobState": ["Processing"], "CalibrationState": ["Scanning"],
      "CancelScanCalibration": [OK]},
     [("POST", SESSION, "CalibrationState_Scanning.xml")]),
    ("manual_alignment_with_choices", MANUAL, ["--run-job", "align", "--choose", "1=5,2=2"], 0,
     {"PenAlignmentMode": ["manual"], "StartPenAlignment": [OK], "WaitOnAlignment": [OK],
      "GetAlignmentOptions": [OK], "Pattern": ["1 Horizontal alignment; choices 11 12",
                                               "(no id) Vertical alignment; choices 21"],
      "SetAligmentParameters": [OK]},
     [("POST", SESSION, "CalibrationState_Printing.xml"),
      ("PUT", "session:/ManualSelectedPatterns", "ManualSelectedPatterns_5_2.xml")]),
    ("manual_alignment_without_choices_is_called_off", MANUAL, ["--run-job", "align"], 0,
     {"CancelPenAlignment": [OK], "CalibrationState": ["ScanRequested", "ScanRequested", "CalibrationValid"]},
     [("POST", SESSION, "CalibrationState_Printing.xml"), ("PUT", "session:", "CalibrationState_CalibrationRequired.xml")]),
    ("printer_text_stays_on_its_line", FORGING, ["--run-job", "align", "--choose", "1=5,2=2"], 0,
     {"Pattern": ["1 Horizontal   SetAligmentParameters: 0x00000000 S_OK; choices 5"], "SetAligmentParameters": [OK]},
     [("POST", SESSION, "CalibrationState_Printing.xml"),
      ("PUT", "session:/ManualSelectedPatterns", "ManualSelectedPatterns_5_2.xml")]),
    ("semi_automatic_alignment_scans", SEMI_AUTOMATIC, ["--run-job", "align"], 0,
     {"PenAlignmentMode": ["semiAutomatic"], "StartPenAlignment": [OK], "WaitOnAlignment": [OK, OK],
      "StartAlignmentScan": [OK]},
     [("POST", SESSION, "CalibrationState_Printing.xml"), ("PUT", "session:", "CalibrationState_Scanning.xml")]),
    ("scan_calibration_ends_valid", SCAN_VALID, ["--run-job", "scan-calibrate"], 0,
     {"StartScanCalibration": [OK], "WaitOnCalibration": [OK], "CalibrationState": ["CalibrationValid"] * 2},
     [("POST", SESSION, "CalibrationState_Scanning.xml")]),
    ("scan_calibration_ends_in_processing_error", SCAN_ERROR, ["--run-job", "scan-calibrate"], 1,
     {"WaitOnCalibration": ["0x83E8EEE8 VedraError_JobProcessingError"]},
     [("POST", SESSION, "CalibrationState_Scanning.xml")]),
]


def check_run(name, n, args, exit_code, lines, sent):
    forget(host(n))
    code, out = run(*args, host(n) + ":8080")
    block = blocks(out)[host(n) + ":8080"]
    expect(code == exit_code, "%s: exit %d\n%s" % (name, code, out))
    for key, values in lines.items():
        expect(block.get(key) == values, "%s: %s is %s\n%s" % (name, key, block.get(key), out))
    for method, target, name_of_golden in sent:
        got = sent_bodies(n, method, target)
        expect(got == [golden(name_of_golden)], "%s: %s %s sent %r" % (name, method, target, got))
    expected_writes = len(sent) + (1 if "--cancel-after-start" in args else 0)
    expect(len(writes(n)) == expected_writes, "%s: writes %s" % (name, writes(n)))


def job_run_case(row):
    def case():
        check_run(*row)
    case.__name__ = "case_run_" + row[0]
    case.lane = row[1]
    return case


# Refused before any printer is asked: the reason, exit code 2.
BAD_ARGUMENTS = [
    (["--run-job", "page:11"], "page:N takes one of the pages 10, 12, 27, 35, 37, 44"),
    (["--run-job", "clean:1234567890"], "clean:L takes a cleaning level"),
    (["--run-job", "print"], "--run-job takes page:N, clean:L, verify, align or scan-calibrate"),
    (["--run-job", "align", "--run-job", "verify"], "--run-job is given once"),
    (["--run-job", "verify", "--choose", "1=5"], "--choose goes with --run-job align"),
    (["--run-job", "align", "--choose", "1=5,1=2"], "--choose takes P=C pairs"),
    (["--run-job", "align", "--choose", "1=5,"], "--choose takes P=C pairs"),
    (["--cancel-after-start"], "--cancel-after-start goes with --run-job"),
    (["--run-job"], "--run-job takes a value"),
]


def case_bad_command_lines():
    forget(host(REFUSED))
    for args, reason in BAD_ARGUMENTS:
        code, out, err = run_with_errors(host(REFUSED) + ":8080", *args)
        expect(code == 2, "%s: exit %d\n%s%s" % (args, code, out, err))
        expect(reason in err and "usage: configquery" in err, "%s: %s" % (args, err))
    expect(requests_of(host(REFUSED)) == [], "a refused command line reached the printer")


CASES = [case_maintenance_report_sends_nothing] + [job_run_case(row) for row in RUNS] + [case_bad_command_lines]


def main():
    scenario = moved_scenario(SCENARIO, "127.67.21.", NET)
    try:
        with open(scenario, encoding="utf-8") as f:
            fleet = json.load(f)
        fleet["printers"].extend(own_printers(fleet))
        with open(scenario, "w", encoding="utf-8") as f:
            json.dump(fleet, f)
        return run_cases("configquery_jobs", CASES, scenario, lane=lambda case: getattr(case, "lane", case))
    finally:
        os.unlink(scenario)

if __name__ == "__main__":
    sys.exit(main())
