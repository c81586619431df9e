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

"""The regions of src/ marked as unable to run, for check_coverage.sh.

Reads gcovr's JSON of one coverage build, counted with the markers off. Each region
(GCOVR_EXCL_START to GCOVR_EXCL_STOP) must say why it cannot run, start with its guard
(an if, which runs), and have no line after the guard that ran in any test. Prints a
FAIL line for each thing that is wrong, or one line of what was seen, and exits 1 on
any fault.
Usage: coverage_exclusions.py SOURCE_DIR UNMARKED_JSON
"""

import json
import re
import sys

root, report = sys.argv[1], sys.argv[2]
wrong = []
regions = 0
for entry in json.load(open(report))["files"]:
    counts = {line["line_number"]: line["count"] for line in entry["lines"]
              if not line.get("gcovr/noncode")}
    source = open(f"{root}/{entry['file']}").read().split("\n")
    start = None
    for number, text in enumerate(source, 1):
        where = f"{entry['file']}:{number}"
        if "GCOVR_EXCL_START" in text:
            start = number
            regions += 1
            if not re.search(r"GCOVR_EXCL_START: cannot run: \S", text):
                wrong.append(f"{where}: the exclusion does not say why it cannot run")
        elif "GCOVR_EXCL_STOP" in text and start is not None:
            code = [n for n in range(start + 1, number) if n in counts]
            if not code or not re.match(r"\s*if \(", source[code[0] - 1]):
                wrong.append(f"{entry['file']}:{start}: the excluded region does not start "
                             "with its guard, an if")
            for n in code[1:]:
                if counts[n] > 0:
                    wrong.append(f"{entry['file']}:{n}: excluded as unable to run, yet ran "
                                 f"{counts[n]} times: {source[n - 1].strip()}")
            start = None
for line in wrong:
    print("FAIL:", line)
if not wrong:
    print(f"excluded regions: {regions}, each with its reason; past its guard none ran")
sys.exit(1 if wrong else 0)
