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

# korvane_add_check itself, in a scratch project that includes test/cmake/helpers.cmake:
# a check's script is given its inputs by name (its checkout, build and scratch
# folders, a tool NEEDS found, a value of its own with a ; in it, kept whole) and its
# mode as its one argument; a check whose tool is missing skips, naming the package;
# and CMake refuses a script registered with two arguments, with an empty one, or with
# a tool whose name would shadow one that every check is given.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, whose
# helpers.cmake, lib.sh and missing_tool.sh it copies, and its scratch folder.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

project="$scratch/project"
rm -rf "$scratch"
mkdir -p "$project/test/checks" "$project/test/cmake" "$project/tools"
cp "$source_dir/test/cmake/helpers.cmake" "$project/test/cmake/"
cp "$source_dir/test/checks/lib.sh" "$source_dir/test/checks/missing_tool.sh" \
  "$project/test/checks/"
cp "$source_dir/tools/features-hidden.env" "$project/tools/"
echo 'int korvane_registration(void) { return 0; }' >"$project/lib.c"
printf '{ global: korvane_registration; local: *; };\n' >"$project/lib.map"
# The script under test writes down what it was given, as a script of test/checks would
# read it, through lib.sh.
cat >"$project/test/checks/check_inputs.sh" <<'SCRIPT'
#!/usr/bin/env bash
set -euo pipefail
. "$(dirname "$0")/lib.sh"
{
  echo "arguments=$#:$*"
  echo "source_dir=$source_dir"
  echo "build_dir=$build_dir"
  echo "scratch=$scratch"
  echo "jobs=$check_jobs"
  echo "sh=$(tool sh)"
  echo "list=$KORVANE_LIST"
} >"$KORVANE_RECORD"
SCRIPT
chmod +x "$project/test/checks/check_inputs.sh"
cat >"$project/CMakeLists.txt" <<'PROJECT'
cmake_minimum_required(VERSION 3.22)
project(registration LANGUAGES C)
enable_testing()
add_library(korvane__rosidl_generator_c STATIC lib.c)
set(korvane_export_map "${PROJECT_SOURCE_DIR}/lib.map")
include(test/cmake/helpers.cmake)
set(script "${PROJECT_SOURCE_DIR}/test/checks/check_inputs.sh")
if(CASE STREQUAL "given")
  korvane_add_check(NAME given LABEL machinery NEEDS sh=dash COMMAND "${script}" mode
    ENVIRONMENT "KORVANE_LIST=a\\;b" "KORVANE_RECORD=${PROJECT_BINARY_DIR}/given.txt")
  korvane_add_check(NAME shared LABEL machinery NEEDS sh=dash COMMAND "${script}"
    SCRATCH "${PROJECT_BINARY_DIR}/shared folder"
    ENVIRONMENT "KORVANE_LIST=c" "KORVANE_RECORD=${PROJECT_BINARY_DIR}/shared.txt")
  korvane_add_check(NAME missing LABEL machinery
    NEEDS korvane-no-such-tool=korvane-no-such-package COMMAND "${script}")
elseif(CASE STREQUAL "two_arguments")
  korvane_add_check(NAME two LABEL machinery COMMAND "${script}" mode another)
elseif(CASE STREQUAL "empty_argument")
  korvane_add_check(NAME empty LABEL machinery COMMAND "${script}" "")
elseif(CASE STREQUAL "shadowing_tool")
  korvane_add_check(NAME shadowing LABEL machinery NEEDS objdump=binutils COMMAND "${script}")
endif()
PROJECT

# The checks that register: each is given what the table says.
build="$scratch/given"
configure_or_fail "$scratch/given.log" -S "$project" -B "$build" -DCASE=given \
  -DKORVANE_CHECK_JOBS="$check_jobs"
status=0
output=$(cd "$build" && ctest --output-on-failure 2>&1) || status=$?
[ "$status" = 0 ] || fail "the scratch project's checks failed: status $status: $output"
record() {
  sed -n "s/^$2=//p" "$build/$1.txt"
}
while IFS='|' read -r check name want; do
  [ -f "$build/$check.txt" ] || fail "the check $check wrote nothing: $output"
  got=$(record "$check" "$name")
  [ "$got" = "$want" ] || fail "the check $check was given $name '$got', not '$want'"
  echo "$check: $name is '$got'"
done <<TABLE
given|arguments|1:mode
given|source_dir|$project
given|build_dir|$build
given|scratch|$build/checks/given
given|jobs|${KORVANE_JOBS}
given|sh|$(command -v sh)
given|list|a;b
shared|arguments|0:
shared|scratch|$build/shared folder
shared|list|c
TABLE
missing=$(ctest --test-dir "$build" -R '^missing$' -V 2>&1 || true)
grep -q -F 'SKIP: korvane-no-such-tool not found (korvane-no-such-package)' <<<"$missing" ||
  fail "a check whose tool is missing did not skip naming its package: $missing"
grep -q -E '1 test.* not run|Skipped' <<<"$missing" ||
  fail "ctest did not report the check whose tool is missing as skipped: $missing"
echo "missing: skips, naming korvane-no-such-package"

# The registrations that must be refused, each with its reason.
while IFS='|' read -r case reason; do
  status=0
  cmake -S "$project" -B "$scratch/$case" -DCASE="$case" >"$scratch/$case.log" 2>&1 ||
    status=$?
  [ "$status" != 0 ] || fail "a registration with $case configured"
  tr -s ' \n' '  ' <"$scratch/$case.log" | grep -q -F "$reason" ||
    { cat "$scratch/$case.log"; fail "the refusal of $case does not say '$reason'"; }
  echo "$case: refused, saying '$reason'"
done <<'CASES'
two_arguments|a script takes one argument at most, its mode
empty_argument|an empty argument, which add_test would drop
shadowing_tool|KORVANE_OBJDUMP, which every check is given already
CASES
