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

# The library built by a second compiler, clang, with warnings as errors, for x86-64
# or (cross) AArch64, and the file it makes checked as the shipped one is.
# Usage: check_clang_build.sh ARCH SOURCE_DIR SCRATCH_DIR GLIBC_NEEDED
# Skips where the AArch64 build has no rcutils to link (a Humble machine's
# is built for its own architecture alone); CI allows that only where the run names
# the category clang-build (.ci/allowed-skips).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
arch=$1
source_dir=$2
scratch=$3
glibc_needed=$4

args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DBUILD_TESTING=OFF -DKORVANE_BUILD_EXAMPLES=OFF -DKORVANE_WARNINGS_AS_ERRORS=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON)
if [ "$arch" = aarch64 ]; then
  # Only the target's own rcutils: Debian's arm64 package, never the build machine's
  # ROS 2 prefix.
  if [ ! -e /usr/lib/aarch64-linux-gnu/librcutils.so ]; then
    skip "no rcutils for AArch64 here (Debian's librcutils-dev:arm64)"
  fi
  unset AMENT_PREFIX_PATH CMAKE_PREFIX_PATH
  args+=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/aarch64-linux-gnu-clang.cmake")
fi
rm -rf "$scratch"
mkdir -p "$scratch"
configure_or_fail "$scratch.log" -S "$source_dir" -B "$scratch" "${args[@]}"
grep -E 'vector path|stack clash' "$scratch.log" || true
build_or_fail "$scratch.log" "$scratch" --parallel "$check_jobs"
"$source_dir/test/checks/check_library_file.sh" "$scratch/libkorvane__rosidl_generator_c.so" \
  /opt/ros/humble/lib "$arch" "$glibc_needed"
