#!/usr/bin/env python3
"""The benchmarks' programs read the numbers of their command lines whole, in ASCII digits, within
range, and refuse any other with their usage line. The run-time library's readers they used before
took other scripts' digits, the leading digits of "5x", and "-1" as the largest number.

usage: command_lines_test.py <kv_fuzz.exe> <kv_e2e_probe.exe> <kv_io_bench.exe>
       (environment: KV_WINE_RUN, KV_SOURCE_DIR)
"""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

WINE_RUN = os.environ["KV_WINE_RUN"]
FUZZ, PROBE, IO_BENCH = sys.argv[1:4]
INI_SAMPLES = "Z:" + os.path.join(os.environ["KV_SOURCE_DIR"], "bench", "fuzz", "samples", "ini").replace("/", "\\")
FUZZ_ONE = [FUZZ, "--mode", "ini", "--samples", INI_SAMPLES, "--count", "1"]
NOBODY = "127.0.0.1:9"  # nothing listens there: a GET that runs fails at once

# (what the row proves, command, exit code, text on stderr)
CASES = [
    ("fuzz: a count in full-width digits is refused", FUZZ_ONE + ["--count", "\uff11"], 2, "usage: kv_fuzz"),
    ("fuzz: a seed with text after it is refused", FUZZ_ONE + ["--seed", "1x"], 2, "usage: kv_fuzz"),
    ("fuzz: a negative deadline is refused", FUZZ_ONE + ["--deadline-ms", "-1"], 2, "usage: kv_fuzz"),
    ("fuzz: a growth limit beyond what 64 bits count in bytes is refused",
     FUZZ_ONE + ["--max-growth-mib", "17592186044416"], 2, "usage: kv_fuzz"),
    ("fuzz: a seed of ASCII digits is read", FUZZ_ONE + ["--seed", "20261214"], 0, ""),
    ("probe: a thread count in full-width digits is refused", [PROBE, "idle-threads", "\uff15", "0"], 2,
     "usage: kv_e2e_probe"),
    ("probe: a negative hold is refused", [PROBE, "idle-threads", "1", "-1"], 2, "usage: kv_e2e_probe"),
    ("probe: an appear time with text after it is refused", [PROBE, "watch", "absent.exe", "5x", "10"], 2,
     "usage: kv_e2e_probe"),
    ("probe: counts of ASCII digits are read", [PROBE, "idle-threads", "2", "0"], 0, ""),
    ("io bench: a GET count in full-width digits is refused", [IO_BENCH, "gets", NOBODY, "/", "\uff12"], 1,
     "usage: kv_io_bench"),
    ("io bench: a negative GET count is refused", [IO_BENCH, "gets", NOBODY, "/", "-1"], 1, "usage: kv_io_bench"),
]


def run(command):
    """(exit code, stderr) through files: Wine's helper processes may keep a pipe open."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run([WINE_RUN] + command, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                              timeout=120).returncode
        err.seek(0)
        return code, err.read().decode("utf-8", "replace")


def main():
    suite = ET.Element("testsuite", name="bench_command_lines", tests=str(len(CASES)))
    failed = 0
    with tempfile.TemporaryDirectory(prefix="kv_bench_lines_", dir=os.environ.get("KV_BUILD_DIR")) as folder:
        os.chdir(folder)  # where a fuzz run would leave a failing input
        for proves, command, expected, text in CASES:
            code, errors = run(command)
            case = ET.SubElement(suite, "testcase", classname="bench_command_lines", name=proves)
            if code != expected or text not in errors:
                failed += 1
                message = "exit code %d, expected %d; stderr %r" % (code, expected, errors[-400:])
                ET.SubElement(case, "failure", message=message)
                print("FAIL", proves, "-", message)
            else:
                print("PASS", proves)
    suite.set("failures", str(failed))
    if os.environ.get("KV_TEST_RESULT"):
        ET.ElementTree(suite).write(os.environ["KV_TEST_RESULT"], encoding="utf-8", xml_declaration=True)
    print("%d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
