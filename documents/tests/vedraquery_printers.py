#!/usr/bin/env python3
"""The device document layer against simulated printers, through the vedraquery tool under Wine.

    vedraquery_printers.py <vedraquery.exe>

Starts one fleet on 127.69.0.0/16 (HTTP port 18080) with a printer per case, runs the tool against
each and checks what it prints and what the printer recorded: product information, status and
alerts on the main road; unknown status and alert values that leave a ready printer ready; faults
(503, malformed XML, wrong root, 401); answers that break HTTP's rules (a length beside the chunks,
an interim answer first); requests the disk cache saves; revalidation with If-None-Match; the 503
wait of the sender; two processes sharing one printer's cache folder; a device key that tries to
leave the cache; job lists, cancels (one PUT, the saved form byte for byte; a refused cancel
reported) and waits; settings with a negative zone offset, capabilities and interface manifests;
writers and the values they refuse; one block per printer. Writes a JUnit report to $KV_TEST_RESULT when that is set.
"""

import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.environ.get("KV_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")),
                                "tools", "simprinter"))
from simprinter.launch import FleetProcess  # noqa: E402

EXE = None
WINESERVER = "/usr/lib/wine/wineserver64" if os.path.exists("/usr/lib/wine/wineserver64") else "/usr/lib/wine/wineserver"
PORT = 18080
BASE = "127.69.0.1"
CONFIG_CAP = "vedra:orvVedraProductConfigCap"
CONFIG_DYN = "vedra:orvVedraProductConfigDyn"

# One printer per case, in this order from BASE on.
PRINTERS = [
    {"serial": "DOC0001"},                                                         # 0 normal
    {"serial": "DOC0002", "profile": {"preset": "unavailable",
                                      "fault_paths": ["/DevMgmt/ProductStatusDyn.xml"]}},  # 1 503 status
    {"serial": "DOC0003", "profile": "malformed-xml"},                             # 2
    {"serial": "DOC0004", "profile": "wrong-root"},                                # 3
    {"serial": "DOC0005", "status": "ready",
     "alerts": [{"id": "brandNewAlert", "severity": "Catastrophic", "priority": 2,
                 "marker_colors": ["Cyan", "Ultraviolet"], "marker_locations": ["left", "2"],
                 "output_bin": "Nowhere"}]},                                      # 4 unknown alert values
    {"serial": "DOC0006", "status": ["ready", "futureCategory"]},                  # 5 unknown status
    {"serial": "DOC0007", "profile": {"preset": "unavailable", "unavailable": 2,
                                      "fault_paths": ["/DevMgmt/ProductConfigDyn.xml"]}},  # 6 503 then 200
    {"serial": "DOC0008", "auth": {"scheme": "basic", "user": "admin", "password": "test-only"}},  # 7
    {"serial": "DOC0009"},                                                         # 8 cache sharing
    {"serial": "DOC0010"},                                                         # 9 hostile key
    {"serial": "DOC0011", "status": ["futureCategory", "ready"]},                  # 10 unknown status first
    {"serial": "DOC0012", "version_date": "soon", "region_setup_code": "US"},      # 11 unreadable values
    {"serial": "DOC0013", "jobs": [{"category": "Print", "states": ["Processing"]},
                                   {"category": "Print", "states": ["Completed"]},
                                   {"category": "Print", "states": ["Failed"]},
                                   {"category": "Scan", "states": ["Processing"]}]},   # 12 one cancel
    {"serial": "DOC0014", "jobs": [{"category": "Print", "states": ["Processing", 204, "Completed"]}]},  # 13 wait
    {"serial": "DOC0015", "jobs": [{"category": "Print", "states": ["Processing"], "cancel": "refuse"},
                                   {"category": "Print", "states": ["Blocked"]}]},  # 14 a refused cancel
    {"serial": "DOC0016", "zone_offset": "-05:30", "manifests": ["IoMgmt", "Calibration/two-sessions"]},  # 15
    {"serial": "DOC0017"},                                                         # 16 writers
    {"serial": "DOC0018", "status": "ready", "profile": "no-length"},              # 17 bodies end by close
    # Printers that break the rules of HTTP: a length beside empty chunks, far beyond the buffer and
    # within it (on a resource the disk cache keeps), and an interim answer before the answer.
    {"serial": "DOC0019", "sequences": {"/DevMgmt/ProductConfigDyn.xml": {"then": "repeat", "answers": [
        {"framing": "chunked", "headers": {"Content-Length": "50000000"}}]}}},   # 18
    {"serial": "DOC0020", "sequences": {"/DevMgmt/ProductConfigCap.xml": {"then": "repeat", "answers": [
        {"framing": "chunked", "headers": {"Content-Length": "3000"}}]}}},      # 19
    {"serial": "DOC0021", "sequences": {"/DevMgmt/ProductConfigDyn.xml": {"then": "repeat", "answers": [
        {"normal": True, "interim": [102]}]}}},                                   # 20
]


def golden(name):
    """A body as the bindings save it, byte for byte, from documents/tests/golden."""
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden", name), "rb") as f:
        text = f.read()
    return text.replace(b"${schema_domain}", os.environ.get("KV_SCHEMA_DOMAIN", "schemas.unitrefresh.example").encode())


def address(index):
    return "127.69.0.%d:%d" % (index + 1, PORT)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class WineSession:
    """A wine prefix of this suite's own with a persistent wineserver, so that each of the many short
    runs starts in a fraction of a second; the server is ours alone. At the end `wineserver -k` ends
    what still runs in this prefix (Wine's device services outlive a signalled server), then the
    server is reaped by its process id."""

    def __init__(self):
        build = os.environ.get("KV_BUILD_DIR", tempfile.gettempdir())
        self.prefix = os.path.join(build, "documents", "wineprefix-vedraquery")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, KV_WINEPREFIX=self.prefix)
        self.server = None

    def __enter__(self):
        subprocess.run([os.environ["KV_WINE_RUN"], "--init"], env=self.env, check=True, timeout=300)
        self.server = subprocess.Popen([WINESERVER, "-f", "-p"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        return self

    def __exit__(self, *exc):
        subprocess.run([WINESERVER, "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30, check=False)
        if self.server and self.server.poll() is None:
            self.server.send_signal(signal.SIGTERM)
            try:
                self.server.wait(10)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait(5)


WINE = None


class VedraQueryAgainstPrinters(unittest.TestCase):
    fleet = None
    work = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vedraquery-")
        scenario = os.path.join(cls.work, "scenario.json")
        with open(scenario, "w", encoding="utf-8") as f:
            json.dump({"base": BASE, "printers": PRINTERS}, f)
        cls.fleet = FleetProcess(["--scenario", scenario, "--http-port", str(PORT), "--raw-port", "0"]).start()
        # The product folder's configuration points the data folder (and so the disk cache) here.
        cls.product = os.path.join(cls.work, "product")
        cls.data = os.path.join(cls.work, "data")
        os.makedirs(cls.product)
        with open(os.path.join(cls.product, "config.ini"), "w", encoding="utf-8") as f:
            f.write("[Directories]\r\nDataFolder=%s\r\n" % windows_path(cls.data))

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_tool(self, index, *args, key=None):
        command = [os.environ["KV_WINE_RUN"], EXE, address(index), "--product-folder", windows_path(self.product)]
        if key is not None:
            command += ["--key", key]
        # Output through a file: Wine's helper processes would keep a pipe open after the tool ends.
        with tempfile.TemporaryFile() as output:
            result = subprocess.run(command + list(args), stdout=output, stderr=subprocess.STDOUT, timeout=120,
                                    env=WINE.env)
            output.seek(0)
            out = output.read().decode("utf-8", "replace").replace("\r\n", "\n")
        facts = {}
        for line in out.splitlines():
            name, _, value = line.partition(": ")
            facts.setdefault(name, []).append(value)
        return result.returncode, facts, out

    def unix_path(self, windows):
        self.assertTrue(windows.startswith("Z:\\"), windows)
        return windows[2:].replace("\\", "/")

    def requests(self, index):
        with urllib.request.urlopen("http://%s/_sim/requests" % address(index), timeout=10) as answer:
            return json.load(answer)

    def forget_requests(self, index):
        request = urllib.request.Request("http://%s/_sim/requests" % address(index), method="DELETE")
        urllib.request.urlopen(request, timeout=10).close()

    def targets(self, index, method="GET"):
        return [r["target"] for r in self.requests(index) if r.get("method") == method]

    def header(self, record, name):
        headers = record.get("headers") or {}
        items = headers.items() if isinstance(headers, dict) else headers
        for key, value in items:
            if key.lower() == name.lower():
                return value
        return None

    # ----- the main road ---------------------------------------------------------------------

    def test_product_information_status_and_alerts_of_a_ready_printer(self):
        code, facts, out = self.run_tool(0)
        self.assertEqual(0, code, out)
        printer = self.fleet.printers[0]
        self.assertEqual([printer["serial"]], facts["SerialNumber"])
        self.assertEqual([printer["version"]], facts["FirmwareVersion"])
        self.assertEqual([printer["model"]], facts["MakeAndModel"])
        self.assertEqual(["158 ready"], facts["Status"])
        self.assertEqual(["yes"], facts["Ready"])
        self.assertEqual(1, len(facts["FirmwareDownloadId"][0]) // 16)

    def test_bodies_without_length_that_end_with_the_close_are_whole_answers(self):
        code, facts, out = self.run_tool(17)
        self.assertEqual(0, code, out)
        printer = self.fleet.printers[17]
        self.assertEqual([printer["serial"]], facts["SerialNumber"])
        self.assertEqual([printer["version"]], facts["FirmwareVersion"])
        self.assertEqual(["yes"], facts["Ready"])

    def test_unknown_alert_values_leave_a_ready_printer_ready(self):
        code, facts, out = self.run_tool(4)
        self.assertEqual(0, code, out)
        self.assertEqual(["yes"], facts["Ready"])
        alert = facts["Alert"][0]
        self.assertTrue(alert.startswith("id=0 severity=0 priority=2"), alert)
        # Cyan kept, the unknown colour dropped; "left" by position, "2" as a station number;
        # the unknown output bin kept as kind 3 with value 0.
        self.assertIn("[kind=1 colors=8]", alert)
        self.assertIn("[kind=2 location=6 number=-1]", alert)
        self.assertIn("[kind=2 location=0 number=2]", alert)
        self.assertIn("[kind=3]", alert)
        self.assertNotIn("colors=0", alert)

    def test_an_unknown_status_category_is_skipped_and_the_known_one_decides(self):
        for index in (5, 10):  # after "ready", before it
            code, facts, out = self.run_tool(index)
            self.assertEqual(0, code, out)
            self.assertNotIn("error: status", out)
            self.assertEqual(["158 ready"], facts["Status"], out)
            self.assertEqual(["yes"], facts["Ready"], out)

    def test_unreadable_optional_values_stay_unknown_and_the_identity_counts(self):
        code, facts, out = self.run_tool(11)
        self.assertEqual(0, code, out)
        printer = self.fleet.printers[11]
        self.assertEqual([printer["serial"]], facts["SerialNumber"])
        self.assertEqual([printer["version"]], facts["FirmwareVersion"])
        self.assertEqual([printer["model"]], facts["MakeAndModel"])
        self.assertEqual(["1601-01-01"], facts["FirmwareDate"])
        self.assertEqual(["-1"], facts["RegionSetupCode"])

    # ----- faults ------------------------------------------------------------------------------

    def test_faults_end_with_their_codes(self):
        cases = [
            ("503 on the status", 1, "error: status: 0x80004005 E_FAIL"),
            ("malformed product configuration", 2, "error: product information: 0x83E8EEFF VedraError_XmlLoadFailed"),
            ("wrong root of the product configuration", 3,
             "error: product information: 0x83E8EEDB VedraError_UnexpectedRootElement"),
            ("printer that wants credentials", 7, "error: discovery tree: 0x80190191 HTTP 401"),
        ]
        for name, index, expected in cases:
            with self.subTest(name):
                code, facts, out = self.run_tool(index)
                self.assertEqual(1, code, out)
                self.assertIn(expected, out)
                # A refused or broken answer is never kept.
                folder = self.unix_path(facts["CacheFolder"][0])
                kept = [f for _, _, files in os.walk(folder) for f in files]
                self.assertNotIn("ProductConfigDyn.xml", kept)
                if index == 7:
                    self.assertEqual([], kept)

    def test_a_length_far_beyond_the_body_ends_with_an_error_not_a_crash(self):
        # 50000000 announced beside an empty chunked body: the document is empty, an error.
        code, facts, out = self.run_tool(18)
        self.assertEqual(1, code, out)
        self.assertIn("error: product information: 0x80004005 E_FAIL", out)

    def test_the_disk_cache_keeps_no_bytes_a_length_announced_beside_empty_chunks(self):
        code, facts, out = self.run_tool(19, "--no-info", "--cache-name", "Overstated", "--read", CONFIG_CAP)
        self.assertEqual(1, code, out)
        folder = self.unix_path(facts["CacheFolder"][0])
        self.assertFalse(os.path.exists(os.path.join(folder, "DevMgmt", "ProductConfigCap.xml")), out)

    def test_an_interim_answer_before_the_document_is_passed_over(self):
        code, facts, out = self.run_tool(20)
        self.assertEqual(0, code, out)
        printer = self.fleet.printers[20]
        self.assertEqual([printer["serial"]], facts["SerialNumber"])
        self.assertEqual([printer["version"]], facts["FirmwareVersion"])

    def test_the_sender_rides_out_503_answers(self):
        self.forget_requests(6)
        code, facts, out = self.run_tool(6, "--no-info", "--set-time")
        self.assertEqual(0, code, out)
        self.assertEqual(["yes"], facts["TimeSet"])
        puts = [r for r in self.requests(6) if r.get("method") == "PUT"]
        self.assertEqual([503, 503, 200], [r["status"] for r in puts])
        self.assertEqual("text/xml", self.header(puts[-1], "Content-Type"))
        self.assertIn("TimeStamp>", puts[-1]["body"])
        self.assertNotIn(".", puts[-1]["body"].split("TimeStamp>")[1].split("<")[0])  # no milliseconds

    def test_no_busy_wait_gives_the_503_at_once(self):
        self.forget_requests(1)
        code, _, out = self.run_tool(1, "--no-info", "--post", "/DevMgmt/ProductStatusDyn.xml", "--busy-wait", "0")
        self.assertEqual(1, code, out)
        self.assertIn("error: post: 0x801901F7", out)
        self.assertEqual(["/DevMgmt/ProductStatusDyn.xml"], self.targets(1, "POST"))

    def test_post_without_body_and_post_to_a_missing_resource(self):
        self.forget_requests(0)
        code, facts, out = self.run_tool(0, "--no-info", "--post", "/DevMgmt/InternalPrintDyn.xml")
        self.assertEqual(0, code, out)
        self.assertTrue(facts["PostedLocation"][0].endswith("/Jobs/JobList/1"), out)
        post = [r for r in self.requests(0) if r.get("method") == "POST"][-1]
        self.assertEqual(0, post["body_length"])
        self.assertIsNone(self.header(post, "Content-Type"))
        code, _, out = self.run_tool(0, "--no-info", "--post", "/DevMgmt/Missing.xml")
        self.assertEqual(1, code, out)
        self.assertIn("error: post: 0x80190194", out)

    # ----- caching -----------------------------------------------------------------------------

    def test_a_rarely_changing_resource_is_fetched_once_a_volatile_one_every_time(self):
        self.forget_requests(0)
        code, facts, out = self.run_tool(0, "--no-info", "--read", CONFIG_CAP, "--read", CONFIG_CAP,
                                         "--read", CONFIG_DYN, "--read", CONFIG_DYN)
        self.assertEqual(0, code, out)
        self.assertEqual(4, len(facts["Read"]))
        gets = self.targets(0)
        self.assertEqual(1, gets.count("/DevMgmt/ProductConfigCap.xml"), gets)
        self.assertEqual(2, gets.count("/DevMgmt/ProductConfigDyn.xml"), gets)
        self.assertEqual(1, gets.count("/DevMgmt/DiscoveryTree.xml"), gets)
        # Only what may be kept is on disk.
        folder = self.unix_path(facts["CacheFolder"][0])
        self.assertTrue(os.path.isfile(os.path.join(folder, "DevMgmt", "ProductConfigCap.xml")))
        self.assertTrue(os.path.isfile(os.path.join(folder, "DevMgmt", "DiscoveryTree.xml")))
        self.assertFalse(os.path.exists(os.path.join(folder, "DevMgmt", "ProductConfigDyn.xml")))

    def test_revalidation_sends_the_etag_and_by_type_reads_send_none(self):
        self.forget_requests(0)
        code, facts, out = self.run_tool(0, "--no-info", "--revalidate", "job:Jobs", "--read", CONFIG_DYN)
        self.assertEqual(0, code, out)
        self.assertEqual(["not modified"], facts["Revalidated"])
        records = self.requests(0)
        jobs = [r for r in records if r.get("target") == "/Jobs/JobList"]
        self.assertEqual([200, 304], [r["status"] for r in jobs])
        self.assertIsNone(self.header(jobs[0], "If-None-Match"))
        self.assertEqual(facts["ETag"][0], self.header(jobs[1], "If-None-Match"))
        others = [r for r in records if r.get("target") != "/Jobs/JobList"]
        self.assertTrue(others)
        self.assertTrue(all(self.header(r, "If-None-Match") is None for r in others))

    def test_two_processes_share_one_printer_folder_without_damage(self):
        args = ["--no-info", "--cache-name", "Shared", "--cycles", "5", "--read", CONFIG_CAP, "--read", CONFIG_CAP]
        results = [None, None]

        def run(slot):
            results[slot] = self.run_tool(8, *args, key="DOC0009")

        threads = [threading.Thread(target=run, args=(slot,)) for slot in (0, 1)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(180)
        with urllib.request.urlopen("http://%s/DevMgmt/ProductConfigCap.xml" % address(8), timeout=10) as answer:
            body = answer.read()
        for code, facts, out in results:
            self.assertEqual(0, code, out)
            self.assertEqual(10, len(facts["Read"]))
            self.assertEqual({"%s %d bytes" % (CONFIG_CAP, len(body))}, set(facts["Read"]))
        folder = os.path.join(self.data, "Shared", "XmlFileCache", "DOC0009")
        with open(os.path.join(folder, "DevMgmt", "ProductConfigCap.xml"), "rb") as f:
            self.assertEqual(body, f.read())

    def test_a_device_key_from_the_network_stays_one_folder_below_the_cache(self):
        os.makedirs(self.data, exist_ok=True)
        sentinel = os.path.join(self.data, "keep.txt")
        with open(sentinel, "w") as f:
            f.write("outside the cache")
        for key in ["..", "a/../..", "C:\\evil"]:
            with self.subTest(key=key):
                code, facts, out = self.run_tool(9, "--no-info", "--cache-name", "Hostile", "--read", CONFIG_CAP,
                                                 key=key)
                self.assertEqual(0, code, out)
                folder = facts["CacheFolder"][0]
                base = windows_path(os.path.join(self.data, "Hostile", "XmlFileCache")) + "\\"
                self.assertTrue(folder.startswith(base), folder)
                segment = folder[len(base):]
                self.assertNotIn("\\", segment)
                self.assertNotIn("/", segment)
                self.assertNotIn(segment, ("", ".", ".."))
                self.assertTrue(os.path.exists(sentinel))

    # ----- jobs, settings, capabilities, manifests, writers --------------------------------------

    def puts(self, index):
        return [r for r in self.requests(index) if r.get("method") == "PUT"]

    def test_a_print_cancel_sends_one_put_for_the_processing_job(self):
        code, facts, out = self.run_tool(12, "--no-info", "--jobs", "--cancel-jobs", "Print")
        self.assertEqual(0, code, out)
        self.assertEqual(["/Jobs/JobList/1 state=1 category=1 update=1-0", "/Jobs/JobList/2 state=6 category=1 update=2-0",
                          "/Jobs/JobList/3 state=7 category=1 update=3-0", "/Jobs/JobList/4 state=1 category=2 update=4-0"],
                         facts["Job"])
        self.assertEqual(["no"], facts["PrintIdle"])
        self.assertEqual(["0x00000000 S_OK"], facts["CancelJobs"])
        puts = self.puts(12)
        self.assertEqual(["/Jobs/JobList/1"], [r["target"] for r in puts])
        self.assertEqual(golden("Cancel.xml"), base64.b64decode(puts[0]["body_base64"]))
        code, facts, out = self.run_tool(12, "--no-info", "--jobs", "--cancel-jobs", "Print")
        self.assertEqual(0, code, out)
        self.assertTrue(facts["Job"][0].startswith("/Jobs/JobList/1 state=5 "), out)
        self.assertEqual(1, len(self.puts(12)), "nothing left to cancel")

    def test_a_refused_cancel_is_reported_and_the_other_job_still_cancelled(self):
        code, facts, out = self.run_tool(14, "--no-info", "--cancel-jobs", "Print")
        self.assertEqual(1, code, out)
        # The client's code for the 403 answer, not the later success.
        self.assertEqual(1, len(facts["CancelJobs"]), out)
        self.assertFalse(facts["CancelJobs"][0].startswith("0x00000000"), out)
        self.assertEqual(["/Jobs/JobList/1", "/Jobs/JobList/2"], [r["target"] for r in self.puts(14)])

    def test_a_wait_rides_out_an_empty_job_document_until_completed(self):
        code, facts, out = self.run_tool(13, "--no-info", "--wait-job", "/Jobs/JobList/1", "--wait-ms", "5000")
        self.assertEqual(0, code, out)
        self.assertEqual(["0x00000000 S_OK"], facts["JobWait"])
        self.assertEqual(["6"], facts["JobState"])
        self.assertEqual([200, 204, 200], [r["status"] for r in self.requests(13) if r["target"] == "/Jobs/JobList/1"])
        code, facts, out = self.run_tool(13, "--no-info", "--wait-job", "/Jobs/JobList/1\r\nX: 1")
        self.assertEqual(1, code, out)

    def test_settings_capabilities_and_manifests_of_one_printer(self):
        code, facts, out = self.run_tool(15, "--no-info", "--settings", "--capabilities", "--manifest",
                                         "vedra:orvVedraIoMgmt")
        self.assertEqual(0, code, out)
        self.assertEqual(["-330"], facts["TimeZoneMinutes"])
        self.assertTrue(facts["ProductTime"][0].endswith("-05:30"), out)
        self.assertEqual(["yes"], facts["Fax"])
        self.assertEqual(["/index.html,/ews/setup.html"], facts["EWSResourceURIs"])
        self.assertTrue(facts["QuietMode"][0].endswith("start=22:00 stop=07:00"), out)
        self.assertEqual(["yes"], facts["QuietScheduleSupported"])
        self.assertEqual(["10,28"], facts["FrontPanelPages"])
        self.assertIn("io:IoMgmtResourceType/Adapters /IoMgmt/Adapters methods=1", facts["Resource"])
        self.assertIn("io:IoMgmtResourceType/EthernetAdapter /IoMgmt/Adapters/Eth0 methods=1,3", facts["Resource"])
        code, facts, out = self.run_tool(15, "--no-info", "--manifest", "vedra:orvVedraDiskDriveManifest")
        self.assertEqual(1, code, out)
        self.assertIn("0x83E8E8E8", facts["Manifest"][0])

    def test_writers_send_the_saved_form_and_refused_values_send_nothing(self):
        self.forget_requests(16)
        for value in ("0", "32"):
            code, _, out = self.run_tool(16, "--no-info", "--set-auto-off", value)
            self.assertEqual(1, code, out)
            self.assertIn("error: set auto-off: 0x80070057 E_INVALIDARG", out)
        self.assertEqual([], self.puts(16))
        code, _, out = self.run_tool(16, "--no-info", "--set-auto-off", "1", "--set-product-time", "2021-03-04T05:06:07")
        self.assertEqual(0, code, out)
        bodies = [base64.b64decode(r["body_base64"]) for r in self.puts(16)]
        self.assertEqual([golden("TimeStamp.xml"), golden("AutoOffNever.xml")], bodies)
        self.assertEqual(["/DevMgmt/ProductConfigDyn.xml"] * 2, [r["target"] for r in self.puts(16)])

    # ----- the command line ---------------------------------------------------------------------

    def run_alone(self, *args):
        """(exit code, stdout, stderr) of the tool with these arguments only."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run([os.environ["KV_WINE_RUN"], EXE, *args], stdout=out, stderr=err, timeout=120,
                                  env=WINE.env).returncode
            texts = []
            for f in (out, err):
                f.seek(0)
                texts.append(f.read().decode("utf-8", "replace").replace("\r\n", "\n"))
        return code, texts[0], texts[1]

    def test_help_and_bad_command_lines(self):
        for switch in ("--help", "/?"):
            with self.subTest(switch):
                code, out, err = self.run_alone(switch)
                self.assertEqual(0, code, out + err)
                for option in ("usage: vedraquery", "--cache-name NAME", "--wait-job URL", "--timeout MS", "Exit code"):
                    self.assertIn(option, out)
        self.forget_requests(0)
        cases = [
            # arguments, what the error must name
            ([address(0), "--bogus"], "unknown option --bogus"),
            ([address(0), "/x"], "unknown option /x"),
            ([address(0), "--read"], "--read takes a value"),
            ([address(0), "--cycles", "0"], "--cycles takes a number above 0"),
            ([address(0), "--wait-ms", "soon"], "--wait-ms takes a number of 0 or more"),
            # The run-time library read these as 34, 2147483647, 0 and 5: only a whole number of
            # ASCII digits in range counts.
            ([address(0), "--timeout", "\uff13\uff14"], "--timeout takes a number above 0, up to 2147483647"),
            ([address(0), "--wait-ms", "99999999999"], "--wait-ms takes a number of 0 or more, up to 2147483647"),
            ([address(0), "--busy-wait", "soon"], "--busy-wait takes a number of milliseconds, up to 2147483647"),
            ([address(0), "--cycles", "5x"], "--cycles takes a number above 0, up to 2147483647"),
            ([address(0), address(1), "--key", "K"], "--key goes with one address"),
            (["--no-info"], "no printer address given"),
        ]
        for args, reason in cases:
            with self.subTest(args):
                code, out, err = self.run_alone(*args)
                self.assertEqual(2, code, out + err)
                self.assertIn("vedraquery: " + reason, err)
                self.assertIn("usage: vedraquery", err)
        self.assertEqual([], self.requests(0), "a refused command line reached the printer")

    def test_one_block_per_printer(self):
        command = [os.environ["KV_WINE_RUN"], EXE, address(15), address(16), "--no-info", "--capabilities",
                   "--product-folder", windows_path(self.product)]
        with tempfile.TemporaryFile() as output:
            result = subprocess.run(command, stdout=output, stderr=subprocess.STDOUT, timeout=120, env=WINE.env)
            output.seek(0)
            out = output.read().decode("utf-8", "replace").replace("\r\n", "\n")
        self.assertEqual(0, result.returncode, out)
        blocks = out.split("Printer: ")[1:]
        self.assertEqual([address(15), address(16)], [b.splitlines()[0] for b in blocks])
        for block in blocks:
            self.assertIn("AutoOffSupported: yes", block)


def main():
    global EXE, WINE
    EXE = sys.argv[1]
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(VedraQueryAgainstPrinters)
    ids = [test.id() for test in suite]  # running the suite lets go of its tests
    with WineSession() as WINE:
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    report = os.environ.get("KV_TEST_RESULT")
    if report:
        write_junit(report, ids, result)
    return 0 if result.wasSuccessful() else 1


def write_junit(path, ids, result):
    failed = {}
    for test, text in result.failures + result.errors:
        failed[getattr(test, "test_case", test).id()] = text
    cases = []
    for test_id in ids:
        body = ""
        if test_id in failed:
            body = "<failure message=\"failed\"><![CDATA[%s]]></failure>" % failed[test_id].replace("]]>", "]] >")
        cases.append("<testcase classname=\"VedraQueryAgainstPrinters\" name=\"%s\">%s</testcase>"
                     % (test_id.rsplit(".", 1)[-1], body))
    with open(path, "w", encoding="utf-8") as f:
        f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites><testsuite name=\"vedraquery\" tests=\"%d\" "
                "failures=\"%d\">%s</testsuite></testsuites>\n" % (len(cases), len(failed), "".join(cases)))


if __name__ == "__main__":
    sys.exit(main())
