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

Reads gcov's own listing of one coverage build (gcov -t, one object's counts after
another, gcc's gcov or llvm-cov gcov alike), which knows nothing of gcovr's markers.
Each region (GCOVR_EXCL_START to GCOVR_EXCL_STOP) must say why it cannot run, start
with its guard (an if, which runs), and have no line after the guard that ran in any
test. Prints a FAIL line for each thing that is wrong, or one line of what was seen,
and exits 1 on any fault, and where the listing holds no count of src/ at all.
Usage: coverage_exclusions.py SOURCE_DIR GCOV_LISTING
"""

import os
import re
import sys

root, listing = os.path.realpath(sys.argv[1]), sys.argv[2]

# COUNT:LINE:TEXT. A count is - where the line holds no code, ##### or ===== (gcc's,
# the latter on an exception's path) or $$$$$ and %%%%% (of a block) where it never
# ran, else the runs, with a * where some block of the line did not run.
line_re = re.compile(r"^\s*(-|#####|=====|\$\$\$\$\$|%%%%%|\d+\*?):\s*(\d+):(.*)$")

# The most runs gcov gives each line of each source that has code: a source that
# several objects compile, or a line in several instances of a function (gcc lists
# each after the line's total), ran where any of them ran.
counts = {}
source = None
for text in open(listing, errors="replace"):
    match = line_re.match(text.rstrip("\n"))
    if not match:
        continue
    count, number, rest = match.group(1), int(match.group(2)), match.group(3)
    if number == 0:
        if rest.startswith("Source:"):
            path = rest[len("Source:"):]
            source = counts.setdefault(os.path.realpath(path), {})
        continue
    if count == "-" or source is None:
        continue
    runs = int(count.rstrip("*")) if count[0].isdigit() else 0
    source[number] = max(runs, source.get(number, 0))

src = os.path.join(root, "src") + os.sep
files = sorted(path for path in counts if path.startswith(src) and counts[path])
if not files:
    print(f"FAIL: {listing} holds no count of a line of {src}: gcov read nothing")
    sys.exit(1)


def runs_nothing(text):
    """A line of braces alone: the end of a block, which clang's gcov gives the count
    of what follows it, and which holds nothing that could run."""
    return re.fullmatch(r"[\s{}]*(//.*)?", text) is not None


wrong = []
regions = 0
for path in files:
    name = os.path.relpath(path, root)
    lines = counts[path]
    text = open(path).read().split("\n")
    start = None
    for number, line in enumerate(text, 1):
        where = f"{name}:{number}"
        if "GCOVR_EXCL_START" in line:
            start = number
            regions += 1
            if not re.search(r"GCOVR_EXCL_START: cannot run: \S", line):
                wrong.append(f"{where}: the exclusion does not say why it cannot run")
        elif "GCOVR_EXCL_STOP" in line and start is not None:
            code = [n for n in range(start + 1, number)
                    if n in lines and not runs_nothing(text[n - 1])]
            if not code or not re.match(r"\s*if \(", text[code[0] - 1]):
                wrong.append(f"{name}:{start}: the excluded region does not start "
                             "with its guard, an if")
            for n in code[1:]:
                if lines[n] > 0:
                    wrong.append(f"{name}:{n}: excluded as unable to run, yet ran "
                                 f"{lines[n]} times: {text[n - 1].strip()}")
            start = None
    if start is not None:
        wrong.append(f"{name}:{start}: the excluded region has no GCOVR_EXCL_STOP")
for line in wrong:
    print("FAIL:", line)
if not wrong:
    print(f"excluded regions: {regions} in {len(files)} sources, each with its reason; "
          "past its guard none ran")
sys.exit(1 if wrong else 0)
