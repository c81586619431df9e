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
# declaration is documented, and reads its XML (doxygen_tables.py): each exported
# function must carry the attribute table, rendered as a table of Attribute and Adherence with the
# six rows in order, each with a value. The rows the tests show must say what the
# tests hold each function to: Allocates Memory, Thread-Safe, System Calls and Time word
# for word as the table in test_support.hpp that the unit and strict-mode tests use, Uses
# Atomics No and Lock-Free Yes (machine_code finds no atomic and no lock in the file).
# Then a header whose table lost its rule line, one whose function lost its comment, one
# whose function claims to allocate when it does not, one whose create allocates a block
# of a wrong size, one with a bare Thread-Safe Yes, and one with a linear function's Time
# made Constant must each be refused, each for its own fault.
# Usage: check_doxygen.sh HEADER DOXYGEN PYTHON WORK_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
header=$(realpath "$1")
doxygen=$2
python=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
# The functions the public headers export, as the linker map names them.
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
  "$python" "$(dirname "$0")/doxygen_tables.py" "$out/xml" "$exported" \
    "$(dirname "$0")/test_support.hpp"
}

found=$(check "$header" header)
if [ -n "$found" ]; then
  while read -r line; do problem "$line"; done <<<"$found"
  exit "$failed"
fi

# Planted faults, each refused for what was planted and nothing else: the first table
# without its rule line is text, not a table; the first function without its comment is
# undocumented; the first function that takes no memory claiming that it allocates says
# what no test shows; create's block of a wrong size is not the block the recorder sees;
# the first Thread-Safe row cut to a bare Yes leaves out the record the call writes; and
# the first linear Time row made Constant (the equality of sequences, whose work grows
# with the records in use) says what the counted work does not.
sed '0,/^\/\/\/ ---------------- | ---------$/{//d}' "$header" >"$work/no_rule.h"
awk '!done && /^\/\/\/ Prepare a record/ { skipping = 1 }
  skipping && /^KORVANE_MSG_PUBLIC$/ { skipping = 0; done = 1 }
  !skipping' "$header" >"$work/undocumented.h"
sed '0,/^\/\/\/ Allocates Memory | No$/s//\/\/\/ Allocates Memory | Yes/' "$header" \
  >"$work/claims_allocation.h"
sed 's/^\(\/\/\/ Allocates Memory | Yes: one block of \)176 bytes$/\1160 bytes/' "$header" \
  >"$work/wrong_size.h"
sed '0,/^\(\/\/\/ Thread-Safe *| Yes\), while .*$/s//\1/' "$header" >"$work/bare_thread_safe.h"
sed '0,/^\(\/\/\/ Time *| \)Linear in the records in use$/s//\1Constant/' "$header" \
  >"$work/constant_time.h"
# What each plant must be refused for: every line found must say it.
declare -A reasons=(
  [no_rule]="^korvane__msg__Pose6D__init: 0 tables rendered, not one$"
  [undocumented]="^doxygen: .*korvane__msg__Pose6D__init.* is not documented"
  [claims_allocation]="^korvane__msg__Pose6D__init: the header says Allocates Memory: 'Yes', "
  [wrong_size]="^korvane__msg__Pose6D__create: the header says Allocates Memory: '[^']* 160 bytes',"
  [bare_thread_safe]="^korvane__msg__Pose6D__init: the header says Thread-Safe: 'Yes', "
  [constant_time]="^korvane__msg__Pose6D__Sequence__are_equal: the header says Time: 'Constant', "
)
for planted in no_rule undocumented claims_allocation wrong_size bare_thread_safe constant_time; do
  cmp -s "$header" "$work/$planted.h" && fail "the planted fault $planted changed nothing"
  found=$(check "$work/$planted.h" "$planted")
  [ -n "$found" ] || fail "a header with the planted fault $planted passed"
  grep -q -E -e "${reasons[$planted]}" <<<"$found" ||
    fail "the planted fault $planted was refused, but not for what was planted: $found"
  other=$(grep -v -E -e "${reasons[$planted]}" <<<"$found") || true
  [ -z "$other" ] ||
    fail "the planted fault $planted was refused for more than what was planted: $other"
  echo "planted $planted refused: $(echo "$found" | head -1)"
done
echo "doxygen: every declaration documented, $(echo "$exported" | wc -l) attribute tables of six rows, each" \
  "saying what the tests show"
