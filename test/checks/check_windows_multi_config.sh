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

# The build a Windows user's colcon makes in a Humble workspace, short of Windows:
#   - a multi-configuration generator, built and tested in Release, as colcon runs
#     Visual Studio's (-G "Visual Studio 16 2019"): "Ninja Multi-Config" lays the files
#     out the same way, each configuration's in a folder of its own (Release/);
#   - ament found, so that rcutils comes from its own CMake package, which records its
#     DLL per configuration only (IMPORTED_LOCATION_RELEASE), as Humble's does; here
#     the stand-in's package. The toolchain finds packages only under its find root,
#     so ament's CMake modules are named as a user names them (-Dament_cmake_core_DIR).
# Then the whole of what the build registers runs under Wine through ctest -C Release,
# each test finding its program in the configuration's folder.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, the build's toolchain file (KORVANE_TOOLCHAIN_FILE), ninja
# (KORVANE_NINJA) and the python3 that ament's modules run (KORVANE_PYTHON3).
# Skips (fails in CI) where ninja, python3 or ament's CMake modules are missing.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_inputs KORVANE_TOOLCHAIN_FILE
toolchain=$KORVANE_TOOLCHAIN_FILE
ninja=$(tool ninja) || exit 1
ament_dir=/usr/share/ament_cmake_core/cmake

rm -rf "$scratch"
mkdir -p "$scratch"
build="$scratch/build"
# ament's modules run the checks' python3, named so that the build looks for no other.
configure_or_fail "$scratch/configure.log" -S "$source_dir" -B "$build" -G "Ninja Multi-Config" \
  -DCMAKE_MAKE_PROGRAM="$ninja" -DCMAKE_CONFIGURATION_TYPES=Release \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKORVANE_RCUTILS_STANDIN=ON \
  -DKORVANE_WARNINGS_AS_ERRORS=ON -DKORVANE_BUILD_BENCHMARKS=OFF \
  -Dament_cmake_core_DIR="$ament_dir" -DPython3_EXECUTABLE="$python3"

# rcutils came from its package, and that package names its files for Release alone.
package="$build/rcutils-standin/prefix/share/rcutils/cmake"
found=$(grep '^rcutils_DIR:' "$build/CMakeCache.txt" || echo "no rcutils_DIR: ament was not found")
[ "$found" = "rcutils_DIR:PATH=$package" ] ||
  fail "rcutils was not taken from its CMake package in $package ($found)"
exports=$(cat "$package"/rcutilsExport*.cmake)
grep -q 'IMPORTED_LOCATION_RELEASE' <<<"$exports" ||
  fail "the stand-in's package does not record IMPORTED_LOCATION_RELEASE"
if echo "$exports" | grep -E 'IMPORTED_LOCATION[" ]'; then
  fail "the stand-in's package records a plain IMPORTED_LOCATION, which Humble's does not"
fi
echo "rcutils from its CMake package, which records its DLL for Release only"

# Everything, with the copy of rcutils.dll beside the library.
build_or_fail "$scratch/build.log" "$build" --config Release -j "$check_jobs"
for file in Release/korvane__rosidl_generator_c.dll Release/rcutils.dll \
  test/Release/test_c_caller.exe test/Release/test_threads.exe \
  test/recording/Release/test_pose6_d.exe examples/Release/pose6_d_sequence_example.exe; do
  [ -f "$build/$file" ] || fail "no $file: the build is not laid out by configuration"
done
echo "built in Release/ folders, rcutils.dll beside the library's DLL"

# The Wine prefix is the outer build's, made by its wine_prefix test (-FS: not again).
# Every other test the build registers runs.
listed=$(cd "$build" && ctest -C Release -FS wine_prefix -N)
registered=$(echo "$listed" | sed -n 's/^Total Tests: //p')
[ "${registered:-0}" -gt 0 ] || fail "the build registers no test: $listed"
status=0
output=$(cd "$build" && ctest -C Release -FS wine_prefix --output-on-failure 2>&1) || status=$?
summary=$(echo "$output" | grep -E 'tests passed, [0-9]+ tests failed out of' || true)
if [ "$status" -ne 0 ] || [ "$summary" != "100% tests passed, 0 tests failed out of $registered" ]; then
  echo "$output" | tail -40
  fail "ctest -C Release: ${summary:-no summary}, not all of the $registered tests registered passed"
fi
echo "ctest -C Release: $summary"
