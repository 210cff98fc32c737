"""A small HTTP/1.1 server side on asyncio streams, with the knobs a test peer needs.

It is written out rather than taken from http.server because the printer must control what the
standard server decides alone: how a body is framed (Content-Length, chunked, or ended by closing),
when a connection closes, headers too large for a client's buffer, answers that never come.
Every wait has a time-out, so a client that stops half-way costs a connection, never a thread.
"""

import asyncio
import email.utils
import itertools
import socket
import struct
import urllib.parse

REASONS = {
    100: "Continue", 101: "Switching Protocols", 102: "Processing", 103: "Early Hints", 200: "OK", 201: "Created", 204: "No Content", 301: "Moved Permanently",
    302: "Found", 303: "See Other", 304: "Not Modified", 307: "Temporary Redirect",
    308: "Permanent Redirect", 400: "Bad Request", 401: "Unauthorized", 403: "Forbidden",
    404: "Not Found", 405: "Method Not Allowed", 408: "Request Timeout",
    411: "Length Required", 413: "Content Too Large", 431: "Request Header Fields Too Large",
    500: "Internal Server Error", 501: "Not Implemented", 503: "Service Unavailable",
    505: "HTTP Version Not Supported",
}

MAX_HEADER_BYTES = 16 * 1024
MAX_BODY_BYTES = 64 * 1024 * 1024
IDLE_TIMEOUT = 60.0      # between requests on a kept-alive connection
READ_TIMEOUT = 30.0      # for the rest of a request once it has begun
STALL_LIMIT = 600.0      # an answer that "never comes" still ends with the fleet or after this
FRAMINGS = ("length", "chunked", "close")


class BadRequest(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


class Request:
    def __init__(self, method, target, version, headers, raw_head, peer):
        self.method = method
        self.target = target
        self.version = version
        self.headers = headers          # list of (name, value) in arrival order
        self.raw_head = raw_head
        self.peer = peer
        self.body = b""
        split = urllib.parse.urlsplit(target)
        self.path = split.path or "/"
        self.query = split.query

    def header(self, name):
        name = name.lower()
        for k, v in reversed(self.headers):
            if k.lower() == name:
                return v
        return None

    def wants_close(self):
        tokens = [t.strip().lower() for t in (self.header("Connection") or "").split(",")]
        if self.version == "HTTP/1.0":
            return "keep-alive" not in tokens
        return "close" in tokens


class Response:
    """An answer. body_mode: 'length', 'chunked' or 'close' (no framing: the close ends the body)."""
    STALL = object()

    def __init__(self, status, body=b"", headers=None, content_type=None, close=False,
                 body_mode="length", chunk_size=1000, send_body=True):
        self.status = status
        self.body = body
        self.headers = list(headers or [])
        if content_type:
            self.headers.append(("Content-Type", content_type))
        self.close = close
        self.body_mode = body_mode
        self.chunk_size = chunk_size
        self.send_body = send_body
        self.cut = False          # close (FIN) half-way through the body, or the head without one
        self.drip = 0.0           # seconds between single bytes of the answer
        self.interim = []         # statuses of interim answers (1xx) sent before this one
        self.trickle = 0.0        # after the answer, one more byte every that many seconds, for ever
        # A printer that sets the answer's pace, one piece every that many seconds, until the client
        # leaves: the interim answers over and over (never the answer), a head that never ends (its
        # header lines a byte at a time), or the body a byte at a time (up to the length announced).
        self.interim_every = 0.0
        self.head_every = 0.0
        self.body_every = 0.0
        self.head_length = 0
        self.announced = None     # the Content-Length that went out, when one did

    def encode(self, request_method):
        bodyless = self.status in (204, 304) or 100 <= self.status < 200
        interim = b"".join(f"HTTP/1.1 {status} {REASONS.get(status, 'Status')}\r\n\r\n".encode("latin-1")
                           for status in self.interim)
        head = [f"HTTP/1.1 {self.status} {REASONS.get(self.status, 'Status')}",
                "Date: " + email.utils.formatdate(usegmt=True), "Server: SimPrinter/1.0"]
        head += [f"{k}: {v}" for k, v in self.headers]
        payload = b""
        close = self.close
        if bodyless:
            pass
        elif self.body_mode == "chunked":
            head.append("Transfer-Encoding: chunked")
            if request_method != "HEAD" and self.send_body:
                payload = chunk(self.body, self.chunk_size)
        elif self.body_mode == "close":
            close = True
            if request_method != "HEAD" and self.send_body:
                payload = self.body
        else:
            # A length among the scenario's headers is the one announced, whatever the body holds.
            announced = [v for k, v in self.headers if k.lower() == "content-length"]
            if not announced:
                head.append(f"Content-Length: {len(self.body)}")
            self.announced = int(announced[-1]) if announced and announced[-1].isdigit() else len(self.body)
            if request_method != "HEAD" and self.send_body:
                payload = self.body
        if close:
            head.append("Connection: close")
        self.close = close
        raw_head = interim + ("\r\n".join(head) + "\r\n\r\n").encode("latin-1")
        self.head_length = len(raw_head)
        return raw_head + payload


def chunk(body, size):
    out = bytearray()
    for i in range(0, len(body), size):
        piece = body[i:i + size]
        out += b"%x\r\n" % len(piece) + piece + b"\r\n"
    return bytes(out + b"0\r\n\r\n")


def parse_head(raw, peer):
    text = raw.decode("latin-1")      # every byte has a latin-1 character
    lines = text[:-4].split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) != 3:
        raise BadRequest(400, f"malformed request line {lines[0]!r}")
    method, target, version = parts
    if not method.isalpha() or not method.isupper():
        raise BadRequest(400, f"malformed method {method!r}")
    if version not in ("HTTP/1.1", "HTTP/1.0"):
        raise BadRequest(505 if version.startswith("HTTP/") else 400,
                         f"unsupported version {version!r}")
    if not target.startswith("/"):
        raise BadRequest(400, f"request target {target!r} is not an absolute path")
    headers = []
    for line in lines[1:]:
        if not line:
            raise BadRequest(400, "empty header line inside the head")
        if line[0] in " \t":
            raise BadRequest(400, "folded header line")
        name, sep, value = line.partition(":")
        if not sep or not name or name != name.strip() or " " in name:
            raise BadRequest(400, f"malformed header line {line!r}")
        headers.append((name, value.strip(" \t")))
    request = Request(method, target, version, headers, raw, peer)
    if version == "HTTP/1.1" and request.header("Host") is None:
        raise BadRequest(400, "HTTP/1.1 request without Host")
    return request


async def read_body(reader, request):
    te = request.header("Transfer-Encoding")
    cl_values = [v for k, v in request.headers if k.lower() == "content-length"]
    if te is not None:
        if te.strip().lower() != "chunked":
            raise BadRequest(501, f"transfer coding {te!r} is not supported")
        if cl_values:
            raise BadRequest(400, "both Transfer-Encoding and Content-Length")
        return await read_chunked(reader)
    if not cl_values:
        return b""
    if len(set(cl_values)) != 1 or not cl_values[0].isdigit():
        raise BadRequest(400, f"bad Content-Length {cl_values!r}")
    length = int(cl_values[0])
    if length > MAX_BODY_BYTES:
        raise BadRequest(413, f"body of {length} bytes is too large")
    return await asyncio.wait_for(reader.readexactly(length), READ_TIMEOUT)


async def read_chunked(reader):
    body = bytearray()
    while True:
        line = await asyncio.wait_for(reader.readuntil(b"\r\n"), READ_TIMEOUT)
        size_text = line[:-2].split(b";", 1)[0].strip()
        try:
            size = int(size_text, 16)
        except ValueError:
            raise BadRequest(400, f"bad chunk size {size_text!r}")
        if size == 0:
            while (await asyncio.wait_for(reader.readuntil(b"\r\n"), READ_TIMEOUT)) != b"\r\n":
                pass     # trailer lines: accepted and dropped
            return bytes(body)
        if len(body) + size > MAX_BODY_BYTES:
            raise BadRequest(413, "chunked body is too large")
        body += await asyncio.wait_for(reader.readexactly(size), READ_TIMEOUT)
        if await asyncio.wait_for(reader.readexactly(2), READ_TIMEOUT) != b"\r\n":
            raise BadRequest(400, "chunk not followed by CR LF")


def abort_with_reset(writer):
    """Ends a connection with a TCP reset instead of an orderly close."""
    sock = writer.get_extra_info("socket")
    if sock is not None:
        try:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
    writer.transport.abort()


async def serve_connection(reader, writer, handle, on_error=None):
    """Reads requests from one connection and writes the answers of handle(request) until closed.

    handle is a coroutine returning a Response, or Response.STALL to never answer.
    on_error(request_or_None, status, message) is told of requests refused as malformed.
    """
    peer = writer.get_extra_info("peername")
    try:
        while True:
            request = None
            try:
                raw = await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), IDLE_TIMEOUT)
            except (asyncio.IncompleteReadError, asyncio.TimeoutError, ConnectionError):
                return
            except asyncio.LimitOverrunError:
                await _refuse(writer, None, BadRequest(431, "request head too large"), on_error)
                return
            try:
                request = parse_head(raw, peer)
                if (request.header("Expect") or "").lower() == "100-continue":
                    writer.write(b"HTTP/1.1 100 Continue\r\n\r\n")
                    await writer.drain()
                request.body = await read_body(reader, request)
            except BadRequest as err:
                await _refuse(writer, request, err, on_error)
                return
            except (asyncio.IncompleteReadError, asyncio.TimeoutError, asyncio.LimitOverrunError):
                return
            response = await handle(request)
            if response is Response.STALL:
                await _wait_for_peer_close(reader)
                return
            if request.wants_close():
                response.close = True
            data = response.encode(request.method)
            if response.cut:
                # The answer promised more than it gives: the peer sees an orderly close mid-way.
                body = len(data) - response.head_length
                data = data[:response.head_length + body // 2] if body > 1 else \
                    data[:response.head_length // 2]
                response.close = True
            if response.interim_every or response.head_every or response.body_every:
                if not await _send_paced(writer, response, data, request.method):
                    return
            elif response.drip > 0:
                if not await _drip(writer, data, response.drip):
                    return
            else:
                writer.write(data)
                await writer.drain()
            if response.trickle > 0:
                await _trickle(writer, response.trickle)
                return
            if response.close:
                return
    except (ConnectionError, OSError):
        return
    finally:
        if not writer.transport.is_closing():
            writer.close()


async def _send_each(writer, pieces, pause):
    """Writes the pieces one by one, a pause after each; False when they could not all go out: the
    peer left, or STALL_LIMIT passed."""
    loop = asyncio.get_running_loop()
    give_up = loop.time() + STALL_LIMIT
    for piece in pieces:
        if writer.transport.is_closing() or loop.time() > give_up:
            return False
        writer.write(piece)
        await writer.drain()
        await asyncio.sleep(pause)
    return True


async def _drip(writer, data, pause):
    """Writes one byte at a time; False when the answer could not be finished (peer gone, limit)."""
    return await _send_each(writer, (data[i:i + 1] for i in range(len(data))), pause)


async def _trickle(writer, pause):
    """Bytes that belong to no answer, one every pause, until the client leaves (or STALL_LIMIT)."""
    await _send_each(writer, itertools.repeat(b"x"), pause)


async def _send_paced(writer, response, data, method):
    """An answer at the pace its printer sets; True when it went out whole (only a body can)."""
    if response.interim_every:
        lines = [f"HTTP/1.1 {s} {REASONS.get(s, 'Status')}\r\n\r\n".encode("latin-1")
                 for s in response.interim or [100]]
        await _send_each(writer, itertools.cycle(lines), response.interim_every)
        return False
    head, body = data[:response.head_length], data[response.head_length:]
    if response.head_every:
        status_line = head[:head.index(b"\r\n") + 2]
        lines = (bytes([b]) for b in itertools.cycle(b"X-Pad: x\r\n"))
        await _send_each(writer, itertools.chain([status_line], lines), response.head_every)
        return False
    writer.write(head)
    await writer.drain()
    # Beyond a body shorter than its announced length come filler bytes, up to that length.
    beyond = max(0, (response.announced or 0) - len(body)) if method != "HEAD" else 0
    pieces = itertools.chain((body[i:i + 1] for i in range(len(body))), itertools.repeat(b"x", beyond))
    return await _send_each(writer, pieces, response.body_every)


async def _refuse(writer, request, err, on_error):
    if on_error:
        on_error(request, err.status, str(err))
    body = (str(err) + "\n").encode("latin-1", "replace")
    writer.write(Response(err.status, body, content_type="text/plain", close=True).encode("GET"))
    try:
        await writer.drain()
    except ConnectionError:
        pass


async def _wait_for_peer_close(reader):
    try:
        async with asyncio.timeout(STALL_LIMIT):
            while await reader.read(65536):
                pass
    except (asyncio.TimeoutError, ConnectionError):
        pass
