#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite in each checking
# flavour (see CMakePresets.json): the plain build with warnings as errors, ASan with
# LeakSanitizer and UBSan, ThreadSanitizer, valgrind memcheck, and the fuzzer built
# with clang. Naming flavours runs only those: ./test.sh test asan
set -euo pipefail
cd "$(dirname "$0")"

# colcon reads package.xml through its ROS plug-in and finds packages under
# --base-paths through its crawler; pkgconf checks the pkg-config file.
tools/install-deps.sh cmake make gcc g++ binutils clang clang-format libclang-rt-14-dev \
  valgrind librcutils-dev libgtest-dev libbenchmark-dev pkgconf \
  colcon python3-colcon-cmake python3-colcon-ros python3-colcon-recursive-crawl

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

flavours=("$@")
if [ ${#flavours[@]} -eq 0 ]; then
  flavours=(test asan tsan memcheck fuzz)
fi
for flavour in "${flavours[@]}"; do
  echo "=== $flavour"
  cmake --workflow --preset "$flavour"
done
