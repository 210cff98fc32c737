"""Shared helpers of the simulated printers' tests.

The tests use the address range 127.61.0.0/16 and high ports, so they need no root and do not
meet other test suites' printers (which use ranges of their own, see README.md).
"""

import http.client
import os
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, ROOT)

from simprinter import ThreadedFleet, build_fleet  # noqa: E402

FLEET = os.path.join(ROOT, "fleet")
HTTP_PORT = 18080
HTTPS_PORT = 18443
RAW_PORT = 19100


def start_fleet(scenario=None, base="127.61.0.1", count=None, https=False, **kw):
    options, setups = build_fleet(scenario or {}, count=count, base=base,
                                 ports={"http": HTTP_PORT, "https": HTTPS_PORT, "raw": RAW_PORT},
                                 https=https, base_dir=HERE, **kw)
    return ThreadedFleet(options, setups).start()


def request(address, method, target, headers=None, body=None, port=HTTP_PORT, timeout=5):
    """One request on a new connection: (status, headers dict with lower-case names, body)."""
    conn = http.client.HTTPConnection(address, port, timeout=timeout)
    try:
        conn.request(method, target, body=body, headers=headers or {})
        resp = conn.getresponse()
        return resp.status, {k.lower(): v for k, v in resp.getheaders()}, resp.read()
    finally:
        conn.close()


def raw_exchange(address, data, port=HTTP_PORT, timeout=5):
    """Sends bytes and returns every byte the printer sends until it closes (or the time-out)."""
    with socket.create_connection((address, port), timeout=timeout) as s:
        s.sendall(data)
        received = bytearray()
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                received += chunk
        except socket.timeout:
            pass
        return bytes(received)


def wait_until(predicate, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(interval)
    return predicate()


def can_connect(address, port, timeout=1):
    try:
        with socket.create_connection((address, port), timeout=timeout):
            return True
    except OSError:
        return False
