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

"""What ctest recorded of each test of its latest run in a build, for the checks.

ctest run as a dashboard step (ctest -T Test, or -D ExperimentalTest, as colcon test
runs it) writes its results to Testing/<run>/Test.xml, the run named by the first
line of Testing/TAG. The checks read those, not what ctest, or a tool around it such
as colcon with its output plug-ins, prints. One line a test: OUTCOME NAME, where
OUTCOME is passed; failed; skipped (the test said so, by its exit code or its
output); disabled; or notrun (ctest could not start it: its program is missing, say).
Usage: ctest_results.py TESTING_DIR
"""

import os
import sys
import xml.etree.ElementTree as ElementTree

testing = sys.argv[1]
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
