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

# Checks the built file's machine code for what would break a real-time loop: no
# atomic instruction (lock-prefixed or memory xchg on x86-64; exclusive loads and
# stores, LSE atomics and load-acquire or store-release on AArch64), no barrier
# (mfence, lfence and sfence on x86-64; dmb and dsb on AArch64), no system-call
# instruction, and no call out of the file but to rcutils_get_default_allocator,
# memcpy, memset, memcmp, the stack protector's failure handler and, on x86-64,
# glibc's processor report (__x86_get_cpuid_feature_leaf, which reads a table the
# loader filled). Calls through a register are the allocator's members. The start-up
# files' weak references (__cxa_finalize, run when the file is unloaded, and the unused
# transactional-memory and profiling hooks) are allowed as weak ones only.
# A relaxed atomic load or store is a plain move in the machine code, so the
# library's sources, and the headers of the checkout that they include, are read too:
# no atomic type, header or operation (_Atomic, <stdatomic.h>, <atomic>, std::atomic,
# the atomic_ functions, the __atomic_, __c11_atomic_ and __sync_ builtins, Windows'
# Interlocked ones) in their code, comments aside.
# Then small files with a planted atomic, lock, barrier, system call, call out and word
# that decodes as no instruction must each be refused, each for what was planted, and
# sources with each kind of atomic use (a relaxed cache among them) refused by the scan
# of the source, so that the check is shown to fail.
# The disassembler is GNU's objdump or LLVM's llvm-objdump, whose listings the scan
# reads alike: with no mode, this build's (KORVANE_OBJDUMP, CMake's CMAKE_OBJDUMP, the
# latter under clang); with the mode gnu or llvm, the tool of that kind that the check's
# NEEDS found (KORVANE_GNU_OBJDUMP, KORVANE_LLVM_OBJDUMP), which must be of that kind,
# so that a check of one reading cannot run on the other's tool unseen.
# Usage: check_machine_code.sh [gnu | llvm]
# It takes what every check is given by name (test/checks/lib.sh): the built library
# (KORVANE_LIBRARY_FILE), its architecture (KORVANE_ARCH), the C compiler that builds
# the planted files (KORVANE_C_COMPILER), the disassembler and its scratch folder.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
library=${KORVANE_LIBRARY_FILE:-}
arch=${KORVANE_ARCH:-}
compiler=${KORVANE_C_COMPILER:-}
work=$scratch
want_kind=${1:-}
case "$want_kind" in
  "")
    objdump=${KORVANE_OBJDUMP:-}
    [ -n "$objdump" ] || fail "KORVANE_OBJDUMP is empty: CMake found no objdump (CMAKE_OBJDUMP)"
    ;;
  gnu | llvm) objdump=$(tool "$want_kind-objdump") || exit 1 ;;
  *) fail "check_machine_code.sh: no mode $want_kind (gnu or llvm, or none)" ;;
esac
need_inputs KORVANE_LIBRARY_FILE KORVANE_C_COMPILER

version=$("$objdump" --version 2>&1) || fail "$objdump --version failed: $version"
version=${version%%$'\n'*}
case "$version" in
  *LLVM*) kind=llvm ;;
  *GNU*) kind=gnu ;;
  *) fail "$objdump is neither GNU's objdump nor LLVM's llvm-objdump: '$version'" ;;
esac
[ -z "$want_kind" ] || [ "$kind" = "$want_kind" ] ||
  fail "$objdump is the $kind disassembler, not the $want_kind one: '$version'"
echo "disassembler: $objdump ($version)"

case "$arch" in
  x86_64)
    # The AT&T spelling (LLVM's with the size suffix, xchgl): a lock prefix, an xchg
    # with a memory operand (locked without one); the three fences; syscall, sysenter
    # and int. A sequentially consistent fence is caught either way it is compiled:
    # as lock orq (gcc's, an atomic) or as mfence (clang's, a barrier).
    atomics='^(lock( |$)|xchg[a-z]* .*\()'
    barriers='^(mfence|lfence|sfence)( |$)'
    system_calls='^(syscall|sysenter|int )'
    ;;
  aarch64)
    atomics='^(ld(a)?xr|st(l)?xr|ld(a)?xp|st(l)?xp|ldar|ldapr|stlr|cas|swp|ld(add|clr|eor|set|smax|smin|umax|umin)|st(add|clr|eor|set|smax|smin|umax|umin))'
    # The data memory and data synchronisation barriers; a sequentially consistent
    # fence is dmb ish.
    barriers='^(dmb|dsb)( |$)'
    system_calls='^(svc|hvc|smc)( |$)'
    ;;
  *) fail "no machine-code check for $arch" ;;
esac
# What a disassembler prints for a word it cannot decode (GNU's (bad) and .inst, LLVM's
# <unknown>): the scan cannot tell what such an instruction does, so it is refused.
unreadable='^(\(bad\)|<unknown>|\.inst( |$))'
# LLVM 14's llvm-objdump decodes only the base AArch64 instructions unless told the
# extensions: without them an LSE atomic (ldaddal) or a load-acquire of RCPC (ldapr)
# would be <unknown>. GNU's objdump decodes every extension it knows.
disassemble=(-d --no-show-raw-insn)
if [ "$kind" = llvm ] && [ "$arch" = aarch64 ]; then
  disassemble+=(--mattr=+v8.8a)
fi
allowed_calls='rcutils_get_default_allocator|memcpy|memset|memcmp|__stack_chk_fail'
if [ "$arch" = x86_64 ]; then
  allowed_calls+='|__x86_get_cpuid_feature_leaf'
fi
startup_weak='__cxa_finalize|_ITM_deregisterTMCloneTable|_ITM_registerTMCloneTable|__gmon_start__'

# The atomic uses the scan of the sources refuses, as an extended regular expression
# that grep reads (\b a word's edge).
atomic_uses='_Atomic|<stdatomic\.h>|<atomic>|\bstd::atomic|\batomic_[A-Za-z_]+|\b__atomic_[A-Za-z_]*|\b__c11_atomic_[A-Za-z_]*|\b__sync_[A-Za-z_]*|\b_?Interlocked[A-Z][A-Za-z0-9]*'

# source_atomics SOURCE...: each atomic use in the code of the sources (comments taken
# out), as "source uses atomic ... in FILE:LINE", one line each.
source_atomics() {
  awk '
    FNR == 1 { in_comment = 0 }
    {
      line = $0; code = ""; quote = ""
      for (i = 1; i <= length(line); ) {
        c = substr(line, i, 1); two = substr(line, i, 2)
        if (in_comment) { if (two == "*/") { in_comment = 0; i += 2 } else ++i; continue }
        if (quote != "") {
          if (c == "\\") { code = code two; i += 2; continue }
          if (c == quote) quote = ""
          code = code c; ++i; continue
        }
        if (two == "/*") { in_comment = 1; code = code " "; i += 2; continue }
        if (two == "//") break
        if (c == "\"" || c == "\047") quote = c
        code = code c; ++i
      }
      print FILENAME ":" FNR ":" code
    }' "$@" | { grep -E -e "$atomic_uses" || true; } | while IFS= read -r line; do
    local where=${line%%:*} rest=${line#*:}
    local number=${rest%%:*} code=${rest#*:}
    echo "source uses atomic $(grep -E -o -e "$atomic_uses" <<<"$code" | head -1)" \
      "in ${where#"$source_dir/"}:$number"
  done
}

# library_code_files: the library's sources, its public headers and every header of
# the checkout that one of them includes ("..."), as paths, one a line.
library_code_files() {
  local -A seen=()
  local queue=() file header folder
  for file in "${library_sources[@]}" "${public_headers[@]}"; do
    queue+=("$source_dir/$file")
  done
  while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    [ -z "${seen["$file"]:-}" ] || continue
    seen["$file"]=1
    echo "$file"
    while IFS= read -r header; do
      for folder in "${file%/*}" "$source_dir/src" "$source_dir/include"; do
        if [ -f "$folder/$header" ]; then
          queue+=("$(cd "$(dirname "$folder/$header")" && pwd)/${header##*/}")
          break
        fi
      done
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done
}

# problems FILE [SOURCE...]: what the file's code, and its sources, do that they must
# not, one line each; nothing for a file that passes.
problems() {
  local file=$1 code undefined
  shift
  [ $# = 0 ] || source_atomics "$@"
  code=$("$objdump" "${disassemble[@]}" "$file") || { echo "$objdump cannot read $file"; return; }
  # Each instruction within its function: ADDRESS:<TAB>MNEMONIC OPERANDS from GNU's
  # objdump, ADDRESS:<SPACES><TAB>MNEMONIC<TAB>OPERANDS from LLVM's, which also puts a
  # lock prefix on a line of its own. A listing with no instruction read is a problem
  # too: the scan would pass any file whose listing it cannot read.
  echo "$code" | awk -v atomics="$atomics" -v barriers="$barriers" -v calls="$system_calls" \
    -v unreadable="$unreadable" '
    /^[0-9a-f]+ <.*>:$/ { function_name = substr($2, 2, length($2) - 3) }
    /^ *[0-9a-f]+: *\t/ {
      ++instructions
      # The mnemonic and its operands, which AArch64 and LLVM separate by a tab.
      n = split($0, field, "\t"); instruction = field[2]
      for (i = 3; i <= n; ++i) instruction = instruction " " field[i]
      if (instruction ~ atomics) print "atomic " instruction " in " function_name
      if (instruction ~ barriers) print "barrier " instruction " in " function_name
      if (instruction ~ calls) print "system call " instruction " in " function_name
      if (instruction ~ unreadable) print "unreadable " instruction " in " function_name
    }
    END { if (!instructions) print "no instruction read in the disassembly" }'
  # Every call out of the file goes through an undefined dynamic symbol: name, type
  # and binding of each (the data symbol __stack_chk_guard is read, not called).
  undefined=$(readelf --dyn-syms -W "$file" | awk '$7 == "UND" && $8 != "" {
    name = $8; sub(/@.*/, "", name); print name, $4, $5 }')
  echo "$undefined" | while read -r name type binding; do
    [ -n "$name" ] || continue
    if [[ "$name" =~ ^($allowed_calls)$ ]]; then
      continue
    elif [[ "$name" =~ ^($startup_weak)$ ]] && [ "$binding" = WEAK ]; then
      continue
    elif [ "$type" = OBJECT ] && [ "$name" = __stack_chk_guard ]; then
      continue
    fi
    echo "calls $name ($type, $binding) out of the file"
  done
}

need_library_files
code_files=()
while IFS= read -r file; do
  code_files+=("$file")
done < <(library_code_files)
found=$(problems "$library" "${code_files[@]}")
if [ -n "$found" ]; then
  while read -r line; do problem "$line"; done <<<"$found"
  exit "$failed"
fi

# The same check must refuse each planted fault, for what was planted: REFUSAL is the
# start of the problem it must report (atomic, barrier, system call, unreadable, calls
# NAME, source uses atomic). The planted file's source is read as the library's are.
rm -rf "$work"
mkdir -p "$work"
plant() {
  local name=$1 refusal=$2 body=$3 found
  printf '#include <pthread.h>\n#include <unistd.h>\nint counter;\npthread_mutex_t mutex;\n%s\n' \
    "$body" >"$work/$name.c"
  "$compiler" -O2 -shared -fPIC -o "$work/$name.so" "$work/$name.c" -lpthread ||
    fail "the planted $name did not build"
  found=$(problems "$work/$name.so" "$work/$name.c")
  [ -n "$found" ] || fail "the check passed a file with a planted $name"
  grep -E -q "^($refusal)" <<<"$found" ||
    fail "the check refused the planted $name, but not as $refusal: $(echo "$found" | head -1)"
  echo "planted $name refused: $(grep -E "^($refusal)" <<<"$found" | head -1)"
}
# A sequentially consistent fence is an atomic or a barrier, as the compiler chooses.
plant atomic atomic 'int bump(void) { return __atomic_fetch_add(&counter, 1, __ATOMIC_SEQ_CST); }'
plant exchange atomic 'int swap(int v) { return __atomic_exchange_n(&counter, v, __ATOMIC_ACQ_REL); }'
plant fence 'atomic|barrier' 'void fence(void) { __atomic_thread_fence(__ATOMIC_SEQ_CST); }'
plant lock 'calls pthread_mutex_lock' 'void locked(void) { pthread_mutex_lock(&mutex); ++counter; pthread_mutex_unlock(&mutex); }'
plant system-call 'calls getpid' 'int pid(void) { return (int)getpid(); }'
# A cache of an answer, loaded and stored relaxed: plain moves, which only the scan of
# the source sees.
plant relaxed-atomic 'source uses atomic' '#include <stdatomic.h>
static atomic_int cache;
int cached(void) {
  int seen = atomic_load_explicit(&cache, memory_order_relaxed);
  if (!seen) atomic_store_explicit(&cache, seen = 2, memory_order_relaxed);
  return seen;
}'
case "$arch" in
  x86_64)
    plant full-fence barrier 'void fence(void) { __asm__ volatile("mfence" ::: "memory"); }'
    plant load-fence barrier 'void fence(void) { __asm__ volatile("lfence" ::: "memory"); }'
    plant store-fence barrier 'void fence(void) { __asm__ volatile("sfence" ::: "memory"); }'
    plant system-call-instruction 'system call' 'long id(void) { long r; __asm__ volatile("syscall" : "=a"(r) : "a"(39L) : "rcx", "r11", "memory"); return r; }'
    # ff /7, which no x86-64 instruction is.
    plant unreadable-instruction unreadable 'void odd(void) { __asm__ volatile(".byte 0xff, 0xff"); }' ;;
  aarch64)
    plant synchronisation-barrier barrier 'void fence(void) { __asm__ volatile("dsb sy" ::: "memory"); }'
    plant system-call-instruction 'system call' 'long id(void) { register long r __asm__("x0"); register long n __asm__("x8") = 172; __asm__ volatile("svc #0" : "=r"(r) : "r"(n) : "memory"); return r; }'
    # An LSE atomic alone, with no exclusive-load fallback beside it as the compiler's
    # out-of-line atomics have: ldaddal w0, w0, [x1], given as its encoding, which every
    # assembler takes whatever extensions it was told.
    plant lse-atomic atomic 'void add(void) { __asm__ volatile(".inst 0xb8e00020" ::: "x0", "memory"); }'
    plant unreadable-instruction unreadable 'void odd(void) { __asm__ volatile(".inst 0xffffffff"); }' ;;
esac

# Each kind of atomic use, in a source of its own, is refused by the scan, and the
# same words in a comment are not: FOUND is the use the scan must name.
scanned() {
  local name=$1 use=$2 text=$3 found
  printf '%s\n' "$text" >"$work/$name.source"
  found=$(source_atomics "$work/$name.source")
  # Named as the scan names files: from the top of the checkout, where it lies in one.
  grep -q -F "source uses atomic $use in ${work#"$source_dir/"}/$name.source:" <<<"$found" ||
    fail "the scan of the source did not refuse the planted $name as a use of $use: '$found'"
  echo "planted $name refused: $(head -1 <<<"$found")"
}
scanned c11-type _Atomic 'static _Atomic int cache;'
scanned c11-header '<stdatomic.h>' '#include <stdatomic.h>'
scanned cxx-header '<atomic>' '#include <atomic>'
scanned cxx-type std::atomic 'static std::atomic<int> cache{0};'
scanned c11-function atomic_load_explicit 'int seen = atomic_load_explicit(&cache, memory_order_relaxed);'
scanned builtin __atomic_load_n 'int seen = __atomic_load_n(&cache, __ATOMIC_RELAXED);'
scanned legacy-builtin __sync_fetch_and_add 'return __sync_fetch_and_add(&counter, 1); /* a comment */'
scanned after-comment __c11_atomic_load '/* atomic_int in a comment */ return __c11_atomic_load(&cache, 0);'
scanned windows _InterlockedIncrement 'return _InterlockedIncrement(&counter);'
printf '%s\n' '// Uses no std::atomic and no atomic_int.' '/* nor _Atomic,' '   nor <stdatomic.h> */' \
  'int value; // __atomic_ builtins neither' >"$work/comments.source"
found=$(source_atomics "$work/comments.source")
[ -z "$found" ] || fail "the scan of the source took words in comments for atomic uses: $found"
echo "the same words in comments pass the scan"

echo "machine code ($kind disassembler): no atomic, no barrier, no system call, calls out only to ${allowed_calls//|/, }; no atomic in the ${#code_files[@]} source and header files"
