"""The self-signed certificate of the fleet's HTTPS listeners, made with openssl at start."""

import ssl
import subprocess
import os


def make_server_context(directory, addresses):
    key = os.path.join(directory, "simprinter-key.pem")
    cert = os.path.join(directory, "simprinter-cert.pem")
    san = ",".join("IP:" + a for a in sorted(set(addresses)))
    command = ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
               "-out", cert, "-days", "7", "-subj", "/CN=simprinter", "-addext",
               "subjectAltName=" + san]
    try:
        done = subprocess.run(command, capture_output=True, timeout=60)
    except FileNotFoundError:
        raise RuntimeError("HTTPS needs the openssl command (Debian package openssl)")
    except subprocess.TimeoutExpired:
        raise RuntimeError("openssl took too long to make the test certificate")
    if done.returncode != 0:
        raise RuntimeError("openssl could not make the test certificate: " +
                           done.stderr.decode(errors="replace").strip())
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context, cert
