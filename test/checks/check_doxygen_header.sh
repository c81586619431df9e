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

# Runs Doxygen over the public headers (KORVANE_PUBLIC_HEADERS) with every warning an
# error, so that every declaration is documented, and reads its XML
# (doxygen_tables.py): each header must have its file comment and each macro its
# comment (Doxygen warns of neither where a macro is defined under #if), and each
# exported function must carry the attribute table, rendered as a table of Attribute
# and Adherence with the six rows in order, each with a value. The rows the tests show
# must say what the tests hold each function to: Allocates Memory, Thread-Safe, System
# Calls and Time word for word as the table in test_support.hpp that the unit and
# strict-mode tests use, Uses Atomics No and Lock-Free Yes (machine_code finds no
# atomic and no lock in the file).
# Then headers whose table lost its rule line, whose function lost its comment, whose
# function claims to allocate when it does not, whose create allocates a block of a
# wrong size, with a bare Thread-Safe Yes, with a linear function's Time made Constant,
# whose export mark lost its comment, and whose mark's header lost its file comment
# must each be refused, each for its own fault.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, and the paths of doxygen and python3 that its NEEDS found.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
doxygen=$(tool doxygen) || exit 1
work=$scratch
need_library_files
rm -rf "$work"
mkdir -p "$work"
# The functions the public headers export, as the linker map names them.
exported=$(exported_functions) || exit 1
# The headers as Doxygen names them: by their file names.
names=$(for header in "${public_headers[@]}"; do echo "${header##*/}"; done)

# check TREE NAME: Doxygen's warnings over the public headers in TREE, then the
# headers' comments and the tables; prints what is wrong.
check() {
  local tree=$1 name=$2 out="$work/$2" input="" header
  mkdir -p "$out"
  # Quoted, as Doxygen splits a value at spaces: a checkout's path may have one.
  for header in "${public_headers[@]}"; do
    input+=" \"$tree/$header\""
  done
  cat >"$out/Doxyfile" <<EOF
INPUT =$input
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
  "$python3" "$(dirname "$0")/doxygen_tables.py" "$out/xml" "$exported" \
    "$(dirname "$0")/../programs/test_support.hpp" "$names"
}

found=$(check "$source_dir" headers)
if [ -n "$found" ]; then
  while read -r line; do problem "$line"; done <<<"$found"
  exit "$failed"
fi

# The header that declares the exported functions, and the one that defines their mark.
tables=$(cd "$source_dir" &&
  grep -l -x KORVANE_MSG_PUBLIC "${public_headers[@]}" | awk 'NR == 1')
mark=$(cd "$source_dir" &&
  grep -l '^#define KORVANE_MSG_PUBLIC' "${public_headers[@]}" | awk 'NR == 1')
[ -n "$tables" ] && [ -n "$mark" ] ||
  fail "no public header declares functions with KORVANE_MSG_PUBLIC ('$tables'), or none defines it ('$mark')"

# plant NAME HEADER FILTER...: the public headers copied into NAME in the scratch
# folder, HEADER passed through FILTER, which must change it.
plant() {
  local name=$1 target=$2 header
  shift 2
  for header in "${public_headers[@]}"; do
    mkdir -p "$work/$name/$(dirname "$header")"
    if [ "$header" = "$target" ]; then
      "$@" <"$source_dir/$header" >"$work/$name/$header"
    else
      cp "$source_dir/$header" "$work/$name/$header"
    fi
  done
  if cmp -s "$source_dir/$target" "$work/$name/$target"; then
    fail "the planted fault $name changed nothing"
  fi
}

# Planted faults, each refused for what was planted and nothing else: the first table
# without its rule line is text, not a table; the first function without its comment is
# undocumented; the first function that takes no memory claiming that it allocates says
# what no test shows; create's block of a wrong size is not the block the recorder sees;
# the first Thread-Safe row cut to a bare Yes leaves out the record the call writes; the
# first linear Time row made Constant (the equality of sequences, whose work grows with
# the records in use) says what the counted work does not; the export mark without its
# comment (every comment line of its header but the file comment), and the mark's
# header without its file comment, are undocumented.
plant no_rule "$tables" sed '0,/^\/\/\/ ---------------- | ---------$/{//d}'
plant undocumented "$tables" awk '!done && /^\/\/\/ Prepare a record/ { skipping = 1 }
  skipping && /^KORVANE_MSG_PUBLIC$/ { skipping = 0; done = 1 }
  !skipping'
plant claims_allocation "$tables" \
  sed '0,/^\/\/\/ Allocates Memory | No$/s//\/\/\/ Allocates Memory | Yes/'
plant wrong_size "$tables" \
  sed 's/^\(\/\/\/ Allocates Memory | Yes: one block of \)176 bytes$/\1160 bytes/'
plant bare_thread_safe "$tables" sed '0,/^\(\/\/\/ Thread-Safe *| Yes\), while .*$/s//\1/'
plant constant_time "$tables" \
  sed '0,/^\(\/\/\/ Time *| \)Linear in the records in use$/s//\1Constant/'
plant undocumented_mark "$mark" awk '/^\/\/\/ \\file$/ { file = 1 } file && /^$/ { file = 0 }
  file || !/^\/\/\//'
plant undocumented_header "$mark" awk '/^\/\/\/ \\file$/ { file = 1 } file && /^$/ { file = 0 } !file'
mark_name=${mark##*/}
# What each plant must be refused for: every line found must say it.
declare -A reasons=(
  [no_rule]="^korvane__msg__Pose6D__init: 0 tables rendered, not one$"
  [undocumented]="^doxygen: .*korvane__msg__Pose6D__init.* is not documented"
  [claims_allocation]="^korvane__msg__Pose6D__init: the header says Allocates Memory: 'Yes', "
  [wrong_size]="^korvane__msg__Pose6D__create: the header says Allocates Memory: '[^']* 160 bytes',"
  [bare_thread_safe]="^korvane__msg__Pose6D__init: the header says Thread-Safe: 'Yes', "
  [constant_time]="^korvane__msg__Pose6D__Sequence__are_equal: the header says Time: 'Constant', "
  [undocumented_mark]="^KORVANE_MSG_PUBLIC: the macro of ${mark_name//./\\.} has no comment$"
  [undocumented_header]="^${mark_name//./\\.}: the header has no file comment$"
)
for planted in no_rule undocumented claims_allocation wrong_size bare_thread_safe constant_time \
  undocumented_mark undocumented_header; do
  found=$(check "$work/$planted" "$planted.out")
  [ -n "$found" ] || fail "headers with the planted fault $planted passed"
  grep -q -E -e "${reasons[$planted]}" <<<"$found" ||
    fail "the planted fault $planted was refused, but not for what was planted: $found"
  other=$(grep -v -E -e "${reasons[$planted]}" <<<"$found") || true
  [ -z "$other" ] ||
    fail "the planted fault $planted was refused for more than what was planted: $other"
  echo "planted $planted refused: $(echo "$found" | head -1)"
done
echo "doxygen: every declaration of the $(wc -l <<<"$names") public headers documented," \
  "$(echo "$exported" | wc -l) attribute tables of six rows, each saying what the tests show"
