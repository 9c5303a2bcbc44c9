#!/usr/bin/python3
"""Writes the costs list that ctest's batches are made from (tests/test_costs.txt).

usage: tests/tools/test_costs.py [--keep OLD_LIST] PATH... > tests/test_costs.txt

PATH: GoogleTest JSON reports (--gtest_output=json:FILE), or folders searched
for them; a build with KESTREL_TEST_BATCHES leaves one a batch under each
suite's build folder (test-costs/). Each line is "milliseconds Suite.Test",
the CPU time the test took inside its suite program (the property "cpu_ms"
that tests/testsupport_listener.cpp records; the time on the clock for a
report without it), longest first. --keep
carries over the tests of an older list that no report names (a report of
part of the suite).
"""
import json
import pathlib
import sys


def reports(paths):
    for path in map(pathlib.Path, paths):
        if path.is_dir():
            yield from sorted(path.rglob("*.json"))
        else:
            yield path


def main(argv):
    keep = None
    if len(argv) > 1 and argv[0] == "--keep":
        keep, argv = argv[1], argv[2:]
    if not argv:
        sys.exit(__doc__.strip())
    costs = {}
    if keep:
        for line in pathlib.Path(keep).read_text().splitlines():
            ms, _, name = line.partition(" ")
            if ms.isdigit() and name:
                costs[name] = int(ms)
    for report in reports(argv):
        try:
            data = json.loads(report.read_text())
        except (OSError, ValueError) as error:
            sys.exit(f"{report}: not a GoogleTest JSON report ({error})")
        for suite in data.get("testsuites", []):
            for test in suite.get("testsuite", []):
                if "cpu_ms" in test:
                    ms = int(test["cpu_ms"])
                else:
                    ms = round(float(test.get("time", "0s").rstrip("s")) * 1000)
                costs[f"{suite['name']}.{test['name']}"] = ms
    for name, ms in sorted(costs.items(), key=lambda item: (-item[1], item[0])):
        print(ms, name)


if __name__ == "__main__":
    main(sys.argv[1:])
