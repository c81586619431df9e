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

# CI's gate on counted work (speed_counts): bench/count.sh counts every exported
# function's own instructions and calls out of the library under callgrind, at four
# record counts on each vector path, and compares them with the committed table
# (bench/results/counts.md). A count does not move with the machine's load, so the gate
# holds each case within 5%. Where the compiler, the C library or the flags differ from
# the table's, the table does not apply: the gate skips, saying which (CI allows that
# only where the run names the category counts, .ci/allowed-skips).
#   check_speed_counts.sh gate
# The gate's own check (speed_counts.planted), on a copy of the source:
#   check_speed_counts.sh planted
# the unchanged library counted twice gives the same table, byte for byte; each plant
# of test/checks/count_plants.txt fails the gate on exactly the cases it lists, on every path
# counted; a table with another compiler does not apply (a skip, naming the compiler);
# a reference without a case, or with one that is not counted, fails; and a Time
# row that says another growth than the counts fails.
# Either takes what every check is given by name (test/checks/lib.sh): the checkout
# whose library it counts (the gate's own check gives the gate its copy so), its
# scratch folder, the jobs of its builds and, for planted, the python3 of the checks.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
mode=${1:-}

# count SOURCE OUT: bench/count.sh of SOURCE, building in $scratch/build, its table in
# OUT; sets status, and its output is in OUT.log.
count() {
  status=0
  "$1/bench/count.sh" "$scratch/build" "$2" >"$2.log" 2>&1 || status=$?
}

if [ "$mode" = gate ]; then
  rm -rf "$scratch"
  mkdir -p "$scratch"
  committed=$(cd "$source_dir" && md5sum bench/results/*)
  count "$source_dir" "$scratch/out"
  cat "$scratch/out.log"
  case "$status" in
    0) ;;
    2) skip "$(grep -m1 'do not apply' "$scratch/out.log")" ;;
    *) fail "the counted work differs from bench/results/counts.md (above)" ;;
  esac
  [ "$(cd "$source_dir" && md5sum bench/results/*)" = "$committed" ] ||
    fail "the count changed bench/results in the source tree"
  cases=$(grep -c '^| .* | [0-9]* | [A-Z0-9]* | ' "$scratch/out/counts.md")
  echo "REPORT: instruction counts: $cases cases as bench/results/counts.md says, $(sed -n 's/^counted: .* (\(.*\))$/paths \1/p' "$scratch/out.log")"
  exit 0
fi

[ "$mode" = planted ] || fail "check_speed_counts.sh: no mode $mode (gate or planted)"
rm -rf "$scratch"
mkdir -p "$scratch/plants"
copy="$scratch/source"
"$source_dir/tools/copy-source.sh" "$source_dir" "$copy" || fail "copy-source.sh failed"
source=$(source_holding 'bool korvane__msg__Pose6D__Sequence__copy(') || exit 1
mapfile -t plants < <("$python3" "$source_dir/test/checks/mutate.py" \
  "$source_dir/test/checks/count_plants.txt" "$copy/$source" "$scratch/plants") ||
  fail "the plants could not be made"
[ ${#plants[@]} -gt 0 ] || fail "test/checks/count_plants.txt gives no plant"
cp "$copy/$source" "$scratch/original"

# The unchanged library, twice: the same counts, to the instruction.
for run in first second; do
  count "$copy" "$scratch/$run"
  [ "$status" = 0 ] || { cat "$scratch/$run.log"; fail "the unchanged library fails the count ($run run)"; }
done
cmp -s "$scratch/first/counts.md" "$scratch/second/counts.md" ||
  { diff "$scratch/first/counts.md" "$scratch/second/counts.md" | head -20
    fail "two counts of the unchanged library differ"; }
paths=$(sed -n 's/^counted: .* (\(.*\))$/\1/p' "$scratch/first.log")
echo "the unchanged library: the same table twice, on paths $paths"

# failing LOG: the cases the gate failed, OPERATION@RECORDS@PATH, one a line (the gate
# writes 1,024; no operation's name holds a comma).
failing() {
  sed -n 's/^FAIL: \(.*\), \([0-9,]*\) records\{0,1\}, \([A-Z0-9]*\): .*/\1@\2@\3/p' "$1" | tr -d , |
    sort -u
}

for line in "${plants[@]}"; do
  read -r name _ verdict cases <<<"$line"
  [ "$verdict" = fails ] || { problem "plant $name lists no cases it fails"; continue; }
  cp "$scratch/plants/$name.cpp" "$copy/$source"
  count "$copy" "$scratch/$name"
  if [ "$status" = 0 ]; then
    problem "plant $name passed the gate"
    continue
  fi
  want=$(IFS=';' read -ra items <<<"$cases"
    for item in "${items[@]}"; do
      operation=${item%@*}
      IFS=',' read -ra records <<<"${item##*@}"
      for count_of in "${records[@]}"; do
        for path in $paths; do echo "$operation@$count_of@$path"; done
      done
    done | sort -u)
  got=$(failing "$scratch/$name.log")
  if [ "$got" != "$want" ]; then
    cat "$scratch/$name.log"
    problem "plant $name failed the gate on other cases than test/checks/count_plants.txt lists:" \
      "$(diff <(echo "$want") <(echo "$got") | sed -n 's/^[<>] //p' | paste -sd ' ' -)"
    continue
  fi
  ratios=$(sed -n 's/^FAIL: .* (×\([0-9.]*\)).*/\1/p' "$scratch/$name.log" | sort -g | sed -n '1p;$p' |
    paste -sd ' ' - | sed 's/^/×/; s/ / to ×/')
  calls=$(grep -c '^FAIL: .*: calls ' "$scratch/$name.log" || true)
  echo "plant $name: fails the gate on its $(wc -l <<<"$got") cases; own instructions ${ratios:-within 5%}, calls changed in $calls"
done
cp "$scratch/original" "$copy/$source"

# A table counted with another compiler does not apply: the gate skips, naming the fact
# that differs.
sed -i 's/^- compiler: .*/- compiler: GCC: (planted) 1.0/' "$copy/bench/results/counts.md"
status=0
output=$(KORVANE_SOURCE_DIR="$copy" KORVANE_SCRATCH_DIR="$scratch/gate-other-compiler" \
  "$copy/test/checks/check_speed_counts.sh" gate 2>&1) || status=$?
says='^SKIP: the committed counts do not apply here: compiler: this build has .*, the table was counted with GCC: (planted) 1.0$'
if [ "$status" != 77 ] || ! grep -q -e "$says" <<<"$output"; then
  echo "$output"
  problem "a table of another compiler gave status $status, not 77 with '$says'"
fi
cp "$source_dir/bench/results/counts.md" "$copy/bench/results/counts.md"

# A reference without one case, and one with a case that is not counted.
table="$scratch/first/counts.md"
grep -v '^| Sequence__copy (growing) | 1024 | SSE2 |' "$table" >"$scratch/short.md"
sed 's/^\(| Sequence__copy (growing) | 1024 | SSE2 |.*\)$/\1\n| Sequence__copy (planted) | 1024 | SSE2 | 10 | none | 10 |/' \
  "$table" >"$scratch/long.md"
for reference in short long; do
  status=0
  "$python3" "$source_dir/bench/counts.py" compare "$table" "$scratch/$reference.md" \
    >"$scratch/$reference.log" || status=$?
  says='Sequence__copy (growing), 1,024 records, SSE2: counted, and not in the table'
  [ "$reference" = short ] || says='Sequence__copy (planted), 1,024 records, SSE2: not counted, and the table has it'
  [ "$status" = 1 ] && grep -q -F "FAIL: $says" "$scratch/$reference.log" ||
    { cat "$scratch/$reference.log"; problem "a reference table $reference of a case did not fail with '$says'"; }
done

# Time rows that say another growth than the counts.
header=include/korvane/msg/pose6_d.h
for plant in 'Sequence__init(:Constant, plus:Linear in `size`, plus' 'Sequence__are_equal(:Linear in the records in use:Constant'; do
  IFS=: read -r function from to <<<"$plant"
  "$python3" - "$copy/$header" "$scratch/time.h" "$function" "$from" "$to" <<'PY'
import sys
header, out, function, old, new = sys.argv[1:]
lines = open(header, encoding='utf-8').read().split('\n')
at = next(i for i, line in enumerate(lines) if function in line and not line.startswith('///'))
row = max(i for i in range(at) if lines[i].startswith('/// Time'))
assert old in lines[row], lines[row]
lines[row] = lines[row].replace(old, new)
open(out, 'w', encoding='utf-8').write('\n'.join(lines))
PY
  status=0
  "$python3" "$source_dir/bench/counts.py" time-rows "$scratch/time.h" "$table" \
    >"$scratch/time.log" || status=$?
  [ "$status" = 1 ] && grep -q "^FAIL: ${function%(}.*Time says \"$to" "$scratch/time.log" ||
    { cat "$scratch/time.log"; problem "a Time row of ${function%(} that says '$to' passed the counts"; }
done

[ "$failed" = 0 ] || exit 1
echo "REPORT: count gate: ${#plants[@]} plants fail it on their cases, a table of another compiler skips it naming the compiler, a table with a case gone or added and two planted Time rows fail"
