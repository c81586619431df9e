#!/usr/bin/env bash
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

# Runs Doxygen over the public header with every warning an error, so that every
# declaration is documented, and reads its XML: each of the twelve functions must
# carry the attribute table, rendered as a table of Attribute and Adherence with the
# six rows in order, each with a value. The rows the tests show must say what the
# tests hold each function to: Allocates Memory and System Calls word for word as the
# table in test_support.hpp that the unit and strict-mode tests use, Uses Atomics No and
# Lock-Free Yes (machine_code finds no atomic and no lock in the file). Then a header
# whose table lost its rule line, one whose function lost its comment, and one whose
# function claims to allocate when it does not must each be refused.
# Usage: check_doxygen.sh HEADER DOXYGEN PYTHON WORK_DIR
set -u
. "$(dirname "$0")/lib.sh"
header=$(realpath "$1")
doxygen=$2
python=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
# The twelve functions, as the linker map names them.
exported=$(exported_functions) || exit 1

# check HEADER NAME: Doxygen's warnings, then the tables; prints what is wrong.
check() {
  local input=$1 name=$2 out="$work/$2"
  mkdir -p "$out"
  # Quoted, as Doxygen splits a value at spaces: a checkout's path may have one.
  cat >"$out/Doxyfile" <<EOF
INPUT = "$input"
OUTPUT_DIRECTORY = "$out"
GENERATE_HTML = NO
GENERATE_LATEX = NO
GENERATE_XML = YES
QUIET = YES
WARNINGS = YES
WARN_IF_UNDOCUMENTED = YES
WARN_IF_DOC_ERROR = YES
WARN_AS_ERROR = YES
EXTRACT_ALL = NO
FULL_PATH_NAMES = NO
ENABLE_PREPROCESSING = YES
MACRO_EXPANSION = YES
EXPAND_ONLY_PREDEF = YES
PREDEFINED = KORVANE_MSG_PUBLIC=
EOF
  if ! (cd "$out" && "$doxygen" Doxyfile >doxygen.log 2>&1); then
    sed 's/^/doxygen: /' "$out/doxygen.log"
    return
  fi
  "$python" - "$out/xml" "$exported" "$(dirname "$0")/test_support.hpp" <<'EOF'
import glob
import re
import sys
import xml.etree.ElementTree as ElementTree

rows = ["Allocates Memory", "Thread-Safe", "Uses Atomics", "Lock-Free", "System Calls", "Time"]
# The tests' table: function, Allocates Memory, System Calls; Doxygen renders `x` as x.
promises = {}
for name, allocates, calls in re.findall(
        r'\{\s*"(korvane__msg__Pose6D__\w+)",\s*"([^"]*)",\s*"([^"]*)"\s*\}',
        open(sys.argv[3]).read()):
    promises[name] = {"Allocates Memory": allocates.replace("`", ""), "System Calls": calls}
functions = {}
for path in glob.glob(sys.argv[1] + "/*_8h.xml"):
    for member in ElementTree.parse(path).iter("memberdef"):
        if member.get("kind") == "function":
            functions[member.findtext("name")] = member


def text(element):
    return " ".join("".join(element.itertext()).split())


for name in sys.argv[2].split():
    member = functions.get(name)
    if member is None:
        print(f"{name}: not in Doxygen's output")
        continue
    tables = list(member.find("detaileddescription").iter("table"))
    if len(tables) != 1:
        print(f"{name}: {len(tables)} tables rendered, not one")
        continue
    cells = [[text(entry) for entry in row.iter("entry")] for row in tables[0].iter("row")]
    if cells[:1] != [["Attribute", "Adherence"]]:
        print(f"{name}: the table's head is {cells[:1]}")
    if [row[0] for row in cells[1:]] != rows:
        print(f"{name}: the table's rows are {[row[0] for row in cells[1:]]}")
    for row in cells[1:]:
        if len(row) != 2 or not row[1]:
            print(f"{name}: the row {row} has no single value")
    said = {row[0]: row[1] for row in cells[1:] if len(row) == 2}
    shown = dict(promises.get(name, {}), **{"Uses Atomics": "No"})
    if name not in promises:
        print(f"{name}: not in the tests' table (test_support.hpp)")
    for row, value in shown.items():
        if said.get(row) != value:
            print(f"{name}: the header says {row}: {said.get(row)!r}, the tests show {value!r}")
    if not said.get("Lock-Free", "").startswith("Yes"):
        print(f"{name}: the header says Lock-Free: {said.get('Lock-Free')!r}; "
              "machine_code finds no lock")
EOF
}

found=$(check "$header" header)
if [ -n "$found" ]; then
  echo "$found" | sed 's/^/FAIL: /'
  exit 1
fi

# Planted faults: the first table without its rule line is text, not a table; the
# first function without its comment is undocumented; the first function that takes
# no memory claiming that it allocates says what no test shows.
sed '0,/^\/\/\/ ---------------- | ---------$/{//d}' "$header" >"$work/no_rule.h"
awk '!done && /^\/\/\/ Prepare a record/ { skipping = 1 }
  skipping && /^KORVANE_MSG_PUBLIC$/ { skipping = 0; done = 1 }
  !skipping' "$header" >"$work/undocumented.h"
sed '0,/^\/\/\/ Allocates Memory | No$/s//\/\/\/ Allocates Memory | Yes/' "$header" \
  >"$work/claims_allocation.h"
for planted in no_rule undocumented claims_allocation; do
  cmp -s "$header" "$work/$planted.h" && fail "the planted fault $planted changed nothing"
  found=$(check "$work/$planted.h" "$planted")
  [ -n "$found" ] || fail "a header with the planted fault $planted passed"
  echo "planted $planted refused: $(echo "$found" | head -1)"
done
echo "doxygen: every declaration documented, twelve attribute tables of six rows, each" \
  "saying what the tests show"
