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

# Counts the work of every exported function, not its time: a Release build's
# count_pose6_d runs under callgrind, once on the AVX2 path (where the processor has
# AVX2) and once on the SSE2 path (AVX2 and ERMS hidden from glibc), and
# bench/counts.py writes the table of each case's own instructions and calls out of the
# library, per call. Then it compares the table with the committed one
# (bench/results/counts.md, git's HEAD where there is git): every case's own
# instructions within 5%, either way, and the same calls; and it checks the header's
# Time rows against the counts. The counts do not depend on the machine's load, only on
# the compiler, the C library and the build's flags; where those differ from the
# committed table's, it says which and exits 2.
# A run writes its table into OUT_DIR, by default BUILD_DIR/results, never into
# bench/results: --update writes the committed table there, to be committed.
# Usage: bench/count.sh [--update] [BUILD_DIR [OUT_DIR]]   (BUILD_DIR: build-count)
set -euo pipefail
cd "$(dirname "$0")/.."

update=0
if [ "${1:-}" = --update ]; then
  update=1
  shift
fi
python=/usr/bin/python3
build=${1:-build-count}
out=${2:-$build/results}
committed=bench/results/counts.md
if [ "$update" = 1 ]; then
  [ $# -lt 2 ] || { echo "bench/count.sh: --update writes bench/results; give it no OUT_DIR" >&2; exit 1; }
  out=bench/results
elif [ "$(realpath -m "$out")" = "$(realpath -m bench/results)" ]; then
  echo "bench/count.sh: $out holds the committed table; only --update writes there" >&2
  exit 1
fi

# The committed table is of x86-64's two paths; another processor runs other code.
if [ "$(uname -m)" != x86_64 ]; then
  echo "the committed counts do not apply here: they are of x86-64's paths, and this machine is $(uname -m)"
  exit 2
fi

. bench/release-build.sh
release_build "$build" count_pose6_d binutils valgrind

# What was built and what runs it: the compiler that wrote the library (its .comment),
# the flags of the library's C++ source, and valgrind; the C library is the one the load
# reports under valgrind.
library=$(realpath "$build"/libkorvane__rosidl_generator_c.so)
compiler=$(readelf -p .comment "$library" | sed -n 's/^ *\[ *[0-9a-f]*\] *//p' | sort -u | paste -sd ';' -)
[ -n "$compiler" ] || { echo "bench/count.sh: $library names no compiler in its .comment" >&2; exit 1; }
source=$(grep -l -F 'bool korvane__msg__Pose6D__Sequence__copy(' src/*.cpp) ||
  { echo "bench/count.sh: no source in src/ defines the sequence copy" >&2; exit 1; }
source=$(realpath "$source")
flags=$("$python" tools/compile_database.py arguments "$build/compile_commands.json" "$source" |
  tr '\0' '\n' | grep -E '^-(O|m|f(no-)?(tree|unroll|vect|omit)|DNDEBUG|DKORVANE_)' | paste -sd ' ' -) ||
  { echo "bench/count.sh: no flags for $source in $build/compile_commands.json" >&2; exit 1; }
valgrind_version=$(valgrind --version)

# The vector paths this processor runs: AVX2 where it has it, and SSE2, which every
# x86-64 processor has, with glibc told to hide AVX2 (and ERMS, as the unit tests do:
# features_hidden).
. tools/features-hidden.env
flags_seen=" $(awk -F': ' '/^flags/ && !seen { print $2; seen = 1 }' /proc/cpuinfo 2>/dev/null || true) "
paths=()
[[ "$flags_seen" != *" avx2 "* ]] || paths+=(AVX2)
paths+=(SSE2)
dumps=$build/dumps
rm -rf "$dumps"
mkdir -p "$dumps" "$out"
arguments=()
libc=
for path in "${paths[@]}"; do
  environment=()
  [ "$path" = AVX2 ] || environment=("$features_hidden")
  mkdir "$dumps/$path"
  said=$(env "${environment[@]+"${environment[@]}"}" valgrind --tool=callgrind --quiet \
    --callgrind-out-file="$dumps/$path/callgrind.out" "$build/bench/count_pose6_d") ||
    { echo "bench/count.sh: count_pose6_d failed under callgrind on the $path path" >&2; exit 1; }
  libc=${said#glibc }
  arguments+=(--path "$path" "$dumps/$path")
done
"$python" bench/counts.py table --library "$library" "${arguments[@]}" --fact "compiler=$compiler" \
  --fact "C library=glibc $libc" --fact "flags=$flags" --fact "valgrind=$valgrind_version" \
  "$out/counts.md"
rm -rf "$dumps"
echo "counted: $out/counts.md (${paths[*]})"
if [ "$update" = 1 ]; then
  exec "$python" bench/counts.py time-rows include/korvane/msg/pose6_d.h "$out/counts.md"
fi

# The gate compares with the committed table, whatever a run by hand left in the tree.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] &&
  git cat-file -e "HEAD:$committed" 2>/dev/null; then
  git show "HEAD:$committed" >"$out/reference-counts.md"
else
  cp "$committed" "$out/reference-counts.md"
fi
without=()
[[ " ${paths[*]} " == *" AVX2 "* ]] || without=(--without AVX2)
status=0
"$python" bench/counts.py compare "${without[@]+"${without[@]}"}" "$out/counts.md" \
  "$out/reference-counts.md" || status=$?
# The Time rows are held to this run's counts whatever the table says of them.
"$python" bench/counts.py time-rows include/korvane/msg/pose6_d.h "$out/counts.md" ||
  status=1
exit "$status"
