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

# Checks the release packages that tools/build-deb.sh makes of the checkout
# (KORVANE_SOURCE_DIR), as a Humble user meets them, for the Debian architecture
# KORVANE_RELEASE_ARCH (amd64 or arm64), in the scratch folder (KORVANE_SCRATCH_DIR)
# that the steps of that architecture share, DIR below:
#   build         build the packages twice, from copies of the source in two folders of
#                 different depth, into DIR/first and DIR/second; the second as if
#                 Google Benchmark and GoogleTest were not installed
#   reproducible  the two builds are byte for byte the same
#   environment   the build saw what a farm's build chroot has: Humble's rcutils and no
#                 other, and built neither tests nor benchmarks
#   contents      the package holds only its /opt/ros/humble files and its documents,
#                 where Humble's tools look for them; it depends on Humble's rcutils and
#                 records what the loader needs
#   lintian       lintian reports nothing but the tags tools/release/lintian-accepted
#                 lists, each with its reason
#   install       install the stand-in Humble packages and this one with dpkg,
#                 dependencies met, in a private mount namespace; source setup.sh, build
#                 the CMake, ament_cmake and pkg-config consumers against
#                 /opt/ros/humble and run them (arm64 under qemu-user); remove the
#                 package and find none of its files left
#   in-namespace  install's own steps, run by it on the stand-in Humble machine
# Usage: check_release.sh MODE
# Needs a private mount namespace, so root (or sudo without a password) and a machine
# that lets root make one; where it cannot be made, every mode exits 77, a skip, and
# says why.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
[ $# = 1 ] || fail "usage: check_release.sh MODE, with KORVANE_RELEASE_ARCH set"
mode=$1
need_inputs KORVANE_RELEASE_ARCH
arch=$KORVANE_RELEASE_ARCH
dir=$scratch
version=$(sed -n 's|.*<version>\(.*\)</version>.*|\1|p' "$source_dir/package.xml")
deb="ros-humble-korvane_${version}-0jammy_${arch}.deb"
dbgsym="ros-humble-korvane-dbgsym_${version}-0jammy_${arch}.deb"
humble=/opt/ros/humble

as_root=()
if [ "$mode" != in-namespace ]; then
  if ! problem=$("$source_dir/tools/humble-standin.sh" probe); then
    skip_without_namespace "the release packages are built and installed" "$problem"
  fi
  if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo -n)
  fi
  # The stand-in Humble packages it is built and installed against are made from
  # Debian's rcutils (tools/humble-standin.sh), which a Humble user's machine has not:
  # a missing tool, which skips there and fails in CI.
  if [ -n "$("$source_dir/tools/install-deps.sh" --missing "librcutils-dev:$arch")" ]; then
    missing_tool "Debian's rcutils for the release packages' stand-ins" "librcutils-dev:$arch"
  fi
fi

case "$arch" in
  amd64) machine="X86-64" cc=cc ;;
  arm64) machine="AArch64" cc=aarch64-linux-gnu-gcc ;;
  *) fail "unknown architecture $arch" ;;
esac

# What a Humble user does with the installed package, after sourcing setup.sh: find it
# with ROS 2's index, build the three kinds of consumer against /opt/ros/humble and run
# them.
use_package() {
  local scratch=$1 run=() cross_cmake=() libdir
  if [ "$arch" = arm64 ]; then
    run=(qemu-aarch64)
    cross_cmake=(-DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/aarch64-linux-gnu.cmake")
  fi
  check_ament_prefix "$humble"
  local cmake_args=(-DCMAKE_PREFIX_PATH="$humble" -DPython3_EXECUTABLE="$python3"
    "${cross_cmake[@]+"${cross_cmake[@]}"}")
  nested_build "$source_dir/examples/consumer" "$scratch/consumer" "${cmake_args[@]}"
  grep -q "^korvane_DIR:PATH=$humble/lib/cmake/korvane$" "$scratch/consumer/CMakeCache.txt" ||
    fail "find_package did not take korvane from $humble"
  expect "$consumer_says" "${run[@]+"${run[@]}"}" "$scratch/consumer/korvane_consumer"
  nested_build "$source_dir/examples/ament_consumer" "$scratch/ament_consumer" "${cmake_args[@]}"
  expect "$ament_consumer_says" \
    "${run[@]+"${run[@]}"}" "$scratch/ament_consumer/korvane_ament_consumer"
  # pkg-config, with no RUNPATH of the program's own: the loader finds the library
  # through the library path that setup.sh set.
  libdir=$(pkg-config --variable=libdir korvane)
  [ "$(realpath -m "$libdir")" = "$humble/lib" ] || fail "pkg-config gives libdir '$libdir'"
  # shellcheck disable=SC2046 # the flags are words
  "$cc" -std=c99 "$source_dir/examples/consumer/main.c" -o "$scratch/app" \
    $(pkg-config --cflags --libs korvane)
  expect "$consumer_says" "${run[@]+"${run[@]}"}" "$scratch/app"
}

case "$mode" in
  build)
    rm -rf "$dir"
    # Folders of different depth, so that no path of the build can hide in the files.
    mkdir -p "$dir/work/a" "$dir/work/bb/deeper/still"
    "${as_root[@]+"${as_root[@]}"}" env TMPDIR="$dir/work/a" \
      "$source_dir/tools/build-deb.sh" "$arch" "$dir/first" >"$dir/first.log" 2>&1 &
    first=$!
    # The second as a user runs it through sudo, whose output is that user's: as root
    # here, sudo's variables name a user (nobody) for it.
    owner="$(id -u):$(id -g)"
    sudo_env=()
    if [ "$(id -u)" = 0 ]; then
      owner=65534:65534
      sudo_env=(SUDO_UID=65534 SUDO_GID=65534)
    fi
    "${as_root[@]+"${as_root[@]}"}" env TMPDIR="$dir/work/bb/deeper/still" \
      "${sudo_env[@]+"${sudo_env[@]}"}" \
      "$source_dir/tools/build-deb.sh" --hide libbenchmark-dev --hide libgtest-dev "$arch" \
      "$dir/second" >"$dir/second.log" 2>&1 &
    second=$!
    status=0
    wait "$first" || { status=1; tail -40 "$dir/first.log"; }
    wait "$second" || { status=1; tail -40 "$dir/second.log"; }
    [ "$status" = 0 ] || fail "tools/build-deb.sh $arch failed"
    ls -l "$dir/first" "$dir/second"
    others=$(find "$dir/second" ! -user "${owner%:*}" -o ! -group "${owner#*:}")
    [ -z "$others" ] || fail "run through sudo, tools/build-deb.sh left files not owned by $owner: $others"
    ;;
  reproducible)
    for file in "$deb" "$dbgsym"; do
      [ -f "$dir/first/$file" ] || fail "no $file was built"
      if ! cmp "$dir/first/$file" "$dir/second/$file"; then
        for build in first second; do
          mkdir -p "$dir/diff/$build"
          dpkg-deb -R "$dir/$build/$file" "$dir/diff/$build/${file%.deb}"
        done
        diff -r "$dir/diff/first" "$dir/diff/second" | head -20 || true
        fail "$file differs between the two builds"
      fi
      echo "$file: identical in both builds ($(sha256sum <"$dir/first/$file" | cut -c1-16))"
    done
    ;;
  environment)
    for build in first second; do
      log="$dir/$build/${deb%.deb}.build"
      [ -f "$log" ] || fail "no build log $log"
      grep -q -x -- "-- rcutils headers: $humble/include/rcutils" "$log" ||
        fail "the $build build did not take rcutils' headers from $humble"
      ! grep -n -E 'librcutils\.so\.[0-9]|unexpected SONAME|/usr/(include|lib/[a-z0-9_-]*)/(rcutils|librcutils)' \
        "$log" || fail "the $build build saw Debian's rcutils"
      ! grep -n -E 'bench_pose6_d|test_pose6_d|gtest|benchmark' "$log" ||
        fail "the $build build built tests or benchmarks"
    done
    echo "both builds: Humble's rcutils alone, no tests, no benchmarks"
    ;;
  contents)
    package="$dir/first/$deb"
    [ -f "$package" ] || fail "no $deb was built"
    listing=$(dpkg-deb --fsys-tarfile "$package" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$')
    outside=$(echo "$listing" | grep -v -E "^($humble(/.*)?|/usr/share/doc/ros-humble-korvane(/.*)?)$" |
      grep -v -x -E '/opt|/opt/ros|/usr|/usr/share|/usr/share/doc' || true)
    [ -z "$outside" ] || fail "files outside $humble and the package's documents:
$outside"
    # The public headers are installed under include/korvane/.
    need_library_files
    for file in lib/libkorvane__rosidl_generator_c.so lib/cmake/korvane/korvaneConfig.cmake \
      lib/cmake/korvane/korvaneConfigVersion.cmake lib/pkgconfig/korvane.pc \
      "${public_headers[@]/#include\//include/korvane/}" share/korvane/package.xml \
      share/ament_index/resource_index/packages/korvane; do
      grep -q -x "$humble/$file" <<<"$listing" || fail "no $humble/$file in $deb"
    done
    grep -q -x /usr/share/doc/ros-humble-korvane/copyright <<<"$listing" ||
      fail "no copyright file"
    depends=$(dpkg-deb -f "$package" Depends)
    echo "Depends: $depends"
    grep -q -E '(^|, )ros-humble-rcutils( |,|$)' <<<"$depends" || fail "does not depend on ros-humble-rcutils"
    if grep -q -E 'librcutils' <<<"$depends"; then fail "depends on Debian's rcutils"; fi
    [ "$(dpkg-deb -f "$package" Architecture)" = "$arch" ] || fail "not an $arch package"

    extracted="$dir/contents"
    rm -rf "$extracted"
    dpkg-deb -x "$package" "$extracted"
    library="$extracted$humble/lib/libkorvane__rosidl_generator_c.so"
    header=$(readelf -h "$library")
    grep -q "Machine: *.*$machine" <<<"$header" || fail "the library is not built for $machine"
    needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(librcutils.*\)\]/\1/p')
    [ "$needed" = librcutils.so ] || fail "the library needs '$needed', not librcutils.so"
    runpath=$(readelf -d "$library" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [ "$runpath" = "$humble/lib" ] || fail "the library's RUNPATH is '$runpath'"
    echo "$deb: only $humble and its documents; NEEDED $needed, RUNPATH $runpath"
    ;;
  lintian)
    accepted=$(sed -e 's/#.*//' "$source_dir/tools/release/lintian-accepted" | awk 'NF { print $1 }')
    # lintian leaves files of its own in TMPDIR; they go with the test's folder.
    mkdir -p "$dir/lintian-tmp"
    report=$(TMPDIR="$dir/lintian-tmp" lintian --tag-display-limit 0 "$dir/first/$deb" \
      "$dir/first/$dbgsym" 2>&1 || true)
    rm -rf "$dir/lintian-tmp"
    echo "$report"
    found=$(echo "$report" | sed -n 's/^[EW]: [^ ]*: \([a-z0-9-]*\).*/\1/p' | sort -u)
    unexpected=$(comm -23 <(echo "$found") <(echo "$accepted" | sort -u) | grep -v '^$' || true)
    [ -z "$unexpected" ] || fail "lintian errors or warnings not in tools/release/lintian-accepted:
$unexpected"
    echo "lintian: only accepted tags ($(echo $found))"
    ;;
  install)
    rm -rf "$dir/install"
    mkdir -p "$dir/install"
    # The run on the machine is given what it takes by name, past sudo (where this is
    # not root), which keeps no variable of its caller's. Its python3 is the machine's
    # own, /usr/bin/python3, which the stand-in lays its ament packages out for
    # (tools/humble-standin.sh).
    "${as_root[@]+"${as_root[@]}"}" "$source_dir/tools/humble-standin.sh" machine "$arch" \
      "$dir/install/machine" env KORVANE_SOURCE_DIR="$source_dir" \
      KORVANE_BUILD_DIR="$build_dir" KORVANE_SCRATCH_DIR="$dir" KORVANE_JOBS="$check_jobs" \
      KORVANE_RELEASE_ARCH="$arch" KORVANE_PYTHON3=/usr/bin/python3 "$0" in-namespace
    ;;
  in-namespace)
    # What install does on the stand-in Humble machine: what it leaves in /opt, in dpkg's
    # database and in /usr/share/doc goes when the namespace ends.
    scratch="$dir/install"
    # No --force: dpkg refuses a package whose dependencies are not met.
    dpkg --log=/dev/null -i "$dir/first/$deb"
    dpkg-query -W -f='${Package} ${Version} ${Architecture} ${Status}\n' ros-humble-korvane
    (
      set +u
      # shellcheck disable=SC1091
      . $humble/setup.sh
      set -u
      use_package "$scratch"
    )
    files=$(dpkg-query -L ros-humble-korvane | grep -v -x /.)
    dpkg --log=/dev/null -r ros-humble-korvane
    left=$(for file in $files; do
      if [ -e "$file" ] && ! dpkg-query -S "$file" >/dev/null 2>&1; then echo "$file"; fi
    done)
    [ -z "$left" ] || fail "left after removal:
$left"
    echo "removed: none of its $(echo "$files" | wc -l) paths is left"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
