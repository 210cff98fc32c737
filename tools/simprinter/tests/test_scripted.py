"""Scripted printers: preset jobs, per-path answer sequences, interface manifests and the settings
branch, as a client sees them over HTTP."""

import io
import unittest
import xml.etree.ElementTree as ET

import socket

from support import HTTP_PORT, raw_exchange, request, start_fleet

from simprinter import ScenarioError, build_fleet
from simprinter.manifests import table

JOBS = "/Jobs/JobList"
CONFIG = "/DevMgmt/ProductConfigDyn.xml"
STATUS = "/DevMgmt/ProductStatusDyn.xml"
CANCEL = b"<jobs:Job><jobs:JobUrl>x</jobs:JobUrl><jobs:JobState>Canceled</jobs:JobState></jobs:Job>"


def local(tag):
    return tag.rsplit("}", 1)[-1]


def child(element, name):
    return next((c for c in element if local(c.tag) == name), None)


def job_state(body):
    return child(ET.fromstring(body), "JobState").text


def list_states(address):
    status, _, body = request(address, "GET", JOBS)
    assert status == 200
    return [(child(j, "JobCategory").text, child(j, "JobState").text, child(j, "JobUrl").text)
            for j in ET.fromstring(body)]


def walk(manifest):
    """{key: [(uri, verbs)]} of a manifest, read the way a client files its resource map."""
    prefixes = {uri: prefix for _, (prefix, uri) in
                ET.iterparse(io.BytesIO(manifest), events=("start-ns",))}
    root = ET.fromstring(manifest)
    found = {}

    def walk_map(m, base):
        link = child(m, "ResourceLink")
        if link is not None:
            base = child(link, "ResourceURI").text
        for node in (n for n in m if local(n.tag) == "ResourceNode"):
            path = base + child(child(node, "ResourceLink"), "ResourceURI").text
            typed = child(node, "ResourceType")[0]
            uri, name = typed.tag[1:].split("}")
            key = f"{prefixes[uri]}:{name}/{typed.text}"
            verbs = [child(v, "Verb").text for v in child(node, "Methods")]
            found.setdefault(key, []).append((path, verbs))
            nested = child(node, "ResourceMap")
            if nested is not None:
                walk_map(nested, path)
    walk_map(child(root, "ResourceMap"), "")
    return found


class PresetJobs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fleet = start_fleet({"printers": [{"jobs": [
            {"category": "Print", "states": ["Processing", 204, "Completed"]},
            {"category": "Print", "states": "Processing", "cancel": "refuse"},
            {"category": "Print", "states": ["Processing", "Processing", "Completed"], "cancel": "ignore"},
            {"category": "Scan", "states": "Processing",
             "url": "http://{address}:{http_port}/Jobs/JobList/{id}"},
            {"category": "Print", "states": "Exploded"}]}]}, base="127.61.50.1")
        cls.address = cls.fleet.printers[0].address

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def test_each_get_takes_the_next_state_and_the_list_shows_the_last(self):
        self.assertEqual(("Print", "Processing", "/Jobs/JobList/1"), list_states(self.address)[0])
        answers = [request(self.address, "GET", JOBS + "/1") for _ in range(4)]
        self.assertEqual([200, 204, 200, 200], [a[0] for a in answers])
        self.assertEqual(b"", answers[1][2])
        self.assertEqual(["Processing", "Completed", "Completed"],
                         [job_state(a[2]) for a in answers if a[0] == 200])
        self.assertEqual("Completed", list_states(self.address)[0][1])

    def test_cancel_is_accepted_refused_or_ignored_as_the_job_says(self):
        cases = [
            ("refused: 403, still processing", 2, 403, ["Processing", "Processing"]),
            ("ignored: 200, the script goes on", 3, 200, ["Processing", "Processing", "Completed"]),
            ("accepted: Canceled from then on", 4, 200, ["Canceled", "Canceled"]),
        ]
        for name, number, status, states in cases:
            with self.subTest(name):
                self.assertEqual(status, request(self.address, "PUT", f"{JOBS}/{number}",
                                                 body=CANCEL)[0])
                self.assertEqual(states, [job_state(request(self.address, "GET",
                                                            f"{JOBS}/{number}")[2])
                                          for _ in states])
        self.assertEqual(400, request(self.address, "PUT", JOBS + "/2",
                                      body=CANCEL.replace(b"Canceled", b"Completed"))[0])

    def test_list_carries_categories_urls_and_states_as_given(self):
        listed = list_states(self.address)
        self.assertEqual(("Scan", f"http://{self.address}:{HTTP_PORT}/Jobs/JobList/4"),
                         (listed[3][0], listed[3][2]))
        self.assertEqual("Exploded", listed[4][1])

    def test_started_jobs_take_the_numbers_after_the_preset_ones(self):
        status, headers, _ = request(self.address, "POST", "/DevMgmt/InternalPrintDyn.xml",
                                     body=b"<page/>")
        self.assertEqual(201, status)
        self.assertTrue(headers["location"].endswith("/Jobs/JobList/6"), headers["location"])
        self.assertEqual("Processing", job_state(request(self.address, "GET", JOBS + "/6")[2]))


class AnswerSequences(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fleet = start_fleet({"printers": [{"sequences": {
            CONFIG: {"methods": ["PUT"], "answers": [
                {"status": 503, "headers": {"Retry-After": "1"}}, {"status": 503}, "normal"]},
            STATUS: {"after": {"method": "PUT", "path": CONFIG}, "then": "repeat", "answers": [
                {"normal": True, "headers": {"ETag": "\"v1\""}},
                {"status": 304, "headers": {"ETag": "\"v1\""}}]},
            "/DevMgmt/Scripted.xml": [{"status": 200, "body": "<a/>", "delay_ms": 50},
                                      {"template": "Job.xml", "status": 200}],
        }, "vars": {"job_url": "/J/1", "job_category": "Print", "job_state": "Stored",
                    "job_state_update": "1-1"}}]}, base="127.61.51.1")
        cls.address = cls.fleet.printers[0].address

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def test_scripted_answers_then_the_usual_or_the_last_again(self):
        printer = self.fleet.printers[0]
        # Before the PUT that starts it, the status sequence waits: the usual answer.
        self.assertNotEqual('"v1"', request(self.address, "GET", STATUS)[1]["etag"])
        self.assertEqual(200, request(self.address, "GET", CONFIG)[0])   # GET is not scripted
        puts = [request(self.address, "PUT", CONFIG, body=b"<s/>") for _ in range(4)]
        self.assertEqual([503, 503, 200, 200], [p[0] for p in puts])
        self.assertEqual("1", puts[0][1]["retry-after"])
        self.assertEqual(b"<s/>", printer.received[CONFIG])
        gets = [request(self.address, "GET", STATUS) for _ in range(3)]
        self.assertEqual([200, 304, 304], [g[0] for g in gets])
        self.assertEqual(['"v1"'] * 3, [g[1]["etag"] for g in gets])
        self.assertIn(b"ProductStatusDyn", gets[0][2])
        notes = [r["note"] for r in printer.requests if r.get("target") == STATUS]
        self.assertEqual(["", "sequence 1", "sequence 2", "sequence 2"], notes)

    def test_bodies_are_given_or_rendered_and_unlisted_paths_exist_only_in_the_script(self):
        first = request(self.address, "GET", "/DevMgmt/Scripted.xml")
        second = request(self.address, "GET", "/DevMgmt/Scripted.xml")
        self.assertEqual((200, b"<a/>"), (first[0], first[2]))
        self.assertEqual("Stored", job_state(second[2]))
        self.assertEqual(404, request(self.address, "GET", "/DevMgmt/Scripted.xml")[0])

    def test_scenario_mistakes_are_refused(self):
        cases = [
            ("answers missing", {"/x": {"then": "repeat"}}),
            ("unknown then", {"/x": {"answers": ["normal"], "then": "loop"}}),
            ("status out of range", {"/x": [{"status": 42}]}),
            ("header with a line break", {"/x": [{"headers": {"A": "b\r\nC: d"}}]}),
            ("path without slash", {"x": ["normal"]}),
            ("unknown answer key", {"/x": [{"stauts": 200}]}),
        ]
        for name, sequences in cases:
            with self.subTest(name):
                with self.assertRaises(Exception):
                    start_fleet({"printers": [{"sequences": sequences}]}, base="127.61.51.20").stop()


class RuleBreakingAnswers(unittest.TestCase):
    """Answers of a printer that breaks the rules: interim answers first, a length beside the chunks,
    stray bytes after the answer."""

    @classmethod
    def setUpClass(cls):
        cls.fleet = start_fleet({"printers": [{"sequences": {
            STATUS: {"then": "repeat", "answers": [{"normal": True, "interim": [102, 103]}]},
            "/Overstated": [{"framing": "chunked", "headers": {"Content-Length": "50000000"}}],
            "/Trickle": [{"status": 401, "headers": {"WWW-Authenticate": 'Basic realm="Printer"'},
                          "trickle_ms": 20}],
            "/Flood": [{"interim_every_ms": 10}],
            "/EndlessHead": [{"head_every_ms": 10}],
            "/DripBody": [{"body": "0123", "headers": {"Content-Length": "50000000"}, "body_every_ms": 10}],
            "/DripShort": [{"body": "abc", "body_every_ms": 10}],
        }}]}, base="127.61.59.1")
        cls.address = cls.fleet.printers[0].address

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def test_interim_answers_come_before_the_usual_one(self):
        raw = raw_exchange(self.address, b"GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % STATUS.encode())
        self.assertTrue(raw.startswith(b"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 103 Early Hints\r\n\r\n"
                                       b"HTTP/1.1 200 OK\r\n"), raw[:120])
        self.assertIn(b"ProductStatusDyn", raw)

    def test_a_length_goes_out_beside_the_chunks(self):
        raw = raw_exchange(self.address, b"GET /Overstated HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        head, _, body = raw.partition(b"\r\n\r\n")
        self.assertIn(b"\r\nContent-Length: 50000000", head)
        self.assertIn(b"\r\nTransfer-Encoding: chunked", head)
        self.assertEqual(b"0\r\n\r\n", body)

    def test_stray_bytes_follow_the_answer_until_the_client_leaves(self):
        with socket.create_connection((self.address, HTTP_PORT), timeout=10) as s:
            s.sendall(b"GET /Trickle HTTP/1.1\r\nHost: x\r\n\r\n")
            received = b""
            while received.count(b"x") < 3:
                piece = s.recv(100)
                self.assertTrue(piece, "the printer closed instead of trickling")
                received += piece
        head, _, stray = received.partition(b"\r\n\r\n")
        self.assertTrue(head.startswith(b"HTTP/1.1 401 "), head)
        self.assertIn(b"\r\nContent-Length: 0", head)
        self.assertEqual(set(stray), {ord("x")})

    def receive(self, path, enough):
        """What the printer sent on a request to the path, once enough(received) holds."""
        with socket.create_connection((self.address, HTTP_PORT), timeout=10) as s:
            s.sendall(b"GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % path.encode())
            received = b""
            while not enough(received):
                piece = s.recv(100)
                self.assertTrue(piece, "the printer closed after %r" % received)
                received += piece
        return received

    def test_a_printer_sets_the_answers_pace(self):
        flood = self.receive("/Flood", lambda r: r.count(b"\r\n\r\n") >= 5)
        self.assertEqual(b"HTTP/1.1 100 Continue\r\n\r\n" * 5, flood[:5 * 27])
        head = self.receive("/EndlessHead", lambda r: r.count(b"X-Pad") >= 5)
        self.assertTrue(head.startswith(b"HTTP/1.1 200 OK\r\nX-Pad: x\r\n"), head)
        self.assertNotIn(b"\r\n\r\n", head)
        # The body's bytes, then filler up to the length announced.
        body = self.receive("/DripBody", lambda r: r.endswith(b"0123xxx"))
        self.assertIn(b"\r\nContent-Length: 50000000\r\n", body)
        self.assertEqual(1, body.count(b"Content-Length"))
        # A body of its own length ends, and the answer with it.
        raw = raw_exchange(self.address, b"GET /DripShort HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        self.assertTrue(raw.endswith(b"\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc"), raw)

    def test_scenario_mistakes_are_refused(self):
        cases = [
            # what is refused, the answer, the start's message names the key
            ("an interim status that is no 1xx", [{"interim": [200]}], "interim is a list of 1xx"),
            ("an unknown framing", [{"framing": "gzip"}], "framing is one of length, chunked, close"),
            ("a negative trickle", [{"trickle_ms": -1}], "trickle_ms is a number"),
            ("two paces at once", [{"head_every_ms": 5, "body_every_ms": 5}], "at most one of"),
        ]
        for name, answers, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(Exception, message):
                    start_fleet({"printers": [{"sequences": {"/x": answers}}]}, base="127.61.59.20").stop()


class Manifests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        variants = ["Calibration/two-sessions", "FirmwareUpdate/fallback-only", "IoMgmt/map-first",
                    "Nimbulo/bad-verb", "OOBE/empty-map", "DiskDrive/no-namespaces",
                    "Subscription/other-prefix", "NetAppsSecure/compact"]
        cls.fleet = start_fleet({"printers": [{"manifests": "all"}, {"manifests": variants},
                                              {"manifests": []}, {}, {"manifests": ["IoMgmt/wifi"]}]},
                                base="127.61.52.1")
        cls.all, cls.variants, cls.none, cls.plain, cls.wifi = [p.address for p in cls.fleet.printers]

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def announced(self, address):
        tree = ET.fromstring(request(address, "GET", "/DevMgmt/DiscoveryTree.xml")[2])
        return {child(i, "ResourceType").text: child(i, "ManifestURI").text
                for i in tree if local(i.tag) == "SupportedIfc"}

    def test_every_manifest_is_announced_and_links_its_documents(self):
        entries = table()["manifests"]
        announced = self.announced(self.all)
        self.assertEqual({e["type"]: e["path"] for e in entries.values()}, announced)
        for name, entry in entries.items():
            with self.subTest(name):
                status, _, body = request(self.all, "GET", entry["path"])
                self.assertEqual(200, status)
                root = ET.fromstring(body)
                self.assertEqual("Manifest", local(root.tag))
                self.assertEqual(["Version", "InterfaceNamespaces", "ResourceMap"],
                                 [local(c.tag) for c in root])
                resources = walk(body)
                for value, link, verbs, _ in entry["nodes"]:
                    key = f"{entry['prefix']}:{entry['element']}/{value}"
                    self.assertIn((entry["base"] + link, verbs), resources[key])
        # the documents the maps name are served where a printer has one
        self.assertEqual(200, request(self.all, "GET", "/Calibration/State")[0])
        self.assertEqual(200, request(self.all, "GET", "/IoMgmt/Profiles/Active")[0])

    def test_variants(self):
        get = lambda path: request(self.variants, "GET", path)[2]  # noqa: E731
        sessions = walk(get("/Calibration/CalibrationManifest.xml"))["cal:CalibrationType/CalibrationSession"]
        self.assertEqual([("/Calibration/Sessions/Current", ["Get"]),
                          ("/Calibration/Sessions/New", ["Get", "Post"])], sessions)
        self.assertEqual("/FirmwareUpdate/Manifest.xml",
                         self.announced(self.variants)["orvFirmwareUpdateManifest"])
        self.assertNotIn("vedra:orvVedraFirmwareUpdateManifest", self.announced(self.variants))
        order = [local(c.tag) for c in ET.fromstring(get("/IoMgmt/IoMgmtManifest.xml"))]
        self.assertEqual(["Version", "ResourceMap", "InterfaceNamespaces"], order)
        self.assertIn(b"<map:Verb>Fetch</map:Verb>", get("/Nimbulo/NimbuloManifest.xml"))
        empty = child(ET.fromstring(get("/OOBE/Manifest.xml")), "ResourceMap")
        self.assertEqual(["ResourceLink"], [local(c.tag) for c in empty])
        spaces = child(ET.fromstring(get("/DiskDrive/Manifest.xml")), "InterfaceNamespaces")
        self.assertEqual([], list(spaces))
        other = get("/ConsumableSubscription/Manifest.xml")
        self.assertIn(b"<rm:ResourceMap>", other)
        self.assertIn("cs:ConsumableSubscriptionResourceType/ConsumableSubscriptionInfo", walk(other))
        compact = get("/NetAppsSecure/Manifest.xml")
        self.assertNotIn(b"\n", compact.strip())
        self.assertIn("nasdyn:NetAppsSecureResourceType/NetAppsSecureDyn", walk(compact))

    def test_wifi_variant_nests_the_adapters_nodes_below_their_adapter(self):
        resources = walk(request(self.wifi, "GET", "/IoMgmt/IoMgmtManifest.xml")[2])
        io = "io:IoMgmtResourceType/"
        self.assertEqual([("/IoMgmt/Adapters/Wifi0/WifiNetworks", ["Get"]),
                          ("/IoMgmt/Adapters/Wifi0/WifiNetworks/{SSID}", ["Get"])], resources[io + "WifiNetworks"])
        self.assertEqual([("/IoMgmt/Adapters/Wifi0/Profiles/Active", ["Get", "Put"]),
                          ("/IoMgmt/Adapters/AP0/Profiles/Active", ["Get", "Put"]),
                          ("/IoMgmt/Profiles/Active", ["Get", "Put"])], resources[io + "ActiveProfile"])
        self.assertEqual([("/IoMgmt/Adapters/AP0", ["Get", "Put"])], resources[io + "AccessPointAdapter"])
        self.assertIn(io + "VsaCodes", resources)

    def test_the_list_decides_and_without_it_the_standard_manifest_stays(self):
        self.assertEqual({}, self.announced(self.none))
        self.assertEqual(404, request(self.none, "GET", "/IoMgmt/IoMgmtManifest.xml")[0])
        self.assertEqual({"vedra:orvVedraIoMgmt": "/IoMgmt/IoMgmtManifest.xml"},
                         self.announced(self.plain))

    def test_scenario_mistakes_are_refused(self):
        for name, value in [("unknown manifest", ["Printing"]), ("unknown variant", ["OOBE/odd"]),
                            ("variant of another manifest", ["OOBE/two-sessions"]),
                            ("listed twice", ["OOBE", "OOBE/compact"]), ("not a list", "some")]:
            with self.subTest(name):
                with self.assertRaises(ScenarioError):
                    build_fleet({"printers": [{"manifests": value}]}, base="127.61.52.20")


class SettingsBranch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fleet = start_fleet({"printers": [
            {}, {"zone_offset": "-05:30", "fax": "No", "ews": "disabled", "ews_uris": "/a,/b",
                 "quiet_mode": "enabled", "quiet_start": "21:30:00", "oobe_phase": "setupStarted"},
            {"zone_offset": "", "fax": "", "ews": "", "oobe_phase": "", "quiet_schedule": "",
             "quiet_schedule_cap": ""},
            {"zone_offset": "Z"}]}, base="127.61.53.1")
        cls.addresses = [p.address for p in cls.fleet.printers]

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def settings(self, address):
        root = ET.fromstring(request(address, "GET", CONFIG)[2])
        return child(root, "ProductSettings")

    def test_settings_elements_as_the_printer_is_set(self):
        cases = [
            ("defaults", 0, "+01:00", "Yes", "disabled", ("enabled", "22:00:00", "07:00:00"),
             ("enabled", ["/index.html", "/ews/setup.html"]), "setupComplete"),
            ("changed", 1, "-05:30", "No", "enabled", ("enabled", "21:30:00", "07:00:00"),
             ("disabled", ["/a", "/b"]), "setupStarted"),
            ("left out", 2, None, None, "disabled", None, None, None),
            ("UTC", 3, "Z", "Yes", "disabled", ("enabled", "22:00:00", "07:00:00"),
             ("enabled", ["/index.html", "/ews/setup.html"]), "setupComplete"),
        ]
        for name, i, zone, fax, quiet, schedule, ews, phase in cases:
            with self.subTest(name):
                s = self.settings(self.addresses[i])
                stamp = child(s, "TimeStamp").text
                if zone is None:
                    self.assertRegex(stamp, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
                else:
                    self.assertTrue(stamp.endswith(zone), stamp)
                    self.assertEqual(19 + len(zone), len(stamp))
                self.assertEqual(fax, getattr(child(s, "Fax"), "text", None))
                self.assertEqual(quiet, child(s, "QuietPrintMode").text)
                sched = child(s, "QuietPrintModeSchedule")
                if schedule is None:
                    self.assertIsNone(sched)
                else:
                    setting = child(child(sched, "TimeSettings"), "TimeSetting")
                    self.assertEqual(schedule, (child(sched, "State").text,
                                                child(setting, "StartTime").text,
                                                child(setting, "StopTime").text))
                web = child(s, "EWS")
                self.assertEqual(ews, None if web is None else (
                    child(web, "EnableDisable").text,
                    [u.text for u in web if local(u.tag) == "ResourceURI"]))
                self.assertEqual(phase, getattr(child(s, "OobePhase"), "text", None))
                self.assertEqual("ControlPanelAccess", local(s[-1].tag))

    def test_capabilities_announce_the_schedule_unless_told_not_to(self):
        for i, expected in [(0, True), (2, False)]:
            root = ET.fromstring(request(self.addresses[i], "GET", "/DevMgmt/ProductConfigCap.xml")[2])
            cap = child(root, "ProductSettingsCap")
            self.assertIsNotNone(child(cap, "QuietPrintModeSupport"))
            self.assertEqual(expected, child(cap, "QuietPrintModeSchedule") is not None)

    def test_a_zone_offset_of_another_form_is_refused(self):
        with self.assertRaises(ScenarioError):
            build_fleet({"printers": [{"zone_offset": "+1:30"}]}, base="127.61.53.20")


class ResetToTheStart(unittest.TestCase):
    """POST /_sim/reset: what a scenario scripts starts again, so a test can rely on its first answers
    on every run against the same fleet; the records stay."""

    @classmethod
    def setUpClass(cls):
        cls.fleet = start_fleet({"printers": [{
            "sequences": {CONFIG: [{"status": 503}]},
            "web_firmware": {"status": "installFailed"},
            "jobs": [{"category": "Print", "states": ["Processing", "Completed"]}]}]}, base="127.61.57.1")
        cls.address = cls.fleet.printers[0].address

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def test_sequences_jobs_state_and_profile_start_again_and_the_records_stay(self):
        printer = self.fleet.printers[0]
        for _ in range(2):
            self.assertEqual([503, 200], [request(self.address, "GET", CONFIG)[0] for _ in range(2)])
            self.assertEqual("Processing", job_state(request(self.address, "GET", JOBS + "/1")[2]))
            self.assertEqual("Completed", job_state(request(self.address, "GET", JOBS + "/1")[2]))
            request(self.address, "POST", "/_sim/state", body=b'{"version": "9.9.9", "profile": "busy"}')
            request(self.address, "PUT", "/WebFirmwareUpdate/Action",
                    body=b"<fwu:Action><fwu:UpdateAction>reset</fwu:UpdateAction></fwu:Action>")
            self.assertEqual("idle", printer.web_firmware.status)
            modification = printer.modification_number
            status, _, body = request(self.address, "POST", "/_sim/reset")
            self.assertEqual(200, status)
            self.assertIn(b'"version": "1.0.0"', body)
            self.assertEqual("installFailed", printer.web_firmware.status)
            self.assertEqual(0, printer.profile.busy_polls)
            self.assertGreater(printer.modification_number, modification)
        self.assertEqual(4, len([r for r in printer.requests if r.get("target") == CONFIG]))
        self.assertEqual(2, len([e for e in printer.events if e["event"] == "reset"]))

    def test_a_printer_that_takes_firmware_refuses_the_reset(self):
        printer = self.fleet.printers[0]
        printer.install_state = "receiving"
        try:
            self.assertEqual(409, request(self.address, "POST", "/_sim/reset")[0])
        finally:
            printer.install_state = "idle"


if __name__ == "__main__":
    unittest.main()
