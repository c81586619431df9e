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

# The release gate on the benchmarks: the committed table passes its bounds, and a copy
# of it with one ratio raised past its bound, or with a bounded row gone, is refused.
# Usage: check_bench_bounds.sh SOURCE_DIR PYTHON SCRATCH_DIR
set -euo pipefail
source_dir=$1
python=$2
scratch=$3
check=("$python" "$source_dir/bench/check_bounds.py")
bounds="$source_dir/bench/results/bounds.tsv"

"${check[@]}" "$source_dir/bench/results/table.md" "$bounds" | tail -1

rm -rf "$scratch"
mkdir -p "$scratch"
# The first bounded row: copy into room, 1 record, against memcpy.
sed 's/^| copy into room | 1 | \([0-9.]*\) | memcpy | \([0-9.]*\) | [0-9.]* |$/| copy into room | 1 | \1 | memcpy | \2 | 9.99 |/' \
  "$source_dir/bench/results/table.md" >"$scratch/slower.md"
grep -q '| memcpy | [0-9.]* | 9.99 |$' "$scratch/slower.md" || { echo "FAIL: the ratio could not be raised"; exit 1; }
if "${check[@]}" "$scratch/slower.md" "$bounds" >"$scratch/slower.log"; then
  echo "FAIL: a ratio of 9.99 passed its bound"
  exit 1
fi
grep -q 'FAIL: copy into room, 1 records, against memcpy: ratio 9.99' "$scratch/slower.log" ||
  { cat "$scratch/slower.log"; exit 1; }
grep -v '^| are_equal (equal inputs) | 16 |' "$source_dir/bench/results/table.md" >"$scratch/gone.md"
if "${check[@]}" "$scratch/gone.md" "$bounds" >"$scratch/gone.log"; then
  echo "FAIL: a table without a bounded row passed"
  exit 1
fi
echo "a ratio past its bound and a missing row are both refused"
