#!/usr/bin/env python3
"""WS-Discovery searches of the discovery library between network namespaces.

A "hub" namespace holds a bridge; a "client" namespace runs kv_discovery_search.exe under Wine
(its own wine prefix and its own wineserver, started inside the namespace), "printer" namespaces
run simulated printers with the WS-Discovery responder, and one more runs Debian's wsdd as an
independent peer. Multicast never leaves these namespaces; they are deleted at the end, whatever
happens. A tshark capture on the client's interface checks the Probe on the wire.

Environment (from CTest): KV_WINE_RUN, KV_BUILD_DIR, KV_SOURCE_DIR, KV_SCHEMA_DOMAIN, KV_TEST_RESULT.
"""

import glob
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import uuid
from xml.sax.saxutils import escape

TAG = f"kvd{os.getpid()}"
SUBNET = "10.77.0"
CLIENT_ADDRESS = f"{SUBNET}.1"
CLIENT_ADDRESS6 = "fd77::1"
PRINTERS = [
    # address, serial, model, vars of the responder
    (f"{SUBNET}.11", "KVD-P1-0001", "SimPrinter-Alpha", {"wsd_foreign": "1", "wsd_ipv6": "fd77::11"}),
    (f"{SUBNET}.12", "KVD-P2-0002", "SimPrinter-Beta", {"wsd_services": ""}),   # completed by metadata
]
LATE_PRINTER = (f"{SUBNET}.13", "KVD-P3-0003", "SimPrinter-Gamma", {})   # comes and goes during a search
WSDD_ADDRESS = f"{SUBNET}.20"
WSDD_UUID = str(uuid.uuid5(uuid.NAMESPACE_URL, "kv-discovery-netns-wsdd"))

BUILD = os.environ["KV_BUILD_DIR"]
SOURCE = os.environ["KV_SOURCE_DIR"]
WINE_RUN = os.environ["KV_WINE_RUN"]
SEARCH_EXE = os.path.join(BUILD, "discovery", "kv_discovery_search.exe")
FLEET = os.path.join(SOURCE, "tools", "simprinter", "fleet")
WINESERVER = "/usr/lib/wine/wineserver64" if os.path.exists("/usr/lib/wine/wineserver64") else "/usr/lib/wine/wineserver"


def run(*args, check=True, **kw):
    return subprocess.run(list(args), check=check, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


class Namespaces:
    """Every namespace and root-side link this test makes, removed by close()."""

    def __init__(self):
        self.names = []

    def add(self, role, ipv6=False):
        name = f"{TAG}-{role}"
        run("ip", "netns", "add", name)
        self.names.append(name)
        self.exec(name, "ip", "link", "set", "lo", "up")
        for key in ("all", "default"):
            if ipv6:
                # Addresses usable at once (no duplicate-address detection to wait for).
                self.exec(name, "sysctl", "-q", "-w", f"net.ipv6.conf.{key}.accept_dad=0")
            else:
                self.exec(name, "sysctl", "-q", "-w", f"net.ipv6.conf.{key}.disable_ipv6=1")
        return name

    def exec(self, name, *args, check=True):
        return run("ip", "netns", "exec", name, *args, check=check)

    def link(self, hub, name, address, index):
        outer, inner = f"{TAG}h{index}", f"{TAG}n{index}"
        run("ip", "link", "add", inner, "type", "veth", "peer", "name", outer)
        run("ip", "link", "set", inner, "netns", name)
        run("ip", "link", "set", outer, "netns", hub)
        self.exec(name, "ip", "link", "set", inner, "name", "eth0")
        self.exec(name, "ip", "addr", "add", f"{address}/24", "dev", "eth0")
        self.exec(name, "ip", "link", "set", "eth0", "up")
        self.exec(name, "ip", "route", "add", "224.0.0.0/4", "dev", "eth0")
        self.exec(hub, "ip", "link", "set", outer, "master", "br0")
        self.exec(hub, "ip", "link", "set", outer, "up")

    def close(self):
        for name in reversed(self.names):
            run("ip", "netns", "delete", name, check=False)
        self.names = []


class Child:
    """A process started inside a namespace; stopped by its own process id."""

    def __init__(self, ns, args, **kw):
        self.process = subprocess.Popen(["ip", "netns", "exec", ns] + args, **kw)

    def stop(self, sig=signal.SIGTERM, timeout=10):
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class World:
    def __init__(self, work):
        self.work = work
        self.ns = Namespaces()
        self.children = []
        self.wineserver = None
        self.searches = 0
        self.prefix = os.path.join(BUILD, "discovery", "netns-wineprefix")

    def build(self):
        hub = self.ns.add("hub")
        self.ns.exec(hub, "ip", "link", "add", "br0", "type", "bridge")
        self.ns.exec(hub, "ip", "link", "set", "br0", "up")
        # The client has IPv6 too (link-local and a unique local address): its IPv6 threads probe
        # FF02::C beside the IPv4 ones.
        self.client = self.ns.add("client", ipv6=True)
        self.ns.link(hub, self.client, CLIENT_ADDRESS, 0)
        self.ns.exec(self.client, "ip", "-6", "addr", "add", CLIENT_ADDRESS6 + "/64", "dev", "eth0", "nodad")
        self.printer_ns = []
        for i, (address, _serial, _model, wsd_vars) in enumerate(PRINTERS):
            name = self.ns.add(f"p{i + 1}", ipv6="wsd_ipv6" in wsd_vars)
            self.ns.link(hub, name, address, i + 1)
            if "wsd_ipv6" in wsd_vars:
                self.ns.exec(name, "ip", "-6", "addr", "add", wsd_vars["wsd_ipv6"] + "/64", "dev", "eth0", "nodad")
            self.printer_ns.append(name)
        self.late_ns = self.ns.add("p3")
        self.ns.link(hub, self.late_ns, LATE_PRINTER[0], 8)
        self.wsdd_ns = self.ns.add("wsdd")
        self.ns.link(hub, self.wsdd_ns, WSDD_ADDRESS, 9)
        self.lonely = self.ns.add("lonely")          # loopback only: no usable adapter

    def start_printers(self):
        self.records = []
        self.uuids = []
        for i, printer in enumerate(PRINTERS):
            child, record, printer_uuid = self.start_printer(self.printer_ns[i], printer, f"{i + 1}")
            self.records.append(record)
            self.uuids.append(printer_uuid)

    def start_printer(self, ns, printer, name):
        """Starts one simulated printer with the WS-Discovery service and waits until it listens."""
        address, serial, model, wsd_vars = printer
        printer_uuid = str(uuid.uuid5(uuid.NAMESPACE_URL, "kv-discovery-netns:" + serial))
        scenario = {"base": address, "services": ["wsd"],
                    "printers": [{"serial": serial, "model": model, "uuid": printer_uuid, "vars": wsd_vars}]}
        path = os.path.join(self.work, f"printer{name}.json")
        with open(path, "w") as f:
            json.dump(scenario, f)
        record = os.path.join(self.work, f"records{name}")
        ready = os.path.join(self.work, f"ready{name}.json")
        child = Child(ns, [sys.executable, FLEET, "--scenario", path, "--record-dir", record,
                           "--ready-file", ready, "--raw-port", "0", "--stop-on-stdin-eof"],
                      stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=open(path + ".log", "w"))
        self.children.append(child)
        wait_for(lambda: os.path.exists(ready), 20, f"printer {address} to listen")
        return child, record, printer_uuid

    def start_wineserver(self, ns):
        """Wine makes a program's sockets in its wineserver, so the server decides the namespace a
        search sees. A server of this prefix still running elsewhere (the last search's, on its
        way out) would be used instead of a new one: every server of the prefix is ended and gone
        before the new one starts, and the new one must stay up."""
        env = dict(os.environ, WINEPREFIX=self.prefix, KV_WINEPREFIX=self.prefix)
        self.stop_wineserver()
        run("ip", "netns", "exec", ns, WINE_RUN, "--init", env=env)
        for _attempt in range(10):
            subprocess.run([WINESERVER, "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=60)
            subprocess.run([WINESERVER, "-w"], env=env, timeout=60)
            self.wineserver = Child(ns, [WINESERVER, "-f", "-p"], env=env)
            time.sleep(1)
            if self.wineserver.process.poll() is None:
                return
        raise AssertionError(f"no wineserver of {self.prefix} stays up in {ns}")

    def stop_wineserver(self):
        if self.wineserver is not None:
            self.wineserver.stop()
            self.wineserver = None

    def search(self, ns, *args, timeout=60, overrides="wsdapi="):
        process, output = self.start_search(ns, *args, overrides=overrides)
        started = time.monotonic()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        return self.search_output(output, time.monotonic() - started)

    def start_search(self, ns, *args, overrides="wsdapi="):
        """The search runs with its output in a file: Wine's helper processes would hold a pipe open."""
        env = dict(os.environ, WINEPREFIX=self.prefix, KV_WINEPREFIX=self.prefix, KV_WINEDLLOVERRIDES=overrides)
        self.searches += 1
        output = os.path.join(self.work, f"search{self.searches}.txt")
        with open(output, "w") as f:
            process = subprocess.Popen(["ip", "netns", "exec", ns, WINE_RUN, SEARCH_EXE] + list(args), env=env,
                                       stdout=f, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        return process, output

    @staticmethod
    def search_output(output, seconds):
        with open(output) as f:
            return SearchOutput(f.read(), seconds)

    def cache_files(self):
        """The discovery cache inside the prefix's C: drive (its z: drive is the whole file system)."""
        found = []
        for folder, _dirs, names in os.walk(os.path.join(self.prefix, "drive_c"), followlinks=False):
            found += [os.path.join(folder, n) for n in names if n == "NetworkDevicesCache.ini"]
        return found

    def events(self, index, kind):
        count = 0
        for path in glob.glob(os.path.join(self.records[index], "*.events.jsonl")):
            with open(path) as f:
                count += sum(1 for line in f if json.loads(line).get("event") == kind)
        return count

    def close(self):
        for child in self.children:
            if child.process.stdin:
                try:
                    child.process.stdin.close()
                except OSError:
                    pass
            child.stop()
        self.stop_wineserver()
        # Wine's helper processes (services.exe and the like) outlive their server for a moment;
        # everything left in our namespaces is ours.
        for name in self.ns.names:
            for pid in run("ip", "netns", "pids", name, check=False).stdout.split():
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (OSError, ValueError):
                    pass
        self.ns.close()


class SearchOutput:
    def __init__(self, text, seconds):
        self.text = text
        self.seconds = seconds
        self.added = [line[4:].split("|") for line in text.splitlines() if line.startswith("ADD ")]
        self.removed = [line[7:] for line in text.splitlines() if line.startswith("REMOVE ")]
        match = re.search(r"^RESULT (-?\d+) (\d+)$", text, re.M)
        self.result = int(match.group(1)) if match else None
        self.millis = int(match.group(2)) if match else None

    def devices(self, uuid_text):
        return [{"uuid": f[0], "ip": f[1], "manufacturer": f[2], "model": f[3], "serial": f[4],
                 "services": int(f[5]), "adapter": int(f[6]), "hardware": f[7], "host": f[8]}
                for f in self.added if f[0] == uuid_text]

    def device(self, uuid_text, ip=None):
        """The first device added with this UUID (and this address, when given)."""
        found = [d for d in self.devices(uuid_text) if ip is None or d["ip"] == ip]
        return found[0] if found else None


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


def udp_payloads(pcap_path, port):
    """(source, destination, payload) of every UDP datagram to the port in a classic pcap file."""
    with open(pcap_path, "rb") as f:
        data = f.read()
    magic = struct.unpack("<I", data[:4])[0]
    endian = "<" if magic in (0xA1B2C3D4, 0xA1B23C4D) else ">"
    link = struct.unpack(endian + "I", data[20:24])[0]
    offset, packets = 24, []
    while offset + 16 <= len(data):
        _, _, incl, _ = struct.unpack(endian + "IIII", data[offset:offset + 16])
        frame = data[offset + 16:offset + 16 + incl]
        offset += 16 + incl
        ip = frame[14:] if link == 1 else frame[16:] if link == 113 else frame
        if len(ip) >= 20 and ip[0] >> 4 == 4 and ip[9] == 17:
            header = (ip[0] & 0x0F) * 4
            source, destination = socket.inet_ntop(socket.AF_INET, ip[12:16]), socket.inet_ntop(socket.AF_INET, ip[16:20])
        elif len(ip) >= 48 and ip[0] >> 4 == 6 and ip[6] == 17:
            header = 40
            source, destination = socket.inet_ntop(socket.AF_INET6, ip[8:24]), socket.inet_ntop(socket.AF_INET6, ip[24:40])
        else:
            continue
        if struct.unpack(">H", ip[header + 2:header + 4])[0] == port:
            packets.append((source, destination, ip[header + 8:]))
    return packets


# ----- the cases -----------------------------------------------------------------------------

def case_search_by_type_finds_every_printer(world):
    capture_file = os.path.join(world.work, "client.pcap")
    capture = Child(world.client, ["tshark", "-q", "-i", "eth0", "-F", "pcap", "-w", capture_file, "-f", "udp port 3702"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2)
    wsdd = None
    try:
        out = world.search(world.client, "type")
    finally:
        capture.stop(signal.SIGINT)
    check(out.result == 0, f"search by type: result {out.result}\n{out.text}")
    check(out.seconds < 30, f"search by type took {out.seconds:.1f} s")
    for i, (address, serial, model, _vars) in enumerate(PRINTERS):
        device = out.device("urn:uuid:" + world.uuids[i], address)
        check(device is not None, f"printer {address} not found\n{out.text}")
        check(device["ip"] == address, f"{address}: ip {device['ip']}")
        check(device["model"] == model, f"{address}: model {device['model']}")
        check(device["serial"] == serial, f"{address}: serial {device['serial']}")
        check(device["adapter"] == 1, f"{address}: adapter type {device['adapter']}")
    first = out.device("urn:uuid:" + world.uuids[0], PRINTERS[0][0])
    # Printer 1 also answers on IPv6: the IPv6 session takes the address from the extension's list.
    first6 = out.device("urn:uuid:" + world.uuids[0], PRINTERS[0][3]["wsd_ipv6"])
    check(first6 is not None and first6["serial"] == PRINTERS[0][1], f"printer 1 over IPv6\n{out.text}")
    check(first["services"] == 0x19, f"printer 1 services {first['services']:#x} (Print9100 VEDRA EWS)")
    check(first["manufacturer"] == "Simulated Printers", first["manufacturer"])
    second = out.device("urn:uuid:" + world.uuids[1], PRINTERS[1][0])
    check(second["services"] & 0x11 == 0x11, f"printer 2 services {second['services']:#x} (metadata: print, VEDRA)")
    check(world.events(1, "wsd-metadata") >= 2, "printer 2 was not asked for its metadata")

    # The Probe on the wire: SOAP 1.2, the addressing header, the type, sent four times.
    probes = [p for p in udp_payloads(capture_file, 3702) if p[0] == CLIENT_ADDRESS and p[1] == "239.255.255.250"]
    check(len(probes) == 4, f"{len(probes)} Probe datagrams on the wire, expected 4")
    text = probes[0][2].decode("utf-8")
    for needed in ('xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope"',
                   '<wsa:Action SOAP-ENV:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>',
                   '<wsa:To SOAP-ENV:mustUnderstand="true">urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>',
                   "<wsa:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:Address>",
                   "<wsd:Types>orvd:orvDevice</wsd:Types>",
                   'xmlns:orvd="http://%s/schemas/imaging/con/discovery/2006/09/19"' % os.environ.get(
                       "KV_SCHEMA_DOMAIN", "schemas.unitrefresh.example")):
        check(needed in text, f"the Probe lacks {needed}\n{text}")
    check(re.search(r"<wsa:MessageID[^>]*>uuid:[0-9a-f-]{36}</wsa:MessageID>", text), "MessageID form")
    check(len({p[2] for p in probes}) == 1, "the repetitions differ from the first Probe")
    # One IPv6 thread per address (link-local and unique local): each sends its own Probe four times
    # to FF02::C; the kernel picks the link-local source for this link-scope group.
    probes6 = [p for p in udp_payloads(capture_file, 3702) if p[1] == "ff02::c"]
    ids6 = {}
    for _source, _destination, payload in probes6:
        found = re.search(rb"<wsa:MessageID[^>]*>([^<]+)<", payload)
        ids6[found.group(1) if found else b""] = ids6.get(found.group(1) if found else b"", 0) + 1
    check(sorted(ids6.values()) == [4, 4], f"IPv6 Probes per MessageID: {ids6}")
    check(all(b"<wsd:Types>orvd:orvDevice</wsd:Types>" in p[2] for p in probes6), "IPv6 Probe body")
    world.first_search = out


def case_discovery_cache_written_and_hit(world):
    files = world.cache_files()
    check(files, "NetworkDevicesCache.ini was not written")
    text = open(files[0], "rb").read().decode("utf-16" if open(files[0], "rb").read(2) == b"\xff\xfe" else "latin-1")
    check(f"[urn:uuid:{world.uuids[1]}]" in text, f"printer 2 not cached:\n{text}")
    check("SerialNumber=KVD-P2-0002" in text, f"cached serial:\n{text}")
    asked = world.events(1, "wsd-metadata")
    out = world.search(world.client, "type", "--cancel-at", "30")
    check(out.result == 0, f"second search: {out.result}\n{out.text}")
    second = out.device("urn:uuid:" + world.uuids[1])
    check(second is not None and second["serial"] == "KVD-P2-0002", f"cache hit lost the serial\n{out.text}")
    check(world.events(1, "wsd-metadata") == asked, "a cached printer was asked for its metadata again")


def case_cancel_through_progress(world):
    out = world.search(world.client, "type", "--cancel-at", "10")
    check("CANCEL" in out.text, "the client was not asked for progress")
    check(out.millis is not None and out.millis < 4000, f"cancelled search ran {out.millis} ms")
    check(out.result == 0 and "COMPLETE" in out.text, f"devices found before the cancel count\n{out.text}")


def case_cancel_point_is_read_in_ascii_digits_within_percent(world):
    for text in ["\uff13\uff10", "30x", "101", "-1"]:
        process, output = world.start_search(world.client, "type", "--cancel-at", text)
        try:
            code = process.wait(60)
        except subprocess.TimeoutExpired:
            process.kill()
            code = process.wait()
        check(code == 2, f"--cancel-at {text!r} ran a search (exit code {code})\n{world.search_output(output, 0).text}")


def case_search_by_identifier_stops_at_first_match(world):
    out = world.search(world.client, "id", "urn:uuid:" + world.uuids[0])
    check(out.result == 0, f"result {out.result}\n{out.text}")
    check(len(out.added) == 1 and out.added[0][0] == "urn:uuid:" + world.uuids[0], out.text)
    check(out.millis < 6000, f"search by identifier took {out.millis} ms (it ends at the first match)")


def case_search_by_address_uses_directed_probe(world):
    before = world.events(1, "wsd-directed-probe")
    probes = world.events(1, "wsd-probe")
    out = world.search(world.client, "address", PRINTERS[1][0])
    check(out.result == 0, f"result {out.result}\n{out.text}")
    check(out.device("urn:uuid:" + world.uuids[1]) is not None, out.text)
    check(world.events(1, "wsd-directed-probe") == before + 1, "no directed probe reached the printer")
    check(world.events(1, "wsd-probe") == probes, "a search by address sent a multicast probe")


def case_search_by_address_of_silent_host_is_bounded(world):
    out = world.search(world.client, "address", WSDD_ADDRESS)   # nothing listens on its port 80
    check(out.result in (11, 12, 13), f"result {out.result}\n{out.text}")
    check(out.millis < 10000, f"directed probe to a silent host took {out.millis} ms")


def start_wsdd(world, log_name):
    wsdd = Child(world.wsdd_ns, ["wsdd", "-i", "eth0", "-4", "-U", WSDD_UUID, "-n", "KVDWSDD", "-s"],
                 stdout=open(os.path.join(world.work, log_name), "w"), stderr=subprocess.STDOUT)
    world.children.append(wsdd)
    return wsdd


def case_hello_and_bye_during_search_by_type(world):
    """A printer and wsdd come and go during one search: the printer's Hello and Bye make Add and
    Remove; wsdd's (no vendor extension) make neither.

    A search by type lasts a fixed 12 s, so the steps wait on what happened, not on the clock: the
    printer comes once the search probes, and goes once its Hello has made its device."""
    probes = world.events(0, "wsd-probe")
    process, output = world.start_search(world.client, "type")
    started = time.monotonic()
    wait_for(lambda: world.events(0, "wsd-probe") > probes or process.poll() is not None, 60, "the search's Probe")
    check(process.poll() is None, "the search ended before it probed\n" + world.search_output(output, 0).text)
    probing = time.monotonic() - started
    wsdd = start_wsdd(world, "wsdd-hello.log")
    child, _record, late_uuid = world.start_printer(world.late_ns, LATE_PRINTER, "late")
    hello = time.monotonic() - started
    added = "ADD urn:uuid:" + late_uuid + "|"
    wait_for(lambda: added in world.search_output(output, 0).text or process.poll() is not None, 60,
             "the late printer's device")
    resolved = time.monotonic() - started
    child.process.stdin.close()          # the fleet stops: the printer says Bye
    child.process.wait(20)
    wsdd.stop()
    process.wait(60)
    # The margin: everything has to happen within the search's 12 s.
    print(f"   search probing after {probing:.1f} s, Hello at {hello:.1f} s, device made at {resolved:.1f} s")
    out = world.search_output(output, 0)
    check(out.result == 0, out.text)
    device = out.device("urn:uuid:" + late_uuid)
    check(device is not None, f"the late printer's Hello added no device (Hello at {hello:.1f} s)\n{out.text}")
    check(device["ip"] == LATE_PRINTER[0] and device["serial"] == LATE_PRINTER[1], f"Hello device {device}")
    check(out.removed == ["urn:uuid:" + late_uuid], f"Bye: {out.removed}\n{out.text}")
    check(all(f[0] != "urn:uuid:" + WSDD_UUID for f in out.added), f"wsdd's Hello made a device\n{out.text}")


def case_wsdd_answers_resolve_and_is_no_printer(world):
    wsdd = start_wsdd(world, "wsdd-resolve.log")
    try:
        time.sleep(1.5)
        out = world.search(world.client, "id", "urn:uuid:" + WSDD_UUID)
        check(out.result == 0, f"Resolve of wsdd: {out.result}\n{out.text}")
        device = out.device("urn:uuid:" + WSDD_UUID)
        check(device is not None, out.text)
        check(device["services"] == 0 and device["model"] == "" and device["serial"] == "",
              f"wsdd taken for a printer: {device}")
        check(device["ip"] == WSDD_ADDRESS, f"address from XAddrs: {device['ip']}")
    finally:
        wsdd.stop()


def case_no_usable_adapter_answers_at_once(world):
    world.start_wineserver(world.lonely)
    try:
        for kind in (["type"], ["id", "urn:uuid:" + world.uuids[0]]):
            out = world.search(world.lonely, *kind)
            check(out.result == 13, f"{kind[0]}: result {out.result}\n{out.text}")
            check("FAILED 13" in out.text, out.text)
            check(out.millis < 2000, f"{kind[0]}: took {out.millis} ms (no adapter must answer at once)")
        # Wine's own wsdapi.dll loads, but its provider is a stub: the search fails with the
        # system-API code instead of crashing.
        out = world.search(world.lonely, "id", "urn:uuid:" + world.uuids[0], overrides="")
        check(out.result == 12 and "FAILED 12" in out.text, f"Wine's stub provider: {out.result}\n{out.text}")
    finally:
        world.stop_wineserver()


CASES = [
    case_search_by_type_finds_every_printer,
    case_discovery_cache_written_and_hit,
    case_cancel_through_progress,
    case_cancel_point_is_read_in_ascii_digits_within_percent,
    case_search_by_identifier_stops_at_first_match,
    case_search_by_address_uses_directed_probe,
    case_search_by_address_of_silent_host_is_bounded,
    case_hello_and_bye_during_search_by_type,
    case_wsdd_answers_resolve_and_is_no_printer,
    case_no_usable_adapter_answers_at_once,
]


def write_junit(results):
    path = os.environ.get("KV_TEST_RESULT")
    if not path:
        return
    failures = sum(1 for _, error, _ in results if error)
    with open(path, "w") as f:
        f.write(f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="discovery_netns" tests="{len(results)}" '
                f'failures="{failures}">\n')
        for name, error, seconds in results:
            f.write(f'  <testcase classname="discovery_netns" name="{name}" time="{seconds:.2f}">')
            if error:
                f.write(f'<failure message="{escape(error.splitlines()[0][:200], {chr(34): "&quot;"})}">'
                        f'{escape(error)}</failure>')
            f.write("</testcase>\n")
        f.write("</testsuite>\n")


def remove_stale_namespaces():
    """Namespaces of an earlier run of this test that was killed before it could clean up."""
    listing = run("ip", "netns", "list", check=False).stdout
    for line in listing.splitlines():
        match = re.match(r"^(kvd(\d+)-\S+)", line)
        if not match or match.group(1).startswith(TAG + "-"):
            continue
        if any(os.path.exists(f"/proc/{pid}") and open(f"/proc/{pid}/cmdline", "rb").read().find(b"discovery_netns_test") >= 0
               for pid in _live_pid(int(match.group(2)))):
            continue
        for pid in run("ip", "netns", "pids", match.group(1), check=False).stdout.split():
            try:
                os.kill(int(pid), signal.SIGKILL)
            except (OSError, ValueError):
                pass
        run("ip", "netns", "delete", match.group(1), check=False)


def _live_pid(pid):
    """The process id in a namespace's name, as a list: empty once that process is gone."""
    return [pid] if os.path.exists(f"/proc/{pid}") else []


def main():
    if os.geteuid() != 0 or shutil.which("ip") is None:
        print("discovery_netns_test: needs root and iproute2 to make network namespaces; skipped")
        return 0
    # CTest ends a test that runs too long with SIGTERM: clean up on it too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    remove_stale_namespaces()
    work = tempfile.mkdtemp(prefix=TAG + "-")
    world = World(work)
    results = []
    try:
        world.build()
        world.start_printers()
        world.start_wineserver(world.client)
        for stale in world.cache_files():
            os.remove(stale)
        for case in CASES:
            started = time.monotonic()
            error = None
            try:
                case(world)
            except Exception:
                error = traceback.format_exc()
            results.append((case.__name__[5:], error, time.monotonic() - started))
            print(("FAIL " if error else "ok   ") + case.__name__[5:] + (f"\n{error}" if error else ""), flush=True)
    finally:
        world.close()
        if os.environ.get("KV_KEEP_WORK"):
            print("work folder kept:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    write_junit(results)
    return 1 if any(error for _, error, _ in results) else 0


if __name__ == "__main__":
    sys.exit(main())
