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

# The gates' own check, on the committed table, of what they are for. The release gate
# (check_bounds.py with bench/results/bounds.tsv): the table passes its bounds, and a
# copy of it with any one bounded ratio raised 1.5 times, or with a bounded row gone,
# is refused by name; a bound that leaves room for a 1.5 times slower library fails
# here. The speed gate (its --coarse mode, as bench/run.sh --quick calls it): a pass
# missing a row of the committed table is refused by name, not passed over.
# Usage: check_bench_bounds.sh SOURCE_DIR PYTHON SCRATCH_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
source_dir=$1
python=$2
scratch=$3
check=("$python" "$source_dir/bench/check_bounds.py")
coarse=("${check[@]}" --coarse 2.5 --below 262144)
table=$source_dir/bench/results/table.md
bounds=$source_dir/bench/results/bounds.tsv

"${check[@]}" "$table" "$bounds" | tail -1

rm -rf "$scratch"
mkdir -p "$scratch"
# Each bounded row in turn, its ratio 1.5 times the table's.
rows=0
while IFS=$'\t' read -r operation records floor bound; do
  rows=$((rows + 1))
  awk -v key="| $operation | $records |" -v floor="$floor" -F'|' '
    index($0, key) == 1 && $5 == " " floor " " { $7 = sprintf(" %.2f ", $7 * 1.5); raised++ }
    { print } END { exit raised != 1 }' OFS='|' "$table" >"$scratch/slower.md" ||
    fail "no row of the table for the bound on $operation, $records records, against $floor"
  if "${check[@]}" "$scratch/slower.md" "$bounds" >"$scratch/slower.log"; then
    fail "$operation, $records records, against $floor, 1.5 times slower, passed its bound $bound"
  fi
  grep -q "^FAIL: $operation, $records records, against $floor: ratio" "$scratch/slower.log" ||
    { cat "$scratch/slower.log"; fail "the gate refused $operation, $records records, 1.5 times slower, but not by name"; }
done < <(grep -v '^#' "$bounds" | grep .)
grep -v '^| are_equal (equal inputs) | 16 |' "$table" >"$scratch/gone.md"
if "${check[@]}" "$scratch/gone.md" "$bounds" >"$scratch/gone.log"; then
  fail "a table without a bounded row passed"
fi
grep -q '^FAIL: are_equal (equal inputs), 16 records, against memcmp: not in the table' "$scratch/gone.log" ||
  { cat "$scratch/gone.log"; fail "the gate refused a table without a bounded row, but not by name"; }
"${coarse[@]}" "$table" "$table" >"$scratch/coarse.log" ||
  { cat "$scratch/coarse.log"; fail "the speed gate refused the committed table against itself"; }
if "${coarse[@]}" "$scratch/gone.md" "$table" >"$scratch/coarse-gone.log"; then
  fail "the speed gate passed over a row the pass did not measure"
fi
grep -q '^FAIL: are_equal (equal inputs), 16 records, against memcmp: not in the table' "$scratch/coarse-gone.log" ||
  { cat "$scratch/coarse-gone.log"; fail "the speed gate refused a missing row, but not by name"; }
echo "each of the $rows bounded ratios 1.5 times higher, and a missing row, are refused; the speed gate refuses a missing row"
