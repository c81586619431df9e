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

# Checks the built DLL against what Windows callers and the loader rely on: its name,
# exactly the twelve exported functions, imports from rcutils.dll and Windows' own
# DLLs alone, ASLR with high-entropy addresses and NX, and a CET landing pad (endbr64)
# at the start of every export.
# Usage: check_dll_file.sh DLL OBJDUMP
set -u
dll=$1
objdump=$2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

[ "$(basename "$dll")" = korvane__rosidl_generator_c.dll ] ||
  fail "the DLL is named $(basename "$dll"), not korvane__rosidl_generator_c.dll"

# The twelve functions, as the linker map names them.
expected_exports=$(sed -n 's/^ *\(korvane__msg__Pose6D__[A-Za-z_]*\);$/\1/p' \
  "$(dirname "$0")/../src/libkorvane__rosidl_generator_c.map" | LC_ALL=C sort)
[ "$(echo "$expected_exports" | wc -l)" = 12 ] || fail "the linker map does not name twelve functions"

# The DLLs it may load: the C runtime and the kernel, which every MinGW-w64 DLL needs;
# ADVAPI32 for the system's random numbers, from which the stack protector's code
# draws its guard; and rcutils for the default allocator.
allowed_imports="ADVAPI32.dll
KERNEL32.dll
msvcrt.dll
rcutils.dll"

headers=$("$objdump" -p "$dll") || { echo "FAIL: $objdump cannot read $dll"; exit 1; }

# The name pointer table: "[ordinal] name" lines after its heading.
exports=$(echo "$headers" | awk '/\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
  table && /^\t\[ *[0-9]+\] / { print $NF; next } table && NF == 0 { table = 0 }' | LC_ALL=C sort)
if [ "$exports" != "$expected_exports" ]; then
  fail "exported names differ from the twelve functions:"
  diff <(echo "$expected_exports") <(echo "$exports")
fi

imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | LC_ALL=C sort -u)
unexpected=$(comm -23 <(echo "$imports") <(echo "$allowed_imports"))
[ -z "$unexpected" ] || fail "imports DLLs beyond rcutils.dll and Windows' own: $unexpected"
echo "$imports" | grep -q -x rcutils.dll || fail "does not import rcutils.dll"

for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  echo "$headers" | grep -q -w "$flag" || fail "DllCharacteristics lacks $flag"
done

# Each export's first instruction, at the address the export table gives.
image_base=$(echo "$headers" | awk '$1 == "ImageBase" { print $2 }')
while read -r name rva; do
  address=$(printf '0x%x' $((0x$image_base + 0x$rva)))
  first=$("$objdump" -d --start-address="$address" --stop-address="$((address + 4))" "$dll" |
    awk -F'\t' 'NF >= 3 { print $3; exit }')
  case "$first" in
    endbr64*) ;;
    *) fail "$name starts with '$first', not endbr64" ;;
  esac
done < <(echo "$headers" | awk '
  /^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
  /^Export Address Table/ { addresses = 1; next }
  addresses && /^\t\[ *[0-9]+\] \+base\[ *[0-9]+\] [0-9a-f]+ Export RVA/ {
    index_ = $2; gsub(/[^0-9]/, "", index_); rva[index_] = $5; next }
  addresses && NF == 0 { addresses = 0 }
  names && /^\t\[ *[0-9]+\] / { ordinal = $0; sub(/^\t\[ */, "", ordinal); sub(/\].*/, "", ordinal)
    print $NF, rva[ordinal]; next }
  names && NF == 0 { names = 0 }')

if [ "$failed" = 0 ]; then
  echo "$(basename "$dll"): the twelve exports, each starting with endbr64; imports" \
    "$(echo $imports); ASLR (high entropy) and NX"
fi
exit "$failed"
