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

# A cross build as users make one, with a toolchain file of their own that names no
# emulator (test/projects/downstream/toolchain) and every option at its default, the tests on:
# the configure says in one line that the tests are left out and registers none; the
# library builds and installs, and a consumer built against the install runs under
# qemu-user.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, qemu-aarch64's path (KORVANE_QEMU_AARCH64), and the python3 of the
# checks (KORVANE_PYTHON3), which ament's CMake modules, where they are found, run
# (Debian's needs Debian's own). The toolchain file names the cross compiler itself,
# as a user's does.
# Skips (fails in CI) where AArch64's rcutils or C library is not installed.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
qemu=$(tool qemu-aarch64) || exit 1
python=(${python3:+"-DPython3_EXECUTABLE=$python3"})
toolchain="$source_dir/test/projects/downstream/toolchain/aarch64-linux-gnu.cmake"

rm -rf "$scratch"
mkdir -p "$scratch"
build="$scratch/build"
prefix="$scratch/prefix"
# Only the target's own rcutils, never the build machine's ROS 2 prefix.
unset AMENT_PREFIX_PATH CMAKE_PREFIX_PATH
configure_or_fail "$scratch/configure.log" -S "$source_dir" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" "${python[@]}"
said=$(grep -c 'CMAKE_CROSSCOMPILING_EMULATOR' "$scratch/configure.log" || true)
[ "$said" = 1 ] ||
  fail "the configure said $said times, not once, that the tests are left out (log: $scratch/configure.log)"
listed=$(cd "$build" && ctest -N)
grep -q -x 'Total Tests: 0' <<<"$listed" ||
  fail "a cross build with no emulator registered tests, which it cannot run: $listed"
echo "configure: $(grep 'CMAKE_CROSSCOMPILING_EMULATOR' "$scratch/configure.log" | sed 's/^-- //')"
build_or_fail "$scratch/build.log" "$build" -j "$check_jobs"
run_or_fail "$scratch/build.log" cmake --install "$build"
library=$(find "$prefix" -name 'libkorvane__rosidl_generator_c.so*' -type f -print -quit)
[ -n "$library" ] || fail "the install holds no library"
machine=$(readelf -h "$library" | sed -n 's/^ *Machine: *//p')
[ "$machine" = AArch64 ] || fail "the installed library is built for '$machine', not AArch64"

consumer="$scratch/consumer"
nested_build "$source_dir/examples/consumer" "$consumer" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$prefix"
output=$(LD_LIBRARY_PATH="${library%/*}" "$qemu" -L /usr/aarch64-linux-gnu "$consumer/korvane_consumer" 2>&1) ||
  fail "the consumer built against the cross build's install failed under qemu: $output"
echo "the library built, installed and used by a consumer that runs under qemu: $output"
