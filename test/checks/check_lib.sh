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

# The helpers of lib.sh that run a program, each against a program that fails (it
# prints the wanted line, then exits 3) and, for expect, one that prints another line
# and exits 0: each must end the script with status 1 and a FAIL: line that names what
# ran and, for a failure, its status. A helper that let set -e end the script with the
# program's own status, saying nothing, fails here. So must nested_build, of a project
# that does not configure and of one that does not build, showing the log; tool, of a
# tool the check was not given, naming the variable it wanted, while it prints the path
# of one it was given; and lib.sh itself, sourced without one of the names that ctest
# gives every check, saying to run the check through ctest; and read_list must read a
# list one item a line, an item with a space whole.
# It takes what every check is given by name (test/checks/lib.sh): its scratch folder,
# where the programs and projects it runs are made, and the jobs of a build.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
lib="$(cd "$(dirname "$0")" && pwd)/lib.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
printf '#!/bin/sh\necho "the wanted line"\necho "what went wrong" >&2\nexit 3\n' >"$scratch/fails"
printf '#!/bin/sh\necho "another line"\n' >"$scratch/wrong"
chmod +x "$scratch/fails" "$scratch/wrong"
# A cmake that fails as the program does, for configure_or_fail and build_or_fail.
mkdir -p "$scratch/bin"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$scratch/fails" >"$scratch/bin/cmake"
chmod +x "$scratch/bin/cmake"
# Projects that the real cmake fails on: one whose configure stops, one whose build
# does.
mkdir -p "$scratch/no_configure" "$scratch/no_build"
printf '%s\n' 'cmake_minimum_required(VERSION 3.22)' 'project(no_configure NONE)' \
  'message(FATAL_ERROR "the planted configure failure")' >"$scratch/no_configure/CMakeLists.txt"
printf '%s\n' 'cmake_minimum_required(VERSION 3.22)' 'project(no_build NONE)' \
  'add_custom_target(planted ALL COMMAND sh -c "echo the planted build failure; exit 3")' \
  >"$scratch/no_build/CMakeLists.txt"

# helper CASE SHOWN WANT... -- SCRIPT: runs SCRIPT in a shell that has sourced lib.sh as
# the checks do, with the failing cmake first on its path (case_path); it must exit 1,
# show SHOWN (what the program printed), and end with a FAIL: line holding every WANT.
case_path="$scratch/bin:$PATH"
helper() {
  local name=$1 shown=$2 wants=() output status=0
  shift 2
  while [ "$1" != -- ]; do
    wants+=("$1")
    shift
  done
  shift
  output=$(cd "$scratch" && PATH="$case_path" bash -c \
    "set -euo pipefail; . '$lib'; $1; echo 'went on after the failure'" 2>&1) || status=$?
  [ "$status" = 1 ] || problem "$name: the script exited with status $status, not 1: $output"
  [[ "$output" == *"$shown"* ]] || problem "$name: what the program printed is not shown: $output"
  local line
  line=$(grep '^FAIL: ' <<<"$output" | tail -1 || true)
  [ -n "$line" ] || { problem "$name: no FAIL: line: $output"; return; }
  for want in "${wants[@]}"; do
    [[ "$line" == *"$want"* ]] || problem "$name: its FAIL: line does not say '$want': $line"
  done
  echo "$name: $line"
}

helper "expect, a program that fails" "what went wrong" "./fails" "status 3" "the wanted line" -- \
  'expect "the wanted line" ./fails'
helper "expect, a program that prints another line" "another line" "./wrong" "the wanted line" -- \
  'expect "the wanted line" ./wrong'
helper "run_or_fail" "what went wrong" "./fails" "status 3" "log: log" -- 'run_or_fail log ./fails'
helper "configure_or_fail" "what went wrong" "cmake -S here" "status 3" -- \
  'configure_or_fail log -S here'
helper "build_or_fail" "what went wrong" "cmake --build here" "status 3" -- 'build_or_fail log here'
helper "tool, of a tool the check was not given" "" "KORVANE_NO_SUCH_TOOL is not set" \
  "NEEDS" -- 'unset KORVANE_NO_SUCH_TOOL; path=$(tool no-such-tool) || exit 1'
for input in KORVANE_SOURCE_DIR KORVANE_BUILD_DIR KORVANE_SCRATCH_DIR KORVANE_JOBS; do
  helper "lib.sh, sourced without $input" "" "$input is not set" "run the check through ctest" \
    -- "unset $input; . '$lib'"
done
# nested_build, with the real cmake.
case_path=$PATH
helper "nested_build, of a project that does not configure" "the planted configure failure" \
  "cmake -S $scratch/no_configure -B $scratch/no_configure.build" "did not configure" \
  "log: $scratch/no_configure.build.log" -- \
  "nested_build '$scratch/no_configure' '$scratch/no_configure.build'"
helper "nested_build, of a project that does not build" "the planted build failure" \
  "cmake --build $scratch/no_build.build -j $check_jobs" "log: $scratch/no_build.build.log" -- \
  "nested_build '$scratch/no_build' '$scratch/no_build.build'"

# tool, of a tool the check was given: it prints the path, whole, and nothing else; a
# name with a - is the variable's with a _.
given="$scratch/bin/a planted tool"
status=0
output=$(KORVANE_PLANTED_TOOL=$given bash -c \
  "set -euo pipefail; . '$lib'; tool planted-tool" 2>&1) || status=$?
if [ "$status" != 0 ] || [ "$output" != "$given" ]; then
  problem "tool, of a tool the check was given: status $status, and it printed '$output'," \
    "not '$given'"
else
  echo "tool, of a tool the check was given: $output"
fi

# read_list, of a list of two items, one with a space, and an empty line between: the
# two items, whole, in their order.
status=0
script="set -euo pipefail; . '$lib'; read_list items KORVANE_PLANTED_LIST"
output=$(KORVANE_PLANTED_LIST=$'one item\n\nthe other' bash -c \
  "$script; printf '<%s>' \"\${items[@]}\"" 2>&1) || status=$?
if [ "$status" != 0 ] || [ "$output" != "<one item><the other>" ]; then
  problem "read_list: status $status, and it read '$output', not '<one item><the other>'"
else
  echo "read_list: $output"
fi
exit "$failed"
