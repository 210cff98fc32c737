#!/usr/bin/env python3
"""Native loopback peers of the raw TCP connection tests, then the test program under Wine.

Peers on 127.0.7.1: a sink that answers the SHA-256 and length of everything it received once the
client half-closes, and a slow one that takes 2048 bytes at a time with short pauses and stops for
300 ms after every 512 KiB (its buffers full, nearly every write of the sender waits); a silent server that accepts and never
sends; peers that send a greeting and then close, or reset, the connection; a port where nothing
listens (refused); and a listener whose accept queue is kept full, so a connect gets no answer
(time-out). On ::1, an HTTPS printer with a self-signed certificate of its own that it replaces
with another, as a reset would, once asked for /reset-certificate, and takes back when asked for
/first-certificate.
"""
import hashlib
import os
import shutil
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "httpclient", "tests"))
from http_peers import make_certificate, read_request, response  # noqa: E402

HOST = "127.0.7.1"


GREETING = b"greeting from the peer\n"
SLOW_PIECE = 2048
HICCUP_EVERY = 512 * 1024   # the slow sink stops taking bytes for a moment after this many


def listener(backlog=16, receive_buffer=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if receive_buffer:
        # Set before listen(): accepted connections inherit them. Segments of an Ethernet's size
        # keep the small window above one segment (loopback's 64 KiB segments would stall it).
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_MAXSEG, 1448)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    s.bind((HOST, 0))
    s.listen(backlog)
    return s


def serve_sink(server, piece=1 << 20, pause=0.0, hiccup=0.0):
    def one(conn):
        digest, total = hashlib.sha256(), 0
        with conn:
            while True:
                data = conn.recv(piece)
                if not data:
                    break
                digest.update(data)
                total += len(data)
                if hiccup and total % HICCUP_EVERY < len(data):
                    time.sleep(hiccup)
                if pause:
                    time.sleep(pause)
            conn.sendall(f"{digest.hexdigest()} {total}\n".encode())
    while True:
        conn, _ = server.accept()
        threading.Thread(target=one, args=(conn,), daemon=True).start()


def serve_greeting_then(server, reset):
    """Sends the greeting, then closes in order (FIN) or with a reset (RST) once the client has read it."""
    while True:
        conn, _ = server.accept()
        conn.sendall(GREETING)
        time.sleep(0.2)
        if reset:
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()


def serve_silent(server, held):
    while True:
        conn, _ = server.accept()
        held.append(conn)


def serve_https_printer(server, contexts):
    """Answers one request per connection behind TLS; /reset-certificate makes every later handshake
    show the second certificate, /first-certificate the first one again."""
    shown = [0]

    def one(conn):
        try:
            conn = contexts[shown[0]].wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError):
            conn.close()  # a client that refused the certificate
            return
        with conn:
            try:
                raw = read_request(conn, [b""])
                if raw is None:
                    return
                path = raw.split(b" ")[1]
                if path in (b"/first-certificate", b"/reset-certificate"):
                    shown[0] = 0 if path == b"/first-certificate" else 1
                conn.sendall(response(b"200 OK", ["Content-Length: 2", "Connection: close"], b"ok"))
            except (ssl.SSLError, OSError):
                pass
    while True:
        conn, _ = server.accept()
        threading.Thread(target=one, args=(conn,), daemon=True).start()


def start_https_printer(work):
    """The HTTPS printer on ::1: its address, and the fingerprints of its certificates in order."""
    contexts, fingerprints = [], []
    for name in ("printer-v6", "printer-v6-after-reset"):
        key, cert, fingerprint = make_certificate(work, name)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        contexts.append(context)
        fingerprints.append(fingerprint)
    server = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
    server.bind(("::1", 0))
    server.listen(16)
    threading.Thread(target=serve_https_printer, args=(server, contexts), daemon=True).start()
    return "[::1]:%d" % server.getsockname()[1], fingerprints


def main():
    exe = sys.argv[1]
    work = tempfile.mkdtemp(prefix="kv_iostack_peers_")
    try:
        return run(exe, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run(exe, work):
    sink, silent = listener(), listener()
    slow_sink = listener(receive_buffer=16 * 1024)
    closing, resetting = listener(), listener()
    held = []
    threading.Thread(target=serve_sink, args=(sink,), daemon=True).start()
    threading.Thread(target=serve_sink, args=(slow_sink, SLOW_PIECE, 0.0005, 0.3), daemon=True).start()
    threading.Thread(target=serve_silent, args=(silent, held), daemon=True).start()
    threading.Thread(target=serve_greeting_then, args=(closing, False), daemon=True).start()
    threading.Thread(target=serve_greeting_then, args=(resetting, True), daemon=True).start()

    refused = socket.socket()
    refused.bind((HOST, 0))
    refused_port = refused.getsockname()[1]
    refused.close()

    # A full accept queue makes the kernel drop new SYNs: the connect neither succeeds nor fails.
    blackhole = listener(backlog=0)
    fillers = []
    for _ in range(3):
        f = socket.socket()
        f.setblocking(False)
        f.connect_ex(blackhole.getsockname())
        fillers.append(f)

    https_v6, https_v6_pins = start_https_printer(work)

    env = dict(os.environ)
    env.update({
        "KV_IO_HTTPS_V6": https_v6,
        "KV_IO_HTTPS_V6_PIN": https_v6_pins[0],
        "KV_IO_HTTPS_V6_PIN_AFTER_RESET": https_v6_pins[1],
        "KV_IO_WORK": "Z:" + work.replace("/", "\\"),
        "KV_IO_SINK": "%s:%d" % sink.getsockname(),
        "KV_IO_SLOW_SINK": "%s:%d" % slow_sink.getsockname(),
        "KV_IO_CLOSING": "%s:%d" % closing.getsockname(),
        "KV_IO_RESETTING": "%s:%d" % resetting.getsockname(),
        "KV_IO_SILENT": "%s:%d" % silent.getsockname(),
        "KV_IO_REFUSED": "%s:%d" % (HOST, refused_port),
        "KV_IO_BLACKHOLE": "%s:%d" % blackhole.getsockname(),
    })
    args = [os.environ["KV_WINE_RUN"], exe]
    if os.environ.get("KV_TEST_RESULT"):
        # Wine sees the Unix root as drive Z:.
        args.append("--gtest_output=xml:Z:" + os.environ["KV_TEST_RESULT"].replace("/", "\\"))
    args += sys.argv[2:]
    result = subprocess.run(args, env=env, cwd=os.path.dirname(exe), timeout=240)
    return result.returncode


if __name__ == "__main__":
    sys.exit(main())
