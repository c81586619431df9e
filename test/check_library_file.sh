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
# on: exactly the twelve exported functions, no dependency beyond rcutils and libc,
# no glibc symbol newer than the vector path needs, the configured RUNPATH, and a
# position-independent file named by its own SONAME. Then the hardening: read-only
# relocations bound at load, a non-executable stack, and a control-flow landing pad
# (endbr64 on x86-64, bti or paciasp on AArch64) at the start of every export.
# readelf and od read any architecture's files.
# Usage: check_library_file.sh LIBRARY EXPECTED_RUNPATH ARCH GLIBC_NEEDED
set -u
. "$(dirname "$0")/lib.sh"
library=$1
expected_runpath=$2
arch=$3
glibc_needed=$4

# The twelve functions, as the linker map names them.
expected_exports=$(exported_functions)

# Defined dynamic symbols: value, type and name of each.
symbols=$(readelf --dyn-syms -W "$library" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" && NF >= 8 {
  name = $8; sub(/@.*/, "", name); print $2, $4, name }')
exports=$(echo "$symbols" | awk '{print $3}' | LC_ALL=C sort)
if [ "$exports" != "$expected_exports" ]; then
  problem "exported symbols differ from the twelve functions:"
  diff <(echo "$expected_exports") <(echo "$exports")
fi
not_functions=$(echo "$symbols" | awk '$2 != "FUNC"')
[ -z "$not_functions" ] || problem "exports that are not functions: $not_functions"

dynamic=$(readelf -d "$library")
needed=$(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
grep -q '^librcutils\.so' <<<"$needed" || problem "librcutils is not NEEDED"
# On AArch64 the stack protector's guard value lives in the dynamic loader.
unexpected=$(echo "$needed" | grep -v -E '^(librcutils\.so(\..*)?|libc\.so\.6|ld-linux-[a-z0-9-]+\.so\.[0-9]+)$')
[ -z "$unexpected" ] || problem "NEEDED beyond rcutils, libc and the loader: $unexpected"

glibc_newest=$(readelf -V -W "$library" | grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' |
  sort -V | tail -1)
if [ -n "$glibc_needed" ] && [ "$glibc_newest" != "$glibc_needed" ]; then
  problem "needs GLIBC_$glibc_newest, expected GLIBC_$glibc_needed for this path"
fi

runpath=$(echo "$dynamic" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "$expected_runpath" ] || problem "RUNPATH is '$runpath', expected '$expected_runpath'"
grep -q '(RPATH)' <<<"$dynamic" && problem "an old-style RPATH is recorded"
soname=$(echo "$dynamic" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libkorvane__rosidl_generator_c.so" ] || problem "SONAME is '$soname'"
grep -q 'TEXTREL' <<<"$dynamic" && problem "text relocations: not position-independent"
readelf -h "$library" | grep -q 'Type:.*DYN' || problem "not a shared object"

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
    first=$([ -n "$at" ] && od -An -tx1 -j "$at" -N4 "$library" | tr -d ' \n')
    grep -q -x -E "$landing" <<<"$first" ||
      problem "$name starts with bytes '$first', not a landing pad ($landing)"
  done <<<"$symbols"
fi

if [ "$failed" = 0 ]; then
  echo "library file: $(echo "$exports" | wc -l) exports; NEEDED: $(echo $needed);" \
    "RUNPATH: $runpath; newest glibc: $glibc_newest; relro, now, noexecstack, landing pads"
fi
exit "$failed"
