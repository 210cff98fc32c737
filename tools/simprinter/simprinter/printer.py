"""One simulated printer: its state, its HTTP and raw-TCP listeners, its faults and its records."""

import asyncio
import base64
import hashlib
import json
import os
import re
import socket
import time

from . import calibration, documents, jobs as preset, sequences, webfirmware
from .holds import Holds
from .auth import Authenticator
from .config import UNKNOWN_STATUS_CATEGORY
from .http import Response, abort_with_reset, serve_connection, MAX_HEADER_BYTES

RAW_IDLE_TIMEOUT = 30.0      # a firmware stream that stops for this long is abandoned
# A firmware port with a small window (profile raw_small_window): a small receive buffer and a small
# segment size keep the sender's own buffer small too, so its writes wait for the printer.
SMALL_WINDOW_RCVBUF = 4096
SMALL_WINDOW_MSS = 536
INSTALL_STATUS = "upgrading"
STATUS_TYPE = "vedra:orvVedraProductStatusDyn"
CONTROL_PREFIX = "/_sim/"
RECORDED_BODY_LIMIT = 1024 * 1024
JOB_LIST = "/Jobs/JobList"
JOB_PATH = re.compile(r"^/Jobs/JobList/(\d+)$")


class ListenError(RuntimeError):
    pass


class Shared:
    """What every printer of a fleet shares: options, namespace variables, templates, TLS."""

    def __init__(self, options, ssl_context=None):
        self.options = options
        self.ns_vars = documents.namespace_variables(options.schema_domain,
                                                     documents.load_namespaces())
        self.standard = documents.load_standard_resources()
        self.job_document = documents.Resource("/Jobs/JobList/0", "job:Job", "Job.xml", "jobs:Job")
        self.ssl_context = ssl_context


class SimPrinter:
    def __init__(self, setup, shared):
        self.setup = setup
        self.shared = shared
        self.options = shared.options
        self.address = setup.address
        self.serial = setup.serial
        self.model = setup.model
        self.modification_number = 1
        self.docs = documents.DocumentSet(shared.standard, setup.resources, self.options.base_dir)
        self.auth = Authenticator(setup.auth) if setup.auth else None
        self.install_state = "idle"     # idle, receiving, pending, busy, rebooting
        self.online = False
        self.requests = []
        self.events = []
        self._start_scripts()
        self.services = []
        self._servers = []
        self._connections = set()
        self._life = 0                  # counts the printer's restarts: listeners of a life serve in it
        self.connections = []           # HTTP(S) connections that ended, see _serve
        self._tasks = set()
        self._changed = asyncio.Event()
        self.holds = Holds(self._event, CONTROL_PREFIX)
        self._validate_templates()

    def _start_scripts(self):
        """Everything a scenario scripts, as at the fleet's start (the records are kept)."""
        setup = self.setup
        self.version = setup.version
        self.download_id = setup.download_id
        self.status = list(setup.status)
        self.alerts = list(setup.alerts)
        self.profile = setup.profile
        self.counters = {}
        self.received = {}              # path -> last PUT/POST body
        self.jobs = preset.preset_jobs(setup.scripted.get("jobs", []), self.address, {
            "http": self.options.http_port, "https": self.options.https_port})
        # then the jobs started by PUT/POST, see _start_job
        scripted_calibration = setup.scripted.get("calibration")
        self.calibration = calibration.Calibration(scripted_calibration, self) if scripted_calibration else None
        if self.calibration:
            self.calibration.start_running()
        scripted_firmware = setup.scripted.get("web_firmware")
        self.web_firmware = webfirmware.WebFirmware(scripted_firmware, self) if scripted_firmware else None
        self.sequences = sequences.SequenceSet(sequences.parse_sequences(
            setup.scripted.get("sequences"), f"printer {setup.serial}", self.options.base_dir))

    def reset(self):
        """Back to the scenario's start, so a test that relies on a first answer can run again.

        Refused while a firmware stream or an installation runs: its end would undo the reset.
        """
        if self.install_state != "idle":
            return False
        self._start_scripts()
        self.holds.release("reset")
        # A new number: a client's cached documents of the earlier state are stale now.
        self.modification_number += 1
        self._event("reset")
        return True

    # ----- life cycle -------------------------------------------------------------------------

    async def start(self):
        await self._go_up()

    async def stop(self):
        for task in list(self._tasks):
            task.cancel()
        self.holds.close()
        await self._go_down()
        for service in self.services:
            await service.stop()

    async def _go_up(self):
        o = self.options
        try:
            life = self._life
            self._servers.append(await asyncio.start_server(
                lambda reader, writer: self._serve(reader, writer, False, life), self.address, o.http_port,
                limit=MAX_HEADER_BYTES))
            if o.https_port:
                self._servers.append(await asyncio.start_server(
                    lambda reader, writer: self._serve(reader, writer, True, life), self.address, o.https_port,
                    limit=MAX_HEADER_BYTES, ssl=self.shared.ssl_context, ssl_handshake_timeout=10))
            if o.raw_port and not self.profile.refuse_raw:
                self._servers.append(await self._listen_raw())
        except OSError as err:
            await self._go_down()
            raise ListenError(f"printer {self.serial} cannot listen on {self.address}: "
                              f"{err.strerror or err}") from None
        self.online = True
        for service in self.services:
            await service.on_up()

    async def _listen_raw(self):
        p = self.profile
        if not p.raw_small_window:
            return await asyncio.start_server(self._on_raw, self.address, self.options.raw_port,
                                              limit=p.raw_read_size)
        sock = socket.socket(socket.AF_INET6 if ":" in self.address else socket.AF_INET)
        try:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, SMALL_WINDOW_RCVBUF)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, SMALL_WINDOW_MSS)
            sock.bind((self.address, self.options.raw_port))
            sock.listen(16)
            sock.setblocking(False)
        except OSError:
            sock.close()
            raise
        return await asyncio.start_server(self._on_raw, sock=sock, limit=p.raw_read_size)

    async def _go_down(self):
        self.online = False
        self._life += 1
        for server in self._servers:
            server.close()
        self._servers = []
        for writer in list(self._connections):
            writer.transport.abort()
        self._connections.clear()
        for service in self.services:
            await service.on_down()

    def _spawn(self, coro):
        task = asyncio.get_running_loop().create_task(coro)
        self._tasks.add(task)
        task.add_done_callback(self._tasks.discard)
        return task

    async def wait_changed(self, timeout):
        """Waits until the printer's state changes (a transfer, an install step) or timeout."""
        self._changed.clear()
        try:
            await asyncio.wait_for(self._changed.wait(), timeout)
        except asyncio.TimeoutError:
            pass

    def _event(self, kind, **details):
        entry = {"time": round(time.time(), 3), "event": kind}
        entry.update(details)
        self.events.append(entry)
        _trim(self.events)
        self._changed.set()
        self._write_record("events", entry)

    # ----- state ------------------------------------------------------------------------------

    def state(self):
        return {
            "address": self.address, "serial": self.serial, "model": self.model,
            "version": self.version, "download_id": self.download_id,
            "status": self.current_status(), "install_state": self.install_state,
            "online": self.online, "counters": dict(self.counters), "events": list(self.events),
            "ports": {"http": self.options.http_port, "https": self.options.https_port,
                      "raw": 0 if self.profile.refuse_raw else self.options.raw_port},
        }

    def current_status(self):
        if self.install_state == "busy":
            return [INSTALL_STATUS]
        return list(self.status)

    def variables(self, status=None):
        status = list(status if status is not None else self.current_status())
        if self.profile.unknown_status == "first":
            status.insert(0, UNKNOWN_STATUS_CATEGORY)
        elif self.profile.unknown_status == "last":
            status.append(UNKNOWN_STATUS_CATEGORY)
        variables = documents.printer_variables(
            self.setup.fields, self.version, self.download_id, status, self.alerts,
            self.modification_number, list(self.docs.by_path.values()), self.shared.ns_vars,
            self.jobs)
        for name in ("model", "serial", "version"):
            if name in self.setup.reports:
                variables[name] = documents.xml_text(self.setup.reports[name])
        return variables

    def reported(self, name, own):
        """What the printer says its model, serial, version or host name is (scenario "reports")."""
        return self.setup.reports.get(name, own)

    def render(self, path, status=None):
        return self.docs.get(path).render(self.variables(status))

    def _validate_templates(self):
        variables = self.variables()
        for path in self.docs.paths():
            self.docs.get(path).render(variables)

    def _take(self, name, limit):
        """Whether a counted fault applies to this request (and counts it when it does)."""
        if limit == 0:
            return False
        used = self.counters.get(name, 0)
        if limit > 0 and used >= limit:
            return False
        self.counters[name] = used + 1
        return True

    # ----- HTTP -------------------------------------------------------------------------------

    async def _serve(self, reader, writer, tls, life):
        record = {"opened": round(time.time(), 3), "tls": tls, "requests": 0, "unanswered": 0}
        control = 0
        if life != self._life:
            # Taken by a listener that the printer's restart has closed since, before its turn came:
            # a printer that went down answers nothing more on it.
            abort_with_reset(writer)
            self._connection_ended(record, "restart")
            return
        self._connections.add(writer)
        try:
            async def handle(request):
                nonlocal control
                control += request.path.startswith(CONTROL_PREFIX)
                record["requests"] += 1
                record["last_request"] = round(time.time(), 3)
                record["last_path"] = request.path
                answer = await self.handle(request, tls)
                if answer is Response.STALL or writer not in self._connections:
                    record["unanswered"] += 1   # stalled, or the restart cut the connection meanwhile
                return answer
            await serve_connection(reader, writer, handle,
                                   lambda req, status, msg: self._record(req, status, msg, tls))
        finally:
            cut = writer not in self._connections
            self._connections.discard(writer)
            if not record["requests"] or control < record["requests"]:   # the control channel's are not kept
                self._connection_ended(record, "restart" if cut else "closed")

    def _connection_ended(self, record, how):
        record.update(closed=round(time.time(), 3), ended=how)
        self.connections.append(record)
        _trim(self.connections)

    async def handle(self, request, tls=False):
        if request.path.startswith(CONTROL_PREFIX):
            return self._control(request)
        held = await self.holds.wait(request)
        response, note = await self._answer(request, tls)
        if held:
            note = f"{held}, {note}" if note else held
        status = "stall" if response is Response.STALL else response.status
        self._record(request, status, note, tls)
        if response is not Response.STALL:
            self._decorate(response, request.path)
        return response

    def _decorate(self, response, path):
        p = self.profile
        if p.applies_to(path):
            if self._take("close_mid_answer", p.close_mid_answer):
                response.cut = True
            response.drip = p.drip_ms / 1000.0
        if p.connection_close:
            response.close = True
        if p.huge_headers > 0:
            line = "x" * 96
            for i in range(p.huge_headers // 100 + 1):
                response.headers.append((f"X-Sim-Padding-{i:02d}", line))

    async def _answer(self, request, tls=False):
        """A scripted answer of the path's sequence, else the usual one."""
        answer, position = self.sequences.take(request)
        self.sequences.observe(request)
        if answer is None:
            return await self._usual_answer(request, tls)

        async def usual():
            return (await self._usual_answer(request, tls))[0]
        response = await sequences.respond(answer, self.variables(), usual)
        return response, f"sequence {position}"

    async def _usual_answer(self, request, tls=False):
        p = self.profile
        path = request.path
        faulted = p.applies_to(path)
        if faulted and self._take("stall", p.stall):
            return Response.STALL, "stall"
        if faulted and p.delay_ms > 0:
            await asyncio.sleep(p.delay_ms / 1000.0)
        if faulted and self._take("unavailable", p.unavailable):
            return self._simple(503, "busy, try again", [("Retry-After", "1")]), "unavailable"
        if self.auth and self.auth.config.protects(path):
            ok, reason = self.auth.check(request.method, request.target,
                                         request.header("Authorization"), request.body)
            if not ok:
                return self._simple(401, "authorization required",
                                    [("WWW-Authenticate", self.auth.challenge())]), reason
        redirect = self.setup.redirects.get(path)
        if redirect:
            headers = []
            if redirect.get("location") is not None:
                headers.append(("Location", redirect["location"].format(
                    address=self.address, http_port=self.options.http_port,
                    https_port=self.options.https_port, path=path)))
            status = int(redirect.get("status", 301))
            return self._simple(status, "moved" if headers else "forbidden", headers), "redirect"
        for service in self.services:
            answer = await service.handle_http(request)
            if answer is not None:
                return answer, service.__class__.__name__
        if self.calibration:
            answer = self.calibration.handle(request, lambda url: self._started(url, tls))
            if answer is not None:
                return answer
        if self.web_firmware:
            answer = self.web_firmware.handle(request, lambda url: self._started(url, tls))
            if answer is not None:
                return answer
        job = JOB_PATH.match(path)
        if job and JOB_LIST in self.docs.by_path:
            return self._job(request, int(job.group(1)), faulted)
        resource = self.docs.get(path)
        if resource is None:
            return self._simple(404, "no such resource"), ""
        if request.method in ("GET", "HEAD"):
            return self._get(request, resource, faulted)
        if request.method in ("PUT", "POST") and request.method in resource.methods:
            self.received[path] = request.body
            self._event("received", method=request.method, path=path, length=len(request.body))
            if resource.job_category:
                return self._start_job(resource.job_category, request, tls), "job started"
            status = resource.put_status if request.method == "PUT" else resource.post_status
            return self._simple(status, ""), ""
        allowed = ", ".join(["GET", "HEAD"] + sorted(resource.methods))
        return self._simple(405, "method not allowed", [("Allow", allowed)]), ""

    def _get(self, request, resource, faulted):
        p = self.profile
        note = ""
        status = None
        if resource.type == STATUS_TYPE and self.install_state == "idle" \
                and self._take("busy_polls", p.busy_polls):
            status, note = [p.busy_category], "busy"
        body = resource.render(self.variables(status))
        if faulted and self._take("malformed_xml", p.malformed_xml):
            body, note = documents.break_xml(body), "malformed xml"
        elif faulted and self._take("wrong_root", p.wrong_root):
            body, note = documents.rename_root(body, resource.root), "wrong root"
        etag = '"' + hashlib.sha1(body).hexdigest()[:20] + '"'
        headers = [("ETag", etag)]
        if etag_matches(request.header("If-None-Match"), etag):
            return Response(304, headers=headers), note or "not modified"
        return Response(200, body, headers, content_type=resource.content_type,
                        body_mode=p.body, chunk_size=p.chunk_size), note

    # ----- jobs -----------------------------------------------------------------------------------

    def _start_job(self, category, request, tls):
        """A command that starts a job: 201 with the job's URL in Location (see jobs.location)."""
        number = len(self.jobs) + 1
        url = f"{JOB_LIST}/{number}"
        scripts = self.setup.scripted.get("started_jobs", [])
        started = sum(1 for job in self.jobs if job.get("started"))
        script = scripts[started] if started < len(scripts) else None
        record = preset.started_job(number, category, url, script)
        record["started"] = True
        self.jobs.append(record)
        self._event("job", id=number, category=category)
        return self._started(url, tls)

    def _started(self, url, tls):
        """The 201 of a command that started the job at url."""
        scheme, port = ("https", self.options.https_port) if tls else ("http", self.options.http_port)
        where = preset.location(self.setup.fields.get("job_location", "url"), scheme, self.address, port, url)
        return self._simple(201, "", [("Location", where)])

    def _job(self, request, number, faulted):
        if not 1 <= number <= len(self.jobs):
            return self._simple(404, "no such job"), ""
        job = self.jobs[number - 1]
        if job.get("preset"):
            return self._preset_job(request, job)
        if job.get("calibration"):
            return self._calibration_job(request, job)
        if request.method in ("GET", "HEAD"):
            job["polls"] += 1
            if job["state"] == "Processing" and \
                    job["polls"] > int(self.setup.fields.get("job_processing_polls", "1")):
                self._set_job_state(job, "Completed")
            variables = self.variables()
            variables.update({"job_url": job["url"], "job_category": job["category"],
                              "job_state": job["state"], "job_state_update": job["state_update"]})
            body = self.shared.job_document.render(variables)
            return Response(200, body, content_type="text/xml", body_mode=self.profile.body,
                            chunk_size=self.profile.chunk_size), ""
        if request.method == "PUT":
            self.received[job["url"]] = request.body
            state = re.search(rb"JobState>\s*([A-Za-z]+)\s*<", request.body)
            if not state or state.group(1) != b"Canceled":
                return self._simple(400, "only the state Canceled can be written"), "bad job change"
            if job["state"] in ("Processing", "Blocked", "Suspended"):
                self._set_job_state(job, "Canceled")
            return self._simple(200, ""), "job canceled"
        return self._simple(405, "method not allowed", [("Allow", "GET, HEAD, PUT")]), ""

    def _preset_job(self, request, job):
        """A job of the scenario: its script decides each GET's state and the cancel's answer."""
        if request.method in ("GET", "HEAD"):
            state = preset.next_state(job)
            if state == preset.NO_CONTENT:
                return Response(204), "no content"
            variables = self.variables()
            variables.update({"job_url": job["url"], "job_category": job["category"],
                              "job_state": state, "job_state_update": job["state_update"]})
            body = self.shared.job_document.render(variables)
            return Response(200, body, content_type="text/xml", body_mode=self.profile.body,
                            chunk_size=self.profile.chunk_size), ""
        if request.method == "PUT":
            self.received[request.path] = request.body
            status, note = preset.cancel(job, request.body)
            if status == 200 and job["canceled"]:
                self._event("job-state", id=job["id"], state="Canceled")
            return self._simple(status, "" if status == 200 else note), note
        return self._simple(405, "method not allowed", [("Allow", "GET, HEAD, PUT")]), ""

    def _calibration_job(self, request, job):
        """A calibration session's job: its script decides each GET's job and calibration state."""
        if request.method in ("GET", "HEAD"):
            job["polls"] += 1
            job["state"] = self.calibration.take(job)
            variables = self.variables()
            variables.update({"job_url": job["url"], "job_category": job["category"],
                              "job_state": job["state"], "job_state_update": job["state_update"]})
            body = self.calibration.with_element(job, self.shared.job_document.render(variables))
            return Response(200, body, content_type="text/xml"), ""
        if request.method == "PUT":
            self.received[request.path] = request.body
            status, note = self.calibration.cancel(job, request.body)
            return self._simple(status, "" if status == 200 else note), note
        return self._simple(405, "method not allowed", [("Allow", "GET, HEAD, PUT")]), ""

    def _set_job_state(self, job, state):
        job["state"] = state
        count = int(job["state_update"].split("-")[1]) + 1
        job["state_update"] = f"{job['id']}-{count}"
        self._event("job-state", id=job["id"], state=state)

    def _simple(self, status, text, headers=None):
        body = (text + "\n").encode() if text else b""
        return Response(status, body, headers, content_type="text/plain" if body else None)

    # ----- control channel for tests ------------------------------------------------------------

    def _control(self, request):
        what = request.path[len(CONTROL_PREFIX):]
        if what == "state" and request.method == "GET":
            return self._json(self.state())
        if what == "state" and request.method == "POST":
            try:
                self.apply_changes(json.loads(request.body or b"{}"))
            except (ValueError, TypeError) as err:
                return self._simple(400, f"bad state change: {err}")
            return self._json(self.state())
        if what == "reset" and request.method == "POST":
            if not self.reset():
                return self._simple(409, f"printer is {self.install_state}")
            return self._json(self.state())
        if what == "hold" and request.method == "GET":
            return self._json(self.holds.state())
        if what == "hold" and request.method == "POST":
            try:
                self.holds.arm(json.loads(request.body or b"{}"))
            except (ValueError, TypeError) as err:
                return self._simple(400, f"bad hold: {err}")
            return self._json(self.holds.state())
        if what == "release" and request.method == "POST":
            return self._json({"released": self.holds.release()})
        if what == "requests" and request.method == "GET":
            return self._json(self.requests)
        if what == "requests" and request.method == "DELETE":
            self.requests.clear()
            return self._simple(204, "")
        if what == "connections" and request.method == "GET":
            return self._json(self.connections)
        if what == "connections" and request.method == "DELETE":
            self.connections.clear()
            return self._simple(204, "")
        return self._simple(404, "unknown control resource")

    def _json(self, value):
        return Response(200, json.dumps(value, indent=1).encode(), content_type="application/json")

    def apply_changes(self, changes):
        """Changes a running printer: version, download_id, status, alerts, profile."""
        from .config import parse_profile
        if not isinstance(changes, dict):
            raise ValueError("a JSON object is expected")
        unknown = set(changes) - {"version", "download_id", "status", "alerts", "profile"}
        if unknown:
            raise ValueError(f"unknown field(s) {', '.join(sorted(unknown))}")
        if "profile" in changes:
            self.profile = parse_profile(changes["profile"], "profile")
            self.counters.clear()
        if "version" in changes:
            self.version = str(changes["version"])
        if "download_id" in changes:
            self.download_id = str(changes["download_id"])
        if "status" in changes:
            s = changes["status"]
            self.status = [s] if isinstance(s, str) else list(s)
        if "alerts" in changes:
            self.alerts = list(changes["alerts"])
        self.modification_number += 1
        self._event("changed", fields=sorted(changes))

    # ----- records ----------------------------------------------------------------------------

    def _record(self, request, status, note, tls):
        entry = {"time": round(time.time(), 3), "status": status, "tls": tls, "note": note}
        if request is not None:
            body = request.body[:RECORDED_BODY_LIMIT]
            entry.update({"method": request.method, "target": request.target,
                          "headers": request.headers, "body_length": len(request.body),
                          "body": body.decode("utf-8", "replace"),
                          "body_base64": base64.b64encode(body).decode()})
        self.requests.append(entry)
        _trim(self.requests)
        self._write_record("requests", entry)

    def _write_record(self, kind, entry):
        if not self.options.record_dir:
            return
        path = os.path.join(self.options.record_dir, f"{self.serial}.{kind}.jsonl")
        with open(path, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")

    # ----- firmware sink and installation -------------------------------------------------------

    async def _on_raw(self, reader, writer):
        if self.install_state != "idle":
            self._event("firmware-refused", reason=f"printer is {self.install_state}")
            abort_with_reset(writer)
            return
        self._connections.add(writer)
        self.install_state = "receiving"
        self._changed.set()
        try:
            await self._receive(reader, writer)
        finally:
            self._connections.discard(writer)
            if self.install_state == "receiving":
                self.install_state = "idle"

    async def _receive(self, reader, writer):
        digest = hashlib.sha256()
        head = b""
        length = 0
        p = self.profile
        limit = p.reset_firmware_after
        next_stall = p.raw_stall_every
        started = time.monotonic()
        while True:
            if p.raw_read_delay_ms:
                await asyncio.sleep(p.raw_read_delay_ms / 1000.0)
            if next_stall and p.raw_stall_ms and length >= next_stall:
                # A printer that stops reading for a while (writing its flash, say).
                next_stall += p.raw_stall_every
                self._event("firmware-stall", at=length, ms=p.raw_stall_ms)
                await asyncio.sleep(p.raw_stall_ms / 1000.0)
            try:
                data = await asyncio.wait_for(reader.read(p.raw_read_size), RAW_IDLE_TIMEOUT)
            except asyncio.TimeoutError:
                self._transfer_ended(length, digest, False, "no data for %d s" % RAW_IDLE_TIMEOUT)
                writer.close()
                return
            except (ConnectionError, OSError):
                self._transfer_ended(length, digest, False, "connection reset by the sender")
                return
            if not data:
                break
            if 0 <= limit < length + len(data):
                digest.update(data[:limit - length])
                length = limit
                abort_with_reset(writer)
                self._transfer_ended(length, digest, False, "reset by the printer's profile")
                return
            digest.update(data)
            length += len(data)
            if len(head) < 4096:
                head += data[:4096 - len(head)]
        writer.close()
        sha = digest.hexdigest()
        self._transfer_ended(length, digest, True, "", seconds=round(time.monotonic() - started, 3))
        self._install(sha, head)

    def _transfer_ended(self, length, digest, complete, reason, seconds=None):
        details = {"length": length, "sha256": digest.hexdigest(), "complete": complete}
        if reason:
            details["reason"] = reason
        if seconds is not None:
            details["seconds"] = seconds
        self._event("firmware", **details)

    def _install(self, sha, head):
        if self.profile.never_installs:
            self.install_state = "idle"
            self._event("install-ignored", reason="profile never installs")
            return
        version = self.options.firmware.lookup(sha, head, self.model)
        if version is None:
            self.install_state = "idle"
            self._event("install-rejected", reason="firmware not known for this model")
            return
        self.install_state = "pending"
        if self.profile.keep_version:
            # Restarts as if it installed, but comes back with what it ran before.
            version = self.version
        self._spawn(self._run_install(self.profile.reported_version or version))

    async def _run_install(self, version):
        timing = self.options.install
        await asyncio.sleep(timing.delay)
        self.install_state = "busy"
        self.modification_number += 1
        self._event("busy")
        await asyncio.sleep(timing.busy)
        self.install_state = "rebooting"
        await self._go_down()
        self._event("down")
        await asyncio.sleep(timing.reboot)
        self.version = version
        self.modification_number += 1
        try:
            await self._go_up()
        except ListenError as err:
            self.install_state = "idle"
            self._event("up-failed", reason=str(err))
            return
        self.install_state = "idle"
        self._event("up", version=version)


MAX_RECORDS = 20000


def _trim(records):
    """A fleet may run for long: its in-memory records keep the newest entries only."""
    if len(records) > MAX_RECORDS:
        del records[:len(records) - MAX_RECORDS]


def etag_matches(header, etag):
    if header is None:
        return False
    if header.strip() == "*":
        return True
    def opaque(tag):
        tag = tag.strip()
        return tag[2:] if tag.startswith("W/") else tag
    return any(opaque(t) == opaque(etag) for t in header.split(","))
