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
# hardening: the stack protector's import, read-only relocations bound at load, a
# non-executable stack, a control-flow landing pad (endbr64 on x86-64, bti or paciasp
# on AArch64) at the start of every export, and the CET or PAC and BTI bits of the
# property note where the file has one. Flags that leave no mark of their own in the
# file (stack clash probes, which GCC emits only for frames far larger than the
# library's) are read from the library's compile commands. Last, no initialiser of the
# library's own: loading the file runs only the start-up files' frame_dummy.
# readelf and od read any architecture's files.
# Usage: check_library_file.sh LIBRARY PROMISED_RUNPATH ARCH GLIBC_NEEDED
#          [COMPILE_COMMANDS STACK_CLASH BUILD_RUNPATH]
# COMPILE_COMMANDS is the build's compile_commands.json, STACK_CLASH true where the
# compiler has -fstack-clash-protection, BUILD_RUNPATH the build's KORVANE_RUNPATH,
# named when it differs from the promise.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
library=$1
promised_runpath=$2
arch=$3
glibc_needed=$4
compile_commands=${5:-}
stack_clash=${6:-}
build_runpath=${7:-$promised_runpath}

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
echo "$dynamic" | grep -E '\(FLAGS(_1)?\)' | grep -q -E 'BIND_NOW|NOW' ||
  problem "not bound at load (no BIND_NOW): relocations stay writable"
stack=$(echo "$segments" | awk '$1 == "GNU_STACK" {print $7}')
[ "$stack" = "RW" ] || problem "GNU_STACK is '$stack', not RW (non-executable)"

# The landing pad is read as the instruction's bytes at each export's place in the
# file, so that no disassembler's spelling matters: endbr64 (f3 0f 1e fa) on x86-64;
# on AArch64, bti c (d503245f), bti jc (d50324df) or paciasp (d503233f, itself a
# landing pad), stored little-endian.
case "$arch" in
  x86_64) landing='f30f1efa' ;;
  aarch64) landing='5f2403d5|df2403d5|3f2303d5' ;;
  *) landing='' ;;
esac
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
if [ -n "$landing" ]; then
  while read -r value _ name; do
    at=$(file_offset $((16#$value)))
    first=""
    [ -z "$at" ] || first=$(od -An -tx1 -j "$at" -N4 "$library" | tr -d ' \n')
    grep -q -x -E "$landing" <<<"$first" ||
      problem "$name starts with bytes '$first', not a landing pad ($landing)"
  done <<<"$symbols"
fi

# The property note that lets a process turn CET, or PAC and BTI, on. It needs every
# object of the file built for it, the start-up files included, and Debian's are not:
# a file here carries no note, and the landing pads above show the flag. Where the
# toolchain gives a note, it must hold both bits.
notes=$(readelf -n -W "$library")
case "$arch" in
  x86_64) properties='IBT SHSTK' ;;
  aarch64) properties='BTI PAC' ;;
  *) properties='' ;;
esac
note='no property note'
if grep -q 'feature:' <<<"$notes"; then
  feature=$(grep 'feature:' <<<"$notes")
  note="property note: $(echo $feature | sed 's/.*feature: *//')"
  for property in $properties; do
    grep -q -w "$property" <<<"$feature" || problem "the property note lacks $property: $feature"
  done
fi

# The flags read from the compile commands of the library's own objects.
if [ -n "$compile_commands" ]; then
  commands=$(grep '"command"' "$compile_commands" | grep 'korvane__rosidl_generator_c\.dir/' || true)
  [ -n "$commands" ] || problem "no compile command of the library in $compile_commands"
  required='-fstack-protector-strong'
  case "$stack_clash" in
    1|ON|TRUE|YES|Y|on|true|yes) required+=' -fstack-clash-protection' ;;
  esac
  case "$arch" in
    x86_64) required+=' -fcf-protection=full' ;;
    aarch64) required+=' -mbranch-protection=standard' ;;
  esac
  while read -r command; do
    object=$(sed -n 's/.* -o \([^ ]*\) .*/\1/p' <<<"$command")
    for flag in $required; do
      grep -q -- " $flag " <<<"$command " || problem "$(basename "$object") is compiled without $flag"
    done
  done <<<"$commands"
fi

# No initialiser of the library's own. Each entry of .init_array (and of .ctors and
# .preinit_array, which GCC no longer fills) is a relocation at the entry's place; it
# must point at the start-up files' frame_dummy (the sanitizer builds, whose module
# constructors add entries, do not run this test). A namespace-scope object with a
# dynamic initialiser, or a constructor function, adds an entry and is named here.
sections=$(readelf -S -W "$library")
symbol_table=$(readelf -s -W "$library" | awk '$1 ~ /^[0-9]+:$/ && $4 == "FUNC" { print $2, $8 }')
grep -q '\.symtab' <<<"$sections" || problem "no symbol table to name the initialisers by"
relocations=$(readelf -r -W "$library" | awk '$1 ~ /^[0-9a-f]+$/ && $3 ~ /_RELATIVE$/ { print $1, $4 }')
initialisers=0
while read -r section address size; do
  [ -n "$section" ] || continue
  start=$((16#$address)) entries=0
  while read -r offset target; do
    [ $((16#$offset)) -ge "$start" ] && [ $((16#$offset)) -lt $((start + 16#$size)) ] || continue
    entries=$((entries + 1))
    target=$(printf '%016x' $((16#$target)))
    name=$(awk -v target="$target" '$1 == target { print $2; exit }' <<<"$symbol_table")
    [ "$name" = frame_dummy ] ||
      problem "$section runs ${name:-code at 0x$target} at load: an initialiser of the library's own"
  done <<<"$relocations"
  # An entry bound another way than by a relative relocation is not read above.
  [ "$entries" -eq $((16#$size / 8)) ] ||
    problem "$section has $((16#$size / 8)) entries, $entries of them read as start-up code"
  initialisers=$((initialisers + entries))
done < <(awk '{ sub(/^ *\[ *[0-9]+\] /, "") }
  $1 ~ /^\.(init_array|ctors|preinit_array)$/ { print $1, $3, $5 }' <<<"$sections")

if [ "$failed" = 0 ]; then
  echo "library file: $(echo "$exports" | wc -l) exports; NEEDED: $(echo $needed);" \
    "RUNPATH: $runpath; newest glibc: $glibc_newest; stack protector, relro, now, noexecstack," \
    "landing pads; $note; $initialisers start-up initialiser(s)"
  [ -n "$compile_commands" ] && echo "compiled with: $required"
  true
fi
exit "$failed"
