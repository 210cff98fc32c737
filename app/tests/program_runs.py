#!/usr/bin/env python3
"""Whole-program runs of UnitRefresh.exe under Wine with the headless test UI.

Every run uses /c, /silent or /pseudo: normal mode would search the network. Each case copies the
program into a fresh folder with its configuration files and, where the case wants one, the test UI
as UnitRefreshUI.dll; the test UI records every call it receives (KV_TESTUI_RECORD) and acts out its
script (KV_TESTUI_SCRIPT). Exit codes are compared whole: wine-run's launcher writes them to a file.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import xml.etree.ElementTree as ET

WINE_RUN = os.environ["KV_WINE_RUN"]
EXE = os.environ["KV_UNITREFRESH_EXE"]
TEST_UI = os.environ["KV_TESTUI_DLL"]
BROKEN_UI = os.environ["KV_BROKENUI_DLL"]
sys.path.insert(0, os.path.join(os.environ["KV_SOURCE_DIR"], "tools", "winrun"))
from exitcode import ExitCodeFile  # noqa: E402
RUN_TIMEOUT = 60

MODEL = "[ModelName]\n1=Orv 100\n"
CONFIG = MODEL + "[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=4\n"
# Nothing listens on this loopback address (the range of the whole-program tests): "not found"
# without a name that would need DNS.
NOT_FOUND = "127.67.255.1"
DEVICE_LIST = "[IPAddress]\n1=%s\n" % NOT_FOUND
MODE_USER = "KRV is running in user mode\n"
# The exit code of a run whose configuration (or device list) could not be used.
CONFIGURATION_UNUSABLE = 1610


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Run:
    """One program folder and the runs made in it."""

    def __init__(self, root, name, files=None, ui="beside"):
        self.folder = os.path.join(root, name)
        os.makedirs(self.folder)
        self.exe = os.path.join(self.folder, "UnitRefresh.exe")
        shutil.copy(EXE, self.exe)
        if ui == "beside":
            shutil.copy(TEST_UI, os.path.join(self.folder, "UnitRefreshUI.dll"))
        elif ui == "garbage":
            with open(os.path.join(self.folder, "UnitRefreshUI.dll"), "w") as f:
                f.write("this is not a library\n")
        for path, content in (files or {}).items():
            with open(os.path.join(self.folder, path), "w", newline="\n") as f:
                f.write(content)
        self.record_path = os.path.join(self.folder, "ui.txt")
        self.exit_code = ExitCodeFile(self.folder)

    def start(self, arguments, script="", extra_env=None):
        env = dict(os.environ)
        env["KV_TESTUI_RECORD"] = windows_path(self.record_path)
        env["KV_TESTUI_SCRIPT"] = script
        env.update(extra_env or {})
        env.update(self.exit_code.environment())
        with self.exit_code.stderr() as errors:
            return subprocess.Popen([WINE_RUN, self.exe] + arguments, env=env, cwd=self.folder,
                                    stdout=subprocess.DEVNULL, stderr=errors)

    def run(self, arguments, script="", extra_env=None):
        process = self.start(arguments, script, extra_env)
        try:
            return self.exit_code.code(process.wait(timeout=RUN_TIMEOUT))
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise Failure("UnitRefresh.exe %s did not end within %d s" % (" ".join(arguments), RUN_TIMEOUT))

    def record(self):
        if not os.path.exists(self.record_path):
            return []
        with open(self.record_path, encoding="utf-8") as f:
            return [line.rstrip("\n") for line in f]

    def log(self):
        path = os.path.join(self.folder, "UnitRefresh.log")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            data = f.read()
        check(b"\n" not in data.replace(b"\r\n", b""), "the update log has a line end without carriage return")
        return data.decode("latin-1").replace("\r\n", "\n")


def after_start(log):
    """The log's text after its last start line, which carries date and time."""
    at = log.rfind("Logging started on ")
    check(at >= 0, "no start line in the update log:\n" + log)
    return log[log.index("\n\n", at) + 2:]


def expect_exit(code, expected):
    check(code == expected, "exit code %d, expected %d" % (code, expected))


def expect_record(record, expected):
    check(record == expected, "UI record:\n  " + "\n  ".join(record) + "\nexpected:\n  " + "\n  ".join(expected))


def startup_lines(closed=True, queried=False):
    lines = ["ShowScreen 3", "ScheduleInitializeDevices 0"]
    if queried:
        lines.append("MediatorUpdate")
    if closed:
        lines.append("CloseScreen")
    return lines


def without_progress(record):
    """The record without its progress lines, once they are seen to grow to 100 percent."""
    values = [float(line.split()[1]) for line in record if line.startswith("Progress ")]
    check(values == sorted(values) and (not values or values[-1] == 100.0), "progress: %r" % values)
    return [line for line in record if not line.startswith("Progress ")]


def before_end(log):
    """The log's text without its closing line."""
    at = log.rfind("\nLogging ended succesfully on ")
    return log[:at] if at >= 0 else log


def strip_serving_thread(record):
    """The colleague's serving thread ends the start-up marker at any moment early in the run."""
    check(record.count("EndStartup") == 1, "EndStartup seen %d times" % record.count("EndStartup"))
    return [line for line in record if line != "EndStartup"]


# --- cases ------------------------------------------------------------------------------------------

def case_pseudo_loads_library_beside_program(root):
    run = Run(root, "pseudo")
    expect_exit(run.run(["/PSEUDO"]), 0)
    record = strip_serving_thread(run.record())
    check(record[0] == "CreateUIInstance cast=1 app= argument=", record)
    check(record[1].startswith("ShowScreen 0 language=") and record[1].endswith(" flag=1"), record)
    check(record[2:] == ["DestroyUIInstance"], record)
    check(after_start(run.log()) == "KRV is running in normal mode.\n", run.log())


def case_ui_library_option_and_empty_option_fallback(root):
    elsewhere = Run(root, "uidll", ui=None)
    expect_exit(elsewhere.run(["/uiDll", windows_path(TEST_UI), "/pseudo"]), 0)
    check("DestroyUIInstance" in elsewhere.record(), elsewhere.record())
    empty = Run(root, "uidll-empty")
    expect_exit(empty.run(["-uidll", "/pseudo"]), 0)
    check("DestroyUIInstance" in empty.record(), empty.record())


def case_app_option_reaches_the_user_interface(root):
    cases = [(["/pseudo", "/App", "Tessaro"], "Tessaro"), (["/pseudo", "/app"], ""), (["/app", "-pseudo"], "")]
    for index, (arguments, expected) in enumerate(cases):
        run = Run(root, "app-option-%d" % index)
        expect_exit(run.run(arguments), 0)
        check(run.record()[0] == "CreateUIInstance cast=1 app=%s argument=" % expected, (arguments, run.record()))


def case_missing_ui_library_ends_with_its_load_error(root):
    run = Run(root, "no-ui", files={"UnitRefresh.ini": CONFIG}, ui=None)
    expect_exit(run.run(["/pseudo"]), 126)  # ERROR_MOD_NOT_FOUND
    check(after_start(run.log()) == "KRV is running in normal mode.\n", run.log())


def case_garbage_ui_library_ends_with_its_load_error(root):
    run = Run(root, "garbage-ui", ui="garbage")
    expect_exit(run.run(["/pseudo"]), 193)  # ERROR_BAD_EXE_FORMAT


def case_ui_library_without_destroy_export_is_refused(root):
    run = Run(root, "broken-ui", ui=None)
    expect_exit(run.run(["/uiDll", windows_path(BROKEN_UI), "/pseudo"]), 127)  # ERROR_PROC_NOT_FOUND


def case_library_without_ui_object_ends_at_first_screen(root):
    run = Run(root, "no-object", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x", "list.ini": DEVICE_LIST})
    expect_exit(run.run(["/c", "list.ini"], extra_env={"KV_TESTUI_NO_OBJECT": "1"}), 0)
    expect_record(run.record(), ["CreateUIInstance cast=1 app= argument="])


def case_user_mode_startup_and_main_screen(root):
    run = Run(root, "user", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x", "list.ini": DEVICE_LIST})
    expect_exit(run.run(["/c", "list.ini"], script="dump;shutdown"), 0)
    fw = windows_path(os.path.join(run.folder, "fw.bin"))
    record = without_progress(strip_serving_thread(run.record()))
    check(record[0] == "CreateUIInstance cast=1 app= argument=", record)
    check(record[1:5] == startup_lines(queried=True), record)
    check(record[5].startswith("ShowScreen 1 model=Orv 100 version= file=%s language=" % fw), record)
    check(record[6:] == ["Act dump", "Rows 1", "Row Unknown0 status=NotFound selected=0 host= port=" + NOT_FOUND,
                         "Act shutdown", "Shutdown 1", "MainScreenClosed", "DestroyUIInstance"], record)
    listed = windows_path(os.path.join(run.folder, "list.ini"))
    expected = (MODE_USER + "User-specified file path is captured as %s\n" % listed +
                "Reading IP addreses from user-specified file\n" + "*" * 44 + "\n%s\n" % NOT_FOUND +
                "Reading hostnames from user-specified file\n" + "*" * 42 + "\n" +
                "Printer model: Orv 100\nTimeout: 4\n" +
                "Timeout is set too low! Adjusted to 5 mins (min timeout value)\n" +
                "Validating IP addresses and hostnames\n" + "*" * 37 + "\n%s not found\n" % NOT_FOUND)
    check(before_end(after_start(run.log())) == expected, run.log())


def case_unusable_configuration_shows_the_error_screen(root):
    run = Run(root, "bad-config", files={"UnitRefresh.ini": "\x01\x02 junk [[[ =\n", "list.ini": DEVICE_LIST})
    expect_exit(run.run(["/c", "list.ini"], script="dump"), CONFIGURATION_UNUSABLE)
    record = without_progress(strip_serving_thread(run.record()))
    check(record[1:4] == startup_lines(), record)
    check(record[4:] == ["ShowScreen 2 error=0x83E8FFF6", "DestroyUIInstance"], record)
    check(after_start(run.log()).endswith("Missing printer modelname! Please check the configuration file\n"),
          run.log())


def case_missing_device_list_shows_the_error_screen(root):
    run = Run(root, "no-list", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x"})
    expect_exit(run.run(["/c", "absent.ini"]), CONFIGURATION_UNUSABLE)
    check("ShowScreen 2 error=0x83E8FFF6" in run.record(), run.record())
    check("Failed to read user-specified file!\n" in run.log(), run.log())


def case_refresh_starts_over_and_keeps_the_log_open(root):
    run = Run(root, "refresh", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x", "list.ini": DEVICE_LIST})
    expect_exit(run.run(["/c", "list.ini"], script="refresh|dump"), 0)
    record = strip_serving_thread(run.record())
    check(sum(line.startswith("ShowScreen 1 ") for line in record) == 2, record)
    check(record.count("ShowScreen 3") == 2, record)
    log = after_start(run.log())
    check(log.count("Logging started on ") == 0 and log.count("Printer model: Orv 100\n") == 2, log)
    check("User selected <Refresh> button\n" in log, log)


def case_update_without_selection_reports_and_reenables_the_list(root):
    run = Run(root, "update-none", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x", "list.ini": DEVICE_LIST})
    expect_exit(run.run(["/c", "list.ini"], script="update"), 0)
    record = strip_serving_thread(run.record())
    tail = record[record.index("Act update"):]
    # The command thread may end the empty run before the screen records that scheduling it worked.
    scheduled = tail.index("ScheduleUnitRefresh 0") if "ScheduleUnitRefresh 0" in tail else -1
    check(1 < scheduled < tail.index("MainScreenClosed"), record)
    check([line for line in tail if line != "ScheduleUnitRefresh 0"] ==
          ["Act update", "MediatorUpdate", "CloseOverallProgressBar", "EnableDeviceList", "MainScreenClosed",
           "DestroyUIInstance"], record)
    check(before_end(after_start(run.log())).endswith("User selected <Update> button\nTotal devices to flash: 0\n"),
          run.log())


def case_selection_travels_by_serial_number(root):
    run = Run(root, "select", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x", "list.ini": DEVICE_LIST})
    script = "add S1;add S2;select S2;dump;update;cancel;dump;deselect *;dump"
    expect_exit(run.run(["/c", "list.ini"], script=script), 0)
    record = run.record()
    rows = [line for line in record if line.startswith("Row S")]
    # S2 has no printer behind it: its update fails at once instead of staying Updating; Cancel then
    # makes the still selected row Ready again.
    check(rows == ["Row S1 status=Ready selected=0 host= port=", "Row S2 status=Ready selected=1 host= port=",
                   "Row S1 status=Ready selected=0 host= port=", "Row S2 status=Ready selected=1 host= port=",
                   "Row S1 status=Ready selected=0 host= port=", "Row S2 status=Ready selected=0 host= port="],
          record)
    log = run.log()
    check("Total devices to flash: 1\n" in log and "Updating : Device update failed: no device\n" in log and
          "All threads ended\n" in log, log)


def case_script_numbers_take_whole_ascii_numbers(root):
    # The test UI's _wtoi read these as a 5 ms sleep, a 5 ms sleep and a wait of 5 ms for the update.
    run = Run(root, "script-numbers", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x", "list.ini": DEVICE_LIST})
    expect_exit(run.run(["/c", "list.ini"], script="sleep \uff15;sleep 5x;update -5;sleep 1;shutdown"), 0)
    record = without_progress(strip_serving_thread(run.record()))
    tail = record[record.index("Act sleep \uff15"):]
    expect_record(tail, ["Act sleep \uff15", "UnknownAction sleep \uff15", "Act sleep 5x", "UnknownAction sleep 5x",
                         "Act update -5", "UnknownAction update -5", "Act sleep 1", "Act shutdown", "Shutdown 1",
                         "MainScreenClosed", "DestroyUIInstance"])


def case_startup_cancelled_ends_without_main_screen(root):
    run = Run(root, "cancel", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x", "list.ini": DEVICE_LIST})
    expect_exit(run.run(["/c", "list.ini"], script="startup=cancel"), 0)
    record = strip_serving_thread(run.record())
    check(not any(line.startswith("ShowScreen 1") for line in record), record)
    check("CloseScreen" in record and record[-1] == "DestroyUIInstance", record)


def case_silent_mode_runs_without_screens(root):
    run = Run(root, "silent", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x"})
    expect_exit(run.run(["/silent"]), 0)
    record = strip_serving_thread(run.record())
    expect_record(record, ["CreateUIInstance cast=1 app= argument=", "CloseOverallProgressBar", "EnableDeviceList",
                           "DestroyUIInstance"])
    expected = ("KRV is running in silent mode.\nPrinter model: Orv 100\nTimeout: 4\n"
                "Timeout is set too low! Adjusted to 5 mins (min timeout value)\n"
                "User selected <Update> button\nTotal devices to flash: 0\n")
    check(before_end(after_start(run.log())) == expected, run.log())


def case_silent_mode_with_unusable_configuration(root):
    run = Run(root, "silent-bad", files={"UnitRefresh.ini": MODEL + "[DeviceInfo]\nUpdateFile=gone.bin\n"})
    expect_exit(run.run(["/silent"]), CONFIGURATION_UNUSABLE)
    check(after_start(run.log()) == "KRV is running in silent mode.\nPrinter model: Orv 100\n"
          "Timeout is not set! Adjusted to 5 mins (min timeout value)\n"
          "Invalid firmware file specified.\nFailed to read configuration!\nPlease check the configuration file.\n"
          "Initialization failed!\n", run.log())


def case_second_instance_ends_with_183(root):
    first = Run(root, "first", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x", "list.ini": DEVICE_LIST})
    second = Run(root, "second", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x", "list.ini": DEVICE_LIST})
    # Long enough on its main screen for both later starts, however slowly they run.
    process = first.start(["/c", "list.ini"], script="sleep 40000")
    try:
        deadline = time.time() + 40
        while not any(line.startswith("ShowScreen 1") for line in first.record()):
            check(time.time() < deadline and process.poll() is None, "first instance never showed its main screen")
            time.sleep(0.2)
        expect_exit(second.run(["/c", "list.ini"]), 183)
        check(not any(line.startswith("ShowScreen") for line in second.record()), second.record())
        # The same program started again beside the running one: its update log is the running
        # one's, and stays as that one wrote it.
        log = first.log()
        expect_exit(subprocess.run([WINE_RUN, first.exe, "/silent"], cwd=first.folder, timeout=RUN_TIMEOUT,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode, 183)
        check(process.poll() is None, "the first instance ended before the check")
        check(first.log() == log, "the second instance wrote into the first one's update log:\n" + first.log())
    finally:
        try:
            process.wait(timeout=RUN_TIMEOUT + 40)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def case_device_list_gap_is_named_in_the_log(root):
    """A device list numbered 1, 2, 4, 5 is read up to 2; the log names the keys it did not read."""
    addresses = ["127.67.255.%d" % n for n in (1, 2, 4, 5)]
    listed = "[IPAddress]\n" + "".join("%d=%s\n" % (n, a) for n, a in zip((1, 2, 4, 5), addresses))
    run = Run(root, "gap", files={"UnitRefresh.ini": CONFIG, "fw.bin": "x", "list.ini": listed})
    expect_exit(run.run(["/c", "list.ini"], script="dump"), 0)
    path = windows_path(os.path.join(run.folder, "list.ini"))
    expected = ("Reading IP addreses from user-specified file\n" + "*" * 44 + "\n" +
                "List [IPAddress] in %s ends at missing or empty key 3! Keys not read: 4, 5\n" % path +
                "127.67.255.1\n127.67.255.2\nReading hostnames from user-specified file\n")
    log = run.log()
    check(expected in log, "update log lacks %r:\n%s" % (expected, log))
    check("127.67.255.1 not found\n127.67.255.2 not found\n" in log and "127.67.255.4" not in log, log)
    rows = [line.split()[1] for line in run.record() if line.startswith("Row ")]
    check(rows == ["Unknown0", "Unknown1"], run.record())


def case_update_log_is_appended_never_truncated(root):
    run = Run(root, "append", files={"UnitRefresh.ini": "junk\x00\xff", "UnitRefresh.log": "kept line\r\n"})
    expect_exit(run.run(["/silent"]), CONFIGURATION_UNUSABLE)
    expect_exit(run.run(["/silent"]), CONFIGURATION_UNUSABLE)
    log = run.log()
    check(log.startswith("kept line\n\n\nLogging started on "), log)
    check(log.count("Logging started on ") == 2 and log.count("Initialization failed!\n") == 2, log)


CASES = [value for name, value in sorted(globals().items()) if name.startswith("case_")]


def main():
    root = tempfile.mkdtemp(prefix="kv_app_runs_", dir=os.environ.get("KV_BUILD_DIR"))
    subprocess.run([WINE_RUN, "--init"], check=False)
    suite = ET.Element("testsuite", name="app_program_runs")
    failed = 0
    for case in CASES:
        name = case.__name__[len("case_"):]
        started = time.time()
        element = ET.SubElement(suite, "testcase", classname="app_program_runs", name=name)
        try:
            case(root)
            print("PASS", name)
        except Exception as error:  # every failure of a case is reported, the others still run
            failed += 1
            text = str(error) if isinstance(error, Failure) else traceback.format_exc()
            ET.SubElement(element, "failure", message=text[:200]).text = text
            print("FAIL", name, "\n", text)
        element.set("time", "%.2f" % (time.time() - started))
    suite.set("tests", str(len(CASES)))
    suite.set("failures", str(failed))
    if os.environ.get("KV_TEST_RESULT"):
        ET.ElementTree(suite).write(os.environ["KV_TEST_RESULT"], encoding="utf-8", xml_declaration=True)
    if failed == 0:
        shutil.rmtree(root, ignore_errors=True)
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
