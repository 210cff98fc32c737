"""The firmware port: a stream sent to 9100 is taken in, the printer reports busy, leaves the
network for its reboot and comes back with the version mapped to the stream."""

import asyncio
import hashlib
import json
import os
import socket
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

from support import HTTP_PORT, RAW_PORT, can_connect, request, start_fleet, wait_until
from simprinter import make_firmware

FAST_INSTALL = {"delay": 0.1, "busy": 0.4, "reboot": 0.6}
# Where a test looks at the printer while it is busy or away, the phases last long enough for a
# loaded machine to look in time.
WATCHED_INSTALL = {"delay": 0.1, "busy": 1.5, "reboot": 1.5}


def send_firmware(address, data, block=2048):
    with socket.create_connection((address, RAW_PORT), timeout=5) as s:
        for i in range(0, len(data), block):
            s.sendall(data[i:i + block])
        s.shutdown(socket.SHUT_WR)
        s.recv(1)      # the printer closes its side once it has the whole stream


def reported_version(address):
    _, _, body = request(address, "GET", "/DevMgmt/ProductConfigDyn.xml")
    return ET.fromstring(body).find(".//{*}Version/{*}Revision").text


def reported_status(address):
    _, _, body = request(address, "GET", "/DevMgmt/ProductStatusDyn.xml")
    return [e.text for e in ET.fromstring(body).iter() if e.tag.endswith("}StatusCategory")]


def events(printer):
    return [e["event"] for e in printer.events]


class FirmwareFleet(unittest.TestCase):
    """A printer of its own per test, with a firmware file it knows."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.firmware = os.urandom(50000)
        cls.path = os.path.join(cls.tmp.name, "SimPrinter-Alpha_2.0.0.bin")
        with open(cls.path, "wb") as f:
            f.write(cls.firmware)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def start(self, profile=None, base="127.61.4.1", models=None, install=FAST_INSTALL):
        entry = {"file": self.path, "version": "2.0.0"}
        if models:
            entry["models"] = models
        printer = {"version": "1.0.0"}
        if profile:
            printer["profile"] = profile
        fleet = start_fleet({"firmware": [entry], "printers": [printer]}, base=base,
                            install=install)
        self.addCleanup(fleet.stop)
        return fleet, fleet.printers[0]


class InstallTests(FirmwareFleet):
    def test_known_file_installs_its_mapped_version_after_the_reboot(self):
        fleet, printer = self.start(install=WATCHED_INSTALL)
        address = printer.address
        send_firmware(address, self.firmware)
        self.assertTrue(wait_until(lambda: "busy" in events(printer), 5))
        self.assertEqual(reported_status(address), ["upgrading"])
        self.assertEqual(reported_version(address), "1.0.0", "the old version runs until the reboot")
        self.assertTrue(wait_until(lambda: not can_connect(address, HTTP_PORT), 5),
                        "the printer leaves the network while it reboots")
        self.assertFalse(can_connect(address, RAW_PORT))
        self.assertTrue(wait_until(lambda: "up" in events(printer), 5))
        self.assertEqual(reported_version(address), "2.0.0")
        self.assertEqual(reported_status(address), ["ready"])
        transfer = printer.events[events(printer).index("firmware")]
        self.assertEqual(transfer["length"], len(self.firmware))
        self.assertEqual(transfer["sha256"], hashlib.sha256(self.firmware).hexdigest())
        self.assertTrue(transfer["complete"])
        self.assertEqual(events(printer), ["firmware", "busy", "down", "up"])

    def test_outcomes_by_profile_and_firmware(self):
        cases = [
            # name, profile, payload, model filter, expected events, expected version
            ("self-describing firmware", None, make_firmware("3.1.4", 10000), None,
             ["firmware", "busy", "down", "up"], "3.1.4"),
            ("unknown firmware is rejected", None, b"x" * 5000, None,
             ["firmware", "install-rejected"], "1.0.0"),
            ("firmware of another model", None, "file", ["OtherModel"],
             ["firmware", "install-rejected"], "1.0.0"),
            ("printer that never installs", "never-installs", "file", None,
             ["firmware", "install-ignored"], "1.0.0"),
            ("printer that reports another version", "wrong-version", "file", None,
             ["firmware", "busy", "down", "up"], "0.0.0-other"),
            ("printer that restarts with its old version", "keeps-version", "file", None,
             ["firmware", "busy", "down", "up"], "1.0.0"),
        ]
        for i, (name, profile, payload, models, expected_events, version) in enumerate(cases):
            with self.subTest(name):
                fleet, printer = self.start(profile, base=f"127.61.5.{10 + i}", models=models)
                send_firmware(printer.address, self.firmware if payload == "file" else payload)
                self.assertTrue(wait_until(lambda: events(printer)[-1:] == expected_events[-1:], 5),
                                events(printer))
                self.assertEqual(events(printer), expected_events)
                self.assertEqual(reported_version(printer.address), version)
                fleet.stop()

    def test_reset_in_the_middle_of_the_stream(self):
        fleet, printer = self.start({"preset": "reset-firmware", "reset_firmware_after": 8192},
                                    base="127.61.4.20")
        with self.assertRaises(OSError):
            with socket.create_connection((printer.address, RAW_PORT), timeout=5) as s:
                for _ in range(200):            # far more than the socket buffers hold
                    s.sendall(b"\0" * 65536)
                    time.sleep(0.001)
        self.assertTrue(wait_until(lambda: "firmware" in events(printer), 5))
        transfer = printer.events[0]
        self.assertFalse(transfer["complete"])
        self.assertEqual(transfer["length"], 8192)
        self.assertEqual(reported_version(printer.address), "1.0.0")

    def test_printer_that_refuses_the_firmware_port(self):
        fleet, printer = self.start("refuse-9100", base="127.61.4.30")
        self.assertTrue(can_connect(printer.address, HTTP_PORT))
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection((printer.address, RAW_PORT), timeout=5).close()

    def test_second_stream_while_installing_is_cut_off(self):
        fleet, printer = self.start(base="127.61.4.40", install=WATCHED_INSTALL)
        send_firmware(printer.address, self.firmware)
        self.assertTrue(wait_until(lambda: "busy" in events(printer), 5))
        try:
            send_firmware(printer.address, self.firmware)
        except OSError:
            pass
        self.assertIn("firmware-refused", events(printer))


def connections(address):
    _, _, body = request(address, "GET", "/_sim/connections")
    return json.loads(body)


class RestartTests(FirmwareFleet):
    """The restart ends every HTTP connection the printer took, and the printer keeps a record of each
    connection: when it opened and ended, requests taken, requests it never answered, how it ended."""

    def test_restart_cuts_a_connection_that_waits_for_an_answer(self):
        stalled = {"preset": "stall", "fault_paths": ["/DevMgmt/ProductStatusDyn.xml"]}
        fleet, printer = self.start(stalled, base="127.61.4.50", install=WATCHED_INSTALL)
        address = printer.address
        request(address, "GET", "/DevMgmt/ProductConfigDyn.xml")
        waiting = socket.create_connection((address, HTTP_PORT), timeout=30)
        self.addCleanup(waiting.close)
        waiting.sendall(b"GET /DevMgmt/ProductStatusDyn.xml HTTP/1.1\r\nHost: printer\r\n\r\n")
        self.assertTrue(wait_until(lambda: any(r["target"] == "/DevMgmt/ProductStatusDyn.xml"
                                                for r in printer.requests), 5))
        send_firmware(address, self.firmware)
        self.assertTrue(wait_until(lambda: "down" in events(printer), 10))
        started = time.monotonic()
        try:
            self.assertEqual(waiting.recv(100), b"")
        except ConnectionResetError:
            pass
        self.assertLess(time.monotonic() - started, 10, "the restart left the connection open")
        self.assertTrue(wait_until(lambda: "up" in events(printer), 10))
        ended = [(c["requests"], c["unanswered"], c["ended"]) for c in connections(address)]
        self.assertEqual(ended, [(1, 0, "closed"), (1, 1, "restart")])

    def test_connection_taken_before_the_restart_and_served_after_it_is_cut(self):
        """A listener takes a connection, the printer restarts before the connection's turn comes:
        the printer that went down answers nothing on it (a busy fleet meets this window)."""
        fleet = start_fleet({"printers": [{}]}, base="127.61.4.60")
        self.addCleanup(fleet.stop)
        printer = fleet.printers[0]
        client, ours = socket.socketpair()
        self.addCleanup(client.close)
        client.sendall(b"GET /DevMgmt/ProductConfigDyn.xml HTTP/1.1\r\nHost: printer\r\n\r\n")

        async def taken_then_restarted():
            reader, writer = await asyncio.open_connection(sock=ours)
            taken_in = printer._life
            await printer._go_down()
            await printer._go_up()
            await printer._serve(reader, writer, False, taken_in)
        fleet.call(taken_then_restarted())
        client.settimeout(10)
        try:
            self.assertEqual(client.recv(100), b"")
        except ConnectionResetError:
            pass
        self.assertEqual([(c["requests"], c["ended"]) for c in connections(printer.address)], [(0, "restart")])


if __name__ == "__main__":
    unittest.main()
