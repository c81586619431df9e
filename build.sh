#!/usr/bin/env bash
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
