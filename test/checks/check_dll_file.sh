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

# Checks a built DLL against what Windows callers and the loader rely on: its name,
# exactly the exported functions, imports from rcutils.dll and the C runtime's
# and Windows' own DLLs alone, and ASLR with high-entropy addresses and NX. Then what
# each toolchain adds:
#   mingw  MinGW-w64's build: the C runtime is msvcrt.dll, every export starts
#          with the landing pad (endbr64) that -fcf-protection compiles in, and the
#          library's own code calls the stack protector's __stack_chk_fail (linked
#          in from libssp, so not an import). Windows
#          enforces none of CET's landing pads, and MinGW-w64's linker cannot set the
#          CET mark, so this only shows that the flag reached the code.
#   msvc   Visual Studio's ABI (clang-cl and lld-link): the Universal C runtime and
#          vcruntime, the control-flow guard (GUARD_CF, with its table of call
#          targets) and the CET mark (CET_COMPAT), which lets Windows keep a shadow
#          stack for the DLL's code.
# Usage: check_dll_file.sh mingw|msvc
# It takes what every check is given by name (test/checks/lib.sh): the DLL
# (KORVANE_LIBRARY_FILE) and an objdump that reads PE files (KORVANE_OBJDUMP); for msvc,
# llvm-readobj (KORVANE_LLVM_READOBJ, which the caller's NEEDS finds), which reads the
# CET mark that GNU objdump does not decode.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_inputs KORVANE_LIBRARY_FILE KORVANE_OBJDUMP
dll=$KORVANE_LIBRARY_FILE
objdump=$KORVANE_OBJDUMP
abi=${1:-}

[ "$(basename "$dll")" = korvane__rosidl_generator_c.dll ] ||
  problem "the DLL is named $(basename "$dll"), not korvane__rosidl_generator_c.dll"

# The functions the public headers export, as the linker map names them.
expected_exports=$(exported_functions) || exit 1
export_count=$(echo "$expected_exports" | wc -l)

# The DLLs it may load, besides rcutils for the default allocator. MinGW-w64's: the C
# runtime and the kernel, which every MinGW-w64 DLL needs, and ADVAPI32 for the
# system's random numbers, from which the stack protector's code draws its guard.
# Visual Studio's: the Universal C runtime (ucrtbase, or its api-ms-win-crt-* parts),
# vcruntime and the kernel.
case "$abi" in
  mingw) allowed_imports='^(ADVAPI32|KERNEL32|msvcrt|rcutils)\.dll$' ;;
  msvc) allowed_imports='^(KERNEL32|ucrtbase|vcruntime140|api-ms-win-crt-[a-z0-9-]+|rcutils)\.dll$' ;;
  *) fail "unknown ABI '$abi', not mingw or msvc" ;;
esac

headers=$("$objdump" -p "$dll") || fail "$objdump cannot read $dll"

# The name pointer table: "[ordinal] name" lines after its heading.
exports=$(echo "$headers" | awk '/\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
  table && /^\t\[ *[0-9]+\] / { print $NF; next } table && NF == 0 { table = 0 }' | LC_ALL=C sort)
if [ "$exports" != "$expected_exports" ]; then
  problem "exported names differ from the $export_count functions of the headers:"
  diff <(echo "$expected_exports") <(echo "$exports") || true
fi

imports=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | LC_ALL=C sort -u)
unexpected=$(echo "$imports" | grep -v -i -E "$allowed_imports" || true)
[ -z "$unexpected" ] || problem "imports DLLs beyond rcutils.dll, the C runtime's and Windows' own: $unexpected"
grep -q -x rcutils.dll <<<"$imports" || problem "does not import rcutils.dll"

flags="DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT"
[ "$abi" = mingw ] || flags="$flags GUARD_CF"
for flag in $flags; do
  grep -q -w "$flag" <<<"$headers" || problem "DllCharacteristics lacks $flag"
done

if [ "$abi" = msvc ]; then
  readobj=$(tool llvm-readobj) || exit 1
  grep -q 'IMAGE_DLL_CHARACTERISTICS_EX_CET_COMPAT' <<<"$("$readobj" --coff-debug-directory "$dll")" ||
    problem "the DLL lacks the CET mark (CET_COMPAT)"
  # The guard's table lists the DLL's own functions that may be called indirectly:
  # the exports at least.
  targets=$("$readobj" --coff-load-config "$dll" | sed -n 's/^ *GuardCFFunctionCount: //p')
  [ "${targets:-0}" -ge "$export_count" ] ||
    problem "the guard's table lists ${targets:-no} call targets, fewer than the $export_count exports"
  if [ "$failed" = 0 ]; then
    echo "$(basename "$dll"): the $export_count exports; imports $(echo $imports); ASLR (high" \
      "entropy), NX, the control-flow guard ($targets call targets) and the CET mark"
  fi
  exit "$failed"
fi

# Each export's first instruction, at the address the export table gives.
image_base=$(echo "$headers" | awk '$1 == "ImageBase" { print $2 }')
while read -r name rva; do
  address=$(printf '0x%x' $((0x$image_base + 0x$rva)))
  # (An objdump that cannot read the file leaves first empty, which fails below.)
  first=$("$objdump" -d --start-address="$address" --stop-address="$((address + 4))" "$dll" |
    awk -F'\t' 'NF >= 3 { print $3; exit }' || true)
  case "$first" in
    endbr64*) ;;
    *) problem "$name starts with '$first', not endbr64" ;;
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

# -fstack-protector-strong: guarded functions of the library call the failure
# handler. libssp's code is in the DLL whatever the flags, since the fortified calls
# need it too, so only the calls into it from outside libssp are counted.
guarded=$("$objdump" -d --no-show-raw-insn "$dll" | awk '
  /^[0-9a-f]+ <.*>:$/ { function_name = substr($2, 2, length($2) - 3) }
  /call.*<__stack_chk_fail>/ && function_name !~ /^__(stack_)?chk_fail/ { print function_name }' |
  sort -u | wc -l)
[ "$guarded" -gt 0 ] || problem "no function calls __stack_chk_fail: built without -fstack-protector-strong"

if [ "$failed" = 0 ]; then
  echo "$(basename "$dll"): the $export_count exports, each starting with endbr64; imports" \
    "$(echo $imports); ASLR (high entropy) and NX; $guarded functions guarded by the stack protector"
fi
exit "$failed"
