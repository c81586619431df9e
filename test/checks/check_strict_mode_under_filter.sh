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

# The strict-mode tests where strict mode is refused, as in a container: the program
# runs under a seccomp filter that allows every call (under_seccomp_filter). They must
# skip and say why, in CI as anywhere: whether a run may let them skip is test.sh's to
# decide (.ci/allowed-skips). Where no seccomp filter can be installed at all, there is
# nothing to show: it skips, saying why.
# It takes by name the program that runs a command under that filter
# (KORVANE_UNDER_SECCOMP_FILTER) and the strict-mode tests' program
# (KORVANE_STRICT_MODE_TESTS, test_system_calls).
# Usage: check_strict_mode_under_filter.sh
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_inputs KORVANE_UNDER_SECCOMP_FILTER KORVANE_STRICT_MODE_TESTS
runner=$KORVANE_UNDER_SECCOMP_FILTER
program=$KORVANE_STRICT_MODE_TESTS
refused="seccomp's strict mode is refused here (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) failed: Invalid argument), since this process runs under a seccomp filter"

probe_status=0
probe=$("$runner" true 2>&1) || probe_status=$?
if [ "$probe_status" != 0 ]; then
  grep -q -F "no filter could be set" <<<"$probe" ||
    fail "under_seccomp_filter could not run true: status $probe_status: $probe"
  skip "no seccomp filter can be installed here, so strict mode under one cannot be shown: $probe"
fi

# CI=true changes nothing: the tests only say that they skip.
for ci in "" true; do
  status=0
  output=$(CI=$ci "$runner" "$program" --gtest_filter='RecordInStrictMode.*' 2>&1) || status=$?
  [ "$status" = 0 ] || fail "under a seccomp filter (CI=$ci), the strict-mode tests exited $status: $output"
  grep -q '^\[  SKIPPED \] ' <<<"$output" || fail "under a seccomp filter (CI=$ci), the strict-mode tests did not skip: $output"
  grep -q -F "SKIP: $refused" <<<"$output" || fail "under a seccomp filter (CI=$ci), the skip does not say why: $output"
  ! grep -q '^FAIL: ' <<<"$output" || fail "under a seccomp filter (CI=$ci), a FAIL: line: $output"
  echo "under a seccomp filter (CI=$ci): exit 0, $(grep -m1 '^SKIP: ' <<<"$output")"
done
