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

# The Windows build as a Windows user of ROS 2 meets it: installed into a prefix laid
# out as ROS 2 lays out a Windows prefix (DLLs in bin/, import libraries in lib/, the
# header under include/korvane/), with colcon's hooks in a form Windows' colcon reads;
# then examples/consumer cross-built against it with find_package(korvane) and run
# under Wine with that prefix's DLLs and rcutils'.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, the
# build it installs, its scratch folder, the build's toolchain file (KORVANE_TOOLCHAIN_FILE)
# and Wine (KORVANE_EMULATOR); and rcutils' prefix (KORVANE_RCUTILS_PREFIX).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_inputs KORVANE_TOOLCHAIN_FILE KORVANE_EMULATOR KORVANE_RCUTILS_PREFIX
toolchain=$KORVANE_TOOLCHAIN_FILE
wine=$KORVANE_EMULATOR
rcutils_prefix=$(realpath "$KORVANE_RCUTILS_PREFIX")

rm -rf "$scratch"
mkdir -p "$scratch"
prefix="$scratch/install"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

# The public headers are installed under include/korvane/.
need_library_files
for file in bin/korvane__rosidl_generator_c.dll lib/korvane__rosidl_generator_c.lib \
  "${public_headers[@]/#include\//include/korvane/}" lib/cmake/korvane/korvaneConfig.cmake \
  share/korvane/package.xml share/ament_index/resource_index/packages/korvane \
  share/korvane/hook/ament_prefix_path.dsv; do
  [ -f "$prefix/$file" ] || fail "no $file in the installed prefix"
done
stray=$(cd "$prefix" && find . -name '*.dll' ! -path './bin/*' -o -name '*.so*' | sed 's|^\./||')
[ -z "$stray" ] || fail "libraries outside bin/: $stray"

# colcon on Windows reads the .dsv hook itself: one "type;name;value" line, whose
# value a carriage return would change.
dsv="$prefix/share/korvane/hook/ament_prefix_path.dsv"
if grep -q $'\r' "$dsv"; then fail "$dsv has Windows line endings"; fi
[ "$(cat "$dsv")" = "prepend-non-duplicate;AMENT_PREFIX_PATH;" ] || fail "$dsv reads '$(cat "$dsv")'"

configure_or_fail "$scratch/consumer.log" -S "$source_dir/examples/consumer" -B "$scratch/consumer" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$prefix;$rcutils_prefix"
build_or_fail "$scratch/consumer.log" "$scratch/consumer" -j "$check_jobs"
grep -q -x -F -e "korvane_DIR:PATH=$prefix/lib/cmake/korvane" "$scratch/consumer/CMakeCache.txt" ||
  fail "find_package did not take korvane from $prefix"

WINEPATH="Z:$prefix/bin;Z:$rcutils_prefix/bin" expect "$consumer_says" \
  "$wine" "$scratch/consumer/korvane_consumer.exe"
echo "installed prefix: DLL in bin/, import library in lib/, header in include/korvane/"
