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
# program's own status, saying nothing, fails here.
# Usage: check_lib.sh SCRATCH_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
scratch=$1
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

# helper CASE SHOWN WANT... -- SCRIPT: runs SCRIPT in a shell that has sourced lib.sh as
# the checks do; it must exit 1, show SHOWN (what the program printed), and end with a
# FAIL: line holding every WANT.
helper() {
  local name=$1 shown=$2 wants=() output status=0
  shift 2
  while [ "$1" != -- ]; do
    wants+=("$1")
    shift
  done
  shift
  output=$(cd "$scratch" && PATH="$scratch/bin:$PATH" bash -c \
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
exit "$failed"
