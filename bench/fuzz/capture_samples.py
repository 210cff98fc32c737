#!/usr/bin/env python3
"""Captures the mutation drivers' samples from simulated printers on 127.81.0.0/24: the raw HTTP
answers (status line, headers, body as sent) for the documents the update road reads, under the
profiles that shape an answer (chunked, no length, connection close, redirect, Digest challenge),
the directed probe's answer, and the printer's Hello, Bye and ResolveMatches datagrams.

Run it by hand when the printers' answers change; the files it writes are committed:
    python3 bench/fuzz/capture_samples.py
"""
import os
import socket
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tools", "simprinter"))
from simprinter import ThreadedFleet, build_fleet  # noqa: E402
from simprinter.wsd import WsDiscoveryService  # noqa: E402

HTTP_PORT = 18781
DOCUMENTS = ["/DevMgmt/DiscoveryTree.xml", "/DevMgmt/ProductConfigDyn.xml", "/DevMgmt/ProductStatusDyn.xml"]
DIRECTED = "/StableWSDiscoveryEndpoint/schemas-xmlsoap-org_ws_2005_04_discovery"
# The MessageID the driver replaces with its own session's probe identifier.
PROBE_ID = "uuid:00000000-0000-4000-8000-00000000f022"


def exchange(address, request):
    with socket.create_connection((address, HTTP_PORT), timeout=5) as s:
        s.sendall(request)
        s.shutdown(socket.SHUT_WR)
        data = b""
        while True:
            piece = s.recv(65536)
            if not piece:
                return data
            data += piece


def get(address, path):
    return exchange(address, f"GET {path} HTTP/1.1\r\nHOST: {address}:{HTTP_PORT}\r\nConnection: close\r\n\r\n".encode())


def probe(address):
    body = ('<?xml version="1.0" encoding="UTF-8"?><soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope" '
            'xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing" '
            'xmlns:wsd="http://schemas.xmlsoap.org/ws/2005/04/discovery"><soap:Header>'
            f'<wsa:MessageID>{PROBE_ID}</wsa:MessageID>'
            '<wsa:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>'
            '<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action></soap:Header>'
            '<soap:Body><wsd:Probe></wsd:Probe></soap:Body></soap:Envelope>').encode()
    head = (f"POST {DIRECTED} HTTP/1.1\r\nHost: {address}:{HTTP_PORT}\r\nContent-Type: application/soap+xml\r\n"
            f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode()
    return exchange(address, head + body)


def write(folder, name, data):
    os.makedirs(os.path.join(HERE, "samples", folder), exist_ok=True)
    with open(os.path.join(HERE, "samples", folder, name), "wb") as f:
        f.write(data)


def main():
    printers = [
        {"serial": "FZ0001", "model": "Orv 100", "version": "1.0.0"},
        {"serial": "FZ0002", "profile": "chunked"},
        {"serial": "FZ0003", "profile": "no-length"},
        {"serial": "FZ0004", "profile": "connection-close"},
        {"serial": "FZ0005", "redirects": {"/old": {"status": 301, "location": "http://{address}:{http_port}/DevMgmt/ProductConfigDyn.xml"}}},
        {"serial": "FZ0006", "auth": {"scheme": "digest", "user": "admin", "password": "test-only", "nonce": "n0nce", "opaque": "0paque"}},
    ]
    options, setups = build_fleet({"printers": printers, "services": ["wsd-directed"]}, base="127.81.0.1",
                                  ports={"http": HTTP_PORT, "raw": 0})
    with ThreadedFleet(options, setups) as fleet:
        plain, chunked, nolength, close, redirect, digest = fleet.printers
        for path in DOCUMENTS:
            name = path.rsplit("/", 1)[1]
            answer = get(plain.address, path)
            write("http", "plain-" + name + ".http", answer)
            write("documents", name, answer.split(b"\r\n\r\n", 1)[1])
        write("http", "chunked-ProductStatusDyn.xml.http", get(chunked.address, DOCUMENTS[2]))
        write("http", "nolength-ProductConfigDyn.xml.http", get(nolength.address, DOCUMENTS[1]))
        write("http", "close-DiscoveryTree.xml.http", get(close.address, DOCUMENTS[0]))
        write("http", "redirect-301.http", get(redirect.address, "/old"))
        write("http", "digest-401.http", get(digest.address, DOCUMENTS[1]))
        write("http", "notfound-404.http", get(plain.address, "/DevMgmt/Nothing.xml"))
        write("probe", "directed-ProbeMatches.http", probe(plain.address))
        service = WsDiscoveryService(plain)
        write("soap", "Hello.xml", service._hello_or_bye("Hello"))
        write("soap", "Bye.xml", service._hello_or_bye("Bye"))
        write("soap", "ProbeMatches.xml", service._probe_matches(PROBE_ID))
        write("soap", "ResolveMatches.xml", service._resolve_matches(PROBE_ID))


if __name__ == "__main__":
    main()
