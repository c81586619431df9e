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

# Installs what is missing, then builds and runs the whole test suite in each checking
# flavour: the configure presets of CMakePresets.json, which are the plain build with
# warnings as errors, the SSE2 and plain C++ vector paths, GCC 11 (Ubuntu 22.04's), a
# cross build for AArch64 run under qemu-user, a cross build for Windows (MinGW-w64)
# run under Wine, ASan with LeakSanitizer and UBSan (also on the plain path),
# ThreadSanitizer, valgrind memcheck, the fuzzer built with clang, and the coverage of
# the library's source on each path. Naming flavours runs only those:
# ./test.sh test asan
# On a Humble user's machine, with Humble sourced, it asks apt only for what the
# distribution has, runs against Humble's rcutils and ament, and reports the flavours
# that need Debian's ROS 2 packages as skipped, with the reason.
set -euo pipefail
cd "$(dirname "$0")"

# The flavours are the configure presets of CMakePresets.json, in its order; listing
# them needs CMake itself.
tools/install-deps.sh cmake
mapfile -t all < <(cmake --list-presets=configure | sed -n 's/^  "\([^"]*\)".*/\1/p')
[ ${#all[@]} -gt 0 ] || { echo "test.sh: CMakePresets.json lists no configure preset" >&2; exit 1; }
flavours=("$@")
if [ ${#flavours[@]} -eq 0 ]; then
  # dev is a contributor's quick loop, a part of what the test flavour runs: the whole
  # suite leaves it out, and ./test.sh dev runs it.
  for flavour in "${all[@]}"; do
    [ "$flavour" = dev ] || flavours+=("$flavour")
  done
fi

# A Humble user's machine: Ubuntu 22.04 with ROS 2 Humble from ROS's packages, sourced
# (. /opt/ros/humble/setup.sh). Its rcutils and ament are Humble's, under
# /opt/ros/humble, and its distribution has none of Debian's ROS 2 packages: told by
# what is there, Humble's rcutils and no librcutils-dev that apt could install.
humble=0
if [ "${ROS_DISTRO:-}" = humble ] && [ -e /opt/ros/humble/lib/librcutils.so ] &&
  [ -n "$(tools/install-deps.sh --missing librcutils-dev)" ] &&
  ! tools/install-deps.sh --available librcutils-dev; then
  humble=1
fi

# The flavours that cannot run here, each with why; they are reported as skipped.
declare -A cannot=()
if [ "$humble" = 1 ]; then
  cannot[arm64]="needs Debian's librcutils-dev:arm64 for the cross build, and Humble has no arm64 rcutils for this machine"
fi

# Whether a flavour is among those asked for, and can run here.
asked() {
  [[ " ${flavours[*]} " == *" $1 "* ]] && [ -z "${cannot[$1]:-}" ]
}

# colcon reads package.xml through its ROS plug-in, colcon.pkg through its metadata
# plug-in, finds packages under --base-paths through its crawler, selects them with
# --packages-select through its selection plug-in and reads test results through its
# test-result plug-in; its output plug-in, which every Humble machine has
# (colcon-common-extensions), changes what colcon prints, and the checks run with it as
# they do there; its plug-ins need distutils. ament-cmake is the ament of a ROS 2
# machine, python3-ament-index the index ROS 2's tools read, and the python3-ament-*
# packages its linters. pkgconf checks the pkg-config file, patchelf
# makes the Humble-shaped rcutils, abigail-tools compares the binary interface with
# the committed one, qemu-user runs the suite on emulated processor models, cppcheck
# and clang-tidy analyse the library's source, doxygen renders the header, and llvm-14
# gives the machine-code scan LLVM's objdump and clang's coverage its llvm-cov.
packages=(cmake make gcc g++ binutils clang llvm-14 clang-format clang-tidy cppcheck libclang-rt-14-dev
  valgrind librcutils-dev libgtest-dev libbenchmark-dev pkgconf patchelf abigail-tools
  qemu-user colcon python3-colcon-cmake python3-colcon-ros python3-colcon-recursive-crawl
  python3-colcon-metadata python3-colcon-package-selection python3-colcon-test-result
  python3-colcon-output python3-distutils ament-cmake python3-ament-index python3-ament-cpplint
  python3-ament-clang-format python3-ament-copyright
  python3-ament-lint-cmake python3-ament-xmllint doxygen)
if asked test; then
  # capsh runs the suite without CAP_SYS_ADMIN, as in a default Docker container; ninja
  # runs the fortify check under Ninja. The release packages, the Humble machine and
  # the chroot are made in private mount namespaces, with unshare (util-linux) and
  # mount, which is not Essential and which minimal images leave out.
  packages+=(libcap2-bin ninja-build util-linux mount)
fi
if asked test && [ "$humble" = 0 ]; then
  # The release packages: bloom with rosdep and rosdistro writes debian/, debhelper
  # builds it, lintian checks the result. They are built against stand-ins made from
  # Debian's rcutils, so on a Humble machine they skip and need none of these (ROS's
  # own rosdep, there, is another package than Debian's python3-rosdep2). mmdebstrap
  # makes the fresh root in which the farm's build runs its tests.
  packages+=(python3-bloom python3-rosdep2 python3-rosdistro python3-catkin-pkg debhelper build-essential
    dpkg-dev fakeroot lintian mmdebstrap)
fi
# On a Humble machine there is no arm64 rcutils to link, so the test flavour's arm64
# builds skip and need none of them.
if asked arm64 || { asked test && [ "$humble" = 0 ]; }; then
  # The cross compiler and the arm64 libraries the programs load; the test flavour
  # cross-builds the arm64 release package.
  packages+=(g++-aarch64-linux-gnu librcutils-dev:arm64 libgtest-dev:arm64
    libc6-dev:arm64 libstdc++6:arm64 libatomic1:arm64)
fi
if asked windows; then
  # MinGW-w64's compilers with std::thread (the -posix ones), Wine to run what they
  # build, GoogleTest's source (googletest) to build it for Windows, and clang-cl, lld's
  # lld-link and LLVM's library tools for the DLL built with Visual Studio's ABI, and
  # ninja for the build laid out by configuration as Visual Studio's is.
  packages+=(g++-mingw-w64-x86-64-posix wine64 googletest clang-tools-14 llvm-14 lld ninja-build)
fi
if asked gcc11 || asked test; then
  # Ubuntu 22.04's compiler, which Humble is built with; the test flavour's stand-in of
  # Ubuntu's GCC (tools/ubuntu-gcc) wraps it.
  packages+=(gcc-11 g++-11)
fi
if asked coverage; then
  packages+=(gcovr)
fi
if [ "$humble" = 1 ]; then
  # Of what is missing, apt is asked only for what this distribution has. Debian's
  # ROS 2 packages are Humble's here (rcutils and ament in /opt/ros/humble), and colcon
  # is ROS's python3-colcon-common-extensions, whose plug-ins Debian packages apart;
  # the tests whose tool is still missing skip and name its package.
  wanted=()
  unavailable=()
  for package in $(tools/install-deps.sh --missing "${packages[@]}"); do
    case "$package" in
      librcutils* | ament-cmake* | python3-ament-*) unavailable+=("$package") ;;
      colcon | python3-colcon-*) command -v colcon >/dev/null || unavailable+=("$package") ;;
      *)
        if tools/install-deps.sh --available "$package"; then
          wanted+=("$package")
        else
          unavailable+=("$package")
        fi
        ;;
    esac
  done
  echo "test.sh: a Humble machine: ROS 2 from /opt/ros/humble; not asked of apt: ${unavailable[*]-none}"
  packages=(cmake "${wanted[@]+"${wanted[@]}"}")
fi
tools/install-deps.sh "${packages[@]}"

jobs=${KORVANE_JOBS:-$(nproc)}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Every flavour asked for runs, whatever the ones before it did; a flavour that does not
# configure or build runs no test (nothing runs on binaries of an earlier build) and
# counts as one failure.
report=()
total_passed=0 total_failed=0 total_skipped=0
for flavour in "${flavours[@]}"; do
  echo "=== $flavour"
  if [ -n "${cannot[$flavour]:-}" ]; then
    echo "skipped: ${cannot[$flavour]}"
    report+=("$(printf '  %-11s skipped: %s' "$flavour" "${cannot[$flavour]}")")
    total_skipped=$((total_skipped + 1))
    continue
  fi
  start=$SECONDS
  log="$logs/$flavour.log"
  passed=0 failed=0 skipped=0 note="" details=""
  if ! cmake --preset "$flavour"; then
    failed=1 note="  (configure failed)"
  elif ! cmake --build --preset "$flavour" --parallel "$jobs"; then
    failed=1 note="  (build failed)"
  else
    # What each test did is read from the results ctest writes, not from its console:
    # each skip's reason once, with how many it skipped, the figures the tests report
    # (REPORT: lines), and in CI each skip that .ci/allowed-skips does not allow, as a
    # failure (test/checks/ctest_results.py).
    results="$PWD/build-$flavour/ctest-results.xml"
    rm -f "$results"
    ctest --preset "$flavour" --parallel "$jobs" --output-junit "$results" 2>&1 | tee "$log" || true
    if [ ! -s "$results" ]; then
      failed=1 note="  (ctest wrote no results)"
    elif ! lines=$(/usr/bin/python3 test/checks/ctest_results.py --junit "$results" --flavour "$flavour" \
      --allowed .ci/allowed-skips); then
      failed=1 note="  (its results could not be read)"
    else
      read -r _ passed failed skipped <<<"$(tail -1 <<<"$lines")"
      details=$(sed '$d' <<<"$lines")
    fi
  fi
  report+=("$(printf '  %-11s %5d passed %4d failed %4d skipped %6d s%s' "$flavour" \
    "$passed" "$failed" "$skipped" $((SECONDS - start)) "$note")")
  if [ -z "$note" ] && [ -n "$details" ]; then
    while IFS= read -r line; do
      report+=("$line")
    done <<<"$details"
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
done

echo "=== every flavour"
printf '%s\n' "${report[@]}"
# In CI a test that skips fails, but for those that .ci/allowed-skips allows, some only
# where the run names their category (docs/containers.md): said, so that no allowance
# goes unseen.
if [ -n "${KORVANE_ALLOW_SKIP:-}" ]; then
  echo "allowed to skip in CI: ${KORVANE_ALLOW_SKIP//,/, }"
fi
echo "total: $total_passed passed, $total_failed failed, $total_skipped skipped"
[ "$total_failed" -eq 0 ]
