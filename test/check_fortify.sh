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

# The build raises the fortification of libc calls, never lowers it. In a build of its
# own with the compilers given, configured by the generator CMake chooses
# (CMAKE_GENERATOR), each of the library's compile commands (compile_commands.json),
# run with -dM -E, gives its effective _FORTIFY_SOURCE; the compiler's own default is
# what the same compiler gives with only that command's -O flags. Then:
#   - an optimised build (Release) is fortified at 2 at least;
#   - no build is below the compiler's own default;
#   - a build whose flags ask for 3 keeps 3;
#   - a Debug build, not optimised, adds nothing to the compiler's own.
# --planted first makes a copy of the source whose korvane_harden always adds
# -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2, and checks that; its asked-for 3 is lowered.
# Usage: check_fortify.sh [--planted] SOURCE_DIR SCRATCH_DIR PYTHON C_COMPILER CXX_COMPILER
set -euo pipefail
. "$(dirname "$0")/lib.sh"
planted=0
if [ "$1" = --planted ]; then
  planted=1
  shift
fi
source_dir=$1
scratch=$2
python=$3
c_compiler=$4
cxx_compiler=$5

rm -rf "$scratch"
mkdir -p "$scratch"
if [ "$planted" = 1 ]; then
  "$source_dir/tools/copy-source.sh" "$source_dir" "$scratch/source"
  source_dir=$scratch/source
  platform=$source_dir/cmake/korvane_platform.cmake
  grep -q '^  if(NOT KORVANE_FORTIFIED_BY_DEFAULT)$' "$platform" ||
    fail "the plant's line, if(NOT KORVANE_FORTIFIED_BY_DEFAULT), is no longer in korvane_harden"
  sed -i 's/^  if(NOT KORVANE_FORTIFIED_BY_DEFAULT)$/  if(TRUE)/' "$platform"
fi

# levels NAME BUILD_TYPE FLAGS: configures a build of its own and prints, for each
# source of the library, its file name, its effective level and the compiler's own
# default at its -O flags (0 for none).
levels() {
  local build="$scratch/$1"
  configure_or_fail "$build.log" -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE="$2" \
    -DBUILD_TESTING=OFF -DKORVANE_BUILD_EXAMPLES=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_C_COMPILER="$c_compiler" -DCMAKE_CXX_COMPILER="$cxx_compiler" \
    -DCMAKE_C_FLAGS="$3" -DCMAKE_CXX_FLAGS="$3"
  [ -z "${CMAKE_GENERATOR:-}" ] || grep -q "^CMAKE_GENERATOR:INTERNAL=$CMAKE_GENERATOR\$" \
    "$build/CMakeCache.txt" || fail "the $1 build was not made by $CMAKE_GENERATOR"
  "$python" "$(dirname "$0")/fortify_levels.py" "$build"
}

# named LEVEL: the level as the report gives it.
named() {
  if [ "$1" = 0 ]; then echo none; else echo "$1"; fi
}

# check NAME BUILD_TYPE FLAGS: the rules above, for the build NAME.
check() {
  local name=$1 type=$2 flags=$3 results file effective default what report
  results=$(levels "$name" "$type" "$flags") ||
    { echo "$results"; fail "the levels of the $name build could not be read"; }
  report=""
  while read -r file effective default; do
    what="$name build ($type${flags:+, $flags}): $file is fortified at level $(named "$effective")"
    [ "$effective" -ge "$default" ] ||
      problem "$what, below the compiler's own default, $(named "$default")"
    if [ "$type" = Release ] && [ "$effective" -lt 2 ]; then
      problem "$what, below 2 in an optimised build"
    fi
    if [ "$flags" = -D_FORTIFY_SOURCE=3 ] && [ "$effective" != 3 ]; then
      problem "$what, not the 3 its flags ask for"
    fi
    if [ "$type" = Debug ] && [ "$effective" != "$default" ]; then
      problem "$what, not the compiler's own $(named "$default"), in a build that does not optimise"
    fi
    report+=" $file $(named "$effective") (compiler's own $(named "$default"));"
  done <<<"$results"
  echo "$name:${report%;}"
}

echo "compilers: $c_compiler, $cxx_compiler; generator: ${CMAKE_GENERATOR:-the default}"
check release Release ""
check asked-for-3 Release -D_FORTIFY_SOURCE=3
check debug Debug ""
exit "$failed"
