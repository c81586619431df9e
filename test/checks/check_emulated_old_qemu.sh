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

# The emulated runs against the qemu-user a Humble machine has: Ubuntu 22.04's 6.2,
# whose -cpu Haswell has no AVX2. A stand-in qemu that masks AVX2 and answers with that
# version must make the Haswell run skip, naming the version and AVX2; one that gives
# the baseline model ERMS must not pass for it: the run goes ahead and fails.
# It takes what every check is given by name (test/checks/lib.sh): its scratch folder
# and qemu-x86_64 (KORVANE_QEMU_X86_64), which its NEEDS finds; and the probe and the
# unit suite (KORVANE_CPU_PROBE, KORVANE_EMULATED_PROGRAM), which it gives
# run_emulated.sh with each stand-in qemu in its place.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
qemu=$(tool qemu-x86_64) || exit 1
need_inputs KORVANE_CPU_PROBE KORVANE_EMULATED_PROGRAM
run="$(dirname "$0")/run_emulated.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
# stand_in NAME CHANGE: a qemu that adds CHANGE to every -cpu model.
stand_in() {
  cat >"$scratch/$1" <<STANDIN
#!/bin/sh
if [ "\$1" = --version ]; then
  echo "qemu-x86_64 version 6.2.0 (Debian 1:6.2+dfsg-2ubuntu6)"
  exit 0
fi
[ "\$1" = -cpu ] || exit 2
model=\$2
shift 2
exec "$qemu" -cpu "\$model,$2" "\$@"
STANDIN
  chmod +x "$scratch/$1"
}
stand_in qemu-6.2 -avx2
stand_in qemu-offers-erms +erms

status=0
output=$(KORVANE_QEMU_X86_64="$scratch/qemu-6.2" KORVANE_EMULATED_CPU=Haswell \
  KORVANE_EXPECTED_FEATURES=avx2=1,erms=1 "$run" 2>&1) || status=$?
echo "$output"
[ "$status" = 77 ] || fail "the Haswell run on a qemu without AVX2 exited $status, not 77 (a skip)"
case "$output" in
  *"SKIP: qemu-x86_64 version 6.2.0"*"Haswell model avx2 "*) ;;
  *) fail "the skip does not name qemu 6.2.0 and the missing avx2" ;;
esac

status=0
# Of the suite, only the test of the features seen (GoogleTest reads GTEST_FILTER).
output=$(KORVANE_QEMU_X86_64="$scratch/qemu-offers-erms" KORVANE_EMULATED_CPU=qemu64 \
  KORVANE_EXPECTED_FEATURES=avx2=0,erms=0 GTEST_FILTER='CpuFeatures.EmulatedRun*' "$run" \
  2>&1) || status=$?
case "$status" in
  0 | 77) echo "$output"; fail "qemu64 with ERMS added passed for qemu64 (exit $status)" ;;
esac
echo "a qemu64 that has ERMS fails its run (exit $status), as it should"
