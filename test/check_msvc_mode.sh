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

# The library's source as Visual Studio would take it, as far as can be shown without
# Visual Studio: clang-cl in MSVC mode (_MSC_VER defined, Microsoft's language rules
# and warnings at /W4, as errors) compiles the library with its MSVC branches, and the
# object asks the linker to export exactly the twelve functions; the public header
# compiles as C and C++ for a caller. Visual Studio's own headers are not here, so the
# four standard headers the source includes are small stand-ins declaring what it uses:
# this shows the source's own constructs, not the C library's or the STL's.
# Paths go after --, since clang-cl reads an argument such as /work/... as an option.
# Usage: check_msvc_mode.sh SOURCE_DIR SCRATCH_DIR CLANG_CL LLVM_OBJDUMP
set -euo pipefail
source_dir=$1
scratch=$2
clang_cl=$3
llvm_objdump=$4

fail() {
  echo "FAIL: $*"
  exit 1
}

rm -rf "$scratch"
mkdir -p "$scratch/std"
cat >"$scratch/std/cstddef" <<'HEADER'
#include <stddef.h>
namespace std { using ::size_t; }
HEADER
cat >"$scratch/std/cstdint" <<'HEADER'
#include <stdint.h>
HEADER
cat >"$scratch/std/cstring" <<'HEADER'
#include <stddef.h>
extern "C" {
void * memcpy(void * destination, const void * source, size_t bytes);
void * memset(void * destination, int value, size_t bytes);
int memcmp(const void * lhs, const void * rhs, size_t bytes);
}
namespace std { using ::memcpy; using ::memset; using ::memcmp; }
HEADER
cat >"$scratch/std/limits" <<'HEADER'
namespace std {
template <typename T> struct numeric_limits;
template <> struct numeric_limits<double> {
  static constexpr bool is_iec559 = __DBL_MANT_DIG__ == 53 && __DBL_MAX_EXP__ == 1024;
};
}
HEADER

# No standard include folders (/X) and a freestanding compiler: only clang's own
# headers (stddef.h, stdint.h, stdbool.h, the intrinsics) and the stand-ins above.
common=(--target=x86_64-pc-windows-msvc /nologo /W4 /WX /X /clang:-ffreestanding
  "/I$scratch/std" "/I$source_dir/include" "/I$source_dir/tools/rcutils-standin/include")

"$clang_cl" "${common[@]}" /std:c++17 /O2 /GS /EHs-c- /GR- /DKORVANE_BUILDING_LIBRARY \
  /c "/Fo$scratch/pose6_d__functions.obj" -- "$source_dir/src/pose6_d__functions.cpp"

# The linker directives of the object: one /EXPORT per dllexport function.
exports=$("$llvm_objdump" -s -j .drectve "$scratch/pose6_d__functions.obj" |
  sed -n 's/^ [0-9a-f]\{4\} [0-9a-f ]\{35\} *//p' | tr -d '\n' | grep -o '/EXPORT:[A-Za-z0-9_]*' |
  sed 's|/EXPORT:||' | LC_ALL=C sort)
expected=$(sed -n 's/^    \(korvane__msg__Pose6D__[A-Za-z_]*\);$/\1/p' \
  "$source_dir/src/libkorvane__rosidl_generator_c.map" | LC_ALL=C sort)
[ "$(echo "$expected" | wc -l)" = 12 ] || fail "the export map does not list twelve functions"
[ "$exports" = "$expected" ] || fail "the object exports differ from the twelve functions:
$(diff <(echo "$expected") <(echo "$exports"))"

# A caller of the DLL, in C and in C++: the header imports the twelve functions.
printf '#include <korvane/msg/pose6_d.h>\nint main(void) { return korvane__msg__Pose6D__init(0); }\n' \
  >"$scratch/caller.c"
cp "$scratch/caller.c" "$scratch/caller.cpp"
"$clang_cl" "${common[@]}" /TC /c "/Fo$scratch/caller_c.obj" -- "$scratch/caller.c"
"$clang_cl" "${common[@]}" /std:c++17 /c "/Fo$scratch/caller_cpp.obj" -- "$scratch/caller.cpp"
for object in caller_c caller_cpp; do
  "$llvm_objdump" -r "$scratch/$object.obj" | grep -q '__imp_korvane__msg__Pose6D__init' ||
    fail "$object does not import korvane__msg__Pose6D__init from the DLL"
done
echo "MSVC mode: the library compiles at /W4 /WX and exports the twelve functions; the header imports them in C and C++"
