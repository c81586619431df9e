#!/usr/bin/env bash
# Installs what is missing, builds the library with its tests, and runs them all.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh cmake make gcc g++ binutils clang-format librcutils-dev libgtest-dev

build=build-test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DKORVANE_WARNINGS_AS_ERRORS=ON
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)"
