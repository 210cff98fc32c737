#!/usr/bin/env python3
"""Native loopback peers of the raw TCP connection tests, then the test program under Wine.

Peers on 127.0.7.1: a sink that answers the SHA-256 and length of everything it received once the
client half-closes; a silent server that accepts and never sends; a port where nothing listens
(refused); and a listener whose accept queue is kept full, so a connect gets no answer (time-out).
"""
import hashlib
import os
import socket
import subprocess
import sys
import threading

HOST = "127.0.7.1"


def listener(backlog=16):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((HOST, 0))
    s.listen(backlog)
    return s


def serve_sink(server):
    def one(conn):
        digest, total = hashlib.sha256(), 0
        with conn:
            while True:
                data = conn.recv(1 << 20)
                if not data:
                    break
                digest.update(data)
                total += len(data)
            conn.sendall(f"{digest.hexdigest()} {total}\n".encode())
    while True:
        conn, _ = server.accept()
        threading.Thread(target=one, args=(conn,), daemon=True).start()


def serve_silent(server, held):
    while True:
        conn, _ = server.accept()
        held.append(conn)


def main():
    exe = sys.argv[1]
    sink, silent = listener(), listener()
    held = []
    threading.Thread(target=serve_sink, args=(sink,), daemon=True).start()
    threading.Thread(target=serve_silent, args=(silent, held), daemon=True).start()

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
