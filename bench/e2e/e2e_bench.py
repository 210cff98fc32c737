#!/usr/bin/env python3
"""Whole-program benchmark of UnitRefresh.exe: a fleet of 256 simulated printers against 1, one run.

With --also 1024 a fleet of that size runs too and is printed beside the 256 one, to show how the
cost grows; its only goal is the memory per printer.

Every run of the program is in user mode (/c with a device list file) against simulated printers on
127.80.0.0/16; the headless test UI selects every row and presses Update; the program is the build
with compressed long sleeps (its 30 s validation polls pass in half a second). Printed as ratios
(256 printers / 1 printer):

- update: from the UI's Update until the program enables the list again (every worker joined):
  readiness, transfer, install and validation of all printers at once; the goal is under 2x;
- query: the parallel queries after the device initialisation (from the start-up progress step
  before them to the list refresh that ends them);
- memory: the program's peak working set and peak private bytes, read by kv_e2e_probe through
  GetProcessMemoryInfo from another process of the same wine prefix (Wine fills them from the
  kernel's /proc/<pid>/status: VmHWM, RssAnon + VmSwap), and its peak thread count.

Also printed, to tell the program's share from Wine's and the simulator's: per printer, when the
program first asked it, when its readiness check ended, when its firmware was complete and when the
program's last (validating) request reached it; how many validations waited out a read time-out on
a request the printer never answered, and how many requests the printers' restarts cut before their
answer (from each printer's record of its connections); the processor time of the program, the
fleet and the wine server during the update (from /proc: Wine gives no processor times of another
process); how fast the fleet alone takes the same firmware from native senders (socat); and what an
idle thread alone costs a Windows process under this Wine, against the program's private bytes per
added printer.

The baseline runs several times (median). Times of the program's phases come from the test UI's
record file, stamped as each line appears (polled every 2 ms). Every run must end with each printer
updated, its firmware received whole (SHA-256) and the exact update-log lines, or the benchmark
reports the fault and exits non-zero.

The benchmark uses a wine prefix of its own (KV_BENCH_DIR/wineprefix), so the program's
single-instance mutex never meets a test's, and it ends the wine server it started.
"""
import argparse
import glob
import hashlib
import ipaddress
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SOURCE = os.environ["KV_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE, "tools", "simprinter"))
from simprinter import make_firmware  # noqa: E402
from simprinter.launch import FleetProcess  # noqa: E402

WINE_RUN = os.environ["KV_WINE_RUN"]
WINESERVER = os.environ["KV_WINESERVER"]
EXE = os.environ["KV_UNITREFRESH_FAST_EXE"]
TEST_UI = os.environ["KV_TESTUI_DLL"]
PROBE = os.environ["KV_PROBE_EXE"]
BENCH_DIR = os.environ["KV_BENCH_DIR"]

BASE = "127.80.0.1"
MODEL = "Simulated Printers SimPrinter-Alpha"
# At least five times the slowest program run measured on a loaded machine (1024 printers, 213 s at
# a load average of 38 on 8 processors).
RUN_TIMEOUT = 1200
# The test UI waits for the start-up screen and for the update as long as the whole run may take:
# only the run's deadline is a verdict on time.
UI_WAIT = "startup=%d" % (RUN_TIMEOUT * 1000)
SEARCH_TIMEOUT = 7.0   # seconds a search by address waits for an answer
# A request the printer never answered, given up by the program this long after it: the connection's
# read time-out (30 s) ran out.
STALL_SECONDS = 20
MIB = 1024.0 * 1024.0


class Fault(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Fault(message)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def sim(address, method="GET", body=None, what="state"):
    """The printer's control channel (never asked by the program)."""
    request = urllib.request.Request("http://%s/_sim/%s" % (address, what), method=method,
                                     data=None if body is None else json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        content = answer.read()
    return json.loads(content) if content else None


def complete_streams(state):
    return [(e.get("length"), e.get("sha256")) for e in state["events"]
            if e.get("event") == "firmware" and e.get("complete", True)]


def cpu_seconds(pid):
    """User + system time of a native process from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class StampedRecord:
    """Follows the test UI's record file and stamps each line with the time it appeared."""

    def __init__(self, path):
        self.path = path
        self.lines = []
        self._consumed = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._follow, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()
        self._read_new()

    def _follow(self):
        while not self._stop.wait(0.002):
            self._read_new()

    def _read_new(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._consumed)
                data = f.read()
        except FileNotFoundError:
            return
        now = time.time()
        whole = data[:data.rfind(b"\n") + 1]
        self._consumed += len(whole)
        self.lines.extend((now, line) for line in whole.decode("utf-8").splitlines())

    def index(self, prefix, start=0):
        for i in range(start, len(self.lines)):
            if self.lines[i][1].startswith(prefix):
                return i
        raise Fault("the test UI recorded no %r" % prefix)

    def last_index(self, prefix, before):
        for i in range(before - 1, -1, -1):
            if self.lines[i][1].startswith(prefix):
                return i
        raise Fault("the test UI recorded no %r" % prefix)

    def text(self):
        return [line for _, line in self.lines]


class ProgramFolder:
    """The program, the test UI as its UI library, its configuration and the firmware."""

    def __init__(self, root, firmware):
        self.folder = os.path.join(root, "program")
        os.makedirs(self.folder)
        shutil.copy(EXE, self.path("UnitRefresh.exe"))
        shutil.copy(TEST_UI, self.path("UnitRefreshUI.dll"))
        self.write("UnitRefresh.ini", "[ModelName]\n1=%s\n[DeviceInfo]\nUpdateFile=fw.bin\nTimeOut=5\n" % MODEL)
        self.write("fw.bin", firmware)

    def write(self, name, content):
        with open(self.path(name), "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode())

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def path(self, name):
        return os.path.join(self.folder, name)


class Probe:
    """kv_e2e_probe beside the run, writing to files: the first Wine process of a prefix starts
    Wine's services, which inherit its standard handles and would hold a pipe open for long."""

    def __init__(self, folder, env, image="UnitRefresh.exe"):
        self.out = open(os.path.join(folder, "probe.out"), "w+")
        self.err = open(os.path.join(folder, "probe.err"), "w+")
        self.process = subprocess.Popen([WINE_RUN, PROBE, "watch", image, "60000", "100"], env=env,
                                        stdout=self.out, stderr=self.err)

    def result(self):
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        with self.out, self.err:
            self.out.seek(0)
            self.err.seek(0)
            out, err = self.out.read(), self.err.read()
        check(self.process.returncode == 0, "kv_e2e_probe failed (%s): %s" % (self.process.returncode, err.strip()))
        samples, peaks = [], {}
        for line in out.splitlines():
            fields = line.split()
            if fields and fields[0] == "sample":
                samples.append(tuple(float(v) for v in fields[1:]))  # time, working set, private, threads
            elif fields:
                peaks = dict((k, int(v)) for k, v in (field.split("=") for field in fields))
        check(peaks and samples, "kv_e2e_probe printed nothing")
        return samples, peaks


def run_program(program, addresses, env, native_pids):
    """One user-mode run over the given printers: its phases, memory, rows and update log."""
    program.write("devices.ini", "[IPAddress]\n" + "".join("%d=%s\n" % (i + 1, a) for i, a in enumerate(addresses)))
    for name in ("ui.txt", "UnitRefresh.log"):
        if os.path.exists(program.path(name)):
            os.unlink(program.path(name))
    run_env = dict(env, KV_TESTUI_RECORD=windows_path(program.path("ui.txt")),
                   KV_TESTUI_SCRIPT="%s;dump;select *;update %d;dump" % (UI_WAIT, RUN_TIMEOUT * 1000),
                   KV_WINEDLLOVERRIDES="wsdapi=")  # Wine's WS-Discovery API is a stub: the program's own SOAP road
    probe = Probe(program.folder, env)
    native_cpu = []  # (time, {name: processor seconds}) of the fleet and the wine server
    with StampedRecord(program.path("ui.txt")) as record:
        started = time.time()
        process = subprocess.Popen([WINE_RUN, program.path("UnitRefresh.exe"), "/c", "devices.ini"], env=run_env,
                                   cwd=program.folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Wine runs the Windows process in the process wine-run became.
        native_pids = dict(native_pids, program=process.pid)
        code = None
        while code is None and time.time() < started + RUN_TIMEOUT:
            try:
                native_cpu.append((time.time(), {name: cpu_seconds(pid) for name, pid in native_pids.items()}))
            except FileNotFoundError:  # the program has just ended
                pass
            try:
                code = process.wait(timeout=0.1)
            except subprocess.TimeoutExpired:
                pass
        if code is None:
            process.kill()
            process.wait()
        ended = time.time()
    samples, peaks = probe.result()
    with open(program.path("ui.stamped.txt"), "w") as f:  # for a look when a run goes wrong
        f.write("".join("%9.3f %s\n" % (stamp - started, line) for stamp, line in record.lines))
    check(code is not None, "UnitRefresh.exe did not end within %d s; the test UI recorded last:\n%s"
          % (RUN_TIMEOUT, "\n".join(record.text()[-20:])))
    check(code == 0, "UnitRefresh.exe ended with exit code %r" % code)
    for timed_out in ("StartupTimedOut", "UpdateTimedOut"):
        check(timed_out not in record.text(), "the test UI waited %d s in vain (%s)" % (RUN_TIMEOUT, timed_out))

    # The start-up screen runs the device initialisation, one progress step, then the queries, which
    # end with the first list refresh.
    startup = record.index("ShowScreen 3")
    queries_done = record.index("MediatorUpdate", startup)
    queries_start = record.last_index("Progress", queries_done)
    update_start = record.index("ScheduleUnitRefresh", queries_done)
    update_done = record.index("EnableDeviceList", update_start)
    at = [record.lines[i][0] for i in (startup, queries_start, queries_done, update_start, update_done)]
    return {"phases": {"init": (at[0], at[1]), "query": (at[1], at[2]), "update": (at[3], at[4])},
            "whole": ended - started, "samples": samples, "peaks": peaks, "native_cpu": native_cpu,
            "rows": rows_of(record.text()), "log": program.read("UnitRefresh.log").replace("\r\n", "\n")}


def run_startup(program, addresses, env):
    """One start-up over the listed addresses, to the main screen: (seconds from the start-up screen to
    the main screen, seconds of the device initialisation alone, serials in row order, update log)."""
    program.write("devices.ini", "[IPAddress]\n" + "".join("%d=%s\n" % (i + 1, a) for i, a in enumerate(addresses)))
    for name in ("ui.txt", "UnitRefresh.log"):
        if os.path.exists(program.path(name)):
            os.unlink(program.path(name))
    run_env = dict(env, KV_TESTUI_RECORD=windows_path(program.path("ui.txt")), KV_TESTUI_SCRIPT=UI_WAIT + ";dump",
                   KV_WINEDLLOVERRIDES="wsdapi=")
    with StampedRecord(program.path("ui.txt")) as record:
        process = subprocess.Popen([WINE_RUN, program.path("UnitRefresh.exe"), "/c", "devices.ini"], env=run_env,
                                   cwd=program.folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            code = process.wait(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            code = None
    check(code == 0, "UnitRefresh.exe ended with %r; the test UI recorded last:\n%s"
          % (code, "\n".join(record.text()[-20:])))
    startup = record.index("ShowScreen 3")
    main_screen = record.index("ShowScreen 1", startup)
    queries_start = record.last_index("Progress", record.index("MediatorUpdate", startup))
    at = [record.lines[i][0] for i in (startup, queries_start, main_screen)]
    serials = [line.split()[1] for line in record.text() if line.startswith("Row ")]
    return at[2] - at[0], at[1] - at[0], serials, program.read("UnitRefresh.log").replace("\r\n", "\n")


def startup_case(program, printers, silent_count, env):
    """The start-up over every listed printer answering, then with `silent_count` of them (spread over
    the list) taking the connection and never answering; the rows and the update log must be those of
    the list's order either way."""
    addresses = [p["address"] for p in printers]
    silent = set(addresses[i * len(addresses) // silent_count] for i in range(silent_count)) if silent_count else set()

    def expected_lines(silent_now):
        lines, unknown = [], 0
        serials = []
        for p in printers:
            if p["address"] in silent_now:
                lines.append("%s not found\n" % p["address"])
                serials.append("Unknown%d" % unknown)
                unknown += 1
            else:
                lines.append("%s found\n" % p["address"])
                serials.append(p["serial"])
        return "".join(lines), serials

    def one(what, silent_now):
        whole, init, serials, log = run_startup(program, addresses, env)
        lines, wanted = expected_lines(silent_now)
        check(serials == wanted, "%s: rows out of the list's order, e.g. %r" % (
            what, [(a, b) for a, b in zip(serials, wanted) if a != b][:4]))
        check(lines in log, "%s: the update log's look-up lines are not those of the list's order" % what)
        print("  start-up, %s: %.2f s to the main screen (device initialisation %.2f s)" % (what, whole, init),
              flush=True)
        return whole
    for p in printers:
        sim(p["address"], "POST", {"profile": None})
    answering = one("all %d answering" % len(printers), set())
    for address in silent:
        sim(address, "POST", {"profile": "stall"})
    try:
        stalled = one("%d of %d silent" % (len(silent), len(printers)), silent)
    finally:
        for address in silent:
            sim(address, "POST", {"profile": None})
    return answering, stalled


def startup_report(answering, stalled, silent_count, count):
    ratio = stalled / answering
    bound = SEARCH_TIMEOUT + 2 * answering
    print("\n* start-up ratio %.2f (%d of %d addresses silent against all answering): goal under 2x %s"
          % (ratio, silent_count, count, "met" if ratio < 2 else "NOT MET"))
    print("* start-up with the silent addresses %.2f s: goal under one search time-out plus twice the "
          "all-answering start-up (%.0f + 2 x %.2f = %.2f s) %s"
          % (stalled, SEARCH_TIMEOUT, answering, bound, "met" if stalled < bound else "NOT MET"))


def rows_of(record):
    """Each dump of the record as {serial: status}."""
    dumps = []
    for line in record:
        if line.startswith("Rows "):
            dumps.append({})
        elif line.startswith("Row ") and dumps:
            fields = line.split()
            dumps[-1][fields[1]] = fields[2][len("status="):]
    return dumps


def check_outcome(result, printers, before, digest, length):
    """Every printer was queried Ready, updated, validated, and took the firmware whole once."""
    check(len(result["rows"]) == 2, "the test UI recorded %d dumps of the list" % len(result["rows"]))
    serials = {p["serial"] for p in printers}
    for dump, wanted in ((0, "Ready"), (1, "UpdateSuccessful")):
        rows = result["rows"][dump]
        wrong = {s: rows.get(s) for s in serials if rows.get(s) != wanted}
        check(set(rows) == serials and not wrong, "%d of %d rows not %s after %s, e.g. %s" % (
            len(wrong), len(serials), wanted, ("the queries", "the update")[dump], dict(list(wrong.items())[:8])))
    log = result["log"]
    missing = [p["address"] for p in printers
               if "Updating %s: Sent successful, Device update successful\n" % p["address"] not in log]
    check(not missing, "the update log lacks the success line of %d printers, e.g. %s" % (len(missing), missing[:8]))
    check("Total devices to flash: %d\n" % len(printers) in log and "All threads ended\n" in log,
          "the update log lacks its totals:\n%s" % log[-2000:])
    for p in printers:
        state = sim(p["address"])
        got = complete_streams(state)[before[p["address"]]:]
        check(got == [(length, digest)], "%s received %r" % (p["address"], got))
        check(state["version"] == "2.0.0", "%s runs %s after the update" % (p["address"], state["version"]))


def printer_timings(printers, update_start):
    """Per printer, seconds after Update: firmware complete, its last request from the program (the
    validating read); the seconds from its restart to that request; whether the program waited out
    a read time-out on a request the printer never answered, and how many requests its restart cut
    before their answer (the program's side of such a connection is reset)."""
    timings = []
    for p in printers:
        events = sim(p["address"])["events"]
        requests = sim(p["address"], what="requests")
        unanswered = [c for c in sim(p["address"], what="connections") if c["unanswered"]]
        received = [e["time"] for e in events if e.get("event") == "firmware" and e["time"] >= update_start]
        up = [e["time"] for e in events if e.get("event") == "up" and e["time"] >= update_start]
        asked = [r["time"] for r in requests if r["time"] >= update_start and not r["target"].startswith("/_sim/")]
        check(received and up and asked, "%s: no firmware, restart or validating request recorded" % p["address"])
        before_stream = [t for t in asked if t < received[-1]]
        timings.append({"first request": min(asked) - update_start,
                        "readiness done": max(before_stream, default=update_start) - update_start,
                        "firmware": received[-1] - update_start, "validated": max(asked) - update_start,
                        "lag": max(asked) - up[-1],
                        "waited": any(c["ended"] == "closed" and c["closed"] - c["last_request"] >= STALL_SECONDS
                                      for c in unanswered),
                        "cut": sum(c["unanswered"] for c in unanswered if c["ended"] == "restart")})
    return timings


def measure(program, printers, env, native_pids, digest, length):
    for p in printers:  # each run starts from printers that need the update and have told nothing
        sim(p["address"], "POST", {"version": "1.0.0"})
        sim(p["address"], "DELETE", what="requests")
        sim(p["address"], "DELETE", what="connections")
    before = {p["address"]: len(complete_streams(sim(p["address"]))) for p in printers}
    result = run_program(program, [p["address"] for p in printers], env, native_pids)
    check_outcome(result, printers, before, digest, length)
    result["printers"] = printer_timings(printers, result["phases"]["update"][0])
    return result


# --- figures of one run -----------------------------------------------------------------------------

def duration(run, phase):
    start, end = run["phases"][phase]
    return end - start


def in_phase(run, phase, column):
    start, end = run["phases"][phase]
    values = [s[column] for s in run["samples"] if start <= s[0] <= end]
    return max(values) if values else float("nan")


def cpu_in_phase(run, phase):
    """Processor seconds of the program, the fleet and the wine server while the phase ran (from
    /proc: Wine gives no processor times of another process)."""
    start, end = run["phases"][phase]

    def spent(series):
        inside = [v for t, v in series if start <= t <= end]
        return inside[-1] - inside[0] if len(inside) > 1 else float("nan")
    native = run["native_cpu"]
    return tuple(spent([(t, c[name]) for t, c in native]) for name in ("program", "fleet", "wineserver"))


def per_printer(run, key, pick):
    return pick(t[key] for t in run["printers"])


def stalls(run):
    return sum(1 for t in run["printers"] if t["waited"])


def cut_requests(run):
    return sum(t["cut"] for t in run["printers"])


def figures(run):
    program_cpu, fleet_cpu, server_cpu = cpu_in_phase(run, "update")
    query_program_cpu, query_fleet_cpu, query_server_cpu = cpu_in_phase(run, "query")
    return {
        "update": duration(run, "update"),
        "first request (median printer)": per_printer(run, "first request", statistics.median),
        "readiness done (median)": per_printer(run, "readiness done", statistics.median),
        "firmware (median printer)": per_printer(run, "firmware", statistics.median),
        "firmware (last printer)": per_printer(run, "firmware", max),
        "validated (median printer)": per_printer(run, "validated", statistics.median),
        "validated (last printer)": per_printer(run, "validated", max),
        "validated after restart (median)": per_printer(run, "lag", statistics.median),
        "validated after restart (most)": per_printer(run, "lag", max),
        "program CPU in the update": program_cpu,
        "fleet CPU in the update": fleet_cpu,
        "wine server CPU in the update": server_cpu,
        "query": duration(run, "query"),
        "program CPU in the queries": query_program_cpu,
        "fleet CPU in the queries": query_fleet_cpu,
        "wine server CPU in the queries": query_server_cpu,
        "device initialisation": duration(run, "init"),
        "whole run under Wine": run["whole"],
        "peak working set": run["peaks"]["peak_working_set"] / MIB,
        "peak private bytes": run["peaks"]["peak_private"] / MIB,
        "private bytes, queries": in_phase(run, "query", 2) / MIB,
        "private bytes, update": in_phase(run, "update", 2) / MIB,
        "peak threads": run["peaks"]["peak_threads"],
    }


UNITS = {"peak working set": "MiB", "peak private bytes": "MiB", "private bytes, queries": "MiB",
         "private bytes, update": "MiB", "peak threads": ""}
HEADLINES = {"update", "query", "device initialisation", "peak working set", "peak private bytes"}
# 256 printers against 1; a larger fleet (--also) shows how the cost grows and has only the memory goal.
GOALS = {"update": 2.0, "query": 3.0, "device initialisation": 3.0}
MEMORY_GOAL_KIB = 256


def medians(runs):
    return {k: statistics.median(figures(r)[k] for r in runs) for k in figures(runs[0])}


def met(holds):
    return "met" if holds else "NOT MET"


def report(baseline, fleets, threads, alone):
    """fleets: {printer count: runs}, the benchmark's own count first."""
    one = medians(baseline)
    many = {count: medians(runs) for count, runs in fleets.items()}
    counts = list(fleets)
    print("\n%s against 1 (1 printer: median of %d runs; %s)" % (
        " and ".join("%d printers" % c for c in counts), len(baseline),
        "; ".join("%d printers: median of %d runs" % (c, len(fleets[c])) for c in counts)))
    print("  times of the printers are seconds after Update; * marks the benchmark's ratios")
    print("  %-30s %12s" % ("", "1 printer") + "".join(" %13s %7s" % ("%d printers" % c, "ratio") for c in counts))
    for key in one:
        unit = UNITS.get(key, "s")
        mark = "*" if key in HEADLINES else " "
        line = "%s %-30s %9.2f %-3s" % (mark, key, one[key], unit)
        for c in counts:
            ratio = "%7.2f" % (many[c][key] / one[key]) if one[key] else "%7s" % "-"
            line += " %9.2f %-3s %s" % (many[c][key], unit, ratio)
        print(line)
    line = "  %-30s %9.2f s  " % ("firmware, fleet alone (socat)", alone[1])
    for c in counts:
        line += (" %9.2f s   %7.2f" % (alone[c], alone[c] / alone[1])) if c in alone else " %13s %7s" % ("-", "-")
    print(line)

    main = counts[0]
    print()
    for key, goal in GOALS.items():
        ratio = many[main][key] / one[key]
        print("* %s ratio %.2f (%d printers against 1): goal under %gx %s" % (key, ratio, main, goal, met(ratio < goal)))
    for c in counts:
        per_printer_kib = (many[c]["peak private bytes"] - one["peak private bytes"]) * 1024 / (c - 1)
        per_thread_kib = (threads[c] - threads[1]) / 1024.0 / (c - 1)
        own = per_printer_kib - per_thread_kib
        print("* private bytes per added printer, %d printers: %.0f KiB, less Wine's own cost of an idle thread "
              "(%.0f KiB): %.0f KiB of the program's own; goal under %d KiB %s"
              % (c, per_printer_kib, per_thread_kib, own, MEMORY_GOAL_KIB, met(own < MEMORY_GOAL_KIB)))
    print("  validations that waited out a read time-out (a request the printer never answered, given up %d s "
          "or more after it): %s of 1 printer in the baseline runs, %s"
          % (STALL_SECONDS, "+".join(str(stalls(r)) for r in baseline),
             ", ".join("%s of %d printers" % ("+".join(str(stalls(r)) for r in fleets[c]), c) for c in counts)))
    print("  requests cut by the printer's restart before their answer (the program's connection is reset): "
          "%s in the baseline runs, %s"
          % ("+".join(str(cut_requests(r)) for r in baseline),
             ", ".join("%s with %d printers" % ("+".join(str(cut_requests(r)) for r in fleets[c]), c) for c in counts)))


def check_capacity(count):
    """Whether this machine's limits carry a fleet of that size and the program's connections to it."""
    need_files = 64 + 8 * count  # the fleet's own need: listening sockets and connections per printer
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    limit = hard if hard != resource.RLIM_INFINITY else need_files
    check(limit >= need_files, "%d printers need %d file descriptors; the hard limit is %d" % (count, need_files, limit))
    # The program holds a connection or two per printer at once, and Wine some pipes per thread.
    check(soft == resource.RLIM_INFINITY or soft >= 6 * count,
          "%d printers need about %d file descriptors in the program; the limit is %d" % (count, 6 * count, soft))
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        low, high = (int(v) for v in f.read().split())
    check(high - low + 1 >= 4 * count, "%d printers need about %d local ports at once; the range has %d"
          % (count, 4 * count, high - low + 1))
    # The fleet skips the .0 and .255 of every 256 addresses.
    address, placed = ipaddress.IPv4Address(BASE), 0
    while True:
        if address.packed[3] not in (0, 255):
            placed += 1
            if placed == count:
                break
        address += 1
    check(address in ipaddress.IPv4Network("127.80.0.0/16"), "%d printers from %s run past 127.80.0.0/16" % (count, BASE))


# --- references: what Wine and the simulator cost without the program ---------------------------------

def idle_thread_cost(root, env, counts):
    """Peak private bytes of a Windows process under this Wine that only holds that many idle threads."""
    peaks = {}
    for count in counts:
        folder = os.path.join(root, "idle-%d" % count)
        os.makedirs(folder)
        probe = Probe(folder, env, image=os.path.basename(PROBE))
        holder = subprocess.run([WINE_RUN, PROBE, "idle-threads", str(count), "3000"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        check(holder.returncode == 0, "kv_e2e_probe idle-threads %d failed (%d)" % (count, holder.returncode))
        peaks[count] = probe.result()[1]["peak_private"]
    return peaks


def wait_idle(printers, within=RUN_TIMEOUT):
    deadline = time.time() + within
    for p in printers:
        while True:
            try:
                state = sim(p["address"])
            except OSError:  # restarting: its control channel is down with the rest
                state = {"online": False}
            if state["online"] and state.get("install_state") == "idle":
                break
            check(time.time() < deadline, "%s did not come back from its install" % p["address"])
            time.sleep(0.2)


def fleet_alone(printers, firmware_path):
    """Seconds until the printers recorded the firmware whole when native senders (socat, 2048-byte
    writes, one process per printer) stream it to all of them at once."""
    wait_idle(printers)
    start = time.time()
    senders = [subprocess.Popen(["socat", "-u", "-b", "2048", "FILE:" + firmware_path, "TCP:%s:9100" % p["address"]],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) for p in printers]
    for sender in senders:
        check(sender.wait(timeout=RUN_TIMEOUT) == 0, "socat could not stream the firmware")
    last = start
    for p in printers:
        while True:
            try:
                events = sim(p["address"])["events"]
            except OSError:  # already installing and restarting: the stream was recorded before
                events = []
            done = [e["time"] for e in events if e.get("event") == "firmware" and e["time"] >= start]
            if done:
                break
            check(time.time() < start + RUN_TIMEOUT, "%s never recorded the stream" % p["address"])
            time.sleep(0.05)
        last = max(last, done[-1])
    return last - start


class PersistentWineServer:
    """A wine server of the benchmark's own prefix, kept up between runs. Wine's services of the
    prefix outlive a server that is merely signalled, so it is told to end with every process of
    this prefix (wineserver -k acts on the prefix's own server only), then reaped by its pid."""

    def __init__(self, env):
        self.env = dict(env, WINEPREFIX=env["KV_WINEPREFIX"])
        self.process = None

    def __enter__(self):
        subprocess.run([WINE_RUN, "--init"], env=self.env, check=True)
        self.process = subprocess.Popen([WINESERVER, "-f", "-p"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self

    def __exit__(self, *exc):
        subprocess.run([WINESERVER, "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=30)
        try:
            self.process.wait(15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--printers", type=int, default=256)
    parser.add_argument("--also", type=int, action="append", default=[],
                        help="a larger fleet printed beside --printers (update, query and memory); repeatable")
    parser.add_argument("--baseline-runs", type=int, default=3)
    parser.add_argument("--fleet-runs", type=int, default=1)
    parser.add_argument("--firmware-kib", type=int, default=1024)
    parser.add_argument("--install-delay", type=float, default=0.2)
    # 1 s: the single printer's restart falls between two validation polls. With 0.5 s a poll is more
    # often on its way when it restarts: the restart cuts it, and the next poll asks again.
    parser.add_argument("--busy-time", type=float, default=1.0)
    parser.add_argument("--reboot-time", type=float, default=1.0)
    parser.add_argument("--startup-silent", type=int, default=32,
                        help="listed addresses that never answer in the start-up case (0: no start-up case)")
    parser.add_argument("--startup-only", action="store_true", help="only the start-up case")
    parser.add_argument("--keep", action="store_true", help="keep the program folder and its records")
    options = parser.parse_args()

    root = tempfile.mkdtemp(prefix="kv_bench_e2e_", dir=BENCH_DIR)
    env = dict(os.environ, KV_WINEPREFIX=os.path.join(BENCH_DIR, "wineprefix"))
    firmware = make_firmware("2.0.0", options.firmware_kib * 1024)
    digest, length = hashlib.sha256(firmware).hexdigest(), len(firmware)
    program = ProgramFolder(root, firmware)
    scenario = os.path.join(root, "fleet.json")
    with open(scenario, "w") as f:
        json.dump({"defaults": {"model": "SimPrinter-Alpha", "version": "1.0.0"}, "services": ["wsd-directed"]}, f)

    print("UnitRefresh.exe (compressed long sleeps) in user mode; %d KiB firmware; printers from %s"
          % (options.firmware_kib, BASE))
    counts = [options.printers] + [c for c in options.also if c != options.printers]
    failed = False
    try:
        for count in counts:
            check_capacity(count)
        with PersistentWineServer(env) as server, FleetProcess(
                ["--scenario", scenario, "--count", str(max(counts)), "--base", BASE,
                 "--install-delay", str(options.install_delay), "--busy-time", str(options.busy_time),
                 "--reboot-time", str(options.reboot_time)]) as fleet:
            everyone = fleet.printers
            printers = everyone[:options.printers]

            def one_run(group, what):
                run = measure(program, group, env, {"fleet": fleet.proc.pid, "wineserver": server.process.pid},
                              digest, length)
                print("  %s: update %.2f s, query %.2f s, whole run %.1f s"
                      % (what, duration(run, "update"), duration(run, "query"), run["whole"]), flush=True)
                return run
            startup = startup_case(program, printers, options.startup_silent, env) if options.startup_silent else None
            if not options.startup_only:
                baseline = [one_run(printers[:1], "1 printer, run %d" % (i + 1))
                            for i in range(options.baseline_runs)]
                fleets = {c: [one_run(everyone[:c], "%d printers, run %d" % (c, i + 1))
                              for i in range(options.fleet_runs)] for c in counts}
                threads = idle_thread_cost(root, env, [1] + counts)
                alone = {n: fleet_alone(printers[:n], program.path("fw.bin")) for n in (1, len(printers))}
                report(baseline, fleets, threads, alone)
            if startup is not None:
                startup_report(startup[0], startup[1], options.startup_silent, len(printers))
    except Fault as fault:
        failed = True
        print("FAULT:", fault)
    # The program keeps its disk cache and device records under ProgramData, in a folder named after
    # the program's own folder.
    data = glob.glob(os.path.join(BENCH_DIR, "wineprefix", "drive_c", "ProgramData", "*", os.path.basename(root)))
    if failed or options.keep:
        print("kept for a look:", " ".join([root] + data))
    else:
        for folder in [root] + data:
            shutil.rmtree(folder, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
