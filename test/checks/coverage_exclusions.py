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
gcovr honours many, on any line that holds _EXCL_: its prefix ([GL]COVR? by default:
GCOV, GCOVR, LCOV, LCOVR), _EXCL_, then LINE, START or STOP for lines, or BR_LINE,
BR_START or BR_STOP for branches, anywhere in a token. One form is allowed here, a
region from GCOVR_EXCL_START to GCOVR_EXCL_STOP: any other token in src/ that holds
_EXCL_ is refused by name, one gcovr honours or not, so that nothing gcovr leaves out
of its figures goes unchecked. Each region must say why it cannot run, start with its
guard (an if, which runs), and have no line after the guard that ran in any test; a
STOP without a START, a START without a STOP, and a START inside a region are
refused. Prints a FAIL line, with its file and line, for each thing that is wrong, or
one line of what was seen, and exits 1 on any fault, and where the listing holds no
count of src/ at all.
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

# Every source of src/ is read for markers, those this build compiles or not: gcovr
# would honour a marker in any of them.
sources = sorted(set(files) | {
    os.path.realpath(os.path.join(folder, name))
    for folder, _, names in os.walk(src) for name in names})

# A token holding _EXCL_ (gcovr's own test for a line that may hold a marker), and
# the markers gcovr's default prefix makes of them, found anywhere in a token.
token_re = re.compile(r"[A-Za-z0-9_]*_EXCL_[A-Za-z0-9_]*")
honoured_re = re.compile(r"[GL]COVR?_EXCL_(BR_)?(LINE|START|STOP)")
ALLOWED = ("GCOVR_EXCL_START", "GCOVR_EXCL_STOP")
kinds = {"LINE": "a line", "START": "the start of a region",
         "STOP": "the end of a region"}


def refused(token):
    """Why TOKEN, a token holding _EXCL_ other than GCOVR_EXCL_START and _STOP, is
    not allowed: as a marker gcovr honours, or as one that no gcovr knows."""
    marker = honoured_re.search(token)
    allowed = "the one form allowed is a GCOVR_EXCL_START/GCOVR_EXCL_STOP region"
    if marker is None:
        return f"{token} is an unknown exclusion marker; {allowed}"
    what = kinds[marker.group(2)]
    if marker.group(1):
        what += "'s branches"
    return f"{token} is a marker gcovr honours ({what}, left out of its figures); {allowed}"


def runs_nothing(text):
    """A line of braces alone: the end of a block, which clang's gcov gives the count
    of what follows it, and which holds nothing that could run."""
    return re.fullmatch(r"[\s{}]*(//.*)?", text) is not None


wrong = []
regions = 0
for path in sources:
    name = os.path.relpath(path, root)
    lines = counts.get(path, {})
    try:
        text = open(path, errors="replace").read().split("\n")
    except OSError as error:
        wrong.append(f"{name}: cannot be read for markers: {error.strerror}")
        continue
    start = None
    for number, line in enumerate(text, 1):
        where = f"{name}:{number}"
        for token in token_re.findall(line):
            if token not in ALLOWED:
                wrong.append(f"{where}: {refused(token)}")
            elif token == "GCOVR_EXCL_START" and start is not None:
                wrong.append(f"{where}: GCOVR_EXCL_START inside the excluded region "
                             f"begun at line {start}, which has not stopped")
            elif token == "GCOVR_EXCL_START":
                start = number
                regions += 1
                if not re.search(r"GCOVR_EXCL_START: cannot run: \S", line):
                    wrong.append(f"{where}: the exclusion does not say why it cannot "
                                 "run (GCOVR_EXCL_START: cannot run: <reason>)")
            elif start is None:  # GCOVR_EXCL_STOP
                wrong.append(f"{where}: GCOVR_EXCL_STOP without a GCOVR_EXCL_START "
                             "before it")
            else:
                # A source this build does not compile has no counts to check here;
                # the build that compiles it checks them.
                if lines:
                    code = [n for n in range(start + 1, number)
                            if n in lines and not runs_nothing(text[n - 1])]
                    if not code or not re.match(r"\s*if \(", text[code[0] - 1]):
                        wrong.append(f"{name}:{start}: the excluded region does not "
                                     "start with its guard, an if")
                    for n in code[1:]:
                        if lines[n] > 0:
                            wrong.append(f"{name}:{n}: excluded as unable to run, yet "
                                         f"ran {lines[n]} times: {text[n - 1].strip()}")
                start = None
    if start is not None:
        wrong.append(f"{name}:{start}: the excluded region has no GCOVR_EXCL_STOP")
for line in wrong:
    print("FAIL:", line)
if not wrong:
    print(f"excluded regions: {regions}, in {len(sources)} sources of src/ read for "
          f"markers ({len(files)} counted), each with its reason; past its guard none "
          "ran; no other marker")
sys.exit(1 if wrong else 0)
