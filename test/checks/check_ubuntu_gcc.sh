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

# The stand-in of Ubuntu 22.04's GCC (tools/ubuntu-gcc) gives what Ubuntu's GCC gives
# by itself: _FORTIFY_SOURCE 2 when optimising, none at -O0 or where the command line
# names _FORTIFY_SOURCE itself, the strong stack protector, CET on x86-64, PIE, stack
# clash probes and the format warnings; and the caller's own flags win over them.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, whose
# tools/ubuntu-gcc it reads, its scratch folder and Debian's gcc-11 (KORVANE_GCC_11);
# its NEEDS finds gcc-11 and g++-11, which the stand-in runs.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
standin=$source_dir/tools/ubuntu-gcc
gcc_11=$(tool gcc-11) || exit 1
rm -rf "$scratch"
mkdir -p "$scratch"

# macro COMPILER MACRO ARGUMENTS...: sets value to what COMPILER's preprocessor gives
# MACRO with ARGUMENTS, or "none"; a warning is a problem.
macro() {
  local compiler=$1 name=$2
  shift 2
  "$compiler" "$@" -dM -E - </dev/null >"$scratch/defines" 2>"$scratch/stderr" ||
    fail "$compiler $* -dM -E failed: $(cat "$scratch/stderr")"
  [ ! -s "$scratch/stderr" ] || problem "$compiler $* warned: $(cat "$scratch/stderr")"
  value=$(sed -n "s/^#define $name //p" "$scratch/defines")
  value=${value:-none}
}

# compiler | arguments | macro | value
while IFS='|' read -r compiler arguments name want; do
  # shellcheck disable=SC2086 # the arguments are words
  # CET is x86-64's; elsewhere the stand-in adds none.
  [ "$name" != __CET__ ] || [ "$HOSTTYPE" = x86_64 ] || want=none
  language=c
  [ "$compiler" = gcc ] || language=c++
  # shellcheck disable=SC2086 # the arguments are words
  macro "$standin/$compiler" "$name" -x $language $arguments
  if [ "$value" = "$want" ]; then
    echo "$compiler $arguments: $name $value"
  else
    problem "$compiler $arguments: $name is $value, not $want as with Ubuntu's GCC"
  fi
done <<'CASES'
gcc|-O2|_FORTIFY_SOURCE|2
g++|-O2|_FORTIFY_SOURCE|2
gcc|-O0|_FORTIFY_SOURCE|none
g++||_FORTIFY_SOURCE|none
gcc|-O|_FORTIFY_SOURCE|2
gcc|-Os|_FORTIFY_SOURCE|2
gcc|-Og|_FORTIFY_SOURCE|2
g++|-O3|_FORTIFY_SOURCE|2
g++|-Ofast|_FORTIFY_SOURCE|2
gcc|-O2 -O0|_FORTIFY_SOURCE|none
gcc|-O0 -O2|_FORTIFY_SOURCE|2
g++|-O2 -U_FORTIFY_SOURCE|_FORTIFY_SOURCE|none
g++|-O2 -U _FORTIFY_SOURCE|_FORTIFY_SOURCE|none
g++|-O2 -D_FORTIFY_SOURCE=3|_FORTIFY_SOURCE|3
gcc|-O2 -D _FORTIFY_SOURCE=1|_FORTIFY_SOURCE|1
g++|-O2 -D_FORTIFY_SOURCE|_FORTIFY_SOURCE|1
gcc|-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3|_FORTIFY_SOURCE|3
gcc|-O2|__SSP_STRONG__|3
g++|-O0|__SSP_STRONG__|3
g++|-O2 -fno-stack-protector|__SSP_STRONG__|none
gcc|-O2 -fstack-protector-all|__SSP_ALL__|2
gcc|-O2|__CET__|3
g++|-O2 -fcf-protection=branch|__CET__|1
gcc|-O2|__pie__|2
g++||__pie__|2
g++|-O2 -fno-pie|__pie__|none
CASES

# What the stand-in adds and Debian's GCC 11 does not: without it, no _FORTIFY_SOURCE.
macro "$gcc_11" _FORTIFY_SOURCE -x c -O2
[ "$value" = none ] || problem "Debian's gcc-11 -O2 gives _FORTIFY_SOURCE $value by itself"

# The flags that have no macro, as the driver passes them on to the compiler proper.
for compiler in gcc g++; do
  passed=$("$standin/$compiler" -### -O2 -c -x c - -o /dev/null 2>&1 </dev/null | grep '/cc1')
  for flag in -fstack-clash-protection -Wformat-security '"-Wformat=1"'; do
    case " $passed " in
      *" $flag "*) ;;
      *) problem "$compiler does not pass $flag on: $passed" ;;
    esac
  done
done

# Where the command line names _FORTIFY_SOURCE, no define of the stand-in's own goes
# before it, as Ubuntu's GCC adds none then.
for arguments in -D_FORTIFY_SOURCE=3 -U_FORTIFY_SOURCE "-D _FORTIFY_SOURCE=1" "-U _FORTIFY_SOURCE"; do
  # shellcheck disable=SC2086 # the arguments are words
  passed=$("$standin/g++" -### -O2 $arguments -c -x c++ - -o /dev/null 2>&1 </dev/null | grep '/cc1')
  case "$passed" in
    *_FORTIFY_SOURCE=2*) problem "g++ -O2 $arguments still adds _FORTIFY_SOURCE=2: $passed" ;;
  esac
done

# A program built and linked with it: a position-independent executable, and the
# format warning Ubuntu's GCC gives on a non-literal format without arguments.
cat >"$scratch/program.c" <<'SOURCE'
#include <stdio.h>
int main(int argc, char **argv) {
  (void)argc;
  printf(argv[0]);
  return 0;
}
SOURCE
"$standin/gcc" -O2 "$scratch/program.c" -o "$scratch/program" 2>"$scratch/warnings" ||
  { cat "$scratch/warnings"; fail "gcc could not build a program"; }
grep -q -- '-Wformat-security' "$scratch/warnings" ||
  problem "gcc gave no -Wformat-security warning for printf(argv[0]): $(cat "$scratch/warnings")"
header=$(readelf -h "$scratch/program")
dynamic=$(readelf -d "$scratch/program")
if ! grep -q 'Type: *DYN' <<<"$header" || ! grep -q 'Flags: .*PIE' <<<"$dynamic"; then
  problem "gcc did not make a position-independent executable: $header $dynamic"
fi
[ "$failed" = 0 ] && echo "the stand-in gives what Ubuntu 22.04's GCC gives by itself"
exit "$failed"
