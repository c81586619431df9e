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

# The checks that take paths apart, run from a checkout whose path has a space, as
# many users' checkouts have, and the characters that mean something in a pattern: a
# copy of the checkout in "SCRATCH/a b/c++/proj (v2) [x]/korvane", configured with the
# test flavour's preset and the checks' python3, built as far as those checks need, and
# the checks run there by ctest. Each must pass; one that skips there (a missing tool)
# skips this test, naming it (which test.sh fails in CI).
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder (SCRATCH) and the python3 of the checks (KORVANE_PYTHON3), which also
# reads ctest's results.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
checkout="$scratch/a b/c++/proj (v2) [x]/korvane"
build="$checkout/build-test"

# A Doxyfile's value, a compile command as the compile database quotes it, LD_PRELOAD,
# pkg-config's flags, a depfile's paths, and copy-source.sh's own folders: each split
# a path at a space once. CMake's and the scripts' searches in what the build wrote
# (the library's sources in the compile database, a cache entry, the loader's list): a
# path made into a pattern does not match itself where it holds +, ( or [. The checks
# are the cheap ones of those.
checks=(doxygen_header planted.allocator_call clang_tidy.x86_64 copy_source
  downstream.pkg_config downstream.humble_prefix)
targets=(korvane__rosidl_generator_c pose6_d_sequence_example test_pose6_d
  korvane_planted_allocator_call)

rm -rf "$scratch"
mkdir -p "$checkout"
"$source_dir/tools/copy-source.sh" "$source_dir" "$checkout" || fail "copy-source.sh failed"
(cd "$checkout" && configure_or_fail "$scratch/configure.log" --preset test \
  -DPython3_EXECUTABLE="$python3")
build_or_fail "$scratch/build.log" "$build" -j "$check_jobs" --target "${targets[@]}"

pattern=$(IFS='|' && echo "${checks[*]//./\\.}")
# Run as a dashboard step, ctest records each test's outcome in Testing/, which is read
# here (ctest_results.py); its console output is kept for a failure's report. The
# results go once read: colcon test-result over the outer build would count them.
status=0
(cd "$build" && ctest -T Test --output-on-failure --parallel "$check_jobs" -R "^($pattern)\$") \
  >"$scratch/ctest.log" 2>&1 || status=$?
outcomes=$("$python3" "$(dirname "$0")/ctest_results.py" "$build/Testing") ||
  { cat "$scratch/ctest.log"; exit 1; }
rm -rf "$build/Testing"
skipped=()
for check in "${checks[@]}"; do
  outcome=$(while read -r result name; do
    [ "$name" != "$check" ] || echo "$result"
  done <<<"$outcomes")
  case "$outcome" in
    "") problem "$check did not run in '$checkout'" ;;
    passed) echo "in '$checkout': $check passed" ;;
    skipped) skipped+=("$check") ;;
    *) problem "$check in '$checkout': $outcome" ;;
  esac
done
if [ "$failed" != 0 ] || { [ "$status" != 0 ] && [ ${#skipped[@]} = 0 ]; }; then
  cat "$scratch/ctest.log"
  fail "the checks do not all pass from a checkout whose path has a space, +, ( and ["
fi
if [ ${#skipped[@]} -gt 0 ]; then
  grep -h -E '^(SKIP|FAIL): ' "$scratch/ctest.log" || true
  skip "skipped in '$checkout': ${skipped[*]}"
fi
echo "every check of ${#checks[@]} passes from a checkout whose path has a space, +, ( and ["
