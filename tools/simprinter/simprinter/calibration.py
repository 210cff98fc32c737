"""Calibration sessions: a printer that runs pen alignment and scan calibration.

A scenario gives a printer "calibration":
    {"scripts": [[["Processing", "Printing"], ["Completed", "ScanRequested"]],
                 [["Processing", "Scanning"], ["Completed", "CalibrationValid"]]],
     "position": 4, "running": false, "selected_status": 200}
A POST to /Calibration/Session starts session N (from 1) with a Print job of the job list that
carries cal:CalibrationStateAccess: the calibration state and the link "/Calibration/Session/N".
Each GET of that job takes the next (job state, calibration state) pair of the current script;
after the last pair the last repeats. A pair with a third entry "no-link" gives the state without
the session link (the schema lets a printer leave map:ResourceLink out). The POST follows script 1; each PUT to /Calibration/Session/N
switches the session to the next script (the last stays). /Calibration/State answers the
calibration state the last job GET gave ("CalibrationRequired" before any). "position" puts the
element after the job's four required children (4, default) or before JobStateUpdate (3).
"running": the printer starts with session 1 under way (its job is job 1 of the list, on script
1), as after a calibration another program started. "drop_when_completed": a job that reads
Completed carries no cal:CalibrationStateAccess (printers may drop it from a finished job).
"session": the path of the sessions in place of /Calibration/Session (with the Calibration
manifest's variant "moved-session", "/Calibration/Moved/Session"). Below the session,
".../ManualSupportedPatterns" answers the printer's patterns and a PUT of
".../ManualSelectedPatterns" is kept and answered with "selected_status" (200 or 404).
A PUT of the state Canceled to the job cancels it: the job reads Canceled from then on.
"""

import re

from .config import ScenarioError, reject_unknown_keys
from .http import Response

SESSION = "/Calibration/Session"
STATE = "/Calibration/State"
STATES = ("CalibrationRequired", "Printing", "ScanRequested", "ParmsRequested", "ScanError", "Scanning",
          "CalibrationValid")
NO_LINK = "no-link"
_KEYS = {"scripts", "position", "running", "selected_status", "drop_when_completed", "session"}


def parse_calibration(value, where):
    if value is None:
        return None
    here = f"{where}.calibration"
    if not isinstance(value, dict):
        raise ScenarioError(f"{here}: an object")
    reject_unknown_keys(value, _KEYS, here)
    scripts = value.get("scripts", [[["Processing", "Printing"], ["Completed", "CalibrationValid"]]])
    if not isinstance(scripts, list) or not scripts or not all(
            isinstance(s, list) and s and all(isinstance(p, list) and len(p) in (2, 3) and
                                              all(isinstance(x, str) for x in p) and p[2:] in ([], [NO_LINK])
                                              for p in s)
            for s in scripts):
        raise ScenarioError(f"{here}: scripts is a list of lists of [job state, calibration state] "
                            f"(a third entry \"{NO_LINK}\" leaves the session link out)")
    position = value.get("position", 4)
    if position not in (3, 4):
        raise ScenarioError(f"{here}: position is 3 or 4")
    selected = value.get("selected_status", 200)
    if selected not in (200, 404):
        raise ScenarioError(f"{here}: selected_status is 200 or 404")
    drop = value.get("drop_when_completed", False)
    if not isinstance(drop, bool):
        raise ScenarioError(f"{here}: drop_when_completed is true or false")
    session = value.get("session", SESSION)
    if not isinstance(session, str) or not re.fullmatch(r"(/[A-Za-z0-9_.-]+)+", session):
        raise ScenarioError(f"{here}: session is a path")
    return {"scripts": scripts, "position": position, "running": bool(value.get("running", False)),
            "selected_status": selected, "drop_when_completed": drop, "session": session}


class Calibration:
    """The calibration sessions of one printer."""

    def __init__(self, setup, printer):
        self.setup = setup
        self.printer = printer
        self.sessions = []          # session N is sessions[N - 1]: {"job": record, "script", "cursor"}
        self.state = "CalibrationRequired"
        self.session = setup["session"]
        self.session_path = re.compile("^" + re.escape(self.session) +
                                       r"/(\d+)(/ManualSupportedPatterns|/ManualSelectedPatterns)?$")

    def start_running(self):
        """The session a printer holds when it starts ("running")."""
        if self.setup["running"]:
            self._new_session(self._new_job())

    def _new_job(self):
        printer = self.printer
        number = len(printer.jobs) + 1
        record = {"id": number, "url": f"/Jobs/JobList/{number}", "category": "Print", "state": "Processing",
                  "state_update": f"{number}-1", "polls": 0, "canceled": False}
        printer.jobs.append(record)
        return record

    def _new_session(self, job):
        session = {"number": len(self.sessions) + 1, "job": job, "script": 0, "cursor": 0}
        job["calibration"] = session
        self.sessions.append(session)
        return session

    def handle(self, request, start_job_answer):
        """A Response for the calibration paths, else None. start_job_answer(path) answers a start."""
        path = request.path
        if path == self.session and request.method == "POST":
            self.printer.received[path] = request.body
            session = self._new_session(self._new_job())
            self.printer._event("calibration", session=session["number"], job=session["job"]["id"])
            return start_job_answer(session["job"]["url"]), "calibration started"
        if path == STATE and request.method in ("GET", "HEAD"):
            body = ('<?xml version="1.0" encoding="UTF-8"?>\n<cal:CalibrationState xmlns:cal="%s">%s'
                    '</cal:CalibrationState>\n' % (self.printer.shared.ns_vars["ns_cal"], self.state)).encode()
            return Response(200, body, content_type="text/xml"), ""
        match = self.session_path.match(path)
        if not match:
            return None
        number, below = int(match.group(1)), match.group(2)
        if not 1 <= number <= len(self.sessions):
            return Response(404, b"no such session\n", content_type="text/plain"), "no such session"
        session = self.sessions[number - 1]
        if below is None and request.method == "PUT":
            self.printer.received[path] = request.body
            session["script"] = min(session["script"] + 1, len(self.setup["scripts"]) - 1)
            session["cursor"] = 0
            return Response(200), "calibration continued"
        if below == "/ManualSupportedPatterns" and request.method in ("GET", "HEAD"):
            body = self.printer.render("/Calibration/ManualSupportedPatterns")
            return Response(200, body, content_type="text/xml"), ""
        if below == "/ManualSelectedPatterns" and request.method == "PUT":
            self.printer.received[path] = request.body
            status = self.setup["selected_status"]
            return Response(status), "patterns selected" if status == 200 else "no selected patterns"
        return Response(405, b"method not allowed\n", content_type="text/plain"), ""

    def take(self, job):
        """The job state of this GET of a session's job; moves its script on."""
        session = job["calibration"]
        if job["canceled"]:
            return "Canceled"
        script = self.setup["scripts"][session["script"]]
        step = script[min(session["cursor"], len(script) - 1)]
        job_state, self.state = step[:2]
        session["link"] = NO_LINK not in step[2:]
        session["cursor"] += 1
        return job_state

    def with_element(self, job, body):
        """The job document with its cal:CalibrationStateAccess at the scenario's position."""
        if self.setup["drop_when_completed"] and job["state"] == "Completed":
            return body
        ns = self.printer.shared.ns_vars
        session = job["calibration"]
        link = ('<map:ResourceLink><dd:ResourceURI>%s/%d</dd:ResourceURI></map:ResourceLink>'
                % (self.session, session["number"]) if session.get("link", True) else "")
        element = ('<cal:CalibrationStateAccess xmlns:cal="%s" xmlns:map="%s" xmlns:dd="%s">'
                   '<cal:CalibrationState>%s</cal:CalibrationState>%s</cal:CalibrationStateAccess>'
                   % (ns["ns_cal"], ns["ns_map"], ns["ns_dd"], self.state, link))
        anchor = b"<jobs:JobStateUpdate>" if self.setup["position"] == 3 else b"</jobs:Job>"
        return body.replace(anchor, element.encode() + anchor, 1)

    def cancel(self, job, body):
        state = re.search(rb"JobState>\s*([A-Za-z]+)\s*<", body)
        if not state or state.group(1) != b"Canceled":
            return 400, "bad job change"
        job["canceled"] = True
        job["state"] = "Canceled"
        return 200, "job canceled"
