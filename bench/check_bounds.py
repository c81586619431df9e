#!/usr/bin/env python3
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

"""Checks the benchmark ratios of a run against the committed bounds.

check_bounds.py TABLE BOUNDS    TABLE is the table.md a run of bench/run.sh wrote;
                                BOUNDS lists, a line each, an operation, a record count,
                                a floor and the largest ratio to it that a release
                                accepts (tab-separated; # begins a comment). Prints each
                                bound with the measured ratio and exits 1 when any ratio
                                is past its bound or a bounded row is missing.
check_bounds.py --coarse FACTOR --below RECORDS TABLE REFERENCE
                                the same, with every row of the REFERENCE table of fewer
                                than RECORDS records whose floor is the C library's call
                                bounded by FACTOR times its ratio there: the coarse gate
                                of a short run on any machine, for slowdowns of that
                                factor. The record-loop floors are left out: a compiled
                                loop's speed beside memcpy's varies from machine to
                                machine. Such a row that TABLE does not measure fails:
                                a benchmark gone is not a benchmark passed.
"""
import sys
from pathlib import Path


def table_ratios(text):
    ratios = {}
    for line in text.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) != 6 or not cells[5].replace(".", "", 1).isdigit():
            continue
        operation, records, _, floor, _, ratio = cells
        ratios[(operation, records, floor)] = float(ratio)
    return ratios


def bounds(text):
    for number, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].rstrip()
        if not line:
            continue
        operation, records, floor, bound = line.split("\t")
        yield number, (operation, records, floor), float(bound)


def coarse_bounds(text, factor, below):
    rows = [(key, ratio) for key, ratio in table_ratios(text).items()
            if "record loop" not in key[2] and int(key[1]) < below]
    for number, (key, ratio) in enumerate(rows, 1):
        yield number, key, ratio * factor


def main():
    if len(sys.argv) == 7 and sys.argv[1] == "--coarse" and sys.argv[3] == "--below":
        ratios = table_ratios(Path(sys.argv[5]).read_text())
        limits = coarse_bounds(Path(sys.argv[6]).read_text(), float(sys.argv[2]),
                               int(sys.argv[4]))
    elif len(sys.argv) == 3:
        ratios = table_ratios(Path(sys.argv[1]).read_text())
        limits = bounds(Path(sys.argv[2]).read_text())
    else:
        print(__doc__, file=sys.stderr)
        return 2
    failed = 0
    checked = 0
    for number, key, bound in limits:
        checked += 1
        what = f"{key[0]}, {key[1]} records, against {key[2]}"
        if key not in ratios:
            print(f"FAIL: {what}: not in the table (bound number {number})")
            failed += 1
        elif ratios[key] > bound:
            print(f"FAIL: {what}: ratio {ratios[key]:.2f}, past its bound {bound:.2f}")
            failed += 1
        else:
            print(f"ok    {what}: ratio {ratios[key]:.2f}, bound {bound:.2f}")
    if checked == 0:
        print("FAIL: no bounds")
        return 1
    print(f"{checked - failed} of {checked} ratios within their bounds")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
