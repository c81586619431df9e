# Copyright 2026 The korvane authors.
#
# Licensed under the Apache License, Version 2.0 (the "License");
# you may not use this file except in compliance with the License.
# You may obtain a copy of the License at
#
#     http://www.apache.org/licenses/LICENSE-2.0
#
# Unless required by applicable law or agreed to in writing, software
# distributed under the License is distributed on an "AS IS" BASIS,
# WITHOUT WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied.
# See the License for the specific language governing permissions and
# limitations under the License.

"""What ctest recorded of each test, read from the files it writes, never its console.

ctest_results.py TESTING_DIR
    ctest run as a dashboard step (ctest -T Test, or -D ExperimentalTest, as colcon
    test runs it) writes its results to Testing/<run>/Test.xml, the run named by the
    first line of Testing/TAG. One line a test: OUTCOME NAME, where OUTCOME is passed;
    failed; skipped (the test said so, by its exit code or its output); disabled; or
    notrun (ctest could not start it: its program is missing, say).

ctest_results.py --last-test-log LOG
    what a plain ctest run, as bloom's rules run it (dh_auto_test), leaves:
    Testing/Temporary/LastTest.log. One line a test: passed NAME, failed NAME or
    skipped NAME: REASON. The log calls a skipped test passed; it is told by its
    output, which holds the SKIP: line every check skips with (the last one is the
    reason) or GoogleTest's [  SKIPPED ].

ctest_results.py --junit FILE --flavour NAME --allowed ALLOWANCE
    test.sh's report of one flavour, from what ctest --output-junit FILE wrote: each
    skip's reason once, with how many tests it skipped; the figures the tests report
    (their REPORT: lines); and last a line "counts PASSED FAILED SKIPPED". A test that
    ctest could not start is a failure, not a skip.
    In CI (CI=true) every test must run: a skip fails, named with its reason, unless
    the run allows it. ALLOWANCE (.ci/allowed-skips) lists the skips CI allows, a line
    each: the flavours, a pattern of test names, a category and why. A category of
    "always" allows the skip in every CI run; any other holds only where
    KORVANE_ALLOW_SKIP, a comma-separated list, names the category, or names the test
    itself. This is the one place where CI decides what may be missing: the tests
    only say that they skip, and why.
"""

import collections
import fnmatch
import os
import re
import sys
import xml.etree.ElementTree as ElementTree


def dashboard(testing):
    try:
        with open(os.path.join(testing, "TAG")) as f:
            run = f.readline().strip()
    except OSError as error:
        sys.exit("FAIL: no ctest run recorded in %s: %s" % (testing, error))
    results = os.path.join(testing, run, "Test.xml")
    try:
        tests = ElementTree.parse(results).getroot().find("Testing")
    except (OSError, ElementTree.ParseError) as error:
        sys.exit("FAIL: the results of the ctest run %s: %s" % (run, error))
    if tests is None:
        sys.exit("FAIL: %s holds no Testing element" % results)

    for test in tests.findall("Test"):
        status = test.get("Status")
        completion = ""
        for measurement in test.iter("NamedMeasurement"):
            if measurement.get("name") == "Completion Status":
                completion = (measurement.findtext("Value") or "").strip()
        if status in ("passed", "failed"):
            outcome = status
        elif status == "notrun" and completion.startswith("SKIP_"):
            outcome = "skipped"
        elif status == "notrun" and completion == "Disabled":
            outcome = "disabled"
        else:
            outcome = "notrun"
        print(outcome, test.findtext("Name"))


def last_test_log(path):
    testing = re.compile(r"^[0-9]+/[0-9]+ Testing: (.*)$")
    name = None
    output = []
    reading = False
    with open(path, encoding="utf-8", errors="replace") as log:
        for line in log.read().splitlines():
            started = testing.match(line)
            if started:
                name, output, reading = started.group(1), [], False
            elif name is not None and line == "<end of output>":
                reading = False
            elif name is not None and not reading and line == "Output:":
                reading = True
            elif name is not None and reading:
                output.append(line)
            elif name is not None and line in ("Test Passed.", "Test Failed."):
                text = "\n".join(output)
                if line == "Test Failed.":
                    print("failed", name)
                elif "[  SKIPPED ]" in text or any(out.startswith("SKIP: ") for out in output):
                    print("skipped %s: %s" % (name, skip_reason(text) or "no reason in its output"))
                else:
                    print("passed", name)
                name = None


def read_allowance(path):
    """The allowance's lines: (flavours, pattern, category, why)."""
    lines = []
    with open(path, encoding="utf-8") as allowance:
        for number, line in enumerate(allowance, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 4 or not all(field.strip() for field in fields):
                sys.exit("FAIL: %s:%d: not FLAVOURS<tab>TESTS<tab>CATEGORY<tab>WHY: %s"
                         % (path, number, line))
            flavours, pattern, category, why = fields
            lines.append((flavours.split(","), pattern, category, why))
    return lines


def allowed(name, flavour, allowance, named):
    """Why CI may let this test skip in this flavour, or None."""
    if name in named:
        return "KORVANE_ALLOW_SKIP names it"
    for flavours, pattern, category, why in allowance:
        if ("*" in flavours or flavour in flavours) and fnmatch.fnmatchcase(name, pattern):
            if category == "always" or category in named:
                return why
    return None


def skip_reason(output):
    """A skip's reason: the test's last SKIP: line, or the message GoogleTest's
    GTEST_SKIP printed after its "Skipped" line."""
    lines = output.splitlines()
    for line in reversed(lines):
        if line.startswith("SKIP: "):
            return line[len("SKIP: "):]
    for at, line in enumerate(lines):
        if line.endswith(": Skipped") and at + 1 < len(lines) and lines[at + 1].strip():
            return lines[at + 1].strip()
    return None


def junit(path, flavour, allowance_path):
    try:
        suite = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        sys.exit("FAIL: ctest's results %s: %s" % (path, error))
    allowance = read_allowance(allowance_path)
    in_ci = os.environ.get("CI") == "true"
    named = {word for word in os.environ.get("KORVANE_ALLOW_SKIP", "").split(",") if word}
    passed = failed = skipped = 0
    reasons = collections.Counter()
    refused = []
    reports = []
    for case in suite.iter("testcase"):
        name = case.get("name")
        status = case.get("status")
        output = case.findtext("system-out") or ""
        reports += [line[len("REPORT: "):] for line in output.splitlines()
                    if line.startswith("REPORT: ")]
        skip = case.find("skipped")
        said_skip = skip is not None and (skip.get("message") or "").startswith("SKIP_")
        if status == "run":
            passed += 1
        elif status == "disabled" or (status == "notrun" and said_skip):
            reason = ("disabled (%s)" % name if status == "disabled"
                      else skip_reason(output) or "no reason in its output (%s)" % name)
            why = allowed(name, flavour, allowance, named) if in_ci else "not CI"
            if why is None:
                refused.append("FAIL: %s skipped in CI (%s), and neither %s nor "
                               "KORVANE_ALLOW_SKIP allows it" % (name, reason, allowance_path))
                failed += 1
            else:
                reasons[reason if not in_ci else "%s (CI allows it: %s)" % (reason, why)] += 1
                skipped += 1
        else:
            failed += 1
    for line in refused:
        print("      " + line)
    for reason, count in sorted(reasons.items()):
        print("      %d skipped: %s" % (count, reason))
    for line in reports:
        print("      " + line)
    print("counts %d %d %d" % (passed, failed, skipped))


def main():
    if len(sys.argv) == 2:
        dashboard(sys.argv[1])
        return
    if len(sys.argv) == 3 and sys.argv[1] == "--last-test-log":
        last_test_log(sys.argv[2])
        return
    arguments = dict(zip(sys.argv[1::2], sys.argv[2::2]))
    if len(sys.argv) != 7 or set(arguments) != {"--junit", "--flavour", "--allowed"}:
        sys.exit("usage: ctest_results.py TESTING_DIR | ctest_results.py --last-test-log LOG | "
                 "ctest_results.py --junit FILE --flavour NAME --allowed ALLOWANCE")
    junit(arguments["--junit"], arguments["--flavour"], arguments["--allowed"])


if __name__ == "__main__":
    main()
