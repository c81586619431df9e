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
# Usage: check_clang_build.sh ARCH
# ARCH is x86_64 or aarch64. By name it takes what every check is given
# (test/checks/lib.sh): the checkout, its scratch folder, which holds the build, and
# clang's path (KORVANE_CLANG, clang++ beside it); and its own KORVANE_GLIBC_NEEDED,
# the newest glibc version the file may need on that architecture.
# Skips where the AArch64 build has no rcutils to link (a Humble machine's
# is built for its own architecture alone); CI allows that only where the run names
# the category clang-build (.ci/allowed-skips).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
arch=${1:-}
case "$arch" in
  x86_64 | aarch64) ;;
  *) fail "unknown architecture '$arch'" ;;
esac
need_inputs KORVANE_GLIBC_NEEDED
glibc_needed=$KORVANE_GLIBC_NEEDED
clang=$(tool clang) || exit 1
# clang++ beside clang, as Debian and LLVM install them.
[ -x "$clang++" ] || missing_tool "$clang++" clang

args=(-DCMAKE_C_COMPILER="$clang" -DCMAKE_CXX_COMPILER="$clang++"
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DKORVANE_BUILD_EXAMPLES=OFF
  -DKORVANE_WARNINGS_AS_ERRORS=ON -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON)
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
build="$scratch/build"
nested_build "$source_dir" "$build" "${args[@]}"
grep -E 'vector path|stack clash' "$build.log" || true
# The file checked as the shipped one is, for the target's architecture and glibc, with
# the objects beside it.
KORVANE_BUILD_DIR="$build" KORVANE_LIBRARY_FILE="$build/libkorvane__rosidl_generator_c.so" \
  KORVANE_PROMISED_RUNPATH=/opt/ros/humble/lib KORVANE_ARCH="$arch" \
  KORVANE_GLIBC_NEEDED="$glibc_needed" "$source_dir/test/checks/check_library_file.sh"
