#!/usr/bin/env python3
"""Real loopback peers of the HTTP client tests, then the test program under Wine.

- A scripted HTTP/1.1 server on 127.0.7.2 (and a second one on 127.0.7.3 for redirects to another
  host) whose answers are written byte for byte below, sent in pieces where a test needs that.
- Apache httpd from Debian, as a private instance on 127.0.7.4 with its own configuration in the
  build folder, a Basic realm and a Digest realm (mod_auth_digest); stopped by its process id.
- The scripted server behind TLS (Python's ssl; certificates made with the openssl tool), three times
  on 127.0.7.5 with self-signed certificates of their own, for HTTPS and certificate pins; the third
  records every request it receives (an impostor must receive none), and a plain scripted server on
  the same host redirects to HTTPS there. (openssl s_server
  -WWW answers HTTP/1.0 bodies that end only with the connection, which Wine's WinINet never sees
  end; printers announce their lengths.)
"""
import hashlib
import os
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time

SCRIPTED, OTHER, APACHE, TLS = "127.0.7.2", "127.0.7.3", "127.0.7.4", "127.0.7.5"
BASIC_USER, BASIC_PASSWORD = "admin", "s3cret"
DIGEST_REALM = "printer"
PEERS = {}  # addresses the scripts redirect to, filled by main


def free_port(host):
    s = socket.socket()
    s.bind((host, 0))
    port = s.getsockname()[1]
    s.close()
    return port


def read_request(conn, pending):
    """One request (header and Content-Length body) from the connection; None when it closed."""
    while b"\r\n\r\n" not in pending[0]:
        data = conn.recv(65536)
        if not data:
            return None
        pending[0] += data
    head, _, rest = pending[0].partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        data = conn.recv(65536)
        if not data:
            break
        rest += data
    pending[0] = rest[length:]
    return head + b"\r\n\r\n" + rest[:length]


def response(status, headers=(), body=b""):
    lines = [b"HTTP/1.1 " + status] + [h.encode() if isinstance(h, str) else h for h in headers]
    return b"\r\n".join(lines) + b"\r\n\r\n" + body


CHUNK_A = b"abcdefghijklmnopqrstuvwxyz"  # 0x1A bytes
CHUNK_B = b"0123456789ABCDEF"            # 0x10 bytes


def script(method, target, raw, here, other_port):
    """The answer to one request: (pieces of bytes with a pause before each, close afterwards)."""
    path = target.split(b"?")[0].decode()
    query = target.partition(b"?")[2].decode()
    authorized = b"\r\nauthorization: basic " in raw.lower()
    ok = lambda body, *h: [(0, response(b"200 OK", ["Content-Length: %d" % len(body)] + list(h), body))]
    if path == "/echo":
        return ok(raw), False
    if path == "/doc.txt":
        return ok(b"secure document\n"), False
    if path == "/plain":
        return ok(b"hello"), False
    if path in ("/chunked", "/chunked-missing-trailer"):
        head = response(b"200 OK", ["Transfer-Encoding: chunked", "Trailer: X-Sum, X-Count"])
        trailers = b"X-Sum: 42\r\nX-Count: 2\r\n" if path == "/chunked" else b"X-Sum: 42\r\n"
        # The first chunk-size line arrives in two pieces.
        return [(0, head + b"1"), (0.05, b"A\r\n" + CHUNK_A + b"\r\n10\r\n" + CHUNK_B + b"\r\n0\r\n"),
                (0.05, trailers + b"\r\n")], False
    if path == "/chunked-at-once":
        # The whole answer in one write: the body comes with the header's read.
        body = b"1A\r\n" + CHUNK_A + b"\r\n10\r\n" + CHUNK_B + b"\r\n0\r\n\r\n"
        return [(0, response(b"200 OK", ["Transfer-Encoding: chunked"]) + body)], False
    if path == "/silence":
        return [(0, response(b"200 OK", []) + b"s" * 1000), (0.1, b"t" * 2000)], False
    if path == "/close-body":
        return [(0, response(b"200 OK", []) + b"until the end")], True
    if path == "/continue":
        return [(0, b"HTTP/1.1 100 Continue\r\n\r\n"), (0.1, response(b"200 OK", ["Content-Length: 5"], b"world"))], False
    if path == "/continue-together":
        return [(0, b"HTTP/1.1 100 Continue\r\n\r\n" + response(b"200 OK", ["Content-Length: 5"], b"world"))], False
    if path == "/head-length":
        return [(0, response(b"200 OK", ["Content-Length: 10"]))], False
    if path == "/head-nolength":
        return [(0, response(b"200 OK", ["X-Head: yes"]))], False
    if path == "/put-nolength":
        return [(0, response(b"200 OK", ["X-Put: yes"]))], False
    if path == "/204":
        return [(0, response(b"204 No Content", ["Content-Length: 4"], b"JUNK"))], False
    if path == "/304":
        return [(0, response(b"304 Not Modified", ['ETag: "v1"']))], False
    if path == "/conn-close":
        return ok(b"ok", "Connection: close"), True
    if path == "/conn-Close":
        return ok(b"ok", "Connection: Close"), True
    if path == "/redirect":
        return [(0, response(b"301 Moved", ["Location: http://%s/plain" % here, "Content-Length: 0"]))], False
    if path == "/to-secure":
        if here.startswith(TLS):
            return ok(b"secure after redirect"), False
        # The secure scheme and a host without a path: the same URI over HTTPS.
        return [(0, response(b"307 Moved", ["Location: https://%s" % PEERS["tls"], "Content-Length: 0"]))], False
    if path == "/auth-then-redirect":
        if not authorized:
            return [(0, response(b"401 Unauthorized", ['WWW-Authenticate: Basic realm="r"', "Content-Length: 0"]))], False
        target_host = here if query == "to=same" else "%s:%d" % (OTHER, other_port)
        return [(0, response(b"301 Moved", ["Location: http://%s/echo" % target_host, "Content-Length: 0"]))], False
    if path == "/loop":
        return [(0, response(b"301 Moved", ["Location: http://%s/loop" % here, "Content-Length: 0"]))], False
    if path == "/redirect-nolocation":
        return [(0, response(b"301 Moved", ["Content-Length: 0"]))], False
    if path == "/redirect-relative":
        return [(0, response(b"301 Moved", ["Location: /plain", "Content-Length: 0"]))], False
    if path == "/302":
        return [(0, response(b"302 Found", ["Location: http://%s/plain" % here, "Content-Length: 0"]))], False
    if path == "/huge-length":
        return [(0, response(b"200 OK", ["Content-Length: 99999999999"]) + b"x" * 10)], True
    if path == "/negative-length":
        return [(0, response(b"200 OK", ["Content-Length: -5"]) + b"x" * 10)], True
    # Blanks around the length, and a body longer than the header's read can hold: an answer read
    # as empty keeps only part of it.
    if path == "/length-blanks":
        return [(0, response(b"200 OK", ["Content-Length:  %d" % len(LONG_BODY)], LONG_BODY))], False
    if path == "/length-blanks-tabs":
        return [(0, response(b"200 OK", ["Content-Length: \t%d \t" % len(LONG_BODY)], LONG_BODY))], False
    # A length that is no number: the body goes out just before the answer to the connection's next
    # request, so a client that took the answer as empty reads that body as its next answer.
    if path == "/length-not-a-number":
        return [(0, response(b"200 OK", ["Content-Length: abc"]))], LEFTOVER
    if path == "/length-with-text":
        return [(0, response(b"200 OK", ["Content-Length: 5x"]))], LEFTOVER
    if path == "/over-cap":
        return [(0, response(b"200 OK", ["Content-Length: 104857600"]) + b"x" * 10)], True
    if path == "/huge-chunk":
        return [(0, response(b"200 OK", ["Transfer-Encoding: chunked"]) + b"FFFFFFFFFF\r\nxx")], True
    if path == "/403":
        return [(0, response(b"403 Forbidden", ["Content-Length: 0"]))], False
    if path == "/403-location":
        return [(0, response(b"403 Forbidden", ["Location: http://%s/plain" % here, "Content-Length: 0"]))], False
    if path == "/auth-then-upgrade":
        if not authorized:
            return [(0, response(b"401 Unauthorized", ['WWW-Authenticate: Basic realm="r"', "Content-Length: 0"]))], False
        return [(0, response(b"301 Moved", ["Location: https://%s/echo" % PEERS["tls"], "Content-Length: 0"]))], False
    if path == "/auth-then-downgrade":
        if not authorized:
            return [(0, response(b"401 Unauthorized", ['WWW-Authenticate: Basic realm="r"', "Content-Length: 0"]))], False
        return [(0, response(b"301 Moved", ["Location: http://%s/echo" % PEERS["tls_plain"], "Content-Length: 0"]))], False
    if path == "/upload":
        return ok(b"stored"), False
    if path == "/recorded":
        return ok(b"".join(RECORDED)), False
    # A printer that restarts while it holds the request: the connection ends without an answer, in
    # order or with a reset; or it closes a kept-alive connection while it is idle.
    if path == "/vanish":
        return [], True
    if path == "/vanish-reset":
        return RESET, True
    if path == "/idle-close":
        return ok(b"bye"), IDLE_CLOSE
    if path == "/idle-closed":
        return ok(b"%d" % len(IDLE_CLOSED)), False
    if path == "/never":
        return [(5, response(b"200 OK", ["Content-Length: 4"], b"late"))], True
    # Bytes that trickle in steadily, each well within a read time-out, for far longer than a
    # response may take.
    if path == "/drip-header":
        head = response(b"200 OK", ["Content-Length: 2"], b"ok")
        return [(0.08, head[i:i + 1]) for i in range(len(head))], False
    if path == "/drip-length":
        return [(0, response(b"200 OK", ["Content-Length: 100"]))] + [(0.05, b"x")] * 100, False
    if path == "/drip-nolength":
        return [(0, response(b"200 OK", []))] + [(0.05, b"y")] * 100, True
    if path == "/drip-long":
        return [(0, response(b"200 OK", ["Content-Length: 200"]))] + [(0.05, b"z")] * 200, False
    # Answers whose printer sets their pace, a piece every 30 ms for far longer than ten read time-outs
    # of the tests: interim answers that never end, a header that never ends, a body far below the
    # floor under a length of 50000000; and a body well above the floor that takes two read time-outs.
    if path == "/interim-flood":
        return [(0.03, b"HTTP/1.1 100 Continue\r\n\r\n")] * 1000, False
    if path == "/endless-header":
        pad = b"X-Pad: x\r\n" * 300
        return [(0, b"HTTP/1.1 200 OK\r\n")] + [(0.03, pad[i:i + 1]) for i in range(len(pad))], False
    if path == "/drip-body-huge":
        return [(0, response(b"200 OK", ["Content-Length: 50000000"]))] + [(0.03, b"d")] * 1000, False
    if path == "/steady-body":
        return [(0, response(b"200 OK", ["Content-Length: 10000"]))] + [(0.2, b"s" * 1000)] * 10, False
    if path == "/extra-body-split":
        return [(0, response(b"200 OK", ["Content-Length: 10"])), (0.05, b"0123456789AB")], False
    # A length beside the chunks, far beyond what comes (and once a little beyond): the chunks decide.
    if path in ("/overstated-chunked", "/overstated-chunked-later"):
        return [(0, response(b"200 OK", ["Transfer-Encoding: chunked", "Content-Length: 50000000"]) + b"0\r\n\r\n")], \
            LEFTOVER if path.endswith("-later") else False
    if path == "/overstated-chunked-body":
        return [(0, response(b"200 OK", ["Transfer-Encoding: chunked", "Content-Length: 100"]) +
                 b"A\r\n0123456789\r\n0\r\n\r\n")], False
    # Answers whose end the client does not read, each followed by SMUGGLED once the connection's next
    # request is in (where no drain can see it): a client that reuses the connection takes it for the
    # next answer. (/overstated-chunked-later above is one too.)
    # Interim answers before the answer (whose end is then read: nothing follows).
    if path == "/interim-102":
        return [(0, b"HTTP/1.1 102 Processing\r\n\r\n"), (0.05, response(b"200 OK", ["Content-Length: 5"], b"first"))], \
            False
    if path == "/interim-103-100":
        return [(0, b"HTTP/1.1 103 Early Hints\r\nLink: </a.css>\r\n\r\nHTTP/1.1 100 Continue\r\n\r\n" +
                 response(b"200 OK", ["Content-Length: 5"], b"first"))], False
    if path == "/404-body-later":
        return [(0, response(b"404 Not Found", ["Content-Length: %d" % len(SMUGGLED)]))], LEFTOVER
    if path == "/503-nolength":
        return [(0, response(b"503 Service Unavailable", ["Retry-After: 1"]))], LEFTOVER
    if path == "/header-late":
        return [], LEFTOVER
    if path == "/body-short":
        return [(0, response(b"200 OK", ["Content-Length: %d" % (5 + len(SMUGGLED))], b"12345"))], LEFTOVER
    if path == "/chunked-stops":
        return [(0, response(b"200 OK", ["Transfer-Encoding: chunked"]) + b"20\r\n12345")], LEFTOVER
    if path == "/status-unreadable":
        return [(0, b"HTTP/1.1 999 Odd\r\nContent-Length: 0\r\n\r\n")], LEFTOVER
    if path == "/put-nolength-later":
        return [(0, response(b"200 OK", ["X-Put: yes"]))], LEFTOVER
    # A challenge without a body, then a byte that belongs to no answer every 30 ms, until the client
    # leaves or 30 s have passed (then the connection closes, and the trickle counts as run out).
    if path == "/auth-trickle":
        return [(0, response(b"401 Unauthorized", ['WWW-Authenticate: Basic realm="r"', "Content-Length: 0"]))], \
            TRICKLE
    if path == "/trickles-ran-out":
        return ok(b"%d" % len(TRICKLES_RAN_OUT)), False
    if path == "/big-announced":
        return [(0, response(b"200 OK", ["Content-Length: 60000000"]) + b"x" * 10)], True
    if path in ("/extra-body", "/extra-body-later"):
        return [(0, response(b"200 OK", ["Content-Length: 10"], b"0123456789AB"))], \
            LEFTOVER if path.endswith("-later") else False
    return [(0, response(b"404 Not Found", ["Content-Length: 0"]))], False


RECORDED = []  # every request the impostor received
TRICKLE = "trickle"  # after the answer, a stray byte every 30 ms for 30 s, then the close
TRICKLES_RAN_OUT = []  # trickles that went on for their 30 s: no client left them earlier
LONG_BODY = b"0123456789" * 1000
LEFTOVER = "leftover"  # keeps the connection; SMUGGLED goes out before its next answer
SMUGGLED = response(b"200 OK", ["Content-Length: 7"], b"smuggle")
RESET = "reset"  # the answer of a peer that resets the connection instead
IDLE_CLOSE = "idle"  # closes the connection once the answer is out; counted in IDLE_CLOSED when closed
IDLE_CLOSED = []


def serve_scripted(server, here, other_port, wrap=None, record=None):
    def serve(conn):
        """Answers the connection's requests; what ended it (the close of the last answer, or None)."""
        pending = [b""]
        leftover = b""
        while True:
            try:
                raw = read_request(conn, pending)
            except OSError:
                return None
            if raw is None:
                return None
            if record is not None:
                record.append(raw)
            method, target = raw.split(b" ")[0], raw.split(b" ")[1]
            pieces, close = script(method, target, raw, here, other_port)
            if pieces is RESET:
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                return None
            try:
                if leftover:
                    conn.sendall(leftover)
                    leftover = b""
                for pause, data in pieces:
                    if pause:
                        time.sleep(pause)
                    conn.sendall(data)
            except OSError:
                return None  # the client gave up
            if close is TRICKLE:
                try:
                    for _ in range(1000):
                        time.sleep(0.03)
                        conn.sendall(b"x")
                except OSError:
                    return None  # the client left
                TRICKLES_RAN_OUT.append(1)
                return None
            if close is LEFTOVER:
                leftover = SMUGGLED
            elif close:
                return close

    def one(conn):
        if wrap:
            conn = wrap(conn)
            if conn is None:
                return
        with conn:
            ended = serve(conn)
        if ended is IDLE_CLOSE:
            IDLE_CLOSED.append(1)

    while True:
        conn, _ = server.accept()
        threading.Thread(target=one, args=(conn,), daemon=True).start()


def listen(host, port=0):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, port))
    s.listen(32)
    return s


def wait_port(host, port, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            socket.create_connection((host, port), timeout=0.5).close()
            return True
        except OSError:
            time.sleep(0.1)
    return False


APACHE_CONF = """ServerRoot "{root}"
ServerName {host}
Listen {host}:{port}
PidFile "{root}/httpd.pid"
ErrorLog "{root}/error.log"
LogLevel warn
User nobody
Group nogroup
LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so
LoadModule authn_core_module /usr/lib/apache2/modules/mod_authn_core.so
LoadModule authn_file_module /usr/lib/apache2/modules/mod_authn_file.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule authz_user_module /usr/lib/apache2/modules/mod_authz_user.so
LoadModule auth_basic_module /usr/lib/apache2/modules/mod_auth_basic.so
LoadModule auth_digest_module /usr/lib/apache2/modules/mod_auth_digest.so
AuthDigestShmemSize 65536
DocumentRoot "{root}/htdocs"
<Directory "/">
  AllowOverride None
</Directory>
<Directory "{root}/htdocs">
  Require all granted
</Directory>
<Location "/basic/">
  AuthType Basic
  AuthName "printer-basic"
  AuthBasicProvider file
  AuthUserFile "{root}/basic.passwd"
  Require valid-user
</Location>
<Location "/digest/">
  AuthType Digest
  AuthName "{realm}"
  AuthDigestProvider file
  AuthUserFile "{root}/digest.passwd"
  AuthDigestDomain /digest/
  # With nonce-count checking the challenge carries an opaque value and every nc must count up.
  AuthDigestNcCheck On
  Require valid-user
</Location>
"""


def start_apache(root):
    port = free_port(APACHE)
    os.makedirs(os.path.join(root, "htdocs", "basic"), exist_ok=True)
    os.makedirs(os.path.join(root, "htdocs", "digest"), exist_ok=True)
    for folder in ("basic", "digest"):
        with open(os.path.join(root, "htdocs", folder, "doc.txt"), "w") as f:
            f.write("%s document\n" % folder)
    subprocess.run(["htpasswd", "-cb", os.path.join(root, "basic.passwd"), BASIC_USER, BASIC_PASSWORD],
                   check=True, capture_output=True)
    ha1 = hashlib.md5(("%s:%s:%s" % (BASIC_USER, DIGEST_REALM, BASIC_PASSWORD)).encode()).hexdigest()
    with open(os.path.join(root, "digest.passwd"), "w") as f:
        f.write("%s:%s:%s\n" % (BASIC_USER, DIGEST_REALM, ha1))
    with open(os.path.join(root, "httpd.conf"), "w") as f:
        f.write(APACHE_CONF.format(root=root, host=APACHE, port=port, realm=DIGEST_REALM))
    for dirpath, dirnames, filenames in os.walk(root):
        os.chmod(dirpath, 0o755)
        for name in filenames:
            os.chmod(os.path.join(dirpath, name), 0o644)
    process = subprocess.Popen(["apache2", "-f", os.path.join(root, "httpd.conf"), "-DFOREGROUND"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env={"PATH": os.environ.get("PATH", ""), "APACHE_RUN_DIR": root,
                                    "APACHE_LOCK_DIR": root, "APACHE_LOG_DIR": root})
    if not wait_port(APACHE, port):
        process.kill()
        raise RuntimeError("apache did not start: " + open(os.path.join(root, "error.log")).read())
    return process, port


def make_certificate(root, name):
    key, cert = os.path.join(root, name + ".key"), os.path.join(root, name + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=" + name], check=True, capture_output=True)
    der = subprocess.run(["openssl", "x509", "-in", cert, "-outform", "DER"], check=True, capture_output=True).stdout
    return key, cert, hashlib.sha256(der).hexdigest()


def start_tls(root, name, here_host, other_port, record=None):
    """The scripted server behind TLS with a self-signed certificate of its own."""
    key, cert, fingerprint = make_certificate(root, name)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = listen(TLS)
    here = "%s:%d" % server.getsockname()

    def wrap(conn):
        try:
            return context.wrap_socket(conn, server_side=True)
        except (ssl.SSLError, OSError):
            conn.close()  # a client that refused the certificate before trying again
            return None
    threading.Thread(target=serve_scripted, args=(server, here, other_port, wrap, record), daemon=True).start()
    return server.getsockname()[1], fingerprint


def main():
    exe = sys.argv[1]
    # Apache serves as nobody, who must reach its files: /tmp is open to every user, a build folder
    # below someone's home may not be.
    work = tempfile.mkdtemp(prefix="kv_http_peers_", dir="/tmp" if os.path.isdir("/tmp") else None)
    os.chmod(work, 0o755)
    processes = []
    try:
        scripted, other = listen(SCRIPTED), listen(OTHER)
        here = "%s:%d" % scripted.getsockname()
        other_port = other.getsockname()[1]
        for server, name in ((scripted, here), (other, "%s:%d" % (OTHER, other_port))):
            threading.Thread(target=serve_scripted, args=(server, name, other_port), daemon=True).start()

        apache, apache_port = start_apache(os.path.join(work, "apache"))
        processes.append(apache)

        tls1_port, pin1 = start_tls(work, "printer-one", here, other_port)
        tls2_port, _ = start_tls(work, "printer-two", here, other_port)
        impostor_port, impostor_pin = start_tls(work, "impostor", here, other_port, RECORDED)
        PEERS["tls"] = "%s:%d" % (TLS, tls1_port)
        # A plain server on the secure server's host: an upgrade to HTTPS stays on the same host.
        tls_plain = listen(TLS)
        PEERS["tls_plain"] = "%s:%d" % tls_plain.getsockname()
        threading.Thread(target=serve_scripted, args=(tls_plain, PEERS["tls_plain"], other_port), daemon=True).start()

        env = dict(os.environ)
        env.update({
            "KV_HTTP_SCRIPTED": here,
            "KV_HTTP_OTHER": "%s:%d" % (OTHER, other_port),
            "KV_HTTP_APACHE": "%s:%d" % (APACHE, apache_port),
            "KV_HTTP_USER": BASIC_USER,
            "KV_HTTP_PASSWORD": BASIC_PASSWORD,
            "KV_HTTPS_FIRST": "%s:%d" % (TLS, tls1_port),
            "KV_HTTPS_SECOND": "%s:%d" % (TLS, tls2_port),
            "KV_HTTPS_FIRST_PIN": pin1,
            "KV_HTTPS_IMPOSTOR": "%s:%d" % (TLS, impostor_port),
            "KV_HTTPS_IMPOSTOR_PIN": impostor_pin,
            "KV_HTTP_SECURE_HOST_PLAIN": PEERS["tls_plain"],
            "KV_HTTP_WORK": "Z:" + work.replace("/", "\\"),
        })
        args = [os.environ["KV_WINE_RUN"], exe]
        if os.environ.get("KV_TEST_RESULT"):
            args.append("--gtest_output=xml:Z:" + os.environ["KV_TEST_RESULT"].replace("/", "\\"))
        args += sys.argv[2:]
        return subprocess.run(args, env=env, cwd=os.path.dirname(exe), timeout=280).returncode
    finally:
        for process in processes:
            process.send_signal(signal.SIGTERM)
        for process in processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
