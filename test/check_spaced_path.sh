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
# many users' checkouts have: a copy of the source in "SCRATCH_DIR/with space/korvane",
# configured with the test flavour's preset, built as far as those checks need, and
# the checks run there by ctest. Each must pass; one that skips there (a missing tool)
# skips this test, or fails it in CI.
# Usage: check_spaced_path.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
source_dir=$1
scratch=$2
checkout="$scratch/with space/korvane"
build="$checkout/build-test"
jobs=$(nproc)

# A Doxyfile's value, a compile command as the compile database quotes it, LD_PRELOAD,
# pkg-config's flags, a depfile's paths, and copy-source.sh's own folders: each split
# a path at a space once. The checks are the cheap ones of those.
checks=(doxygen_header planted.allocator_call clang_tidy.x86_64 copy_source
  downstream.pkg_config downstream.humble_prefix)
targets=(korvane__rosidl_generator_c pose6_d_sequence_example test_pose6_d
  korvane_planted_allocator_call)

rm -rf "$scratch"
mkdir -p "$checkout"
"$source_dir/tools/copy-source.sh" "$source_dir" "$checkout" || fail "copy-source.sh failed"
(cd "$checkout" && configure_or_fail "$scratch/configure.log" --preset test)
build_or_fail "$scratch/build.log" "$build" --parallel "$jobs" --target "${targets[@]}"

pattern=$(IFS='|' && echo "${checks[*]//./\\.}")
status=0
(cd "$build" && ctest --output-on-failure --parallel "$jobs" -R "^($pattern)\$") >"$scratch/ctest.log" 2>&1 ||
  status=$?
skipped=()
for check in "${checks[@]}"; do
  line=$(grep -E "Test +#[0-9]+: ${check//./\\.} \.+" "$scratch/ctest.log" || true)
  case "$line" in
    "") problem "$check did not run in '$checkout'" ;;
    *" Passed "*) echo "in '$checkout': $check passed ($(echo "${line##*Passed}" | xargs))" ;;
    *"Skipped"*) skipped+=("$check") ;;
    *) problem "$check failed in '$checkout': ${line##*: }" ;;
  esac
done
if [ "$failed" != 0 ] || { [ "$status" != 0 ] && [ ${#skipped[@]} = 0 ]; }; then
  cat "$scratch/ctest.log"
  fail "the checks do not all pass from a checkout whose path has a space"
fi
if [ ${#skipped[@]} -gt 0 ]; then
  grep -h -E '^(SKIP|FAIL): ' "$scratch/ctest.log" || true
  [ "${CI:-}" != true ] || fail "skipped in '$checkout', and CI runs every check: ${skipped[*]}"
  skip "skipped in '$checkout': ${skipped[*]}"
fi
echo "every check of ${#checks[@]} passes from a checkout whose path has a space"
