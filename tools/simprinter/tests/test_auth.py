"""Basic and Digest authentication as a protected printer demands it.

The Digest rows use the worked example of RFC 2617 section 3.5, whose response value was computed
by hand there (and checked here with md5sum): user "Mufasa", password "Circle Of Life", realm
"testrealm@host.com", GET /dir/index.html.
"""

import hashlib
import unittest

from support import request, start_fleet

RFC_NONCE = "dcd98b7102dd2f0e8b11d0f600bfb0c093"
RFC_OPAQUE = "5ccc069c403ebaf9f0171e9517f40e41"
RFC_RESPONSE = "6629fae49393a05397450978507c4ef1"


def rfc_header(**override):
    parts = {"username": '"Mufasa"', "realm": '"testrealm@host.com"', "nonce": f'"{RFC_NONCE}"',
             "uri": '"/dir/index.html"', "qop": "auth", "nc": "00000001", "cnonce": '"0a4f113b"',
             "response": f'"{RFC_RESPONSE}"', "opaque": f'"{RFC_OPAQUE}"'}
    parts.update(override)
    return "Digest " + ", ".join(f"{k}={v}" for k, v in parts.items() if v is not None)


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


class DigestTests(unittest.TestCase):
    def setUp(self):
        self.fleet = start_fleet({"printers": [{
            "auth": {"scheme": "digest", "user": "Mufasa", "password": "Circle Of Life",
                     "realm": "testrealm@host.com", "qop": "auth,auth-int",
                     "nonce": RFC_NONCE, "opaque": RFC_OPAQUE},
            "resources": {"/dir/index.html": {"text": "<html/>", "content_type": "text/html"}}}]},
            base="127.61.3.1")
        self.address = self.fleet.printers[0].address

    def tearDown(self):
        self.fleet.stop()

    def get(self, authorization, target="/dir/index.html"):
        return request(self.address, "GET", target, {"Authorization": authorization})

    def test_rfc_example_answer_is_accepted_and_not_twice(self):
        status, _, body = self.get(rfc_header())
        self.assertEqual((status, body), (200, b"<html/>"))
        status, _, _ = self.get(rfc_header())
        self.assertEqual(status, 401, "the same nonce count again is a replay")

    def test_answers_that_differ_from_the_example_are_refused(self):
        cases = [
            ("wrong response digest", rfc_header(response='"6629fae49393a05397450978507c4ef2"')),
            ("uri of another resource", rfc_header(uri='"/dir/other.html"')),
            ("wrong realm", rfc_header(realm='"otherrealm"')),
            ("nonce never issued", rfc_header(nonce='"00000000000000000000000000000000"')),
            ("opaque left out", rfc_header(opaque=None)),
            ("qop left out although offered", rfc_header(qop=None, nc=None, cnonce=None)),
            ("nonce count not 8 digits", rfc_header(nc="1")),
            ("Basic instead of Digest", "Basic TXVmYXNhOkNpcmNsZSBPZiBMaWZl"),
        ]
        for name, header in cases:
            with self.subTest(name):
                status, headers, _ = self.get(header)
                self.assertEqual(status, 401)
                self.assertIn("www-authenticate", headers)
        notes = [r["note"] for r in self.fleet.printers[0].requests]
        self.assertIn("response digest does not match", notes)
        self.assertTrue(any("differs from the request target" in n for n in notes))

    def test_challenge_offers_md5_with_qop_nonce_and_opaque(self):
        status, headers, _ = request(self.address, "GET", "/DevMgmt/ProductConfigDyn.xml")
        self.assertEqual(status, 401)
        challenge = headers["www-authenticate"]
        self.assertTrue(challenge.startswith("Digest "))
        for part in ('realm="testrealm@host.com"', 'qop="auth,auth-int"', f'nonce="{RFC_NONCE}"',
                     f'opaque="{RFC_OPAQUE}"', "algorithm=MD5"):
            self.assertIn(part, challenge)

    def test_auth_int_covers_the_request_body(self):
        body = b"<x/>"
        ha1 = md5("Mufasa:testrealm@host.com:Circle Of Life")
        target = "/DevMgmt/ProductConfigDyn.xml"
        ha2 = md5(f"PUT:{target}:{hashlib.md5(body).hexdigest()}")
        response = md5(f"{ha1}:{RFC_NONCE}:00000002:abcd:auth-int:{ha2}")
        header = rfc_header(uri=f'"{target}"', qop="auth-int", nc="00000002", cnonce='"abcd"',
                            response=f'"{response}"')
        status, _, _ = request(self.address, "PUT", target, {"Authorization": header,
                                                            "Content-Type": "text/xml"}, body)
        self.assertEqual(status, 200)
        self.assertEqual(self.fleet.printers[0].received[target], body)


class DigestWithoutQopTests(unittest.TestCase):
    def test_answer_without_qop_uses_the_rfc_2069_digest(self):
        fleet = start_fleet({"printers": [{"auth": {
            "user": "admin", "password": "pw", "realm": "Printer", "qop": "", "nonce": "n1"}}]},
            base="127.61.3.20")
        try:
            target = "/DevMgmt/ProductStatusDyn.xml"
            opaque = fleet.printers[0].auth.opaque
            response = md5(f"{md5('admin:Printer:pw')}:n1:{md5('GET:' + target)}")
            header = (f'Digest username="admin", realm="Printer", nonce="n1", uri="{target}", '
                      f'algorithm=MD5, response="{response}", opaque="{opaque}"')
            self.assertEqual(request(fleet.printers[0].address, "GET", target,
                                     {"Authorization": header})[0], 200)
        finally:
            fleet.stop()


class BasicTests(unittest.TestCase):
    def test_basic_credentials(self):
        # RFC 7617 section 2: "Aladdin" / "open sesame".
        fleet = start_fleet({"printers": [{"auth": {"scheme": "basic", "user": "Aladdin",
                                                    "password": "open sesame", "realm": "WallyWorld",
                                                    "paths": ["/DevMgmt/"]}}]},
                            base="127.61.3.30")
        address = fleet.printers[0].address
        cases = [
            ("right credentials", "/DevMgmt/ProductConfigDyn.xml", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", 200),
            ("wrong password", "/DevMgmt/ProductConfigDyn.xml", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZg==", 401),
            ("not Base64", "/DevMgmt/ProductConfigDyn.xml", "Basic ***", 401),
            ("no header", "/DevMgmt/ProductConfigDyn.xml", None, 401),
            ("unprotected path", "/Jobs/JobList", None, 200),
        ]
        try:
            for name, path, header, expected in cases:
                with self.subTest(name):
                    headers = {"Authorization": header} if header else {}
                    status, answer, _ = request(address, "GET", path, headers)
                    self.assertEqual(status, expected)
                    if expected == 401:
                        self.assertEqual(answer["www-authenticate"], 'Basic realm="WallyWorld"')
        finally:
            fleet.stop()


if __name__ == "__main__":
    unittest.main()
