#!/usr/bin/env python3
"""Runs the simulated printers' tests; with $KV_TEST_RESULT set, also writes a JUnit XML report
there so that CTest's summary counts the cases one by one."""

import os
import sys
import time
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))


class RecordingResult(unittest.TextTestResult):
    def __init__(self, *args, **kw):
        super().__init__(*args, **kw)
        self.cases = []
        self._started = 0.0

    def startTest(self, test):
        self._started = time.monotonic()
        super().startTest(test)

    def _add(self, test, outcome, text=""):
        self.cases.append((test.id(), time.monotonic() - self._started, outcome, text))

    def addSuccess(self, test):
        super().addSuccess(test)
        self._add(test, "pass")

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._add(test, "failure", self._exc_info_to_string(err, test))

    def addError(self, test, err):
        super().addError(test, err)
        self._add(test, "error", self._exc_info_to_string(err, test))

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        self._add(test, "skipped", reason)

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            failure = issubclass(err[0], test.failureException)
            self.cases.append((subtest.id(), 0.0, "failure" if failure else "error",
                               self._exc_info_to_string(err, test)))


def write_junit(path, cases):
    suite = ET.Element("testsuite", name="simprinter_tests", tests=str(len(cases)),
                       failures=str(sum(c[2] == "failure" for c in cases)),
                       errors=str(sum(c[2] == "error" for c in cases)),
                       skipped=str(sum(c[2] == "skipped" for c in cases)))
    for name, seconds, outcome, text in cases:
        classname, _, method = name.rpartition(".")
        case = ET.SubElement(suite, "testcase", classname=classname, name=method,
                             time=f"{seconds:.3f}")
        if outcome != "pass":
            ET.SubElement(case, outcome, message=text.splitlines()[-1] if text else "").text = text
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    ET.ElementTree(suite).write(path, encoding="utf-8", xml_declaration=True)


def main():
    sys.path.insert(0, HERE)
    suite = unittest.defaultTestLoader.discover(HERE, pattern="test_*.py", top_level_dir=HERE)
    runner = unittest.TextTestRunner(verbosity=2, resultclass=RecordingResult)
    result = runner.run(suite)
    if os.environ.get("KV_TEST_RESULT"):
        write_junit(os.environ["KV_TEST_RESULT"], result.cases)
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
