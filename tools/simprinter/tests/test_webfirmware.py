"""The printer's own web firmware update: the check after a reset, the download session with its
steps, the install after it, and the scenario checks."""

import unittest
import xml.etree.ElementTree as ET

from support import request, start_fleet

from simprinter import ScenarioError, build_fleet
from test_scripted import local

STATE, ACTION, SESSION = "/WebFirmwareUpdate/State", "/WebFirmwareUpdate/Action", "/WebFirmwareUpdate/Session"


def action(word):
    return ('<fwu:WebFirmwareUpdateState xmlns:fwu="x"><fwu:UpdateAction>%s</fwu:UpdateAction>'
            '</fwu:WebFirmwareUpdateState>' % word).encode()


def read(address, path=STATE):
    """{local name: text} of the state document."""
    status, _, body = request(address, "GET", path)
    assert status == 200, (status, body)
    return {local(child.tag): child.text for child in ET.fromstring(body)}


class WebFirmwareUpdate(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fleet = start_fleet({"printers": [
            {"web_firmware": {"status": "installFailed", "download": [0, 40, "installReady"]}},
            {"web_firmware": {"check": ["checking", "checkFailed"]}, "job_location": "path"},
            {}]}, base="127.61.56.1")
        cls.busy, cls.failing, cls.plain = (p.address for p in cls.fleet.printers)

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def test_check_after_a_reset_runs_through_its_states_and_again(self):
        rows = [
            ("busy printer", self.busy, "installFailed", ["checking", "available", "available"]),
            ("check failed", self.failing, "idle", ["checking", "checkFailed"]),
        ]
        for name, address, first, states in rows:
            with self.subTest(name):
                self.assertEqual(first, read(address)["Status"])
                for _ in range(2):  # a second run of the procedure meets the same printer
                    self.assertEqual(200, request(address, "PUT", ACTION, body=action("reset"))[0])
                    self.assertEqual("idle", read(address)["Status"])
                    self.assertEqual(200, request(address, "PUT", ACTION, body=action("check"))[0])
                    self.assertEqual(states, [read(address)["Status"] for _ in states])
        self.assertEqual("recommended", read(self.busy)["Type"])
        self.assertEqual("NetworkError", read(self.failing)["Error"])
        self.assertEqual(400, request(self.busy, "PUT", ACTION, body=action("start"))[0])

    def test_download_session_steps_then_the_install_follows_on_the_state(self):
        status, headers, _ = request(self.busy, "POST", SESSION, body=b"")
        self.assertEqual(201, status)
        location = headers["location"]
        self.assertTrue(location.startswith("http://%s:" % self.busy), location)
        path = location[location.index("/WebFirmwareUpdate"):]
        steps = [read(self.busy, path) for _ in range(4)]
        self.assertEqual([("downloading", "0"), ("downloading", "40"), ("installReady", None), ("installReady", None)],
                         [(s["Status"], s.get("ProgressPercentage")) for s in steps])
        self.assertEqual(["installPreparation", "installSuccess", "installSuccess"],
                         [read(self.busy)["Status"] for _ in range(3)])
        self.assertEqual(404, request(self.busy, "GET", SESSION + "/9")[0])
        status, headers, _ = request(self.failing, "POST", SESSION, body=b"")
        self.assertEqual((201, "/WebFirmwareUpdate/Session/1"), (status, headers["location"]))

    def test_automatic_update_is_kept_and_a_printer_without_the_key_is_unchanged(self):
        body = b'<fwu:WebFirmwareUpdateState xmlns:fwu="x"><fwu:AutomaticUpdate>disabled</fwu:AutomaticUpdate></fwu:WebFirmwareUpdateState>'
        self.assertEqual(200, request(self.failing, "PUT", STATE, body=body)[0])
        self.assertEqual("disabled", read(self.failing)["AutomaticUpdate"])
        self.assertEqual("downloading", read(self.plain)["Status"])
        self.assertEqual(404, request(self.plain, "PUT", ACTION, body=action("check"))[0])

    def test_scenario_mistakes_are_refused(self):
        for bad in ({"status": "busy"}, {"check": []}, {"download": [True]}, {"install": ["done"]},
                    {"typo": 1}, "idle"):
            with self.subTest(bad=bad), self.assertRaises(ScenarioError):
                build_fleet({"printers": [{"web_firmware": bad}]}, base="127.61.56.10")


if __name__ == "__main__":
    unittest.main()
