"""Network namespaces for tests that run a Windows program of this build against simulated printers
over real WS-Discovery multicast.

A "hub" namespace holds a bridge; a "client" namespace runs the program under Wine with a prefix of
its own and its own wineserver started inside that namespace (the wineserver makes the sockets);
each printer has a namespace of its own with one simulated printer and its WS-Discovery responder.
Multicast never leaves these namespaces. Every namespace carries the test's tag (a prefix and the
driver's process id) and is deleted at the end; namespaces of an earlier run of the same driver
that was killed are deleted at the start. IPv4 only: every namespace has IPv6 turned off.

Used by devices/tests/netns_discovery_test.py and app/tests/netns/normal_mode_test.py.
"""

import json
import os
import re
import signal
import subprocess
import sys
import time
import uuid
from xml.sax.saxutils import escape

WINESERVER = "/usr/lib/wine/wineserver64"
if not os.path.exists(WINESERVER):
    WINESERVER = "/usr/lib/wine/wineserver"
FLEET = os.path.join(os.environ.get("KV_SOURCE_DIR", ""), "tools", "simprinter", "fleet")


def run(*args, check=True, **kw):
    return subprocess.run(list(args), check=check, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def can_make_namespaces():
    return os.geteuid() == 0 and run("sh", "-c", "command -v ip", check=False).returncode == 0


def wait_for(predicate, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def printer_uuid(serial):
    return str(uuid.uuid5(uuid.NAMESPACE_URL, "kv-netns-printer:" + serial))


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class Child:
    """A process started inside a namespace; stopped by its own process id."""

    def __init__(self, ns, args, **kw):
        self.process = subprocess.Popen(["ip", "netns", "exec", ns] + list(args), **kw)

    def stop(self, sig=signal.SIGTERM, timeout=10):
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Printer:
    """One simulated printer in a namespace of its own; what it recorded is read from its files."""

    def __init__(self, address, serial, settings):
        self.address, self.serial, self.settings = address, serial, settings
        self.uuid = printer_uuid(serial)
        self.ns = None
        self.child = None
        self.record_dir = None

    def events(self, kind=None):
        found = []
        path = os.path.join(self.record_dir, f"{self.serial}.events.jsonl")
        if os.path.exists(path):
            with open(path) as f:
                for line in f:
                    event = json.loads(line)
                    if kind is None or event.get("event") == kind:
                        found.append(event)
        return found


class World:
    """The hub, the client and the printers' namespaces, the processes in them, their clean-up."""

    def __init__(self, prefix, subnet, work, wineprefix):
        self.tag = f"{prefix}{os.getpid()}"
        self.prefix_letters = prefix
        self.subnet = subnet
        self.client_address = f"{subnet}.1"
        self.work = work
        self.wineprefix = wineprefix
        self.names = []
        self.children = []
        self.links = 0
        self.wineserver = None
        self.hub = None
        self.client = None

    # --- namespaces ------------------------------------------------------------------------------

    def remove_stale(self, marker):
        """Namespaces with this test's prefix whose driver (found by the process id in the name and
        the marker in its command line) is gone."""
        for line in run("ip", "netns", "list", check=False).stdout.splitlines():
            match = re.match(r"^(%s(\d+)-\S+)" % re.escape(self.prefix_letters), line)
            if not match or match.group(1).startswith(self.tag + "-"):
                continue
            short = int(match.group(2))
            if any(_cmdline(pid).find(marker.encode()) >= 0 for pid in _live_pid(short)):
                continue
            _kill_all_in(match.group(1))
            run("ip", "netns", "delete", match.group(1), check=False)

    def add(self, role):
        name = f"{self.tag}-{role}"
        run("ip", "netns", "add", name)
        self.names.append(name)
        self.exec(name, "ip", "link", "set", "lo", "up")
        for key in ("all", "default"):
            self.exec(name, "sysctl", "-q", "-w", f"net.ipv6.conf.{key}.disable_ipv6=1")
        return name

    def exec(self, name, *args, check=True):
        return run("ip", "netns", "exec", name, *args, check=check)

    def link(self, name, address):
        """A veth pair from the namespace (eth0, with the address and the multicast route) to the hub."""
        index = self.links
        self.links += 1
        outer, inner = f"{self.tag}h{index}", f"{self.tag}n{index}"
        run("ip", "link", "add", inner, "type", "veth", "peer", "name", outer)
        run("ip", "link", "set", inner, "netns", name)
        run("ip", "link", "set", outer, "netns", self.hub)
        self.exec(name, "ip", "link", "set", inner, "name", "eth0")
        self.exec(name, "ip", "addr", "add", f"{address}/24", "dev", "eth0")
        self.exec(name, "ip", "link", "set", "eth0", "up")
        self.exec(name, "ip", "route", "add", "224.0.0.0/4", "dev", "eth0")
        self.exec(self.hub, "ip", "link", "set", outer, "master", "br0")
        self.exec(self.hub, "ip", "link", "set", outer, "up")

    def build(self):
        self.hub = self.add("hub")
        self.exec(self.hub, "ip", "link", "add", "br0", "type", "bridge")
        self.exec(self.hub, "ip", "link", "set", "br0", "up")
        self.client = self.add("client")
        self.link(self.client, self.client_address)

    def quiet_host(self, role, address):
        """A namespace with an address and nothing listening."""
        name = self.add(role)
        self.link(name, address)
        return name

    # --- printers --------------------------------------------------------------------------------

    def start_printers(self, printers, fleet_options=(), services=("wsd",), raw_port=0, firmware=()):
        """Starts each printer in a namespace of its own and waits until all listen."""
        waiting = []
        for index, printer in enumerate(printers):
            printer.ns = self.add(f"p{index + 1}")
            self.link(printer.ns, printer.address)
            entry = {"serial": printer.serial, "uuid": printer.uuid}
            entry.update(printer.settings)
            scenario = {"base": printer.address, "services": list(services), "printers": [entry]}
            if firmware:
                scenario["firmware"] = list(firmware)
            path = os.path.join(self.work, f"printer-{printer.serial}.json")
            with open(path, "w") as f:
                json.dump(scenario, f)
            printer.record_dir = os.path.join(self.work, f"records-{printer.serial}")
            ready = os.path.join(self.work, f"ready-{printer.serial}.json")
            printer.child = Child(printer.ns, [sys.executable, FLEET, "--scenario", path, "--record-dir",
                                               printer.record_dir, "--ready-file", ready, "--raw-port", str(raw_port),
                                               "--stop-on-stdin-eof"] + list(fleet_options),
                                  stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=open(path + ".log", "w"))
            self.children.append(printer.child)
            waiting.append((printer, ready))
        for printer, ready in waiting:
            wait_for(lambda: os.path.exists(ready) or printer.child.process.poll() is not None, 30,
                     f"printer {printer.address} to listen")
            check(os.path.exists(ready), f"printer {printer.address} did not start:\n" +
                  open(os.path.join(self.work, f"printer-{printer.serial}.json.log")).read())

    # --- Wine in the client namespace -----------------------------------------------------------

    def wine_env(self, **extra):
        env = dict(os.environ, WINEPREFIX=self.wineprefix, KV_WINEPREFIX=self.wineprefix,
                   KV_WINEDLLOVERRIDES="wsdapi=")  # Wine's WS-Discovery API is a stub: the SOAP-over-UDP road
        env.update(extra)
        return env

    def start_wineserver(self):
        env = self.wine_env()
        # Always: a prefix of an older layout is made anew here, before a server runs in it.
        run("ip", "netns", "exec", self.client, os.environ["KV_WINE_RUN"], "--init", env=env)
        # A server of an earlier run of this prefix may still be on its way out: then this one ends
        # at once, and is started again.
        for _attempt in range(20):
            self.wineserver = Child(self.client, [WINESERVER, "-f", "-p"], env=env)
            time.sleep(0.5)
            if self.wineserver.process.poll() is None:
                return
        raise AssertionError("the wineserver of the client namespace does not stay up")

    def run_program(self, args, output, timeout, cwd=None, **extra_env):
        """Runs a Windows program in the client namespace with its standard output in a file and its
        standard error (Wine's own messages, such as a crash's) in the same name plus ".stderr";
        files, because Wine's helper processes would hold a pipe open. The exit code, or None when
        it was killed."""
        with open(output, "w") as f, open(output + ".stderr", "w") as errors:
            process = subprocess.Popen(["ip", "netns", "exec", self.client, os.environ["KV_WINE_RUN"]] + list(args),
                                       env=self.wine_env(**extra_env), cwd=cwd, stdout=f,
                                       stderr=errors, stdin=subprocess.DEVNULL)
        try:
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            return None

    @staticmethod
    def wine_messages(output, limit=4000):
        """The end of what Wine wrote to standard error for the run whose output file this is."""
        try:
            with open(output + ".stderr", errors="replace") as f:
                return f.read()[-limit:]
        except OSError:
            return ""

    # --- clean-up --------------------------------------------------------------------------------

    def close(self):
        for child in self.children:
            if child.process.stdin:
                try:
                    child.process.stdin.close()
                except OSError:
                    pass
            child.stop()
        if self.wineserver is not None:
            self.wineserver.stop()
            self.wineserver = None
        # Wine's helper processes outlive their server for a moment; whatever is left in our
        # namespaces is ours.
        for name in self.names:
            _kill_all_in(name)
        # Killed processes take a moment to go; the next run's wineserver needs this one gone.
        end = time.monotonic() + 10
        while time.monotonic() < end and any(run("ip", "netns", "pids", n, check=False).stdout.split()
                                             for n in self.names):
            time.sleep(0.1)
        for name in reversed(self.names):
            run("ip", "netns", "delete", name, check=False)
        self.names = []


def _kill_all_in(name):
    for pid in run("ip", "netns", "pids", name, check=False).stdout.split():
        try:
            os.kill(int(pid), signal.SIGKILL)
        except (OSError, ValueError):
            pass


def _cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read()
    except OSError:
        return b""


def _live_pid(pid):
    """The process id in a namespace's name, as a list: empty once that process is gone."""
    return [pid] if os.path.exists(f"/proc/{pid}") else []


def main(suite, make_world, prepare, cases, marker):
    """The whole run of a namespace test: skipped without root, stale namespaces of a killed run
    removed, the world made (make_world(work)) and prepared (prepare(world)), the cases run, and
    everything deleted whatever happens. Returns the exit code."""
    import shutil
    import tempfile
    if not can_make_namespaces():
        print(f"{suite}: needs root and iproute2 to make network namespaces; skipped")
        return 0
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))   # CTest's time-out: clean up all the same
    work = tempfile.mkdtemp(prefix=suite + "-")
    world = make_world(work)
    results = []
    try:
        world.remove_stale(marker)
        world.build()
        prepare(world)
        world.start_wineserver()
        results = run_cases(suite, cases, world)
    finally:
        world.close()
        if os.environ.get("KV_KEEP_WORK"):
            print("work folder kept:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if not results or any(error for _, error, _ in results) else 0


def run_cases(suite, cases, world):
    """Runs each case (a function of the world), prints one line per case and the closing count;
    returns the results for write_junit."""
    results = []
    for case in cases:
        started = time.monotonic()
        error = None
        try:
            case(world)
        except Exception:
            import traceback
            error = traceback.format_exc()
        name = case.__name__[len("case_"):]
        results.append((name, error, time.monotonic() - started))
        print(("FAIL " if error else "ok   ") + name + f" ({time.monotonic() - started:.1f} s)" +
              (f"\n{error}" if error else ""), flush=True)
    write_junit(suite, results)
    failed = sum(1 for _, error, _ in results if error)
    print(f"{len(results) - failed} passed, {failed} failed")
    return results


def write_junit(suite, results):
    path = os.environ.get("KV_TEST_RESULT")
    if not path:
        return
    failures = sum(1 for _, error, _ in results if error)
    with open(path, "w") as f:
        f.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="{suite}" tests="{len(results)}" '
                f'failures="{failures}">\n')
        for name, error, seconds in results:
            f.write(f'  <testcase classname="{suite}" name="{name}" time="{seconds:.2f}">')
            if error:
                f.write(f'<failure message="{escape(error.splitlines()[-1][:200], {chr(34): "&quot;"})}">'
                        f'{escape(error)}</failure>')
            f.write("</testcase>\n")
        f.write("</testsuite>\n")
