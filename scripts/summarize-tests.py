#!/usr/bin/env python3
"""Counts test cases of a CTest run: the cases of every test that wrote a JUnit/GoogleTest XML of its
own, and the CTest result of every other test. Names every failed case with the start of its message
(the CI shows only the end of a run's output), then prints "N passed, N failed[, N skipped]"."""
import glob
import os
import sys
import xml.etree.ElementTree as ET


def say_failed(test, case, problem):
    name = f"{case.get('classname')}.{case.get('name')}" if case.get("classname") else case.get("name")
    text = (problem.get("message") or problem.text or "").strip().splitlines()
    print(f"FAILED {test}: {name}")
    for line in text[:8]:
        print(f"    {line[:200]}")


def cases_of(path, test):
    try:
        root = ET.parse(path).getroot()
    except (ET.ParseError, OSError):
        return None
    passed = failed = skipped = 0
    for case in root.iter("testcase"):
        problem = case.find("failure") if case.find("failure") is not None else case.find("error")
        if problem is not None:
            failed += 1
            say_failed(test, case, problem)
        elif case.find("skipped") is not None or case.get("result") == "skipped" or case.get("status") == "notrun":
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def main():
    tree, build_failures = sys.argv[1], int(sys.argv[2])
    passed = failed = skipped = 0
    failed += build_failures
    # One JUnit file per CTest run of the tree (the main run, and the run of the 32-bit files' tests).
    runs = []
    for path in sorted(glob.glob(os.path.join(tree, "ctest-junit*.xml"))):
        try:
            runs.append(ET.parse(path).getroot())
        except (ET.ParseError, OSError):
            failed += 1
    own = {os.path.splitext(os.path.basename(p))[0]: p for p in glob.glob(os.path.join(tree, "test-results", "*.xml"))}
    if not runs:
        failed += 1
    for ctest in runs:
        for case in ctest.iter("testcase"):
            name = case.get("name")
            ctest_failed = case.find("failure") is not None or case.get("status") == "fail"
            counted = cases_of(own[name], name) if name in own else None
            if counted and sum(counted) > 0:
                passed += counted[0]
                failed += counted[1]
                skipped += counted[2]
                # A test whose cases all passed can still fail as a whole (a crash at exit, a leak report).
                if ctest_failed and counted[1] == 0:
                    failed += 1
            elif ctest_failed:
                failed += 1
            elif case.find("skipped") is not None or case.get("status") == "notrun":
                skipped += 1
            else:
                passed += 1
    line = f"{passed} passed, {failed} failed"
    if skipped:
        line += f", {skipped} skipped"
    print(line)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
