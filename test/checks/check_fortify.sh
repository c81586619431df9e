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
# (CMAKE_GENERATOR), each of the library's compile commands (compile_commands.json)
# is read with -dM -E on its source: the _FORTIFY_SOURCE it asks for, and the level
# in effect, __USE_FORTIFY_LEVEL, that glibc's headers make of it (none where the code
# is not optimised, at most 2 where the compiler lacks what 3 needs). The compiler's
# own level is what the same command gives without any -D or -U of _FORTIFY_SOURCE.
# Then:
#   - a Release build is fortified at 2 at least, in effect;
#   - no build is below the compiler's own level;
#   - a build whose flags ask for 3 keeps 3, or the most the C library gives that
#     compiler, where that is 2;
#   - a Debug build, not optimised, adds nothing to the compiler's own.
# --planted first makes a copy of the source whose korvane_harden always adds
# -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2, and checks that; its asked-for 3 is lowered.
# --planted-o0 first makes a copy that builds the library with -O0 whatever the
# build type, as a target_compile_options left in for debugging would; its Release
# build asks for 2 and has none in effect.
# Usage: check_fortify.sh [--planted | --planted-o0]
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, python3 (KORVANE_PYTHON3) and this build's compilers
# (KORVANE_C_COMPILER, KORVANE_CXX_COMPILER). Where the check is given them,
# KORVANE_FORTIFY_C_COMPILER and KORVANE_FORTIFY_CXX_COMPILER are the compilers in
# their place, and KORVANE_IN_EFFECT_AT_3 the level that the build asking for 3 must
# have in effect (2 with a compiler that the C library fortifies at 2 at most).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
planted=${1:-}
case "$planted" in
  "" | --planted | --planted-o0) ;;
  *) fail "check_fortify.sh: no mode $planted (--planted or --planted-o0, or none)" ;;
esac
at_3=${KORVANE_IN_EFFECT_AT_3:-}
need_inputs KORVANE_C_COMPILER KORVANE_CXX_COMPILER
c_compiler=${KORVANE_FORTIFY_C_COMPILER:-$KORVANE_C_COMPILER}
cxx_compiler=${KORVANE_FORTIFY_CXX_COMPILER:-$KORVANE_CXX_COMPILER}
python3=$(tool python3) || exit 1

rm -rf "$scratch"
mkdir -p "$scratch"
if [ -n "$planted" ]; then
  "$source_dir/tools/copy-source.sh" "$source_dir" "$scratch/source"
  source_dir=$scratch/source
fi
case "$planted" in
  --planted)
    platform=$source_dir/cmake/korvane_platform.cmake
    grep -q '^  if(NOT KORVANE_FORTIFIED_BY_DEFAULT)$' "$platform" ||
      fail "the plant's line, if(NOT KORVANE_FORTIFIED_BY_DEFAULT), is no longer in korvane_harden"
    sed -i 's/^  if(NOT KORVANE_FORTIFIED_BY_DEFAULT)$/  if(TRUE)/' "$platform"
    ;;
  --planted-o0)
    lists=$source_dir/CMakeLists.txt
    grep -q '^korvane_harden(korvane__rosidl_generator_c)$' "$lists" ||
      fail "the plant's line, korvane_harden(korvane__rosidl_generator_c), is no longer" \
        "in CMakeLists.txt"
    sed -i 's/^korvane_harden(korvane__rosidl_generator_c)$/&\
target_compile_options(korvane__rosidl_generator_c PRIVATE -O0)/' "$lists"
    ;;
esac

# levels NAME BUILD_TYPE FLAGS: configures a build of its own and prints, for each
# source of the library, fortify_levels.py's detailed line: its file name, the level
# in effect, the compiler's own, the level asked for, whether it optimises, the level
# in effect where it asks for 3, the C library and the compiler (levels 0 for none).
levels() {
  local build="$scratch/$1"
  configure_or_fail "$build.log" -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE="$2" \
    -DBUILD_TESTING=OFF -DKORVANE_BUILD_EXAMPLES=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_C_COMPILER="$c_compiler" -DCMAKE_CXX_COMPILER="$cxx_compiler" \
    -DCMAKE_C_FLAGS="$3" -DCMAKE_CXX_FLAGS="$3"
  [ -z "${CMAKE_GENERATOR:-}" ] || grep -q "^CMAKE_GENERATOR:INTERNAL=$CMAKE_GENERATOR\$" \
    "$build/CMakeCache.txt" || fail "the $1 build was not made by $CMAKE_GENERATOR"
  "$python3" "$(dirname "$0")/fortify_levels.py" --detail "$build"
}

# named LEVEL: the level as the report gives it.
named() {
  if [ "$1" = 0 ]; then echo none; else echo "$1"; fi
}

# check NAME BUILD_TYPE FLAGS: the rules above, for the build NAME.
check() {
  local name=$1 type=$2 flags=$3 results report line
  local file effective default asked optimised limit libc compiler what
  results=$(levels "$name" "$type" "$flags") ||
    { echo "$results"; fail "the levels of the $name build could not be read"; }
  report=""
  while read -r file effective default asked optimised limit libc compiler; do
    [ -n "$compiler" ] || fail "fortify_levels.py printed '$file $effective $default $asked" \
      "$optimised $limit $libc', not a line of eight fields"
    libc=${libc/-/ } compiler=${compiler/-/ }
    line="$file asked for $(named "$asked"), in effect $(named "$effective")"
    what="$name build ($type${flags:+, $flags}): $line"
    [ "$effective" -ge "$default" ] ||
      problem "$what, below the compiler's own $(named "$default")"
    if [ "$type" = Release ] && [ "$effective" -lt 2 ]; then
      if [ "$optimised" = 0 ]; then
        problem "$what: a Release build whose command does not optimise (an -O0 among" \
          "its flags), and $libc fortifies no call in code that is not optimised"
      else
        problem "$what, below 2 in an optimised build"
      fi
    fi
    if [ "$flags" = -D_FORTIFY_SOURCE=3 ] && [ "$effective" != 3 ]; then
      if [ "$asked" != 3 ]; then
        problem "$what: the build lowered the 3 its flags ask for"
      elif [ "$optimised" = 0 ] && [ "$type" = Release ]; then
        : # the rule of Release builds says why
      elif [ "$optimised" = 1 ] && [ "$effective" -ge 2 ] && [ "$effective" = "$limit" ]; then
        line+=": $libc's limit with $compiler"
      else
        problem "$what, not the 3 its flags ask for, nor the $(named "$limit") that" \
          "$libc gives $compiler for 3"
      fi
    fi
    if [ -n "$at_3" ] && [ "$flags" = -D_FORTIFY_SOURCE=3 ] && [ "$effective" != "$at_3" ]; then
      problem "$what, not the $at_3 expected in effect with $compiler and $libc"
    fi
    if [ "$type" = Debug ] && [ "$effective" != "$default" ]; then
      problem "$what, not the compiler's own $(named "$default"), in a build that does not optimise"
    fi
    report+=" $line (compiler's own $(named "$default"));"
  done <<<"$results"
  echo "$name:${report%;}"
}

echo "compilers: $c_compiler, $cxx_compiler; generator: ${CMAKE_GENERATOR:-the default}"
check release Release ""
check asked-for-3 Release -D_FORTIFY_SOURCE=3
check debug Debug ""
exit "$failed"
