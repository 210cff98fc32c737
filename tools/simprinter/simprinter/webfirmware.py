"""The printer's own web firmware update: a check, a download session and the install after it.

A scenario gives a printer "web_firmware":
    {"status": "installFailed", "check": ["checking", "available"], "type": "recommended",
     "download": [0, 40, 80, "installReady"], "install": ["installPreparation", "installSuccess"],
     "automatic": "enabled"}
The printer starts in "status". A PUT to /WebFirmwareUpdate/Action whose fwu:UpdateAction is
"check" makes the next GETs of /WebFirmwareUpdate/State take the states of "check" one by one (the
last repeats); "reset" and "cancel" bring the printer back to "idle" at once. A POST to
/WebFirmwareUpdate/Session starts download session N (201, Location as "job_location" says); each
GET of /WebFirmwareUpdate/Session/N takes the next entry of "download": a number is "downloading"
at that percentage, a text is that state. Once the session has given its last entry the printer
is in that state, and the State GETs after it take the states of "install". A PUT to the State
keeps its fwu:AutomaticUpdate. Every state answers again and again, so the procedure can be run
by one test after another against the same printer.
"""

import re

from .config import ScenarioError, reject_unknown_keys
from .http import Response

STATE = "/WebFirmwareUpdate/State"
ACTION = "/WebFirmwareUpdate/Action"
SESSION = "/WebFirmwareUpdate/Session"
SESSION_PATH = re.compile(r"^/WebFirmwareUpdate/Session/(\d+)$")
STATES = ("available", "cancelling", "checkFailed", "checking", "downloadFailed", "downloading", "idle",
          "installFailed", "installPreparation", "installReady", "installSuccess", "notAvailable")
_KEYS = {"status", "check", "type", "download", "install", "automatic", "error"}
_DEFAULTS = {"status": "idle", "check": ["checking", "available"], "type": "recommended",
             "download": [0, 50, "installReady"], "install": ["installPreparation", "installSuccess"],
             "automatic": "enabled", "error": "NetworkError"}


def parse_web_firmware(value, where):
    if value is None:
        return None
    here = f"{where}.web_firmware"
    if not isinstance(value, dict):
        raise ScenarioError(f"{here}: an object")
    reject_unknown_keys(value, _KEYS, here)
    setup = dict(_DEFAULTS, **value)
    if setup["status"] not in STATES:
        raise ScenarioError(f"{here}: status is one of {', '.join(STATES)}")
    for key in ("check", "install"):
        if not isinstance(setup[key], list) or not setup[key] or any(s not in STATES for s in setup[key]):
            raise ScenarioError(f"{here}: {key} is a non-empty list of states")
    download = setup["download"]
    if not isinstance(download, list) or not download or any(
            not (isinstance(s, int) and not isinstance(s, bool)) and s not in STATES for s in download):
        raise ScenarioError(f"{here}: download is a non-empty list of percentages and states")
    for key in ("type", "automatic", "error"):
        if not isinstance(setup[key], str):
            raise ScenarioError(f"{here}: {key} is a text")
    return setup


def _text_of(body, name):
    found = re.search(rb"<(?:\w+:)?" + name + rb">\s*([^<\s]*)\s*</", body)
    return found.group(1).decode("utf-8", "replace") if found else None


class WebFirmware:
    """The web firmware update of one printer."""

    def __init__(self, setup, printer):
        self.setup = setup
        self.printer = printer
        self.status = setup["status"]
        self.percent = None
        self.automatic = setup["automatic"]
        self.script = []            # the states the next State GETs take
        self.sessions = []          # session N is sessions[N - 1]: its cursor in "download"

    def handle(self, request, started):
        """A (Response, note) for the web firmware paths, else None. started(path) answers a start."""
        path, method = request.path, request.method
        if path == ACTION and method == "PUT":
            return self._action(request)
        if path == STATE and method == "PUT":
            self.printer.received[path] = request.body
            self.automatic = _text_of(request.body, rb"AutomaticUpdate") or self.automatic
            return Response(200), "automatic update " + self.automatic
        if path in (STATE, SESSION) and method in ("GET", "HEAD"):
            if path == STATE and self.script:
                self._enter(self.script[0])
                if len(self.script) > 1:
                    self.script.pop(0)
            return self._document(), self.status
        if path == SESSION and method == "POST":
            self.printer.received[path] = request.body
            self.sessions.append(0)
            number = len(self.sessions)
            self.printer._event("web-firmware-download", session=number)
            return started(f"{SESSION}/{number}"), "download started"
        match = SESSION_PATH.match(path)
        if match and method in ("GET", "HEAD"):
            return self._session(int(match.group(1)))
        if path in (STATE, ACTION, SESSION) or match:
            return Response(405, b"method not allowed\n", content_type="text/plain"), ""
        return None

    def _action(self, request):
        self.printer.received[ACTION] = request.body
        action = _text_of(request.body, rb"UpdateAction")
        if action == "check":
            self.script = list(self.setup["check"])
        elif action in ("reset", "cancel"):
            self.script = []
            self._enter("idle")
        else:
            return Response(400, b"unknown update action\n", content_type="text/plain"), "bad action"
        self.printer._event("web-firmware-action", action=action)
        return Response(200), action

    def _session(self, number):
        if not 1 <= number <= len(self.sessions):
            return Response(404, b"no such session\n", content_type="text/plain"), "no such session"
        download = self.setup["download"]
        cursor = self.sessions[number - 1]
        entry = download[min(cursor, len(download) - 1)]
        self.sessions[number - 1] = cursor + 1
        if isinstance(entry, int):
            self._enter("downloading", entry)
        else:
            self._enter(entry)
        if cursor + 1 == len(download):
            self.script = list(self.setup["install"])
        return self._document(), self.status

    def _enter(self, status, percent=None):
        self.status = status
        self.percent = percent

    def _document(self):
        ns = self.printer.shared.ns_vars["ns_fwu"]
        parts = [f"<fwu:AutomaticUpdate>{self.automatic}</fwu:AutomaticUpdate>",
                 f"<fwu:Status>{self.status}</fwu:Status>"]
        if self.status in ("checkFailed", "downloadFailed", "installFailed"):
            parts.append(f"<fwu:Error>{self.setup['error']}</fwu:Error>")
        if self.status == "available":
            parts.append(f"<fwu:Type>{self.setup['type']}</fwu:Type>")
        if self.percent is not None:
            parts.append(f"<fwu:ProgressPercentage>{self.percent}</fwu:ProgressPercentage>")
        body = ('<?xml version="1.0" encoding="UTF-8"?>\n<fwu:WebFirmwareUpdateState xmlns:fwu="%s">%s'
                '</fwu:WebFirmwareUpdateState>\n' % (ns, "".join(parts)))
        return Response(200, body.encode(), content_type="text/xml")
