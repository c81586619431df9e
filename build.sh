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

# Installs what is missing, builds and installs the library into a prefix (default
# ./install), then runs the example program from there.
# rcutils comes from a sourced ROS 2 installation where there is one (Humble's, after
# . /opt/ros/humble/setup.sh), and otherwise from Debian's librcutils-dev.
# Usage: ./build.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")"

prefix=$(realpath -m "${1:-install}")

# The first prefix of the sourced ROS 2 workspaces that holds rcutils' library.
ros_rcutils() {
  local ros_prefix
  while read -r ros_prefix; do
    if [ -n "$ros_prefix" ] && [ -e "$ros_prefix/lib/librcutils.so" ]; then
      echo "$ros_prefix"
      return 0
    fi
  done < <(echo "${AMENT_PREFIX_PATH:-}:${CMAKE_PREFIX_PATH:-}" | tr ':' '\n')
  return 1
}

packages=(cmake make gcc g++)
if ros_prefix=$(ros_rcutils); then
  echo "rcutils: ROS 2's, in $ros_prefix"
elif [ -n "$(tools/install-deps.sh --missing librcutils-dev)" ] &&
  ! tools/install-deps.sh --available librcutils-dev; then
  # Ubuntu 22.04 has no ROS 2 packages of its own: there rcutils is Humble's.
  echo "build.sh: no rcutils found: install ROS 2 Humble and source its setup.sh" \
    "(. /opt/ros/humble/setup.sh), or install Debian's librcutils-dev" >&2
  exit 1
else
  packages+=(librcutils-dev)
fi
tools/install-deps.sh "${packages[@]}"

# Debian's python3, which ament's CMake modules need if they are installed; where they
# are not, nothing reads it, and CMake need not say so.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVANE_BUILD_BENCHMARKS=OFF \
  --no-warn-unused-cli -DPython3_EXECUTABLE=/usr/bin/python3 -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build --parallel "$(nproc)"
cmake --install build

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' build/CMakeCache.txt)
echo "Installed into $prefix; running the example:"
"$prefix/$libdir/korvane/pose6_d_sequence_example"
