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

# The configure a Windows user's colcon build makes: the default options (the tests
# on), no emulator, and no GoogleTest but what the machine has. Configured here with
# the MinGW-w64 toolchain and no emulator, it must
#   - without GoogleTest: succeed, leave the tests out, and say in one message how to
#     get them (Humble's gtest_vendor on Windows);
#   - with GoogleTest's source: register the tests Windows runs (the unit suites, the C
#     caller, the thread test and the example), the programs themselves, with no Wine
#     and no shell script among the commands.
# Which tests those are CMake says, in KORVANE_WINDOWS_TESTS (their names, one a line),
# so that no name is written twice.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder and the build's toolchain file (KORVANE_TOOLCHAIN_FILE); and rcutils'
# prefix (KORVANE_RCUTILS_PREFIX).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_inputs KORVANE_TOOLCHAIN_FILE KORVANE_RCUTILS_PREFIX
toolchain=$KORVANE_TOOLCHAIN_FILE
rcutils_prefix=$KORVANE_RCUTILS_PREFIX
read_list windows_tests KORVANE_WINDOWS_TESTS
[ ${#windows_tests[@]} -gt 0 ] ||
  fail "KORVANE_WINDOWS_TESTS is not set: run through ctest, which sets it"

rm -rf "$scratch"
mkdir -p "$scratch"
configure() {
  local build=$1
  shift
  configure_or_fail "$build.log" -S "$source_dir" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_CROSSCOMPILING_EMULATOR= \
    -DCMAKE_PREFIX_PATH="$rcutils_prefix" "$@"
}

configure "$scratch/without-gtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_IGNORE_PATH=/usr/src/googletest/googletest
grep -q 'GoogleTest not found: the tests are left out' "$scratch/without-gtest.log" ||
  fail "the configure without GoogleTest does not say that the tests are left out"
grep -q "gtest_vendor" "$scratch/without-gtest.log" ||
  fail "the configure without GoogleTest does not name Humble's gtest_vendor"
listed=$(cd "$scratch/without-gtest" && ctest -N)
grep -q -x 'Total Tests: 0' <<<"$listed" || fail "tests were registered without GoogleTest: $listed"
echo "without GoogleTest: the configure succeeds and leaves the tests out, saying how to get them"

configure "$scratch/with-gtest-source" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
# What ctest runs, as the build wrote it: one add_test(NAME COMMAND...) line a test,
# the name in brackets ([=[NAME]=]) under the policies of CMake 3.19 on (CMP0110).
registered=$(find "$scratch/with-gtest-source" -name CTestTestfile.cmake -exec cat {} +)
commands=$(echo "$registered" |
  sed -n -E 's/^add_test\((\[=\[)?([^] ]*)(\]=\])? (.*)\)$/\2 \4/p')
names=$(echo "$commands" | cut -d' ' -f1)
for test in "${windows_tests[@]}"; do
  grep -q -x -F -e "$test" <<<"$names" || fail "$test is not registered"
done
if echo "$registered" | grep -E -i 'wine|\.sh"|bash'; then
  fail "the tests above need Wine or a shell, which a Windows machine does not have"
fi
if echo "$commands" | grep -v -E '^[^ ]+ "[^"]+\.exe"'; then
  fail "the commands above are not the test programs themselves"
fi
echo "with GoogleTest's source: $(echo "$commands" | wc -l) tests, each a program run as on Windows:"
echo "$commands" | sed 's/^/  /'
