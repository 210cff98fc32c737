#!/usr/bin/env python3
"""Native loopback peers of the raw TCP connection tests, then the test program under Wine.

Peers on 127.0.7.1: a sink that answers the SHA-256 and length of everything it received once the
client half-closes, and a slow one that takes 2048 bytes at a time with short pauses and stops for
300 ms after every 512 KiB (its buffers full, nearly every write of the sender waits); a silent server that accepts and never
sends; peers that send a greeting and then close, or reset, the connection; a port where nothing
listens (refused); and a listener whose accept queue is kept full, so a connect gets no answer
(time-out).
"""
import hashlib
import os
import socket
import struct
import subprocess
import sys
import threading
import time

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


def main():
    exe = sys.argv[1]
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

    env = dict(os.environ)
    env.update({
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
