#!/usr/bin/env python3
"""Device I/O benchmark, one run, printed as ratios (ours / baseline; below 1 means slower):

- raw TCP stream: a 64 MiB file in 2048-byte writes through our connection into a loopback sink,
  against `socat -u -b 2048 FILE:... TCP:...` into the same sink;
- HTTP GETs per second over one kept-alive connection: our client against curl fetching the same
  document the same number of times.
Peers listen on 127.0.7.6. Only our side's measured part is timed (Wine's start-up is left out);
socat and curl are timed as whole processes, which favours us slightly.
"""
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

HOST = "127.0.7.6"
SIZE = 64 * 1024 * 1024
GETS = 200


def sink_server():
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((HOST, 0))
    server.listen(8)
    received = []

    def one(conn):
        total = 0
        with conn:
            while True:
                data = conn.recv(1 << 20)
                if not data:
                    break
                total += len(data)
        received.append(total)

    def loop():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=one, args=(conn,), daemon=True).start()
    threading.Thread(target=loop, daemon=True).start()
    return server.getsockname()[1], received


def http_server():
    sys.path.insert(0, os.path.join(os.environ["KV_SOURCE_DIR"], "io", "httpclient", "tests"))
    import http_peers
    server = http_peers.listen(HOST)
    here = "%s:%d" % server.getsockname()
    threading.Thread(target=http_peers.serve_scripted, args=(server, here, 0), daemon=True).start()
    return here


def ours(exe, *args):
    out = subprocess.run([os.environ["KV_WINE_RUN"], exe] + list(args), capture_output=True, text=True, check=True)
    return float(out.stdout.strip().splitlines()[-1]) / 1000.0


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    exe = sys.argv[1]
    port, received = sink_server()
    with tempfile.NamedTemporaryFile(prefix="kv_fw_", delete=False) as f:
        f.write(os.urandom(SIZE))
        firmware = f.name
    try:
        windows_path = "Z:" + firmware.replace("/", "\\")
        ours_stream = ours(exe, "stream", "%s:%d" % (HOST, port), windows_path)
        socat_stream = timed(["socat", "-u", "-b", "2048", "FILE:" + firmware, "TCP:%s:%d" % (HOST, port)])
        time.sleep(0.5)
        print("raw TCP stream, 64 MiB in 2048-byte writes: ours %.2f s, socat %.2f s, ratio (socat time / ours) %.2f"
              % (ours_stream, socat_stream, socat_stream / ours_stream))
        print("  sink received: %s" % ", ".join(str(n) for n in received))
    finally:
        os.unlink(firmware)

    here = http_server()
    url = "http://%s/plain" % here
    curl = timed(["curl", "-s", "-o", "/dev/null"] + [url] * GETS)
    ours_gets = ours(exe, "gets", here, "/plain", str(GETS))
    ours_skip = ours(exe, "gets", here, "/plain", str(GETS), "skip-drain")
    print("HTTP GETs over one connection, %d requests: curl %.0f/s" % (GETS, GETS / curl))
    print("  ours with the drain before each request: %.0f/s, ratio %.3f" % (GETS / ours_gets, curl / ours_gets))
    print("  ours with the drain skipped (flag 1):    %.0f/s, ratio %.3f" % (GETS / ours_skip, curl / ours_skip))


if __name__ == "__main__":
    main()
