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

# Checks the built shared object against what callers' binaries and the loader rely
# on: exactly the exported functions, no dependency beyond rcutils and libc,
# no glibc symbol newer than the vector path needs, the RUNPATH the declaration
# promises, and a position-independent file named by its own SONAME. Then the
# hardening, read from its effect wherever the file shows one: the stack protector's
# import, read-only relocations bound at load, a non-executable stack, a control-flow
# landing pad (endbr64 on x86-64, bti or paciasp on AArch64) at the start of every
# function that can be reached from outside its object (the exports, and the
# library's functions that its other objects call), the CET or PAC and BTI bits of
# each of the library's objects' property notes, and of the file's where it has one.
# The flags themselves are read too, from the library's compile commands: the last of
# each kind on each command, the one the compiler takes, so that a later flag cannot
# undo an earlier one unseen; stack clash probes leave no mark of their own in the
# file (GCC emits them only for frames far larger than the library's).
# Last, the library keeps no state and runs no code of its own at load: its own
# objects (CMake's, not the toolchain's start-up files, which the file holds too)
# define no writable data (.data, .bss, thread-local or common symbols) and no
# initialiser or finaliser (.init_array, .ctors and the like), and neither they nor the
# file hold an ifunc, whose resolver the loader runs (IRELATIVE relocations).
# readelf and od read any architecture's files.
# Usage: check_library_file.sh [--planted | --compiler-rt]
# It takes what every check is given by name (test/checks/lib.sh): the checkout, the
# library (KORVANE_LIBRARY_FILE), its architecture (KORVANE_ARCH) and python3
# (KORVANE_PYTHON3); and the newest glibc version its vector path needs
# (KORVANE_GLIBC_NEEDED, empty for no check), the RUNPATH the declaration promises
# (KORVANE_PROMISED_RUNPATH), and, each possibly empty: the build's
# compile_commands.json (KORVANE_COMPILE_COMMANDS; without it the flags are not read),
# whether the compiler has -fstack-clash-protection (KORVANE_HAVE_STACK_CLASH_PROTECTION),
# the build's KORVANE_RUNPATH (KORVANE_BUILD_RUNPATH), named when it differs from the
# promise, and the library's object files, one a line (KORVANE_LIBRARY_OBJECTS; without
# them, the objects of the library's target folder beside the file, where CMake builds
# them by default).
# --planted builds copies of the library, each with one fault planted, and shows that
# the check refuses each for what was planted (and the machine-code check the atomic
# one). --compiler-rt builds the library with clang (KORVANE_CLANG, which its NEEDS
# finds) and LLVM's own runtime (compiler-rt), whose start-up files differ from GCC's,
# and shows that the check passes it, and still refuses an initialiser of the library's
# own there. Both take, besides the checkout, their scratch folder, KORVANE_ARCH and
# KORVANE_GLIBC_NEEDED, the vector path to build (KORVANE_VECTOR); --planted this
# build's compilers and objdump (KORVANE_C_COMPILER, KORVANE_CXX_COMPILER,
# KORVANE_OBJDUMP).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
arch=${KORVANE_ARCH:-}
glibc_needed=${KORVANE_GLIBC_NEEDED:-}

case "${1:-}" in
  --planted | --compiler-rt)
    mode=$1
    work=$scratch
    need_inputs KORVANE_ARCH KORVANE_VECTOR
    vector=$KORVANE_VECTOR
    if [ "$mode" = --planted ]; then
      need_inputs KORVANE_C_COMPILER KORVANE_CXX_COMPILER KORVANE_OBJDUMP
      c_compiler=$KORVANE_C_COMPILER
      cxx_compiler=$KORVANE_CXX_COMPILER
      objdump=$KORVANE_OBJDUMP
    else
      c_compiler=$(tool clang) || exit 1
      # clang++ beside clang, as Debian and LLVM install them.
      cxx_compiler=$c_compiler++
      [ -x "$cxx_compiler" ] || missing_tool "$cxx_compiler" clang
    fi
    need_library_files
    rm -rf "$work"
    mkdir -p "$work"
    "$source_dir/tools/copy-source.sh" "$source_dir" "$work/source" || fail "copy-source.sh failed"
    # As little as the library needs: no tests, no example, and rcutils found directly
    # rather than through ament's CMake modules; warnings are errors, as in the checked
    # builds, so that a plant must compile cleanly.
    configure_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
      -DKORVANE_BUILD_EXAMPLES=OFF -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DKORVANE_WARNINGS_AS_ERRORS=ON
      -DKORVANE_VECTOR="$vector" -DCMAKE_C_COMPILER="$c_compiler"
      -DCMAKE_CXX_COMPILER="$cxx_compiler")

    # copy NAME: a copy of the source for the build NAME, where its plant is made.
    copy() {
      cp -a "$work/source" "$work/$1"
    }
    # build NAME CMAKE_ARGUMENT...: the copy NAME configured and its library built.
    build() {
      local name=$1
      shift
      configure_or_fail "$work/$name.log" -S "$work/$name" -B "$work/$name.build" \
        "${configure_args[@]}" "$@"
      build_or_fail "$work/$name.log" "$work/$name.build" --target korvane__rosidl_generator_c \
        -j "$check_jobs"
    }
    # judge NAME: this check on the build NAME, as the copy's own test registers it,
    # with the objects of the library's target; its output is kept in NAME.check.
    judge() {
      local build="$work/$1.build" objects stack_clash status=0
      objects=$(find "$build/CMakeFiles/korvane__rosidl_generator_c.dir" -name '*.o' |
        LC_ALL=C sort)
      stack_clash=$(sed -n 's/^KORVANE_HAVE_STACK_CLASH_PROTECTION:INTERNAL=//p' "$build/CMakeCache.txt")
      KORVANE_SOURCE_DIR="$work/$1" KORVANE_BUILD_DIR="$build" \
        KORVANE_LIBRARY_FILE="$build/libkorvane__rosidl_generator_c.so" \
        KORVANE_PROMISED_RUNPATH=/opt/ros/humble/lib KORVANE_BUILD_RUNPATH=/opt/ros/humble/lib \
        KORVANE_COMPILE_COMMANDS="$build/compile_commands.json" \
        KORVANE_HAVE_STACK_CLASH_PROTECTION="$stack_clash" KORVANE_LIBRARY_OBJECTS="$objects" \
        "$work/$1/test/checks/check_library_file.sh" >"$work/$1.check" 2>&1 || status=$?
      return "$status"
    }
    # passes NAME: the unplanted build NAME passes the check.
    passes() {
      judge "$1" || { cat "$work/$1.check"; fail "the check refused the $1 build, which has no plant"; }
      echo "$1: passed: $(head -1 "$work/$1.check")"
    }
    # refused NAME REFUSAL...: the check refuses the build NAME, and among its failures
    # is each REFUSAL (an extended regular expression), what was planted there.
    refused() {
      local name=$1 status=0 refusal
      shift
      judge "$name" || status=$?
      [ "$status" = 1 ] ||
        { cat "$work/$name.check"; fail "the check passed the planted $name (status $status)"; }
      for refusal in "$@"; do
        grep -E -q "^FAIL: .*$refusal" "$work/$name.check" ||
          { cat "$work/$name.check"; fail "the check refused the planted $name, but not as '$refusal'"; }
        echo "planted $name refused: $(grep -E "^FAIL: .*$refusal" "$work/$name.check" | head -1)"
      done
    }
    # plant NAME FILE TEXT: TEXT added at the end of FILE (a path from the top of the
    # checkout) in the copy NAME. The text compiles as C and as C++ alike.
    plant() {
      printf '\n%s\n' "$3" >>"$work/$1/$2"
    }
    # flags NAME FILE FLAGS...: FILE compiled with FLAGS after the library's own, as
    # a source's COMPILE_OPTIONS are, set by a file the copy's configure includes
    # after project().
    flags() {
      local name=$1 file=$2
      shift 2
      echo "set_source_files_properties(\"\${PROJECT_SOURCE_DIR}/$file\" PROPERTIES COMPILE_OPTIONS \"$*\")" \
        >>"$work/$name.cmake"
    }

    # A C source of the library takes the plants where there is one (the processor
    # report's, on the AVX2 path), the C++ one otherwise; flags that undo the
    # hardening of a single object go on that one too, and the main source keeps its own.
    cxx_source="" c_source=""
    for file in "${library_sources[@]}"; do
      case "$file" in
        *.c) c_source=$file ;;
        *.cpp) cxx_source=$file ;;
      esac
    done
    [ -n "$cxx_source" ] || fail "no C++ source among the library's (${library_sources[*]})"
    one_source=${c_source:-$cxx_source}
    open='#ifdef __cplusplus
extern "C" {
#endif'
    close='#ifdef __cplusplus
}
#endif'
    constructor="$open
__attribute__((constructor)) void korvane_planted_start(void);
__attribute__((constructor)) void korvane_planted_start(void) { __asm__ volatile(\"\"); }
$close"

    if [ "$mode" = --compiler-rt ]; then
      # The driver links compiler-rt's start-up files (clang_rt.crtbegin) only where
      # they are installed, and GCC's otherwise.
      link=$("$c_compiler" --rtlib=compiler-rt -shared -### -x c /dev/null -o "$work/probe.so" 2>&1) ||
        fail "$c_compiler --rtlib=compiler-rt -### failed: $link"
      grep -q 'clang_rt\.crtbegin' <<<"$link" ||
        missing_tool "compiler-rt's start-up files (clang_rt.crtbegin)" libclang-rt-14-dev
      # The linker names its inputs (--trace), so that the build shows which start-up
      # files it took.
      runtime=(-DCMAKE_SHARED_LINKER_FLAGS="--rtlib=compiler-rt -Wl,--trace")
      copy compiler-rt
      build compiler-rt "${runtime[@]}"
      grep -q 'clang_rt\.crtbegin' "$work/compiler-rt.log" ||
        fail "the compiler-rt build did not link compiler-rt's start-up files (log: $work/compiler-rt.log)"
      passes compiler-rt
      copy compiler-rt-constructor
      plant compiler-rt-constructor "$one_source" "$constructor"
      build compiler-rt-constructor "${runtime[@]}"
      refused compiler-rt-constructor 'has \.init_array'
      echo "compiler-rt's start-up files pass; an initialiser of the library's own is refused with them"
      exit 0
    fi

    copy unplanted
    build unplanted
    passes unplanted

    # A relaxed atomic cache of an answer: a plain move in the machine code, so seen as
    # the writable word it lives in, and by the machine-code check's scan of the source.
    # C11's atomic_int in a C source, std::atomic in a C++ one.
    if [ -n "$c_source" ]; then
      cache='#include <stdatomic.h>
static atomic_int korvane_planted_cache;
#define KORVANE_PLANTED_LOAD atomic_load_explicit(&korvane_planted_cache, memory_order_relaxed)
#define KORVANE_PLANTED_STORE(v) atomic_store_explicit(&korvane_planted_cache, v, memory_order_relaxed)'
    else
      cache='#include <atomic>
static std::atomic<int> korvane_planted_cache{0};
#define KORVANE_PLANTED_LOAD korvane_planted_cache.load(std::memory_order_relaxed)
#define KORVANE_PLANTED_STORE(v) korvane_planted_cache.store(v, std::memory_order_relaxed)'
    fi
    copy atomic-cache
    plant atomic-cache "$one_source" "$cache
int korvane_planted_cached(void);
int korvane_planted_cached(void) {
  int seen = KORVANE_PLANTED_LOAD;
  if (seen == 0) {
    seen = 2;
    KORVANE_PLANTED_STORE(seen);
  }
  return seen;
}"
    build atomic-cache
    refused atomic-cache "${one_source##*/}\.o defines writable data: \.bss"
    # The copy's own machine-code check, given the copy and its build as ctest gives a
    # check its checkout and build.
    status=0
    KORVANE_SOURCE_DIR="$work/atomic-cache" KORVANE_BUILD_DIR="$work/atomic-cache.build" \
      KORVANE_SCRATCH_DIR="$work/atomic-cache.machine_code" \
      KORVANE_LIBRARY_FILE="$work/atomic-cache.build/libkorvane__rosidl_generator_c.so" \
      KORVANE_OBJDUMP="$objdump" KORVANE_C_COMPILER="$c_compiler" \
      "$work/atomic-cache/test/checks/check_machine_code.sh" \
      >"$work/atomic-cache.machine_code.check" 2>&1 || status=$?
    grep -q "^FAIL: source uses atomic" "$work/atomic-cache.machine_code.check" ||
      { cat "$work/atomic-cache.machine_code.check"
        fail "the machine-code check did not refuse the planted atomic-cache's source (status $status)"; }
    echo "planted atomic-cache refused by the machine-code check:" \
      "$(grep '^FAIL: source uses atomic' "$work/atomic-cache.machine_code.check" | head -1)"

    # The same cache as a plain static, set at first use.
    copy static-cache
    plant static-cache "$one_source" "static int korvane_planted_cache = -1;
int korvane_planted_cached(void);
int korvane_planted_cached(void) {
  if (korvane_planted_cache < 0) {
    korvane_planted_cache = 2;
  }
  return korvane_planted_cache;
}"
    build static-cache
    # A compiler may keep it as a flag in .bss, where it sees only two values.
    refused static-cache "${one_source##*/}\.o defines writable data: \.(data|bss)"

    # An ifunc, whose resolver the loader runs to bind it (an IRELATIVE relocation of
    # the call through the GOT).
    copy ifunc
    plant ifunc "$one_source" "$open
int korvane_planted_plain(void);
int korvane_planted_plain(void) { return 0; }
__attribute__((used)) int (*korvane_planted_resolve(void))(void);
__attribute__((used)) int (*korvane_planted_resolve(void))(void) { return korvane_planted_plain; }
int korvane_planted_answer(void) __attribute__((ifunc(\"korvane_planted_resolve\")));
int korvane_planted_asked(void);
int korvane_planted_asked(void) { return korvane_planted_answer(); }
$close"
    build ifunc
    refused ifunc "${one_source##*/}\.o defines the ifunc korvane_planted_answer" "IRELATIVE relocation"

    # A constructor function of the library's own.
    copy constructor
    plant constructor "$one_source" "$constructor"
    build constructor
    refused constructor "${one_source##*/}\.o has \.init_array"

    # Flags that undo the hardening, after the library's own: control-flow protection
    # off for one source, and half of it for every source; the stack protector off for
    # one source; stack clash probes off for the main source, where the compiler has them.
    case "$arch" in
      x86_64) none=-fcf-protection=none half=-fcf-protection=branch lacking=SHSTK ;;
      aarch64) none=-mbranch-protection=none half=-mbranch-protection=bti lacking=PAC ;;
      *) none="" ;;
    esac
    if [ -n "$none" ]; then
      copy protection-off
      flags protection-off "$one_source" "$none"
      build protection-off -DCMAKE_PROJECT_INCLUDE="$work/protection-off.cmake"
      refused protection-off "starts with bytes '[0-9a-f]*', not a landing pad" \
        "${one_source##*/}\.o is compiled with $none last"
      copy half-protection
      for file in "${library_sources[@]}"; do
        flags half-protection "$file" "$half"
      done
      build half-protection -DCMAKE_PROJECT_INCLUDE="$work/half-protection.cmake"
      refused half-protection "property note lacks $lacking"
    else
      echo "no control-flow protection on $arch: its plants are not made"
    fi
    copy no-stack-protector
    flags no-stack-protector "$one_source" -fno-stack-protector
    build no-stack-protector -DCMAKE_PROJECT_INCLUDE="$work/no-stack-protector.cmake"
    refused no-stack-protector "${one_source##*/}\.o is compiled with -fno-stack-protector last"
    if grep -q '^KORVANE_HAVE_STACK_CLASH_PROTECTION:INTERNAL=1$' "$work/unplanted.build/CMakeCache.txt"; then
      copy no-stack-clash
      flags no-stack-clash "$cxx_source" -fno-stack-clash-protection
      build no-stack-clash -DCMAKE_PROJECT_INCLUDE="$work/no-stack-clash.cmake"
      refused no-stack-clash "${cxx_source##*/}\.o is compiled with -fno-stack-clash-protection last"
    else
      echo "$c_compiler has no stack clash probes for $arch: their plant is not made"
    fi
    echo "every plant refused, each for what was planted"
    exit 0
    ;;
esac

[ -z "${1:-}" ] || fail "check_library_file.sh: no mode $1 (--planted or --compiler-rt, or none)"
need_inputs KORVANE_LIBRARY_FILE KORVANE_PROMISED_RUNPATH KORVANE_ARCH
library=$KORVANE_LIBRARY_FILE
promised_runpath=$KORVANE_PROMISED_RUNPATH
compile_commands=${KORVANE_COMPILE_COMMANDS:-}
stack_clash=${KORVANE_HAVE_STACK_CLASH_PROTECTION:-}
build_runpath=${KORVANE_BUILD_RUNPATH:-$promised_runpath}

# The functions the public headers export, as the linker map names them.
expected_exports=$(exported_functions) || exit 1

# Defined dynamic symbols: value, type and name of each.
symbols=$(readelf --dyn-syms -W "$library" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && NF >= 8 {
  name = $8; sub(/@.*/, "", name); print $2, $4, name }')
exports=$(echo "$symbols" | awk '{print $3}' | LC_ALL=C sort)
if [ "$exports" != "$expected_exports" ]; then
  problem "exported symbols differ from the $(echo "$expected_exports" | wc -l) functions of the headers:"
  diff <(echo "$expected_exports") <(echo "$exports") || true
fi
not_functions=$(echo "$symbols" | awk '$2 != "FUNC"')
[ -z "$not_functions" ] || problem "exports that are not functions: $not_functions"

dynamic=$(readelf -d "$library")
needed=$(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -q '^librcutils\.so' <<<"$needed" || problem "librcutils is not NEEDED"
# On AArch64 the stack protector's guard value lives in the dynamic loader.
unexpected=$(echo "$needed" | grep -v -E '^(librcutils\.so(\..*)?|libc\.so\.6|ld-linux-[a-z0-9-]+\.so\.[0-9]+)$' || true)
[ -z "$unexpected" ] || problem "NEEDED beyond rcutils, libc and the loader: $unexpected"

glibc_newest=$(readelf -V -W "$library" | { grep -o 'GLIBC_[0-9.]*' || true; } | sed 's/GLIBC_//' |
  sort -V | tail -1)
if [ -n "$glibc_needed" ] && [ "$glibc_newest" != "$glibc_needed" ]; then
  problem "needs GLIBC_$glibc_newest, expected GLIBC_$glibc_needed for this path"
fi

# The file is held to the declaration's RUNPATH, not to the build's own setting, so
# that a changed default cannot pass. A build that sets another KORVANE_RUNPATH on
# purpose makes a file the declaration does not describe, and fails here, saying so.
runpath=$(echo "$dynamic" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
if [ "$runpath" != "$promised_runpath" ]; then
  problem "RUNPATH is '$runpath', the declaration promises '$promised_runpath'"
  [ "$build_runpath" = "$promised_runpath" ] ||
    echo "  (this build sets KORVANE_RUNPATH='$build_runpath')"
fi
grep -q '(RPATH)' <<<"$dynamic" && problem "an old-style RPATH is recorded"
soname=$(echo "$dynamic" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libkorvane__rosidl_generator_c.so" ] || problem "SONAME is '$soname'"
grep -q 'TEXTREL' <<<"$dynamic" && problem "text relocations: not position-independent"
grep -q 'Type:.*DYN' <<<"$(readelf -h "$library")" || problem "not a shared object"

# -fstack-protector-strong: the guarded functions call glibc's failure handler.
undefined=$(readelf --dyn-syms -W "$library" | awk '$7 == "UND" { name = $8; sub(/@.*/, "", name); print name }')
grep -q -x '__stack_chk_fail' <<<"$undefined" ||
  problem "no __stack_chk_fail import: built without -fstack-protector-strong"

segments=$(readelf -l -W "$library")
grep -q 'GNU_RELRO' <<<"$segments" || problem "no GNU_RELRO segment"
dynamic_flags=$(grep -E '\(FLAGS(_1)?\)' <<<"$dynamic" || true)
grep -q -E 'BIND_NOW|NOW' <<<"$dynamic_flags" ||
  problem "not bound at load (no BIND_NOW): relocations stay writable"
stack=$(echo "$segments" | awk '$1 == "GNU_STACK" {print $7}')
[ "$stack" = "RW" ] || problem "GNU_STACK is '$stack', not RW (non-executable)"

# The library's own objects, which tell its code and data from the toolchain's
# start-up files' (crti, crtbegin and crtend, GCC's or compiler-rt's), which the file
# holds too, whatever their names.
read_list objects KORVANE_LIBRARY_OBJECTS
if [ ${#objects[@]} = 0 ]; then
  folder="$(dirname "$library")/CMakeFiles/korvane__rosidl_generator_c.dir"
  if [ -d "$folder" ]; then
    while IFS= read -r -d '' object; do
      objects+=("$object")
    done < <(find "$folder" -name '*.o' -print0 | LC_ALL=C sort -z)
  fi
fi
[ ${#objects[@]} -gt 0 ] ||
  problem "none of the library's objects given, nor any in $(dirname "$library")/CMakeFiles/korvane__rosidl_generator_c.dir"

# sections FILE: index, name, type, size and flags of each section of FILE, one line
# each (flags "-" where it has none).
sections_of() {
  readelf -S -W "$1" | awk 'match($0, /^ *\[ *[0-9]+\] /) {
    index_ = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", index_)
    $0 = substr($0, RSTART + RLENGTH)
    flags = (NF == 10) ? $7 : "-"
    if (NF >= 9) print index_, $1, $2, $5, flags }'
}

# Of each object: its writable data, its initialisers and finalisers, its ifuncs,
# the functions its other objects or callers may reach (global ones), and its
# property note. Writable data is every allocated, writable section with something
# in it (.data, .bss, .tdata, .tbss, or one of any other name), bar those the loader
# makes read-only once relocated (.data.rel.ro, under GNU_RELRO); the arrays of
# functions the loader runs are named apart.
reachable=""
case "$arch" in
  x86_64) properties='IBT SHSTK' ;;
  aarch64) properties='BTI PAC' ;;
  *) properties='' ;;
esac
runs_at_load='^\.(init_array|fini_array|preinit_array|ctors|dtors)(\..*)?$'
unreadable=()
for object in "${objects[@]}"; do
  name=${object##*/}
  if [ ! -f "$object" ]; then
    problem "the library's object $object is missing"
    continue
  fi
  # LLVM bitcode (clang's -flto) is no ELF file; GCC's -flto objects hold no code but
  # with -ffat-lto-objects. Either way their data and initialisers cannot be read, and
  # the build, one with link-time optimisation (CMAKE_INTERPROCEDURAL_OPTIMIZATION, as
  # a user may set it), is checked by its file alone, saying so.
  if ! grep -q 'Type:.*REL' <<<"$(readelf -h "$object" 2>/dev/null || true)"; then
    unreadable+=("$name (LLVM bitcode)")
    continue
  fi
  object_sections=$(sections_of "$object")
  if ! awk '$5 ~ /X/ && $4 !~ /^0+$/ { found = 1 } END { exit !found }' <<<"$object_sections"; then
    unreadable+=("$name (link-time optimisation's bytecode)")
    continue
  fi
  object_symbols=$(readelf -s -W "$object" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8')
  while read -r index section _ size flags; do
    [ -n "$index" ] || continue
    if [[ $flags != *W* || $flags != *A* ]] || [ $((16#$size)) = 0 ]; then
      continue
    fi
    if [[ $section =~ $runs_at_load ]]; then
      targets=$(readelf -r -W "$object" | awk -v section=".rela$section" '
        /^Relocation section / { reading = ($3 == "'\''" section "'\''") ; next }
        reading && $1 ~ /^[0-9a-f]+$/ { printf "%s%s", separator, $5; separator = ", " }')
      problem "$name has $section of $((16#$size)) bytes (${targets:-entries unread}): code of its own run at load or unload"
    elif [[ ! $section =~ ^\.data\.rel\.ro(\..*)?$ ]]; then
      held=$(awk -v index_="$index" '$7 == index_ && ($4 == "OBJECT" || $4 == "TLS") { print $8 }' \
        <<<"$object_symbols" | paste -s -d ' ')
      problem "$name defines writable data: $section of $((16#$size)) bytes (${held:-no symbol}): state of the library's own"
    fi
  done <<<"$object_sections"
  common=$(awk '$7 == "COM" { print $8 }' <<<"$object_symbols" | paste -s -d ' ')
  [ -z "$common" ] || problem "$name defines writable data: common symbols $common: state of the library's own"
  # readelf names the type IFUNC in a file marked for GNU's ABI, and gives its number
  # (10) in another, as clang marks its objects.
  ifuncs=$(awk '/ (IFUNC|<OS specific>: 10) / && $(NF - 1) != "UND" { print $NF }' <<<"$object_symbols")
  for ifunc in $ifuncs; do
    problem "$name defines the ifunc $ifunc: the loader runs its resolver at load"
  done
  reachable+=$(awk '$4 == "FUNC" && ($5 == "GLOBAL" || $5 == "WEAK") && $7 != "UND" { print $8 }' \
    <<<"$object_symbols")$'\n'
  # The property note is each object's record of how it was compiled: an object built
  # with less (or no) control-flow protection marks less, and the linker gives the
  # file the bits that all its objects have.
  if [ -n "$properties" ]; then
    feature=$(readelf -n -W "$object" | sed -n 's/.*Properties: *\(.*feature:.*\)/\1/p')
    for property in $properties; do
      grep -q -w "$property" <<<"$feature" ||
        problem "the property note lacks $property in $name: ${feature:-it has none}"
    done
  fi
done

# Every function the library's objects let another reach (their global functions,
# hidden or exported), and every export, starts with a landing pad in the file. Each
# is read as the instruction's bytes at its place in the file, through the symbol
# table, so that no disassembler's spelling matters: endbr64 (f3 0f 1e fa) on x86-64;
# on AArch64, bti c (d503245f), bti jc (d50324df) or paciasp (d503233f, itself a
# landing pad), stored little-endian. A function local to its object that only its
# own object calls directly needs none, and the compilers give it none.
case "$arch" in
  x86_64) landing='f30f1efa' ;;
  aarch64) landing='5f2403d5|df2403d5|3f2303d5' ;;
  *) landing='' ;;
esac
file_sections=$(readelf -S -W "$library")
grep -q '\.symtab' <<<"$file_sections" ||
  problem "no symbol table: the file is stripped, and its functions cannot be read"
# Defined functions of the symbol table: value, binding and name of each.
functions=$(readelf -s -W "$library" | awk '$1 ~ /^[0-9]+:$/ && $4 == "FUNC" && $7 != "UND" && NF >= 8 {
  name = $8; sub(/@.*/, "", name); print $2, $5, name }' | LC_ALL=C sort -u)
# A virtual address's offset in the file, through the loadable segment that holds it.
loads=$(echo "$segments" | awk '$1 == "LOAD" { print $2, $3, $5 }')
file_offset() {
  local address=$1 offset vaddr filesz
  while read -r offset vaddr filesz; do
    if [ "$address" -ge $((vaddr)) ] && [ "$address" -lt $((vaddr + filesz)) ]; then
      echo $((address - vaddr + offset))
      return
    fi
  done <<<"$loads"
}
pads=0
if [ -n "$landing" ]; then
  while read -r value binding name; do
    [ -n "$name" ] || continue
    grep -q -x -F -e "$name" <<<"$reachable$exports" || continue
    at=$(file_offset $((16#$value)))
    first=""
    [ -z "$at" ] || first=$(od -An -tx1 -j "$at" -N4 "$library" | tr -d ' \n')
    if grep -q -x -E "$landing" <<<"$first"; then
      pads=$((pads + 1))
    else
      problem "$name ($binding) starts with bytes '$first', not a landing pad ($landing)"
    fi
  done <<<"$functions"
  missing=$(comm -23 <(echo "$exports" | LC_ALL=C sort -u) \
    <(awk '{ print $3 }' <<<"$functions" | LC_ALL=C sort -u))
  [ -z "$missing" ] || problem "exports missing from the symbol table: $(paste -s -d ' ' <<<"$missing")"
fi

# The file's property note, which lets a process turn CET, or PAC and BTI, on. It
# needs every object of the file built for it, the start-up files included, and
# Debian's are not: a file here carries no note, and each of the library's objects'
# notes above shows the flag. Where the toolchain gives a note, it must hold both bits.
notes=$(readelf -n -W "$library")
note='no property note'
if grep -q 'feature:' <<<"$notes"; then
  feature=$(grep 'feature:' <<<"$notes")
  note="property note: $(echo $feature | sed 's/.*feature: *//')"
  for property in $properties; do
    grep -q -w "$property" <<<"$feature" || problem "the property note lacks $property in the file: $feature"
  done
fi

# The flags of the library's own objects, from their compile commands: of each kind
# (the stack protector, stack clash probes, control-flow protection), the last one on
# the command, which is the one the compiler takes.
# last_of COMMAND FAMILY: the last word of COMMAND that matches FAMILY (an extended
# regular expression), or nothing.
last_of() {
  local word last="" words
  read -r -a words <<<"$1"
  for word in "${words[@]}"; do
    [[ $word =~ ^($2)$ ]] && last=$word
  done
  echo "$last"
}
if [ -n "$compile_commands" ]; then
  # Each of the library's objects and its command (tools/compile_database.py).
  commands=$("$python3" "$source_dir/tools/compile_database.py" objects "$compile_commands" \
    korvane__rosidl_generator_c.dir/) ||
    fail "the compile database $compile_commands could not be read"
  [ -n "$commands" ] || problem "no compile command of the library in $compile_commands"
  # FAMILY WANTED TEXT: each kind of flag, the last that the command must end on, and
  # how the report names it.
  kinds=('-f(no-)?stack-protector(-strong|-all|-explicit)?' '-fstack-protector-(strong|all)'
    -fstack-protector-strong)
  required='-fstack-protector-strong'
  case "$stack_clash" in
    1|ON|TRUE|YES|Y|on|true|yes)
      kinds+=('-f(no-)?stack-clash-protection' -fstack-clash-protection -fstack-clash-protection)
      required+=' -fstack-clash-protection' ;;
  esac
  case "$arch" in
    x86_64)
      kinds+=('-f(no-)?cf-protection(=.*)?' '-fcf-protection(=full)?' -fcf-protection=full)
      required+=' -fcf-protection=full' ;;
    aarch64)
      kinds+=('-m(no-)?branch-protection(=.*)?' '-mbranch-protection=(standard|.*bti.*pac-ret.*|.*pac-ret.*bti.*)'
        -mbranch-protection=standard)
      required+=' -mbranch-protection=standard' ;;
  esac
  compiled=""
  while IFS=$'\t' read -r object command; do
    compiled+="${object##*korvane__rosidl_generator_c.dir/}"$'\n'
    for ((kind = 0; kind < ${#kinds[@]}; kind += 3)); do
      last=$(last_of "$command" "${kinds[kind]}")
      if [ -z "$last" ]; then
        problem "$(basename "$object") is compiled without ${kinds[kind + 2]}"
      elif [[ ! $last =~ ^(${kinds[kind + 1]})$ ]]; then
        problem "$(basename "$object") is compiled with $last last, not ${kinds[kind + 2]}"
      fi
    done
  done <<<"$commands"
  # Every object of the library has its command there.
  for object in "${objects[@]}"; do
    grep -q -x -F -e "${object##*korvane__rosidl_generator_c.dir/}" <<<"$compiled" ||
      problem "${object##*/} has no compile command in $compile_commands"
  done
fi

# No code at load but the start-up files': the library's objects hold no initialiser
# (above), and no ifunc is bound in the file, whose resolver the loader would run
# (an IRELATIVE relocation, or an ifunc symbol, which the objects may hide).
relocations=$(readelf -r -W "$library")
while read -r offset _ type _; do
  [ -n "$offset" ] || continue
  problem "an IRELATIVE relocation at 0x$offset ($type): the loader runs an ifunc resolver at load"
done < <(awk '$1 ~ /^[0-9a-f]+$/ && $3 ~ /_IRELATIVE$/' <<<"$relocations")
file_ifuncs=$(readelf -s -W "$library" | awk '$1 ~ /^[0-9]+:$/ && / (IFUNC|<OS specific>: 10) / &&
  $(NF - 1) != "UND" { name = $NF; sub(/@.*/, "", name); print name }' | LC_ALL=C sort -u)
for ifunc in $file_ifuncs; do
  problem "the file defines the ifunc $ifunc: the loader runs its resolver at load"
done
# The start-up files' entries, which are all that the arrays hold.
initialisers=0
while read -r _ _ _ size _; do
  initialisers=$((initialisers + 16#$size / 8))
done < <(sections_of "$library" | awk '$2 ~ /^\.(init_array|ctors|preinit_array)$/')

if [ ${#unreadable[@]} -gt 0 ]; then
  echo "NOTE: not read, as they hold no machine code: ${unreadable[*]}; the file's own" \
    "initialisers, ifuncs and landing pads at the exports are"
fi
if [ "$failed" = 0 ]; then
  echo "library file: $(echo "$exports" | wc -l) exports; NEEDED: $(echo $needed);" \
    "RUNPATH: $runpath; newest glibc: $glibc_newest; stack protector, relro, now, noexecstack," \
    "landing pads at $pads functions; $note; $((${#objects[@]} - ${#unreadable[@]})) object(s) of the library's own read, with" \
    "no writable data, initialiser or ifunc${properties:+, each noted $properties};" \
    "$initialisers start-up initialiser(s)"
  [ -n "$compile_commands" ] && echo "compiled with, last of each kind: $required"
  true
fi
exit "$failed"
