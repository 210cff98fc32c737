"""Held answers: a request for a held path waits until the test releases it (or the hold's own
safety time-out, or a reset ends it), so a test can look at its client while the request is under
way without counting on a delay being long enough."""

import concurrent.futures
import json
import unittest

from support import request, start_fleet, wait_until

SCRIPTED = "/DevMgmt/Scripted.xml"
STATUS = "/DevMgmt/ProductStatusDyn.xml"
# Far beyond any step here on a loaded machine; a passing run never waits for it.
GENEROUS_S = 30


def control(address, method, what, hold=None):
    body = json.dumps(hold).encode() if hold is not None else None
    status, _, answer = request(address, method, "/_sim/" + what, body=body)
    return status, json.loads(answer) if status == 200 else answer


class HeldAnswers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fleet = start_fleet({"printers": [{"sequences": {SCRIPTED: [{"status": 503}]}}]},
                                base="127.61.58.1")
        cls.address = cls.fleet.printers[0].address
        cls.pool = concurrent.futures.ThreadPoolExecutor(2)

    @classmethod
    def tearDownClass(cls):
        cls.pool.shutdown()
        cls.fleet.stop()

    def setUp(self):
        self.printer = self.fleet.printers[0]
        self.assertEqual(200, control(self.address, "POST", "reset")[0])

    def held_get(self, path):
        """A GET for path on a thread of its own, once the printer lists it as held."""
        pending = self.pool.submit(request, self.address, "GET", path, timeout=GENEROUS_S * 2)
        self.assertTrue(wait_until(lambda: control(self.address, "GET", "hold")[1]["waiting"] == ["GET " + path],
                                   GENEROUS_S), "the request was not held")
        return pending

    def endings(self):
        return [(e["reason"], e["requests"]) for e in self.printer.events if e["event"] == "hold-ended"]

    def test_a_held_request_is_answered_only_after_the_release_and_then_as_usual(self):
        status, state = control(self.address, "POST", "hold", {"path": SCRIPTED})
        self.assertEqual((200, {"paths": [SCRIPTED], "waiting": []}), (status, state))
        pending = self.held_get(SCRIPTED)
        # Meanwhile the printer answers its other paths and its control channel.
        self.assertEqual(200, request(self.address, "GET", STATUS)[0])
        self.assertFalse(pending.done())
        self.assertEqual((200, {"released": 1}), control(self.address, "POST", "release"))
        # The answer is made after the release: the sequence's first answer.
        self.assertEqual(503, pending.result(GENEROUS_S)[0])
        self.assertEqual("held, sequence 1", [r["note"] for r in self.printer.requests
                                              if r.get("target") == SCRIPTED][-1])
        # The release ended the hold: the next request is answered at once.
        self.assertEqual({"paths": [], "waiting": []}, control(self.address, "GET", "hold")[1])
        self.assertEqual(404, request(self.address, "GET", SCRIPTED)[0])
        self.assertEqual((200, {"released": 0}), control(self.address, "POST", "release"))
        self.assertEqual([("released", 1)], self.endings()[-1:])

    def test_the_safety_time_out_and_a_reset_end_a_hold_the_test_never_released(self):
        control(self.address, "POST", "hold", {"path": STATUS, "timeout_s": 0.2})
        self.assertEqual(200, request(self.address, "GET", STATUS, timeout=GENEROUS_S)[0])
        self.assertEqual(("expired", 1), self.endings()[-1])

        control(self.address, "POST", "hold", {"path": STATUS})
        pending = self.held_get(STATUS)
        self.assertEqual(200, control(self.address, "POST", "reset")[0])
        self.assertEqual(200, pending.result(GENEROUS_S)[0])
        self.assertEqual(("reset", 1), self.endings()[-1])
        self.assertEqual({"paths": [], "waiting": []}, control(self.address, "GET", "hold")[1])

    def test_malformed_holds_are_refused_and_hold_nothing(self):
        cases = [
            ("not an object", ["/x"]),
            ("no path", {"timeout_s": 5}),
            ("a path without '/'", {"path": "x"}),
            ("the control channel", {"path": "/_sim/state"}),
            ("no time-out", {"path": "/x", "timeout_s": 0}),
            ("a time-out beyond an hour", {"path": "/x", "timeout_s": 3601}),
            ("a time-out as text", {"path": "/x", "timeout_s": "5"}),
            ("an unknown key", {"path": "/x", "timeuot_s": 5}),
        ]
        for name, hold in cases:
            with self.subTest(name):
                self.assertEqual(400, control(self.address, "POST", "hold", hold)[0])
        self.assertEqual(400, request(self.address, "POST", "/_sim/hold", body=b"{not json")[0])
        self.assertEqual({"paths": [], "waiting": []}, control(self.address, "GET", "hold")[1])


if __name__ == "__main__":
    unittest.main()
