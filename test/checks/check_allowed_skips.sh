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

# CI's one rule for skipping, as test.sh applies it after each flavour: what ctest
# wrote (--output-junit) read by test/checks/ctest_results.py against an allowance. A scratch
# project's ctest runs a planted check that skips as lib.sh's skip does, one that skips
# as GoogleTest's GTEST_SKIP does, one that passes with a REPORT: line and one whose
# program is missing. Outside CI the skips are skips; in CI each fails, named with its
# reason, unless the allowance lets it (a line for its flavour that is always allowed,
# or whose category KORVANE_ALLOW_SKIP names) or KORVANE_ALLOW_SKIP names the test; a
# program that cannot start is a failure, never a skip. The committed
# .ci/allowed-skips must be readable, and allow none of the planted skips.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, which holds the planted project, and the checks' python3
# (KORVANE_PYTHON3), which runs the reader.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
reader="$source_dir/test/checks/ctest_results.py"

rm -rf "$scratch"
mkdir -p "$scratch/project"
cat >"$scratch/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.22)
project(planted_skips NONE)
enable_testing()
add_test(NAME planted.skip COMMAND sh -c "echo 'SKIP: planted, on purpose'; exit 77")
set_tests_properties(planted.skip PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Planted.GtestSkip COMMAND sh -c
  "printf 'x.cpp:1: Skipped\\nno such thing here\\n[  SKIPPED ] Planted.GtestSkip\\n'")
set_tests_properties(Planted.GtestSkip PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME passes COMMAND sh -c "echo 'REPORT: planted figure'")
add_test(NAME planted.missing COMMAND "${CMAKE_CURRENT_BINARY_DIR}/no-such-program")
CMAKE
configure_or_fail "$scratch/configure.log" -S "$scratch/project" -B "$scratch/build"
(cd "$scratch/build" && ctest --output-junit "$scratch/results.xml" >"$scratch/ctest.log" 2>&1) || true
[ -s "$scratch/results.xml" ] || { cat "$scratch/ctest.log"; fail "ctest wrote no results"; }

printf '%s\t%s\t%s\t%s\n' dev 'planted.*' always 'planted, for this check' >"$scratch/always"
printf '%s\t%s\t%s\t%s\n' '*' 'Planted.*' planted-category 'planted, for this check' >"$scratch/category"
: >"$scratch/none"

# verdict NAME CI ALLOW ALLOWANCE FLAVOUR WANT_COUNTS [WANT_LINE...]: the reader's
# report with those settings ends "counts WANT_COUNTS" and holds each WANT_LINE.
verdict() {
  local name=$1 ci=$2 allow=$3 allowance=$4 flavour=$5 counts=$6 output line
  shift 6
  output=$(CI=$ci KORVANE_ALLOW_SKIP=$allow "$python3" "$reader" --junit "$scratch/results.xml" \
    --flavour "$flavour" --allowed "$scratch/$allowance") ||
    { problem "$name: the reader failed: $output"; return; }
  [ "$(tail -1 <<<"$output")" = "counts $counts" ] ||
    { problem "$name: the counts are '$(tail -1 <<<"$output")', not 'counts $counts'"; return; }
  for line in "$@"; do
    grep -q -x -F -e "      $line" <<<"$output" || problem "$name: no line '$line' in: $output"
  done
  echo "$name: counts $counts"
}
refused="and neither $scratch/none nor KORVANE_ALLOW_SKIP allows it"
verdict "outside CI" "" "" none dev "1 1 2" "1 skipped: planted, on purpose" \
  "1 skipped: no such thing here" "planted figure"
verdict "in CI, nothing allowed" true "" none dev "1 3 0" \
  "FAIL: planted.skip skipped in CI (planted, on purpose), $refused" \
  "FAIL: Planted.GtestSkip skipped in CI (no such thing here), $refused"
verdict "in CI, KORVANE_ALLOW_SKIP naming one test" true planted.skip none dev "1 2 1" \
  "1 skipped: planted, on purpose (CI allows it: KORVANE_ALLOW_SKIP names it)" \
  "FAIL: Planted.GtestSkip skipped in CI (no such thing here), $refused"
verdict "in CI, allowed always in the flavour dev" true "" always dev "1 2 1" \
  "1 skipped: planted, on purpose (CI allows it: planted, for this check)"
refused_always="and neither $scratch/always nor KORVANE_ALLOW_SKIP allows it"
verdict "in CI, allowed always in another flavour" true "" always test "1 3 0" \
  "FAIL: planted.skip skipped in CI (planted, on purpose), $refused_always"
refused_category="and neither $scratch/category nor KORVANE_ALLOW_SKIP allows it"
verdict "in CI, a category the run does not name" true "" category dev "1 3 0" \
  "FAIL: Planted.GtestSkip skipped in CI (no such thing here), $refused_category"
verdict "in CI, a category the run names" true planted-category category dev "1 2 1" \
  "1 skipped: no such thing here (CI allows it: planted, for this check)"
# The committed allowance reads, and lets none of these skip.
cp "$source_dir/.ci/allowed-skips" "$scratch/committed"
refused_committed="and neither $scratch/committed nor KORVANE_ALLOW_SKIP allows it"
verdict "in CI, the committed allowance" true "" committed test "1 3 0" \
  "FAIL: planted.skip skipped in CI (planted, on purpose), $refused_committed"
# A line that is not four fields is refused, not read as nothing.
printf 'test\tplanted.*\talways\n' >"$scratch/broken"
if CI=true "$python3" "$reader" --junit "$scratch/results.xml" --flavour test \
  --allowed "$scratch/broken" >"$scratch/broken.log" 2>&1; then
  problem "an allowance line of three fields was read: $(cat "$scratch/broken.log")"
fi
[ "$failed" = 0 ] || exit 1
echo "REPORT: skips in CI: a planted skip fails unless the allowance or KORVANE_ALLOW_SKIP lets it, and a program that cannot start fails"
