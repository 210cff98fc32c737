"""Calibration sessions: the POST that starts one, the job that carries the calibration state, the
PUT that switches its script, the printer's calibration state and the manual patterns."""

import unittest
import xml.etree.ElementTree as ET

from support import HTTP_PORT, request, start_fleet

from simprinter import ScenarioError, build_fleet
from test_scripted import CANCEL, child, local

SESSION = "/Calibration/Session"
MOVED = "/Calibration/Moved/Session"
SCRIPTS = [[["Processing", "Printing"], ["Processing", "ScanRequested"]],
           [["Processing", "Scanning"], ["Completed", "CalibrationValid"]]]


def read_job(address, path):
    """(job state, calibration state, session link or None, position of the calibration element)."""
    status, _, body = request(address, "GET", path)
    assert status == 200, status
    root = ET.fromstring(body)
    names = [local(c.tag) for c in root]
    access = child(root, "CalibrationStateAccess")
    resource_link = child(access, "ResourceLink")
    link = None if resource_link is None else child(resource_link, "ResourceURI").text
    return child(root, "JobState").text, child(access, "CalibrationState").text, link, \
        names.index("CalibrationStateAccess")


def calibration_state(address):
    return ET.fromstring(request(address, "GET", "/Calibration/State")[2]).text


class CalibrationSessions(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fleet = start_fleet({"printers": [
            {"calibration": {"scripts": SCRIPTS}},
            {"calibration": {"scripts": SCRIPTS, "position": 3, "selected_status": 404}, "job_location": "path"},
            {"calibration": {"scripts": [[["Processing", "Scanning"]]], "running": True}},
            {"manifests": ["Calibration/moved-session"],
             "calibration": {"scripts": [[["Processing", "Printing"], ["Completed", "CalibrationValid"]]],
                             "drop_when_completed": True, "session": MOVED}},
            {"calibration": {"scripts": [[["Processing", "Printing"], ["Processing", "ScanRequested", "no-link"],
                                          ["Completed", "CalibrationRequired"]]]}}]}, base="127.61.55.1")
        cls.printer, cls.early, cls.running, cls.moved, cls.unlinked = (p.address for p in cls.fleet.printers)

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def test_a_session_follows_its_script_and_a_put_switches_it(self):
        self.assertEqual("CalibrationRequired", calibration_state(self.printer))
        status, headers, _ = request(self.printer, "POST", SESSION, body=b"<CalibrationState>Printing</CalibrationState>")
        self.assertEqual(201, status)
        self.assertEqual(f"http://{self.printer}:{HTTP_PORT}/Jobs/JobList/1", headers["location"])
        steps = [
            ("first GET", None, ("Processing", "Printing", f"{SESSION}/1", 4)),
            ("second GET", None, ("Processing", "ScanRequested", f"{SESSION}/1", 4)),
            ("the last repeats", None, ("Processing", "ScanRequested", f"{SESSION}/1", 4)),
            ("a PUT to the session starts the next script", "PUT", ("Processing", "Scanning", f"{SESSION}/1", 4)),
            ("and it goes on", None, ("Completed", "CalibrationValid", f"{SESSION}/1", 4)),
        ]
        for name, switch, expected in steps:
            with self.subTest(name):
                if switch:
                    self.assertEqual(200, request(self.printer, "PUT", f"{SESSION}/1", body=b"<x/>")[0])
                self.assertEqual(expected, read_job(self.printer, "/Jobs/JobList/1"))
                self.assertEqual(expected[1], calibration_state(self.printer))
        self.assertEqual(404, request(self.printer, "PUT", f"{SESSION}/9", body=b"<x/>")[0])

    def test_element_before_the_state_update_and_patterns_below_the_session(self):
        status, headers, _ = request(self.early, "POST", SESSION, body=b"<x/>")
        self.assertEqual((201, "/Jobs/JobList/1"), (status, headers["location"]))
        self.assertEqual(("Processing", "Printing", f"{SESSION}/1", 3), read_job(self.early, "/Jobs/JobList/1"))
        status, _, body = request(self.early, "GET", f"{SESSION}/1/ManualSupportedPatterns")
        self.assertEqual(200, status)
        self.assertEqual("ManualSupportedPatterns", local(ET.fromstring(body).tag))
        self.assertEqual(404, request(self.early, "PUT", f"{SESSION}/1/ManualSelectedPatterns", body=b"<p/>")[0])

    def test_a_running_calibration_is_there_from_the_start_and_can_be_canceled(self):
        self.assertEqual(("Processing", "Scanning", f"{SESSION}/1", 4), read_job(self.running, "/Jobs/JobList/1"))
        self.assertEqual("Scanning", calibration_state(self.running))
        listed = ET.fromstring(request(self.running, "GET", "/Jobs/JobList")[2])
        self.assertEqual(["Processing"], [child(j, "JobState").text for j in listed])
        self.assertEqual(200, request(self.running, "PUT", "/Jobs/JobList/1", body=CANCEL)[0])
        self.assertEqual("Canceled", read_job(self.running, "/Jobs/JobList/1")[0])
        self.assertEqual(200, request(self.running, "PUT", f"{SESSION}/1/ManualSelectedPatterns", body=b"<p/>")[0])

    def test_sessions_off_their_default_path_and_a_completed_job_without_the_element(self):
        manifest = request(self.moved, "GET", "/Calibration/CalibrationManifest.xml")[2].decode()
        self.assertIn("<dd:ResourceURI>/Moved/Session</dd:ResourceURI>", manifest)
        self.assertNotEqual(201, request(self.moved, "POST", SESSION, body=b"<x/>")[0])
        status, headers, _ = request(self.moved, "POST", MOVED, body=b"<x/>")
        self.assertEqual(201, status)
        job = headers["location"].split(f":{HTTP_PORT}", 1)[1]
        self.assertEqual(("Processing", "Printing", f"{MOVED}/1", 4), read_job(self.moved, job))
        root = ET.fromstring(request(self.moved, "GET", job)[2])
        self.assertEqual("Completed", child(root, "JobState").text)
        self.assertIsNone(child(root, "CalibrationStateAccess"))
        self.assertEqual("CalibrationValid", calibration_state(self.moved))
        self.assertEqual(200, request(self.moved, "PUT", f"{MOVED}/1", body=b"<x/>")[0])

    def test_a_step_may_leave_the_session_link_out(self):
        self.assertEqual(201, request(self.unlinked, "POST", SESSION, body=b"<x/>")[0])
        for expected in [("Processing", "Printing", f"{SESSION}/1", 4), ("Processing", "ScanRequested", None, 4),
                         ("Completed", "CalibrationRequired", f"{SESSION}/1", 4)]:
            with self.subTest(expected[1]):
                self.assertEqual(expected, read_job(self.unlinked, "/Jobs/JobList/1"))

    def test_scenario_mistakes_are_refused(self):
        for bad in [{"scripts": []}, {"scripts": [["Processing"]]}, {"position": 5}, {"selected_status": 500},
                    {"mode": "x"}, "on", {"drop_when_completed": "yes"}, {"session": "Calibration/Session"},
                    {"session": "/Calibration/Session 2"}, {"scripts": [[["Processing", "Printing", "no-state"]]]},
                    {"scripts": [[["Processing", "Printing", "no-link", "no-link"]]]}]:
            with self.subTest(str(bad)), self.assertRaises(ScenarioError):
                build_fleet({"printers": [{"calibration": bad}]}, base="127.61.55.1", ports={"http": HTTP_PORT, "raw": 0})


if __name__ == "__main__":
    unittest.main()
