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

# CI's speed gate: bench/run.sh --quick builds the benchmarks as a release does, runs
# every operation beside its floors for a short while, each pair in one process, and
# bounds each ratio against the C library's call by 2.5 times the committed table's.
# Then the gate is shown to refuse what it is for: the measured table with any one
# bounded row made 3 times slower (than this run measured it, or than the table says,
# whichever is slower: a machine may measure a row below the table's ratio), and with
# copies into room made 30 times slower (a byte loop in place of memcpy).
# Usage: check_speed.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
source_dir=$1
scratch=$2
gate=(/usr/bin/python3 "$source_dir/bench/check_bounds.py" --coarse 2.5)
reference="$source_dir/bench/results/table.md"

rm -rf "$scratch"
mkdir -p "$scratch"
"$source_dir/bench/run.sh" --quick "$scratch/build" "$scratch" >"$scratch/gate.log" 2>&1 ||
  { cat "$scratch/gate.log"; fail "an operation is more than 2.5 times slower against its floor"; }
tail -1 "$scratch/gate.log"
closest=$(sed -n 's/^ok    \(.*\): ratio \([0-9.]*\), bound \([0-9.]*\)$/\2 \3 \1/p' "$scratch/gate.log" |
  awk '{ ratio = $1; bound = $2; $1 = $2 = ""; sub(/^  /, "")
    printf "%.2f ratio %s against a bound of %s (%s)\n", ratio / bound, ratio, bound, $0 }' |
  sort -rn | head -1 | cut -d' ' -f2-)

# slower ROW BY: the measured table with the ratio of its ROWth bounded row (not a
# record loop's) BY times the larger of its measured and its committed ratio.
slower() {
  awk -v row="$1" -v by="$2" -F'|' '
    FNR == NR { if ($7 ~ /[0-9]/) committed[$2 "|" $3 "|" $5] = $7; next }
    /^\| [a-z]/ && $7 ~ /[0-9]/ && $5 !~ /record loop/ && ++n == row {
      base = $7 + 0; key = $2 "|" $3 "|" $5
      if ((key in committed) && committed[key] + 0 > base) base = committed[key] + 0
      $7 = sprintf(" %.2f ", base * by) }
    { print }' OFS='|' "$reference" "$scratch/table.md"
}
rows=$(awk -F'|' '/^\| [a-z]/ && $7 ~ /[0-9]/ && $5 !~ /record loop/' "$scratch/table.md" | wc -l)
[ "$rows" -gt 0 ] || fail "the short pass measured no bounded row"
for row in $(seq 1 "$rows"); do
  slower "$row" 3 >"$scratch/slower.md"
  if "${gate[@]}" "$scratch/slower.md" "$reference" >"$scratch/slower.log"; then
    fail "bounded row $row of the short pass, 3 times slower, passed the gate"
  fi
done
awk -F'|' '/^\| copy into room / { $7 = sprintf(" %.2f ", $7 * 30) } { print }' OFS='|' \
  "$scratch/table.md" >"$scratch/byte-loop.md"
if "${gate[@]}" "$scratch/byte-loop.md" "$reference" >"$scratch/byte-loop.log"; then
  fail "copies into room 30 times slower passed the gate"
fi
echo "each of the $rows bounded rows 3 times slower, and copies into room 30 times slower, fail the gate"
echo "REPORT: speed gate: $rows ratios within 2.5 times the committed table's; closest to its bound: $closest"
