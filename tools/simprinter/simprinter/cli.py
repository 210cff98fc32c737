"""The fleet launcher's command line (tools/simprinter/fleet)."""

import argparse
import asyncio
import json
import os
import signal
import subprocess
import sys
import threading
import time

from .config import (PROFILE_PRESETS, ScenarioError, build_fleet, load_scenario_file,
                     parse_firmware)
from .fleet import Fleet, FleetError, cancel_other_tasks, write_ready_file

PARENT_POLL_SECONDS = 0.5
DETACHED_LIFETIME = 1800.0


def parse_args(argv):
    ap = argparse.ArgumentParser(
        prog="fleet", description="Starts simulated printers and prints one line per printer: "
        "address serial model version. Stops on SIGTERM/SIGINT, when its parent ends, or after "
        "--lifetime seconds.")
    ap.add_argument("--scenario", help="scenario JSON file (see README.md)")
    ap.add_argument("--count", type=int, help="number of printers (default: as the scenario lists, or 1)")
    ap.add_argument("--base", help="first address (default 127.0.10.1); printers take the next ones")
    ap.add_argument("--schema-domain", help="host (or scheme://host) of the document namespaces "
                    "(default: $KV_SCHEMA_DOMAIN, else schemas.unitrefresh.example)")
    ap.add_argument("--http-port", type=int, help="HTTP port of every printer (default 80)")
    ap.add_argument("--https", action="store_true", help="also serve HTTPS (self-signed certificate)")
    ap.add_argument("--https-port", type=int, help="HTTPS port (default 443; implies --https)")
    ap.add_argument("--raw-port", type=int, help="firmware port (default 9100; 0: none)")
    ap.add_argument("--profile", choices=sorted(PROFILE_PRESETS),
                    help="fault profile of every printer the scenario gives none")
    ap.add_argument("--firmware", action="append", default=[], metavar="FILE=VERSION",
                    help="a firmware file and the version it installs (repeatable)")
    ap.add_argument("--install-delay", type=float, help="seconds from transfer end to busy")
    ap.add_argument("--busy-time", type=float, help="seconds the printer reports busy")
    ap.add_argument("--reboot-time", type=float, help="seconds the printer is off the network")
    ap.add_argument("--record-dir", help="write every request and event as JSON lines here")
    ap.add_argument("--ready-file", help="write the fleet's description (JSON) here once all listen")
    ap.add_argument("--lifetime", type=float, default=0.0,
                    help="stop after this many seconds (0: no limit)")
    ap.add_argument("--stop-on-stdin-eof", action="store_true",
                    help="stop when standard input reaches its end (the parent closed the pipe)")
    ap.add_argument("--no-parent-watch", action="store_true",
                    help="keep running when the parent process ends")
    ap.add_argument("--detach", action="store_true",
                    help="start the fleet in the background, print its lines and return "
                    "(for CTest fixtures; needs --pidfile; default lifetime 1800 s)")
    ap.add_argument("--pidfile", help="with --detach: where the background fleet's process id goes")
    ap.add_argument("--until-caller-ends", action="store_true",
                    help="with --detach: the background fleet also stops when the process that ran "
                    "this launcher ends (CTest: a fixture's fleet lives as long as the test run, "
                    "however slow the machine, and never outlives it)")
    ap.add_argument("--watch-pid", type=int, help=argparse.SUPPRESS)
    ap.add_argument("--stop", metavar="PIDFILE",
                    help="stop a background fleet started with --detach and wait for its end")
    args = ap.parse_args(argv)
    if args.https_port is not None:
        args.https = True
    if args.detach and not args.pidfile:
        ap.error("--detach needs --pidfile")
    return args


def build_from_args(args):
    scenario, base_dir = {}, os.getcwd()
    if args.scenario:
        scenario = load_scenario_file(args.scenario)
        base_dir = os.path.dirname(os.path.abspath(args.scenario))
    options, setups = build_fleet(
        scenario, count=args.count, base=args.base, schema_domain=args.schema_domain,
        ports={"http": args.http_port, "https": args.https_port, "raw": args.raw_port},
        https=True if args.https else None,
        install={"delay": args.install_delay, "busy": args.busy_time, "reboot": args.reboot_time},
        base_dir=base_dir, record_dir=args.record_dir, default_profile=args.profile)
    for item in args.firmware:
        path, sep, version = item.rpartition("=")
        if not sep or not path or not version:
            raise ScenarioError(f"--firmware {item!r}: FILE=VERSION expected")
        options.firmware.entries += parse_firmware([{"file": path, "version": version}], os.getcwd(),
                                                   "--firmware").entries
    return options, setups


async def run(args, options, setups):
    # Handlers first: a parent may signal the moment it has read the last printer line.
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        loop.add_signal_handler(sig, stop.set)
    fleet = Fleet(options, setups)
    await fleet.start()
    if args.ready_file:
        write_ready_file(args.ready_file, fleet)
    for line in fleet.lines():
        print(line)
    sys.stdout.flush()

    watchers = []
    if not args.no_parent_watch:
        watchers.append(loop.create_task(_watch_parent(stop)))
    if args.watch_pid:
        watchers.append(loop.create_task(_watch_process(stop, args.watch_pid)))
    if args.stop_on_stdin_eof:
        _watch_stdin(loop, stop)
    try:
        if args.lifetime > 0:
            try:
                await asyncio.wait_for(stop.wait(), args.lifetime)
            except asyncio.TimeoutError:
                print(f"fleet: lifetime of {args.lifetime:g} s is over", file=sys.stderr)
        else:
            await stop.wait()
    finally:
        for w in watchers:
            w.cancel()
        await fleet.stop()
        await cancel_other_tasks()


_PARENT_AT_START = os.getppid()


async def _watch_parent(stop, parent=None):
    parent = _PARENT_AT_START if parent is None else parent
    while not stop.is_set():
        if os.getppid() != parent:
            print("fleet: parent process ended, stopping", file=sys.stderr)
            stop.set()
            return
        await asyncio.sleep(PARENT_POLL_SECONDS)


def _process_start(pid):
    """The start time of a live process (None when it is gone or a zombie): tells a reused id apart."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return None if fields[0] in ("Z", "X") else fields[19]


async def _watch_process(stop, pid):
    started = _process_start(pid)
    while not stop.is_set():
        if started is None or _process_start(pid) != started:
            print(f"fleet: process {pid} ended, stopping", file=sys.stderr)
            stop.set()
            return
        await asyncio.sleep(PARENT_POLL_SECONDS)


def _watch_stdin(loop, stop):
    # A daemon thread, not the loop's executor: a read that never returns must not delay the exit.
    # It reads the descriptor itself: a thread blocked inside sys.stdin's buffered reader would
    # hold that reader's lock while the interpreter shuts down, which aborts the process.
    fd = sys.stdin.fileno()

    def read_until_eof():
        try:
            while os.read(fd, 4096):
                pass
        except (OSError, ValueError):
            pass
        loop.call_soon_threadsafe(stop.set)
    threading.Thread(target=read_until_eof, name="stdin-watch", daemon=True).start()


def detach(argv, args):
    """Starts this launcher again in its own session and returns once the fleet listens.

    The background fleet writes its output to <pidfile>.log, never to this process's pipes, so a
    caller that waits for this process's output does not wait for the fleet's end too.
    """
    ready = args.pidfile + ".ready"
    # A set-up run again (ctest --repeat) replaces the fleet its pidfile names.
    if _detached_fleet(args.pidfile) is not None and stop_detached(args.pidfile) != 0:
        return 1
    for stale in (ready, args.pidfile):
        if os.path.exists(stale):
            os.unlink(stale)
    child_argv = [a for a in argv if a != "--detach"]
    child_argv = _drop_option(child_argv, "--pidfile")
    child_argv = _drop_option(child_argv, "--ready-file")
    child_argv = [a for a in child_argv if a != "--until-caller-ends"]
    child_argv += ["--no-parent-watch", "--ready-file", ready]
    if args.until_caller_ends:
        child_argv += ["--watch-pid", str(os.getppid())]
    if args.lifetime <= 0:
        child_argv += ["--lifetime", str(DETACHED_LIFETIME)]
    launcher = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fleet")
    with open(args.pidfile + ".log", "wb") as log:
        child = subprocess.Popen([sys.executable, launcher] + child_argv, stdin=subprocess.DEVNULL,
                                 stdout=log, stderr=log, start_new_session=True)
    deadline = time.monotonic() + 120
    while not os.path.exists(ready):
        if child.poll() is not None or time.monotonic() > deadline:
            if child.poll() is None:
                child.terminate()
                child.wait(10)
            with open(args.pidfile + ".log", encoding="utf-8", errors="replace") as f:
                sys.stderr.write(f.read())
            print("fleet: the background fleet did not start", file=sys.stderr)
            return 1
        time.sleep(0.05)
    with open(args.pidfile, "w") as f:
        f.write(f"{child.pid}\n")
    with open(ready, encoding="utf-8") as f:
        for p in json.load(f)["printers"]:
            print(f"{p['address']} {p['serial']} {p['model']} {p['version']}")
    return 0


def _drop_option(argv, name):
    out, skip = [], False
    for a in argv:
        if skip:
            skip = False
            continue
        if a == name:
            skip = True
            continue
        if a.startswith(name + "="):
            continue
        out.append(a)
    return out


def _detached_fleet(pidfile):
    """The process id of the live background fleet the pidfile names, else None.

    Only a process whose command line names this pidfile's ready file counts: a stale pidfile whose
    id a new process took is never signalled.
    """
    try:
        with open(pidfile) as f:
            pid = int(f.read().strip())
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            arguments = f.read().split(b"\0")
    except (OSError, ValueError):
        return None
    return pid if os.fsencode(pidfile + ".ready") in arguments else None


def stop_detached(pidfile, timeout=30.0):
    if not os.path.exists(pidfile):
        # A clean-up run again (ctest --repeat): the first run stopped the fleet.
        print(f"fleet: no background fleet of {pidfile} runs", file=sys.stderr)
        return 0
    try:
        with open(pidfile) as f:
            pid = int(f.read().strip())
    except (OSError, ValueError) as err:
        print(f"fleet: cannot read {pidfile}: {err}", file=sys.stderr)
        return 1
    if _detached_fleet(pidfile) is None:
        _remove_detached_files(pidfile)
        return 0
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        _remove_detached_files(pidfile)
        return 0
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            _remove_detached_files(pidfile)
            return 0
        time.sleep(0.1)
    print(f"fleet: process {pid} did not stop within {timeout:g} s", file=sys.stderr)
    return 1


def _remove_detached_files(pidfile):
    for path in (pidfile, pidfile + ".ready"):
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass


def main(argv=None):
    argv = list(sys.argv[1:] if argv is None else argv)
    args = parse_args(argv)
    if args.stop:
        return stop_detached(args.stop)
    try:
        options, setups = build_from_args(args)
    except (ScenarioError, ValueError) as err:
        print(f"fleet: {err}", file=sys.stderr)
        return 2
    if args.detach:
        return detach(argv, args)
    try:
        asyncio.run(run(args, options, setups))
    except FleetError as err:
        print(f"fleet: {err}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0
