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

# Runs a test program on an emulated processor model (qemu-user's -cpu), once a probe
# has shown that this qemu gives the model its features: an older qemu lacks some
# (qemu's software emulation has AVX2 only from 7.2 on; Ubuntu 22.04 has 6.2), and a
# run without them is not a run on that model. Where one is missing, the test skips
# and names the qemu version and the feature. A feature beyond the model's is
# the program's to catch (CpuFeatures.EmulatedRunSeesExactlyTheModelsFeatures).
# It takes what every check is given by name (test/checks/lib.sh): the architecture
# (KORVANE_ARCH) and its qemu-user that the check's NEEDS finds (KORVANE_QEMU_X86_64,
# KORVANE_QEMU_AARCH64); and the model (KORVANE_EMULATED_CPU), its features
# (KORVANE_EXPECTED_FEATURES, name=1 or name=0 separated by commas, which the program
# reads too), the probe (KORVANE_CPU_PROBE) and the program (KORVANE_EMULATED_PROGRAM).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_inputs KORVANE_ARCH KORVANE_EMULATED_CPU KORVANE_EXPECTED_FEATURES KORVANE_CPU_PROBE \
  KORVANE_EMULATED_PROGRAM
qemu=$(tool "qemu-$KORVANE_ARCH") || exit 1
model=$KORVANE_EMULATED_CPU
features=$KORVANE_EXPECTED_FEATURES
probe=$KORVANE_CPU_PROBE
program=$KORVANE_EMULATED_PROGRAM

seen=$("$qemu" -cpu "$model" "$probe") || fail "the probe did not run on $model"
missing=()
for item in ${features//,/ }; do
  if [ "${item#*=}" = 1 ] && [[ ",$seen," != *",${item%=*}=1,"* ]]; then
    missing+=("${item%=*}")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  skip "$("$qemu" --version | head -1) does not give the $model model ${missing[*]}" \
    "(it gives $seen); a newer qemu-user does"
fi
exec "$qemu" -cpu "$model" "$program"
