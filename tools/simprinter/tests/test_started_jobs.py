"""Jobs that a command starts: the scripts they follow and the Location the printer answers with."""

import unittest

from support import HTTP_PORT, request, start_fleet

from simprinter import ScenarioError, build_fleet
from test_scripted import CANCEL, JOBS, job_state

PAGE = "/DevMgmt/InternalPrintDyn.xml"


def start(address):
    status, headers, _ = request(address, "POST", PAGE, body=b"<page/>")
    assert status == 201, status
    return headers["location"]


class StartedJobs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fleet = start_fleet({"printers": [
            {"started_jobs": [{"states": ["Canceled"]},
                              {"states": ["Processing", "ProcessingError"]},
                              {"states": "Processing", "cancel": "ignore"},
                              {"states": [204, "Processing", 204, "Completed"]}]},
            {"job_location": "path"},
            {"job_location": "host_only"}]}, base="127.61.54.1")
        cls.scripted, cls.path_printer, cls.host_printer = (p.address for p in cls.fleet.printers)

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    # The only test that starts jobs on the scripted printer: the scripts go by start order.
    def test_each_started_job_follows_its_script_then_jobs_behave_as_usual(self):
        cases = [
            ("canceled at once", ["Canceled", "Canceled"]),
            ("an error after the first poll", ["Processing", "ProcessingError", "ProcessingError"]),
            ("processing for ever", ["Processing"] * 5),
            ("empty answers between states", [204, "Processing", 204, "Completed"]),
            ("no script left: the usual job", ["Processing", "Completed"]),
        ]
        for number, (name, expected) in enumerate(cases, start=1):
            with self.subTest(name):
                self.assertTrue(start(self.scripted).endswith(f"{JOBS}/{number}"))
                if name == "processing for ever":  # its script ignores a cancel
                    self.assertEqual(200, request(self.scripted, "PUT", f"{JOBS}/{number}", body=CANCEL)[0])
                answers = [request(self.scripted, "GET", f"{JOBS}/{number}") for _ in expected]
                self.assertEqual(expected, [a[0] if a[0] == 204 else job_state(a[2]) for a in answers])

    def test_location_as_url_path_or_host_only(self):
        cases = [
            ("absolute URL", self.scripted, f"http://{self.scripted}:{HTTP_PORT}{JOBS}/"),
            ("path alone", self.path_printer, f"{JOBS}/1"),
            ("host without a path", self.host_printer, f"http://{self.host_printer}:{HTTP_PORT}"),
        ]
        for name, address, expected in cases:
            with self.subTest(name):
                location = start(address)
                if name == "absolute URL":
                    self.assertTrue(location.startswith(expected), location)
                else:
                    self.assertEqual(expected, location)
        # The job behind a path Location is there.
        self.assertEqual("Processing", job_state(request(self.path_printer, "GET", f"{JOBS}/1")[2]))

    def test_scenario_mistakes_are_refused(self):
        for bad in [{"started_jobs": [{"url": "/x"}]}, {"started_jobs": [{"category": "Scan"}]},
                    {"started_jobs": "Processing"}, {"started_jobs": [{"states": [500]}]},
                    {"job_location": "absolute"}]:
            with self.subTest(str(bad)), self.assertRaises(ScenarioError):
                build_fleet({"printers": [bad]}, base="127.61.54.1", ports={"http": HTTP_PORT, "raw": 0})



class JobsFleet(unittest.TestCase):
    def test_the_jobs_fleet_scenario_builds_on_its_own_range(self):
        import json
        import os
        path = os.path.join(os.path.dirname(__file__), "..", "..", "..", "config", "tests", "jobs_fleet.json")
        with open(path, encoding="utf-8") as f:
            scenario = json.load(f)
        _, setups = build_fleet(scenario, ports={"http": 8080, "raw": 0})
        self.assertTrue(all(s.address.startswith("127.67.21.") for s in setups))
        locations = [s.fields["job_location"] for s in setups]
        self.assertEqual({"url", "path", "host_only"}, set(locations), "every Location form has a printer")


if __name__ == "__main__":
    unittest.main()
