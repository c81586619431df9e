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
# runs under a seccomp filter that allows every call (under_seccomp_filter). In CI
# (CI=true) they must fail and say why; with the run's allowance
# (KORVANE_ALLOW_SKIP=strict-mode) they skip and name it. Where no seccomp filter can
# be installed at all, there is nothing to show: it skips, saying why (in CI, as any
# strict-mode gate, only where the run allows strict-mode to skip).
# Usage: check_strict_mode_in_ci.sh UNDER_SECCOMP_FILTER TEST_SYSTEM_CALLS
set -euo pipefail
. "$(dirname "$0")/lib.sh"
runner=$1
program=$2
refused="seccomp's strict mode is refused here (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) failed: Invalid argument), since this process runs under a seccomp filter"

# run ALLOWANCE: the record tests under the filter, in CI, with KORVANE_ALLOW_SKIP set
# to ALLOWANCE; sets output and status.
run() {
  status=0
  output=$(CI=true KORVANE_ALLOW_SKIP=$1 "$runner" "$program" --gtest_filter='RecordInStrictMode.*' 2>&1) ||
    status=$?
}

probe_status=0
probe=$("$runner" true 2>&1) || probe_status=$?
if [ "$probe_status" != 0 ]; then
  grep -q -F "no filter could be set" <<<"$probe" ||
    fail "under_seccomp_filter could not run true: status $probe_status: $probe"
  skip_gate strict-mode "no seccomp filter can be installed here, so strict mode under one cannot be shown: $probe"
fi

run ""
[ "$status" != 0 ] || fail "under a seccomp filter, with CI=true, the strict-mode tests passed: $output"
grep -q -F "FAIL: $refused" <<<"$output" ||
  fail "under a seccomp filter, with CI=true, the strict-mode tests failed without saying why: $output"
grep -q -F "CI runs every gate (KORVANE_ALLOW_SKIP=strict-mode would let it skip)" <<<"$output" ||
  fail "the failure does not name the allowance that would let it skip: $output"
! grep -q '^SKIP: ' <<<"$output" || fail "the failing run printed a SKIP: line, which ctest takes for a skip: $output"
echo "with CI=true: exit $status, $(grep -m1 '^FAIL: ' <<<"$output")"

run root,strict-mode
[ "$status" = 0 ] || fail "with KORVANE_ALLOW_SKIP=root,strict-mode the strict-mode tests exited $status: $output"
grep -q '^\[  SKIPPED \] ' <<<"$output" || fail "with the allowance the strict-mode tests did not skip: $output"
grep -q -F "SKIP: $refused" <<<"$output" || fail "with the allowance the skip does not say why: $output"
grep -q -F "(allowed to skip in CI: KORVANE_ALLOW_SKIP names strict-mode)" <<<"$output" ||
  fail "with the allowance the skip does not name it: $output"
echo "with KORVANE_ALLOW_SKIP=root,strict-mode: exit 0, $(grep -m1 '^SKIP: ' <<<"$output")"
