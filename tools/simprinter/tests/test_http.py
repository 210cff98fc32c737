"""HTTP/1.1 as the printers speak it, and the fault profiles a client must survive."""

import http.client
import json
import socket
import time
import unittest

from support import HTTP_PORT, HTTPS_PORT, raw_exchange, request, start_fleet

CONFIG = "/DevMgmt/ProductConfigDyn.xml"
STATUS = "/DevMgmt/ProductStatusDyn.xml"
TREE = "/DevMgmt/DiscoveryTree.xml"


def head_of(raw):
    return raw.split(b"\r\n\r\n", 1)[0].decode("latin-1")


class ProtocolTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fleet = start_fleet({"printers": [{
            "redirects": {"/old/Config.xml": {"status": 301,
                                              "location": "http://{address}:{http_port}" + CONFIG},
                          "/moved": {"status": 307, "location": "/nowhere"}}}]},
            base="127.61.6.1")
        cls.address = cls.fleet.printers[0].address

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def test_keep_alive_serves_several_requests_on_one_connection(self):
        conn = http.client.HTTPConnection(self.address, HTTP_PORT, timeout=5)
        try:
            for path in (TREE, CONFIG, STATUS):
                conn.request("GET", path)
                resp = conn.getresponse()
                self.assertEqual(resp.status, 200)
                self.assertIsNone(resp.getheader("Connection"))
                resp.read()
        finally:
            conn.close()

    def test_connection_close_request_ends_the_connection_after_the_answer(self):
        raw = raw_exchange(self.address, f"GET {TREE} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
                           .encode())
        self.assertIn("Connection: close", head_of(raw))
        self.assertTrue(raw.endswith(b"</vedra:DiscoveryTree>\n"))

    def test_etag_revalidation(self):
        _, headers, _ = request(self.address, "GET", TREE)
        cases = [
            ("same tag", headers["etag"], 304),
            ("one of several tags", f'"other", {headers["etag"]}', 304),
            ("weak form of the tag", "W/" + headers["etag"], 304),
            ("another tag", '"0000"', 200),
        ]
        for name, tag, expected in cases:
            with self.subTest(name):
                status, answer, body = request(self.address, "GET", TREE, {"If-None-Match": tag})
                self.assertEqual(status, expected)
                if expected == 304:
                    self.assertEqual(body, b"")
                    self.assertEqual(answer["etag"], headers["etag"])

    def test_answers_by_method_and_path(self):
        cases = [
            ("HEAD has the length but no body", "HEAD", TREE, None, 200),
            ("unknown path", "GET", "/DevMgmt/Nothing.xml", None, 404),
            ("PUT where only GET is allowed", "PUT", TREE, b"<x/>", 405),
            ("DELETE", "DELETE", CONFIG, None, 405),
            ("PUT of settings", "PUT", CONFIG, b"<settings/>", 200),
            ("POST to the job list", "POST", "/Jobs/JobList", b"<job/>", 200),
        ]
        for name, method, path, body, expected in cases:
            with self.subTest(name):
                status, headers, answer = request(self.address, method, path, body=body)
                self.assertEqual(status, expected)
                if method == "HEAD":
                    self.assertGreater(int(headers["content-length"]), 0)
                    self.assertEqual(answer, b"")
                if status == 405:
                    self.assertIn("GET", headers["allow"])
        printer = self.fleet.printers[0]
        self.assertEqual(printer.received[CONFIG], b"<settings/>")
        recorded = [r for r in printer.requests if r.get("method") == "PUT" and r["status"] == 200]
        self.assertEqual(recorded[-1]["body"], "<settings/>")
        self.assertIn(["Content-Length", "11"], [list(h) for h in recorded[-1]["headers"]])

    def test_redirects_name_the_new_location(self):
        status, headers, _ = request(self.address, "GET", "/old/Config.xml")
        self.assertEqual(status, 301)
        self.assertEqual(headers["location"], f"http://{self.address}:{HTTP_PORT}{CONFIG}")
        status, headers, _ = request(self.address, "GET", "/moved")
        self.assertEqual((status, headers["location"]), (307, "/nowhere"))

    def test_malformed_requests_are_refused_and_the_connection_closed(self):
        cases = [
            ("no Host header", b"GET / HTTP/1.1\r\n\r\n", 400),
            ("garbage request line", b"HELLO\r\n\r\n", 400),
            ("unknown protocol version", b"GET / HTTP/2.0\r\nHost: x\r\n\r\n", 505),
            ("head larger than 16 KiB", b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 20000 +
             b"\r\n\r\n", 431),
            ("two different lengths", b"PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n"
             b"Content-Length: 2\r\n\r\nab", 400),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                raw = raw_exchange(self.address, data)
                self.assertTrue(raw.startswith(b"HTTP/1.1 %d " % expected), raw[:60])
                self.assertIn("Connection: close", head_of(raw))

    def test_chunked_request_body_is_taken(self):
        raw = raw_exchange(self.address, b"PUT " + CONFIG.encode() + b" HTTP/1.1\r\nHost: x\r\n"
                           b"Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                           b"3\r\n<a>\r\n4\r\n</a>\r\n0\r\n\r\n")
        self.assertTrue(raw.startswith(b"HTTP/1.1 200 "))
        self.assertEqual(self.fleet.printers[0].received[CONFIG], b"<a></a>")

    def test_expect_continue_gets_an_interim_answer(self):
        raw = raw_exchange(self.address, b"PUT " + CONFIG.encode() + b" HTTP/1.1\r\nHost: x\r\n"
                           b"Expect: 100-continue\r\nContent-Length: 4\r\nConnection: close\r\n\r\n"
                           b"<b/>")
        self.assertTrue(raw.startswith(b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 "))

    def test_command_starts_a_job_that_runs_to_completion_or_is_canceled(self):
        import xml.etree.ElementTree as ET

        def state(path):
            _, _, body = request(self.address, "GET", path)
            return ET.fromstring(body).find("{*}JobState").text

        command = b"<ipdyn:InternalPrintDyn/>"
        status, headers, _ = request(self.address, "POST", "/DevMgmt/InternalPrintDyn.xml",
                                     body=command)
        self.assertEqual(status, 201)
        prefix = f"http://{self.address}:{HTTP_PORT}/Jobs/JobList/"
        self.assertTrue(headers["location"].startswith(prefix), headers["location"])
        job = headers["location"][len(prefix) - len("/Jobs/JobList/"):]
        self.assertEqual([state(job), state(job), state(job)], ["Processing", "Completed", "Completed"])
        _, _, body = request(self.address, "GET", "/Jobs/JobList")
        self.assertIn(f"<jobs:JobUrl>{job}</jobs:JobUrl>".encode(), body)

        _, headers, _ = request(self.address, "PUT", "/DevMgmt/InternalPrintDyn.xml", body=command)
        second = headers["location"][len(prefix) - len("/Jobs/JobList/"):]
        cancel = b"<jobs:Job><jobs:JobState>Canceled</jobs:JobState></jobs:Job>"
        self.assertEqual(request(self.address, "PUT", second, body=cancel)[0], 200)
        self.assertEqual(state(second), "Canceled")
        self.assertEqual(request(self.address, "PUT", second, body=b"<jobs:JobState>Stored</jobs:JobState>")[0], 400)
        self.assertEqual(request(self.address, "GET", "/Jobs/JobList/999")[0], 404)

    def test_control_channel_changes_a_running_printer(self):
        status, _, body = request(self.address, "POST", "/_sim/state",
                                  body=json.dumps({"version": "9.9", "status": "inPowerSave"}))
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body)["version"], "9.9")
        _, _, body = request(self.address, "GET", STATUS)
        self.assertIn(b"<pscat:StatusCategory>inPowerSave</pscat:StatusCategory>", body)
        status, _, _ = request(self.address, "POST", "/_sim/state", body=b'{"colour": 1}')
        self.assertEqual(status, 400)
        request(self.address, "POST", "/_sim/state", body=b'{"version": "1.0.0", "status": "ready"}')


class ProfileTests(unittest.TestCase):
    """One printer per profile, each on its own address."""

    @classmethod
    def setUpClass(cls):
        cls.profiles = {
            "normal": "normal",
            "busy": {"busy_polls": 2},
            "unavailable": {"unavailable": 2},
            "slow": {"delay_ms": 400},
            "stall": {"preset": "stall", "fault_paths": [CONFIG]},
            "malformed": "malformed-xml",
            "wrong-root": "wrong-root",
            "huge-headers": "huge-headers",
            "chunked": {"body": "chunked", "chunk_size": 26},
            "no-length": "no-length",
            "close": "connection-close",
        }
        cls.fleet = start_fleet({"printers": [{"profile": p} for p in cls.profiles.values()]},
                                base="127.61.7.1")
        cls.address = {name: cls.fleet.printers[i].address for i, name in enumerate(cls.profiles)}

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def get(self, profile, path=CONFIG, **kw):
        return request(self.address[profile], "GET", path, **kw)

    def test_busy_printer_reports_processing_for_its_first_polls(self):
        categories = []
        for _ in range(3):
            _, _, body = self.get("busy", STATUS)
            categories.append(b"<pscat:StatusCategory>ready<" in body)
        self.assertEqual(categories, [False, False, True])

    def test_unavailable_printer_answers_503_then_serves(self):
        statuses = [self.get("unavailable")[0] for _ in range(3)]
        self.assertEqual(statuses, [503, 503, 200])

    def test_slow_printer_answers_late(self):
        started = time.monotonic()
        self.assertEqual(self.get("slow")[0], 200)
        self.assertGreaterEqual(time.monotonic() - started, 0.35)

    def test_stalled_resource_never_answers_but_others_do(self):
        with self.assertRaises(socket.timeout):
            self.get("stall", timeout=0.5)
        self.assertEqual(self.get("stall", TREE)[0], 200)

    def test_malformed_and_wrong_root_documents(self):
        import xml.etree.ElementTree as ET
        _, _, body = self.get("malformed")
        with self.assertRaises(ET.ParseError):
            ET.fromstring(body)
        _, _, body = self.get("wrong-root")
        self.assertTrue(ET.fromstring(body).tag.endswith("}UnexpectedRoot"))
        _, _, body = self.get("wrong-root", STATUS)
        self.assertTrue(ET.fromstring(body).tag.endswith("}ProductStatusDyn"), "other paths intact")

    def test_response_framing(self):
        normal = self.get("normal")[2]
        cases = [
            # name, profile, whether the request asks to close, test of the answer's head
            ("huge headers", "huge-headers", True, lambda head: len(head) > 8192),
            ("chunked", "chunked", True, lambda head: "Transfer-Encoding: chunked" in head
             and "Content-Length" not in head),
            ("ended by close", "no-length", False, lambda head: "Connection: close" in head
             and "Content-Length" not in head and "Transfer-Encoding" not in head),
            ("connection close", "close", False, lambda head: "Connection: close" in head
             and "Content-Length" in head),
        ]
        for name, profile, ask_close, head_check in cases:
            with self.subTest(name):
                extra = "Connection: close\r\n" if ask_close else ""
                raw = raw_exchange(self.address[profile],
                                   f"GET {CONFIG} HTTP/1.1\r\nHost: x\r\n{extra}\r\n".encode())
                self.assertTrue(head_check(head_of(raw)), head_of(raw)[:400])
                # The body itself is the same document however it is framed.
                status, _, body = self.get(profile)
                self.assertEqual((status, body.replace(b"\r\n", b"\n")[:400]),
                                 (200, normal[:400]))

    def test_chunk_sizes_are_hexadecimal(self):
        raw = raw_exchange(self.address["chunked"], f"GET {TREE} HTTP/1.1\r\nHost: x\r\n"
                           "Connection: close\r\n\r\n".encode())
        self.assertIn(b"\r\n\r\n1a\r\n", raw)
        self.assertTrue(raw.endswith(b"\r\n0\r\n\r\n"))


class StallAtRunTimeTests(unittest.TestCase):
    """A printer told to stall while it runs takes connections and never answers, until it is told
    otherwise (how a benchmark switches part of one fleet off and on between runs)."""

    def test_stall_switched_on_and_off_through_the_control_channel(self):
        fleet = start_fleet(base="127.61.9.1")
        try:
            address = fleet.printers[0].address
            self.assertEqual(request(address, "GET", TREE)[0], 200)
            self.assertEqual(request(address, "POST", "/_sim/state", body=b'{"profile": "stall"}')[0], 200)
            for path in (TREE, CONFIG):
                with self.subTest(path), self.assertRaises(socket.timeout):
                    request(address, "GET", path, timeout=0.5)
            self.assertEqual(request(address, "POST", "/_sim/state", body=b'{"profile": null}')[0], 200)
            self.assertEqual(request(address, "GET", TREE)[0], 200)
        finally:
            fleet.stop()


class HttpsTests(unittest.TestCase):
    def test_https_serves_the_same_documents_with_a_self_signed_certificate(self):
        import ssl
        fleet = start_fleet(base="127.61.8.1", https=True)
        try:
            context = ssl.create_default_context(cafile=fleet.fleet.certificate)
            conn = http.client.HTTPSConnection(fleet.printers[0].address, HTTPS_PORT,
                                               context=context, timeout=10)
            conn.request("GET", CONFIG)
            resp = conn.getresponse()
            self.assertEqual(resp.status, 200)
            self.assertIn(b"ProductConfigDyn", resp.read())
            conn.close()
            self.assertTrue(fleet.printers[0].requests[-1]["tls"])
        finally:
            fleet.stop()


if __name__ == "__main__":
    unittest.main()
