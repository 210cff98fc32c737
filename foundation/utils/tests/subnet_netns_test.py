#!/usr/bin/env python3
"""IsOnSubnet against Wine's real adapter list, inside a network namespace made here.

The namespace has: kv0 (10.77.0.1/24, up, paired with kv1) and kv2 (10.88.0.1/16, down). A Wine
prefix of its own is used, and its wineserver runs inside the namespace, because the wineserver
creates the sockets. Skipped when namespaces or veth pairs are not available.
Usage: subnet_netns_test.py PROBE_EXE
"""
import os
import shlex
import subprocess
import sys
import tempfile
import xml.sax.saxutils

CASES = [
    ("address_on_the_pcs_own_network", "10.77.0.20", 1),
    ("address_behind_a_router", "10.77.1.20", 0),
    ("adapter_that_is_down_is_not_considered", "10.88.1.1", 0),
    ("unparsable_text", "not-an-address", 0),
]

SETUP = """
set -e
ip link set lo up
ip link add kv0 type veth peer name kv1
ip addr add 10.77.0.1/24 dev kv0
ip link set kv1 up
ip link set kv0 up
ip link add kv2 type veth peer name kv3
ip addr add 10.88.0.1/16 dev kv2
"""


def report(results, skipped_reason=None):
    target = os.environ.get("KV_TEST_RESULT")
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<testsuite name="subnet_netns" tests="%d" failures="%d" skipped="%d">' % (
                 len(results), sum(1 for r in results if r[1] == "failed"),
                 sum(1 for r in results if r[1] == "skipped"))]
    for name, status, detail in results:
        lines.append('  <testcase classname="Subnet" name=%s>' % xml.sax.saxutils.quoteattr(name))
        if status != "passed":
            tag = "failure" if status == "failed" else "skipped"
            lines.append("    <%s message=%s/>" % (tag, xml.sax.saxutils.quoteattr(detail)))
        lines.append("  </testcase>")
    lines.append("</testsuite>")
    if target:
        with open(target, "w") as f:
            f.write("\n".join(lines) + "\n")
    for name, status, detail in results:
        print("%-45s %s %s" % (name, status, detail))


def main():
    probe = sys.argv[1]
    wine_run = os.environ["KV_WINE_RUN"]
    prefix = os.path.join(os.environ["KV_BUILD_DIR"], "wineprefix-utils-netns")
    probe_check = subprocess.run(["unshare", "--net", "--", "sh", "-c", SETUP], capture_output=True, text=True)
    if probe_check.returncode != 0:
        report([(c[0], "skipped", "no network namespace with veth pairs: " + probe_check.stderr.strip()) for c in CASES])
        return 0

    with open(wine_run) as script:
        wineserver = next(line.split('"')[1] for line in script if line.startswith("export WINESERVER="))
    with tempfile.NamedTemporaryFile(mode="w+", suffix=".txt") as output:
        # Everything Wine does runs inside the namespace; the server of this prefix is ended there too,
        # so that no later run reaches a server that lives in an old namespace.
        script = SETUP + "\n%s %s %s > %s 2>/dev/null || true\nWINEPREFIX=%s %s -k || true\n" % (
            wine_run, shlex.quote(probe), " ".join(shlex.quote(c[1]) for c in CASES), shlex.quote(output.name),
            shlex.quote(prefix), shlex.quote(wineserver))
        env = dict(os.environ, KV_WINEPREFIX=prefix)
        subprocess.run(["unshare", "--net", "--", "sh", "-c", script], env=env, timeout=240, check=True)
        output.seek(0)
        answers = dict(line.split() for line in output.read().splitlines() if len(line.split()) == 2)

    results = []
    for name, address, expected in CASES:
        got = answers.get(address)
        ok = got is not None and int(got) == expected
        results.append((name, "passed" if ok else "failed", "" if ok else "expected %d, got %s" % (expected, got)))
    report(results)
    return 0 if all(r[1] == "passed" for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
