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

# The build only raises the fortification of libc calls, never lowers it: with the
# compiler's defaults here (no _FORTIFY_SOURCE) an optimised build asks for level 2,
# and with flags that ask for level 3, as newer toolchains do by default, the build
# keeps 3 and adds nothing of its own.
# Usage: check_fortify.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
source_dir=$1
scratch=$2

rm -rf "$scratch"
# level NAME CXXFLAGS: the fortification macros of the library's compile command, in a
# build of its own.
level() {
  local build="$scratch/$1"
  mkdir -p "$scratch"
  cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DKORVANE_BUILD_EXAMPLES=OFF -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON \
    -DCMAKE_CXX_FLAGS="$2" >"$build.log" 2>&1 || { cat "$build.log"; fail "the configure failed"; }
  grep '^CXX_FLAGS = ' "$build/CMakeFiles/korvane__rosidl_generator_c.dir/flags.make" |
    grep -o -E -- '-[UD] ?_FORTIFY_SOURCE(=[0-9])?' | tr '\n' ' ' | sed 's/ $//'
}
default=$(level default "")
[ "$default" = "-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2" ] ||
  fail "with no fortification of its own, the build gives '$default', not level 2"
asked=$(level asked-for-3 "-D_FORTIFY_SOURCE=3")
[ "$asked" = "-D_FORTIFY_SOURCE=3" ] || fail "asked for level 3, the build gives '$asked'"
echo "no fortification of its own: '$default'; asked for 3: '$asked', kept"
