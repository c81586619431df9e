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

# The library as Visual Studio builds it, short of Visual Studio: the project itself,
# configured with test/projects/msvc/clang-cl.cmake (clang-cl in MSVC mode, lld-link), so that
# it compiles and links with the flags and branches the build gives MSVC, against the
# stand-ins of test/projects/msvc/ for Visual Studio's headers and runtime objects. Then:
#   - the C caller and the example compile in MSVC mode at /W4 /WX, and no compile
#     line sets one option twice with different values, which cl.exe reports (D9025):
#     the library without exceptions and RTTI, the C++ test programs with them (those
#     are not compiled: Visual Studio's C++ library is not here);
#   - the source's objects: the stack protector's cookie checks (/GS) and the
#     control-flow guard's instrumented calls (/guard:cf), which the toolchain leaves
#     off unless the build asks for them;
#   - the DLL (check_dll_file.sh msvc): the exports, the imports, ASLR, NX, the
#     guard and the CET mark;
#   - a caller in C and in C++: the header imports the functions from the DLL;
#   - the unit suite, the C caller and the thread test of the MinGW-w64 build (the
#     programs, as the build names their files in the configuration tested), run under
#     Wine against this DLL in place of their own.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, Wine (KORVANE_EMULATOR), the build's objdump (KORVANE_OBJDUMP, which
# check_dll_file.sh reads) and the LLVM tools that its NEEDS finds (KORVANE_CLANG_CL,
# KORVANE_LLD_LINK, KORVANE_LLVM_LIB, KORVANE_LLVM_DLLTOOL, KORVANE_LLVM_READOBJ,
# KORVANE_LLVM_OBJDUMP); and the programs, one a line (KORVANE_MSVC_PROGRAMS). Where a
# tool is missing, the check skips and names it (fails in CI).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_inputs KORVANE_EMULATOR KORVANE_OBJDUMP KORVANE_MSVC_PROGRAMS
wine=$KORVANE_EMULATOR
read_list programs KORVANE_MSVC_PROGRAMS
standins="$source_dir/test/projects/msvc"

# lld-link is run by the clang-cl toolchain's linker (test/projects/msvc/lld-link.sh).
tool lld-link >/dev/null || exit 1
clang_cl=$(tool clang-cl) || exit 1
llvm_lib=$(tool llvm-lib) || exit 1
dlltool=$(tool llvm-dlltool) || exit 1
readobj=$(tool llvm-readobj) || exit 1
llvm_objdump=$(tool llvm-objdump) || exit 1

rm -rf "$scratch"
mkdir -p "$scratch/runtime"

# The runtime's stand-in libraries: msvcrt.lib (the objects of runtime.c, and the
# imports of vcruntime140.dll and ucrtbase.dll), and an empty oldnames.lib, the two
# libraries every object compiled for the DLL runtime (/MD) names.
runtime="$scratch/runtime"
cl=("$clang_cl" --target=x86_64-pc-windows-msvc /nologo /W4 /WX /X /clang:-ffreestanding)
"${cl[@]}" /O2 /GS- /Zl /c "/Fo$runtime/runtime.obj" -- "$standins/runtime.c"
: >"$runtime/empty.c"
"${cl[@]}" /Zl /c "/Fo$runtime/empty.obj" -- "$runtime/empty.c"
for dll in vcruntime140 ucrtbase; do
  "$dlltool" -m i386:x86-64 -d "$standins/$dll.def" -l "$runtime/$dll.lib"
done
"$llvm_lib" /nologo "/out:$runtime/msvcrt.lib" "$runtime/runtime.obj" "$runtime/vcruntime140.lib" \
  "$runtime/ucrtbase.lib"
"$llvm_lib" /nologo "/out:$runtime/oldnames.lib" "$runtime/empty.obj"

# The tests and the example are configured too, for their compile lines; the C++ test
# programs are not built, since Visual Studio's C++ library is not here.
build="$scratch/build"
export KORVANE_MSVC_RUNTIME=$runtime
configure_or_fail "$scratch/configure.log" -S "$source_dir" -B "$build" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$standins/clang-cl.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANE_RCUTILS_STANDIN=ON -DKORVANE_WARNINGS_AS_ERRORS=ON -DBUILD_TESTING=ON \
  -DKORVANE_BUILD_EXAMPLES=ON -DKORVANE_BUILD_BENCHMARKS=OFF
: >"$scratch/build.log"
build_or_fail "$scratch/build.log" "$build" --verbose --target korvane__rosidl_generator_c

# The C caller and the example compile in MSVC mode at /W4 /WX, each with its own
# flags from the build (make's target for the one object, in its folder's Makefile:
# FOLDER:TARGET).
for object in test:programs/test_c_caller.c.obj examples:pose6_d_sequence_example.c.obj; do
  make -C "$build/${object%%:*}" VERBOSE=1 "${object#*:}" >>"$scratch/build.log" 2>&1 ||
    { tail -30 "$scratch/build.log"; fail "$(basename "${object#*:}" .c.obj) does not compile in MSVC mode"; }
done
echo "the C caller and the example compile in MSVC mode at /W4 /WX"

# No two settings of one option on a compile line, which cl.exe reports (D9025,
# "overriding"): exceptions (/EH), RTTI (/GR) and the warning level (/W0 to /W4), for
# the library, the C caller and the example as compiled, and for the C++ test programs
# as the build would compile them. /GS and /guard:cf are left out: the toolchain file
# turns them off first on purpose, for the checks above.
conflicts() {
  local line=$1 family values
  for family in '/EH[a-z-]*' '/GR-?' '/W[0-4]'; do
    values=$(echo "$line" | tr ' ' '\n' | grep -x -E "$family" | sort -u || true)
    if [ "$(echo "$values" | grep -c .)" -gt 1 ]; then
      echo "$values" | tr '\n' ' '
    fi
  done
}
# compile_line SOURCE: the build log's compile line of SOURCE, whose path CMake quotes
# where it has a space.
compile_line() {
  grep -F -e "-- $source_dir/$1" -e "-- \"$source_dir/$1\"" "$scratch/build.log" | head -1
}
need_library_files
for source in "${library_sources[@]}" test/programs/test_c_caller.c examples/pose6_d_sequence_example.c; do
  line=$(compile_line "$source")
  [ -n "$line" ] || fail "no compile line of $source in the build log"
  found=$(conflicts "$line")
  [ -z "$found" ] || problem "$source is compiled with conflicting options: $found"
done
# The library's C++ sources, which the C++ options reach.
library_cxx=()
for source in "${library_sources[@]}"; do
  [[ "$source" != *.cpp ]] || library_cxx+=("$source")
done
[ ${#library_cxx[@]} -gt 0 ] || fail "no C++ source among the library's: ${library_sources[*]}"
for source in "${library_cxx[@]}"; do
  library_line=$(compile_line "$source")
  for flag in /EHs-c- /GR-; do
    grep -q -x -e "$flag" <<<"${library_line// /$'\n'}" ||
      problem "the library's $source is not compiled with $flag"
  done
done
for program in test_pose6_d test_threads test_system_calls; do
  flags=$(grep '^CXX_FLAGS' "$build/test/CMakeFiles/$program.dir/flags.make")
  found=$(conflicts "$flags")
  [ -z "$found" ] || problem "$program would be compiled with conflicting options: $found"
  for flag in /EHsc /GR; do
    grep -q -x -e "$flag" <<<"${flags// /$'\n'}" || problem "$program is not compiled with $flag"
  done
done
[ "$failed" = 0 ] || exit "$failed"
echo "no conflicting options: the library without exceptions and RTTI, the C++ test programs with them"
dll="$build/korvane__rosidl_generator_c.dll"
rcutils_dll="$build/rcutils-standin/prefix/bin/rcutils.dll"

# /GS and /guard:cf show in the object: its functions check the cookie, its indirect
# calls (the allocator's) go through the guard's dispatch, and the object says it was
# compiled for the guard (bit 0x800 of @feat.00).
object=$(find "$build/CMakeFiles/korvane__rosidl_generator_c.dir" -name "$(basename "${library_cxx[0]}").obj")
relocations=$("$llvm_objdump" -r "$object")
grep -q -w __security_cookie <<<"$relocations" ||
  fail "the library's code never checks the stack cookie: not compiled with /GS"
grep -q -w __guard_dispatch_icall_fptr <<<"$relocations" ||
  fail "the library's indirect calls do not go through the guard: not compiled with /guard:cf"
feat=$("$readobj" --symbols "$object" | awk '/Name: @feat.00/ { getline; print $2 }')
[ $((${feat:-0} & 0x800)) -ne 0 ] || fail "@feat.00 is '${feat:-missing}': the object is not marked for the guard"
echo "the library's object: stack cookie checks, guarded indirect calls, marked for the guard"

KORVANE_LIBRARY_FILE=$dll "$source_dir/test/checks/check_dll_file.sh" msvc

# A caller of the DLL, in C and in C++: the header imports the functions.
{
  printf '#include <%s>\n' "${public_headers[@]#include/}"
  printf 'int main(void) { return korvane__msg__Pose6D__init(0); }\n'
} >"$scratch/caller.c"
cp "$scratch/caller.c" "$scratch/caller.cpp"
"${cl[@]}" -imsvc "$standins/include" "/I$source_dir/include" /TC /c "/Fo$scratch/caller_c.obj" -- \
  "$scratch/caller.c"
"${cl[@]}" -imsvc "$standins/include" "/I$source_dir/include" /std:c++17 /c \
  "/Fo$scratch/caller_cpp.obj" -- "$scratch/caller.cpp"
for object in caller_c caller_cpp; do
  imports=$("$llvm_objdump" -r "$scratch/$object.obj")
  grep -q '__imp_korvane__msg__Pose6D__init' <<<"$imports" ||
    fail "$object does not import korvane__msg__Pose6D__init from the DLL"
done
echo "a caller in C and in C++ imports the functions from the DLL"

# The MinGW-w64 build's programs, with this DLL and this rcutils.dll alone on their
# path: the unit suite keeps its own test rcutils.dll beside it, which Windows loads
# before any other.
run="$scratch/run"
mkdir -p "$run"
cp "$dll" "$rcutils_dll" "$run/"
export WINEPATH="Z:$run"
for program in "${programs[@]}"; do
  [ -f "$program" ] || fail "no $program: the MinGW-w64 build's program is not built"
  output=$("$wine" "$program" 2>&1 | tr -d '\r') ||
    { echo "$output" | tail -30; fail "$(basename "$program") failed against the MSVC-ABI DLL"; }
  case "$program" in
    */test_c_caller.exe) summary=$(echo "$output" | tail -1) ;;
    *)
      summary=$(echo "$output" | grep -E '^\[  PASSED  \] [1-9][0-9]* tests?\.') ||
        { echo "$output" | tail -30; fail "$(basename "$program") passed no test"; }
      ;;
  esac
  echo "$(basename "$program") against the MSVC-ABI DLL: $summary"
done
