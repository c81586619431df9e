#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite in each checking
# flavour (see CMakePresets.json): the plain build with warnings as errors, the SSE2
# and plain C++ vector paths, a cross build for AArch64 run under qemu-user, ASan with
# LeakSanitizer and UBSan, ThreadSanitizer, valgrind memcheck, and the fuzzer built
# with clang. Naming flavours runs only those: ./test.sh test asan
set -euo pipefail
cd "$(dirname "$0")"

all=(test sse2-path plain-path arm64 asan tsan memcheck fuzz)
flavours=("$@")
if [ ${#flavours[@]} -eq 0 ]; then
  flavours=("${all[@]}")
fi

# colcon reads package.xml through its ROS plug-in, colcon.pkg through its metadata
# plug-in, finds packages under --base-paths through its crawler, selects them with
# --packages-select through its selection plug-in and reads test results through its
# test-result plug-in; its plug-ins need distutils. ament-cmake is the
# ament of a ROS 2 machine, python3-ament-index the index ROS 2's tools read, and the
# python3-ament-* packages its linters. pkgconf checks the pkg-config file, patchelf
# makes the Humble-shaped rcutils, abigail-tools compares the binary interface with
# the committed one, qemu-user runs the suite on emulated processor models.
packages=(cmake make gcc g++ binutils clang clang-format libclang-rt-14-dev
  valgrind librcutils-dev libgtest-dev libbenchmark-dev pkgconf patchelf abigail-tools
  qemu-user colcon python3-colcon-cmake python3-colcon-ros python3-colcon-recursive-crawl
  python3-colcon-metadata python3-colcon-package-selection python3-colcon-test-result
  python3-distutils ament-cmake python3-ament-index python3-ament-cpplint
  python3-ament-cppcheck python3-ament-clang-format python3-ament-copyright
  python3-ament-lint-cmake python3-ament-xmllint)
if [[ " ${flavours[*]} " == *" test "* ]]; then
  # The release packages: bloom with rosdep and rosdistro writes debian/, debhelper
  # builds it, lintian checks the result.
  packages+=(python3-bloom python3-rosdep2 python3-rosdistro python3-catkin-pkg debhelper build-essential
    dpkg-dev fakeroot lintian)
fi
if [[ " ${flavours[*]} " == *" arm64 "* || " ${flavours[*]} " == *" test "* ]]; then
  # The cross compiler and the arm64 libraries the programs load; the test flavour
  # cross-builds the arm64 release package.
  packages+=(g++-aarch64-linux-gnu librcutils-dev:arm64 libgtest-dev:arm64
    libc6-dev:arm64 libstdc++6:arm64 libatomic1:arm64)
fi
tools/install-deps.sh "${packages[@]}"

jobs=${KORVANE_JOBS:-$(nproc)}
for flavour in "${flavours[@]}"; do
  echo "=== $flavour"
  cmake --preset "$flavour"
  cmake --build --preset "$flavour" --parallel "$jobs"
  ctest --preset "$flavour" --parallel "$jobs"
done
