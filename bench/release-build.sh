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

# The one build that bench/run.sh times and bench/count.sh counts, sourced by both from
# the top of the checkout:
#   . bench/release-build.sh
#   release_build BUILD_DIR TARGET [PACKAGE...]
# installs what is missing of CMake, the compilers, Google Benchmark, Debian's python3
# and rcutils, and of PACKAGE..., then configures a Release tree in BUILD_DIR, as a
# release is built, with the benchmarks and the compile commands, and builds TARGET.
# rcutils is a sourced ROS 2 installation's where there is one (Humble's, which has no
# librcutils-dev beside it), as for build.sh.
release_build() {
  local build=$1 target=$2 prefix ros_rcutils=0
  shift 2
  local packages=(cmake make gcc g++ libbenchmark-dev python3 "$@")
  for prefix in $(echo "${AMENT_PREFIX_PATH:-}" | tr ':' ' '); do
    [ ! -e "$prefix/lib/librcutils.so" ] || ros_rcutils=1
  done
  [ "$ros_rcutils" = 1 ] || packages+=(librcutils-dev)
  tools/install-deps.sh "${packages[@]}"
  # Debian's python3, as the presets give CMake: ament's CMake modules need its
  # packages, where another python3 may come first on PATH.
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVANE_BUILD_EXAMPLES=OFF \
    -DKORVANE_BUILD_BENCHMARKS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
  cmake --build "$build" --parallel "${KORVANE_JOBS:-$(nproc)}" --target "$target" >/dev/null
}
