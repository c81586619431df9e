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
# Usage: ./build.sh [PREFIX]
set -euo pipefail
cd "$(dirname "$0")"

prefix=$(realpath -m "${1:-install}")
tools/install-deps.sh cmake make gcc g++ librcutils-dev

# Debian's python3, which ament's CMake modules need if they are installed; where they
# are not, nothing reads it, and CMake need not say so.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DKORVANE_BUILD_BENCHMARKS=OFF \
  --no-warn-unused-cli -DPython3_EXECUTABLE=/usr/bin/python3 -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build --parallel "$(nproc)"
cmake --install build

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' build/CMakeCache.txt)
echo "Installed into $prefix; running the example:"
"$prefix/$libdir/korvane/pose6d_sequence_example"
