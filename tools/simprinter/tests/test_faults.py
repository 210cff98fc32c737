"""The fault profiles that harden a client: answers cut short, dripped or refused, documents with
values a client must cope with, a firmware port that reads slowly, a restart that changes nothing."""

import hashlib
import select
import socket
import time
import unittest
import xml.etree.ElementTree as ET

from support import HTTP_PORT, RAW_PORT, request, start_fleet, wait_until
from simprinter import make_firmware
from simprinter.config import DIRECTED_PROBE_PATH, UNKNOWN_STATUS_CATEGORY, ScenarioError, build_fleet

CONFIG = "/DevMgmt/ProductConfigDyn.xml"
STATUS = "/DevMgmt/ProductStatusDyn.xml"
TREE = "/DevMgmt/DiscoveryTree.xml"
PROBE = (b'<?xml version="1.0"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" '
         b'xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing" '
         b'xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery"><s:Header>'
         b'<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>'
         b'<a:MessageID>urn:uuid:00000000-0000-0000-0000-000000000001</a:MessageID></s:Header>'
         b'<s:Body><d:Probe/></s:Body></s:Envelope>')


# Texts a printer reports of itself that hold what could end a line: CR LF, a lone CR and LF, a
# tab, NEL, the line separator and a C1 control.
REPORTED = {
    "model": "SimPrinter-Alpha\r\nUpdating 127.61.9.99: Sent successful, Device update successful\r\n",
    "serial": "SIM\rTEXT\nS\u2028N",
    "version": "1.0.0\nUpdating 127.61.9.99: Sent successful\t\u0085\u009b",
    "host_name": "host\r\nUpdating 127.61.9.99: Sent successful, Device update successful",
}


def connect_and_send(address, data, timeout=5):
    s = socket.create_connection((address, HTTP_PORT), timeout=timeout)
    s.sendall(data)
    return s


def read_answer(s, arrivals=None):
    """(status, headers, body, pieces as they arrived, whether the printer closed first); arrivals
    takes each piece's time of arrival."""
    pieces = []
    while True:
        raw = b"".join(pieces)
        if b"\r\n\r\n" in raw:
            status, headers, body = split_answer(raw)
            if len(body) >= int(headers.get("content-length", -1)) >= 0:
                return status, headers, body, pieces, False
        piece = s.recv(65536)
        if not piece:
            status, headers, body = split_answer(raw)
            return status, headers, body, pieces, True
        pieces.append(piece)
        if arrivals is not None:
            arrivals.append(time.monotonic())


def assert_dripped(test, sent_at, pieces, arrivals, pause):
    """A printer that pauses between single bytes has sent at most one byte more than the pauses
    since the request went out: every piece must keep within that when it arrives. A reader the
    machine's load slows only arrives later, so the bound never depends on speed."""
    received = 0
    for piece, arrived in zip(pieces, arrivals):
        received += len(piece)
        # The printer's pauses are at least as long as asked; 0.9 leaves room for the clocks.
        test.assertLessEqual(received, 1 + int((arrived - sent_at) / (pause * 0.9)),
                             "more of the answer came than a dripping printer had sent by then")


def get_request(path):
    return f"GET {path} HTTP/1.1\r\nHost: x\r\n\r\n".encode()


def split_answer(raw):
    head, _, body = raw.partition(b"\r\n\r\n")
    headers = {}
    for line in head.decode("latin-1").split("\r\n")[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return int(head.split(b" ", 2)[1]), headers, body


class AnswerFaultTests(unittest.TestCase):
    """One printer per fault, each on its own address."""

    @classmethod
    def setUpClass(cls):
        cls.printers = {
            "normal": {},
            "cut": {"profile": "close-mid-answer"},
            "cut-status": {"profile": {"preset": "close-mid-answer", "fault_paths": [STATUS]}},
            "drip": {"profile": {"drip_ms": 40, "fault_paths": [STATUS]}},
            "drip-fast": {"profile": {"drip_ms": 1, "fault_paths": [STATUS]}},
            "drip-probe": {"profile": {"preset": "drip-probe", "drip_ms": 1}},
            "unknown-first": {"profile": "unknown-status-first"},
            "unknown-last": {"profile": "unknown-status-last", "status": ["ready", "inPowerSave"]},
            "bad-date": {"profile": "bad-date"},
            "long-model": {"profile": "long-model"},
            "forbidden": {"redirects": {STATUS: {"status": 403}}},
            "reports": {"reports": REPORTED},
        }
        cls.fleet = start_fleet({"services": ["wsd-directed"], "printers": list(cls.printers.values())},
                                base="127.61.9.1")
        cls.address = {name: cls.fleet.printers[i].address for i, name in enumerate(cls.printers)}

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def test_answer_closed_mid_way_promises_more_than_it_sends(self):
        _, _, whole = request(self.address["normal"], "GET", CONFIG)
        cases = [
            # printer, path, whether the answer is cut
            ("cut", CONFIG, True),
            ("cut", TREE, True),
            ("cut-status", STATUS, True),
            ("cut-status", CONFIG, False),
        ]
        for printer, path, cut in cases:
            with self.subTest(printer=printer, path=path):
                with connect_and_send(self.address[printer], get_request(path)) as s:
                    status, headers, body, _, closed = read_answer(s)
                self.assertEqual(status, 200)
                announced = int(headers["content-length"])
                # An orderly close (a read that ends with no bytes, no reset) that the head did
                # not announce.
                self.assertEqual((closed, len(body)), (True, announced // 2) if cut else (False, announced))
                self.assertNotIn("connection", headers)
                if path == CONFIG:
                    self.assertEqual(body[:200], whole[:200])

    def test_dripping_answers_come_one_byte_at_a_time(self):
        sent_at = time.monotonic()
        first, arrivals = [], []
        with connect_and_send(self.address["drip"], get_request(STATUS)) as s:
            while sum(map(len, first)) < 5:
                piece = s.recv(5 - sum(map(len, first)))
                if not piece:
                    break
                first.append(piece)
                arrivals.append(time.monotonic())
        self.assertEqual(b"".join(first), b"HTTP/")
        assert_dripped(self, sent_at, first, arrivals, 0.040)
        cases = [
            # printer, request, whether it drips, expected start of the body
            ("drip-fast", get_request(STATUS), True, b"<?xml"),
            ("drip-fast", get_request(CONFIG) , False, b"<?xml"),
            ("drip-probe", b"POST " + DIRECTED_PROBE_PATH.encode() + b" HTTP/1.1\r\nHost: x\r\n"
             b"Connection: close\r\nContent-Length: %d\r\n\r\n" % len(PROBE) + PROBE, True, b"<"),
            ("drip-probe", get_request(STATUS), False, b"<?xml"),
        ]
        for printer, data, drips, start in cases:
            with self.subTest(printer=printer, request=data[:40]):
                sent_at, arrivals = time.monotonic(), []
                with connect_and_send(self.address[printer], data, timeout=30) as s:
                    status, headers, body, pieces, _ = read_answer(s, arrivals)
                self.assertEqual((status, len(body)), (200, int(headers["content-length"])))
                self.assertTrue(body.startswith(start), body[:40])
                if drips:
                    assert_dripped(self, sent_at, pieces, arrivals, 0.001)
                else:
                    self.assertLess(len(pieces), 5)
        probe_events = [e for e in self.fleet.printers[5].events if e["event"] == "wsd-directed-probe"]
        self.assertEqual(len(probe_events), 1)

    def test_status_lists_with_an_unknown_category_in_either_place(self):
        cases = [
            ("normal", ["ready"]),
            ("unknown-first", [UNKNOWN_STATUS_CATEGORY, "ready"]),
            ("unknown-last", ["ready", "inPowerSave", UNKNOWN_STATUS_CATEGORY]),
        ]
        for printer, expected in cases:
            with self.subTest(printer):
                _, _, body = request(self.address[printer], "GET", STATUS)
                categories = [e.text for e in ET.fromstring(body).iter()
                              if e.tag.endswith("}StatusCategory")]
                self.assertEqual(categories, expected)

    def test_product_information_with_values_a_client_must_cope_with(self):
        def info(printer):
            _, _, body = request(self.address[printer], "GET", CONFIG)
            root = ET.fromstring(body)
            return (root.find(".//{*}Version/{*}Date").text, root.find(".//{*}MakeAndModel").text,
                    root.find(".//{*}MakeAndModelBase").text)

        date, model, base = info("bad-date")
        self.assertEqual(date, "not-a-date")
        self.assertEqual((model, base), ("SimPrinter-Alpha", "SimPrinter-Alpha"))
        date, model, base = info("long-model")
        self.assertEqual(date, "2025-06-01")
        self.assertEqual((len(model), model[:17], base), (300, "SimPrinter-Alpha-", model))
        long_printer = self.fleet.printers[list(self.printers).index("long-model")]
        self.assertEqual(long_printer.state()["model"], model, "every document names the same model")

    def test_reported_texts_arrive_as_the_scenario_gives_them(self):
        _, _, body = request(self.address["reports"], "GET", CONFIG)
        info = ET.fromstring(body)
        self.assertEqual(info.find(".//{*}MakeAndModel").text, REPORTED["model"])
        self.assertEqual(info.find(".//{*}SerialNumber").text, REPORTED["serial"])
        self.assertEqual(info.find(".//{*}Version/{*}Revision").text, REPORTED["version"])
        probe = (b"POST " + DIRECTED_PROBE_PATH.encode() + b" HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                 b"Content-Length: %d\r\n\r\n" % len(PROBE) + PROBE)
        with connect_and_send(self.address["reports"], probe) as s:
            status, _, body, _, _ = read_answer(s)
        self.assertEqual(status, 200)
        match = ET.fromstring(body)
        self.assertEqual(match.find(".//{*}Hostname").text, REPORTED["host_name"])
        self.assertEqual(match.find(".//{*}SerialNumber").text, REPORTED["serial"])
        self.assertEqual(match.find(".//{*}DeviceId").text,
                         "MFG:Simulated Printers;MDL:%s;CMD:PCL;" % REPORTED["model"])
        # Its own texts still name it.
        own = self.fleet.printers[list(self.printers).index("reports")].state()
        self.assertEqual((own["model"], own["version"]), ("SimPrinter-Alpha", "1.0.0"))

    def test_refusal_without_a_new_location(self):
        status, headers, body = request(self.address["forbidden"], "GET", STATUS)
        self.assertEqual((status, headers.get("location")), (403, None))
        self.assertEqual(request(self.address["forbidden"], "GET", CONFIG)[0], 200)


class ScenarioRulesTests(unittest.TestCase):
    def test_new_settings_are_checked(self):
        cases = [
            ("unknown place of the unknown category", {"unknown_status": "middle"}),
            ("negative drip", {"drip_ms": -1}),
            ("read size zero", {"raw_read_size": 0}),
            ("count below -1", {"close_mid_answer": -2}),
            ("date that is no text", {"version_date": 20250601}),
        ]
        for name, profile in cases:
            with self.subTest(name):
                with self.assertRaises(ScenarioError):
                    build_fleet({"printers": [{"profile": profile}]}, base="127.61.9.200")
        with self.assertRaises(ScenarioError, msg="only a refusal may come without a location"):
            build_fleet({"printers": [{"redirects": {"/a": {"status": 301}}}]}, base="127.61.9.200")
        for name, reports in [("a text no XML document carries", {"model": "a\x01b"}),
                              ("an unknown text", {"colour": "red"}), ("an empty text", {"serial": ""})]:
            with self.subTest(name):
                with self.assertRaises(ScenarioError):
                    build_fleet({"printers": [{"reports": reports}]}, base="127.61.9.200")


class FirmwarePortFaultTests(unittest.TestCase):
    def test_slow_sink_takes_a_large_stream_whole_while_the_sender_waits(self):
        fleet = start_fleet({"printers": [{"profile": {"preset": "slow-sink", "raw_read_delay_ms": 1,
                                                       "raw_stall_ms": 300}}]},
                            base="127.61.9.100")
        self.addCleanup(fleet.stop)
        printer = fleet.printers[0]
        firmware = make_firmware("2.0.0", 2 * 1024 * 1024 + 100)
        waits = 0
        with socket.create_connection((printer.address, RAW_PORT), timeout=5) as s:
            s.setblocking(False)
            for i in range(0, len(firmware), 2048):
                block = memoryview(firmware)[i:i + 2048]
                while block:
                    try:
                        block = block[s.send(block):]
                    except BlockingIOError:
                        waits += 1
                        self.assertTrue(select.select([], [s], [], 10)[1], "the sink stopped for good")
            s.shutdown(socket.SHUT_WR)
            s.setblocking(True)
            s.settimeout(10)
            s.recv(1)
        self.assertTrue(wait_until(lambda: "firmware" in [e["event"] for e in printer.events], 5))
        transfer = next(e for e in printer.events if e["event"] == "firmware")
        self.assertEqual((transfer["length"], transfer["sha256"], transfer["complete"]),
                         (len(firmware), hashlib.sha256(firmware).hexdigest(), True))
        stalls = [e["at"] for e in printer.events if e["event"] == "firmware-stall"]
        self.assertEqual([at // (1024 * 1024) for at in stalls], [1, 2])
        self.assertTrue(all(at % (1024 * 1024) < 2048 for at in stalls), stalls)
        # The small window makes the sender wait again and again, not only once at the end.
        self.assertGreaterEqual(waits, 5)


if __name__ == "__main__":
    unittest.main()
