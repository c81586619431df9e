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

After either gate's arguments, one of these asks about the rows that gate bounds
instead, so that this file is the only reader of the table's columns (the gates' own
checks, test/checks/check_bench_bounds.sh and test/checks/check_speed_gate.sh, call it so). ROW is a
bounded row's number, counted as --list lists them, or an operation's name.
  --list                        prints each bounded row, one a line, named as the
                                gate's lines name it
  --closest                     prints the bounded row of TABLE nearest its bound: its
                                ratio, its bound and its name
  --slower ROW --by K --out FILE
                                writes TABLE to FILE with the ratio of the bounded row
                                ROW (of an operation: each of its bounded rows) K times
                                the larger of TABLE's ratio and, for the coarse gate,
                                REFERENCE's; prints the name of each row made slower
  --without ROW --out FILE      writes TABLE to FILE without the bounded row ROW (of an
                                operation: without its every row, as when its benchmark
                                is gone); prints the name of each bounded row taken out
A ROW that names no bounded row, or a bounded row that TABLE does not hold once, exits 2.
"""
import argparse
import sys
from pathlib import Path


def table_row(line):
    """The six cells of a row of the table, or None where the line is no such row."""
    cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
    if len(cells) != 6 or not cells[5].replace(".", "", 1).isdigit():
        return None
    return cells


def row_key(cells):
    operation, records, _, floor, _, _ = cells
    return (operation, records, floor)


def table_ratios(text):
    ratios = {}
    for line in text.splitlines():
        cells = table_row(line)
        if cells is not None:
            ratios[row_key(cells)] = float(cells[5])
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


def name(key):
    """A row as the gate's lines name it."""
    return f"{key[0]}, {key[1]} records, against {key[2]}"


class Refused(Exception):
    """A question about the rows that has no answer: the script that asked fails."""


def check(ratios, limits):
    failed = 0
    checked = 0
    for number, key, bound in limits:
        checked += 1
        what = name(key)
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


def chosen(keys, row):
    """The bounded rows ROW names: the ROWth, or those of the operation ROW."""
    if row.isdigit():
        if not 1 <= int(row) <= len(keys):
            raise Refused(f"there is no bounded row {row}: the gate bounds {len(keys)}")
        return [keys[int(row) - 1]]
    found = [key for key in keys if key[0] == row]
    if not found:
        raise Refused(f"the gate bounds no row of the operation '{row}'")
    return found


def slowed(cells, reference, by):
    """A row's line with its ratio BY times the larger of its own and REFERENCE's."""
    base = max(float(cells[5]), reference.get(row_key(cells), 0.0))
    cells[5] = f"{base * by:.2f}"
    return "| " + " | ".join(cells) + " |"


def rewrite(text, keys, change):
    """TABLE's lines, each row of KEYS passed through CHANGE (None drops it); each of
    KEYS must be a row of TABLE once."""
    seen = {key: 0 for key in keys}
    lines = []
    for line in text.splitlines():
        cells = table_row(line)
        if cells is not None and row_key(cells) in seen:
            seen[row_key(cells)] += 1
            line = change(cells)
        if line is not None:
            lines.append(line)
    for key, count in seen.items():
        if count != 1:
            raise Refused(f"the table holds the row {name(key)} {count} times, not once")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--coarse", type=float, metavar="FACTOR")
    parser.add_argument("--below", type=int, metavar="RECORDS")
    modes = parser.add_mutually_exclusive_group()
    modes.add_argument("--list", action="store_true")
    modes.add_argument("--closest", action="store_true")
    modes.add_argument("--slower", metavar="ROW")
    modes.add_argument("--without", metavar="ROW")
    parser.add_argument("--by", type=float, metavar="K")
    parser.add_argument("--out", type=Path, metavar="FILE")
    parser.add_argument("table", type=Path)
    parser.add_argument("limits", type=Path, metavar="BOUNDS_OR_REFERENCE")
    args = parser.parse_args()
    if (args.coarse is None) != (args.below is None):
        parser.error("--coarse and --below go together")
    if (args.slower is not None or args.without is not None) != (args.out is not None):
        parser.error("--out goes with --slower or --without, and they with it")
    if (args.slower is not None) != (args.by is not None):
        parser.error("--by goes with --slower, and --slower with --by")

    text = args.table.read_text()
    ratios = table_ratios(text)
    if args.coarse is not None:
        reference = table_ratios(args.limits.read_text())
        limits = list(coarse_bounds(args.limits.read_text(), args.coarse, args.below))
    else:
        reference = {}
        limits = list(bounds(args.limits.read_text()))
    keys = [key for _, key, _ in limits]

    try:
        if args.list:
            for key in keys:
                print(name(key))
        elif args.closest:
            measured = [(ratios[key] / bound, ratios[key], bound, key)
                        for _, key, bound in limits if key in ratios]
            if not measured:
                raise Refused("the table holds none of the rows the gate bounds")
            _, ratio, bound, key = max(measured)
            print(f"ratio {ratio:.2f} against a bound of {bound:.2f} ({name(key)})")
        elif args.slower is not None:
            slower = chosen(keys, args.slower)
            args.out.write_text(rewrite(
                text, slower, lambda cells: slowed(cells, reference, args.by)))
            for key in slower:
                print(name(key))
        elif args.without is not None:
            if args.without.isdigit():
                gone = chosen(keys, args.without)
            else:
                gone = [key for key in ratios if key[0] == args.without]
                if not gone:
                    raise Refused(f"the table holds no row of the operation '{args.without}'")
            args.out.write_text(rewrite(text, gone, lambda cells: None))
            bounded = [key for key in gone if key in keys]
            if not bounded:
                raise Refused(f"the gate bounds none of the rows of '{args.without}'")
            for key in bounded:
                print(name(key))
        else:
            return check(ratios, limits)
    except Refused as refusal:
        print(f"check_bounds.py: {refusal}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
