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
# A busy loop on the core makes run.sh --load, which a full run asks first, say that
# the machine is busy. Then the gate is shown to refuse what it is for: the measured
# table with any one bounded row made 3 times slower (than this run measured it, or
# than the table says, whichever is slower: a machine may measure a row below the
# table's ratio), with every copy into room made 2.6 times slower, and with the rows of
# one benchmark gone (a row not measured is not a row passed). Around it: the pass pins
# to a CPU this process may use, compares with the committed table (git's, not what a
# run by hand left in the tree), writes nothing into the source tree, and leaves
# nothing behind in its TMPDIR or its build folder.
# Usage: check_speed.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
source_dir=$1
scratch=$2
run=("$source_dir/bench/run.sh")
gate=(/usr/bin/python3 "$source_dir/bench/check_bounds.py" --coarse 2.5 --below 262144)
reference="$scratch/reference.md"

rm -rf "$scratch"
mkdir -p "$scratch/tmp"

# The core: within the affinity, for the whole set, its first CPU alone and its last
# alone (where nproc - 1 is 0, outside the set); a BENCH_CPU outside it is refused.
allowed=$(/usr/bin/python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
for set in "$(echo "$allowed" | tr ' ' ',')" "${allowed%% *}" "${allowed##* }"; do
  cpu=$(taskset -c "$set" "${run[@]}" --which-cpu) || fail "run.sh --which-cpu failed under taskset -c $set"
  case ",$set," in
    *",$cpu,"*) ;;
    *) fail "under taskset -c $set, run.sh would pin to CPU $cpu, which the process may not use" ;;
  esac
done
if [ "$allowed" != "${allowed##* }" ]; then
  if BENCH_CPU=${allowed%% *} taskset -c "${allowed##* }" "${run[@]}" --which-cpu >/dev/null 2>&1; then
    fail "run.sh took BENCH_CPU=${allowed%% *} under taskset -c ${allowed##* }"
  fi
fi
# A full run says when the machine is busy: with a busy loop on its core, --load does.
core=$("${run[@]}" --which-cpu)
taskset -c "$core" timeout 5 sh -c 'while :; do :; done' &
busy_loop=$!
sleep 0.5
seen=$("${run[@]}" --load) || fail "run.sh --load failed"
kill "$busy_loop" 2>/dev/null || true
wait "$busy_loop" 2>/dev/null || true
case "$seen" in
  busy:*) echo "with a busy loop on CPU $core, run.sh --load says $seen" ;;
  *) fail "with a busy loop on CPU $core, run.sh --load says '$seen', not busy" ;;
esac
# Only --update writes the committed table. The run is refused before it could start:
# were bench/results taken, it would stop at the core, and say something else.
if BENCH_CPU=none "${run[@]}" --quick "$scratch/build" "$source_dir/bench/results" >"$scratch/refused.log" 2>&1; then
  fail "run.sh --quick wrote into bench/results without --update"
fi
grep -q 'only --update writes there' "$scratch/refused.log" ||
  { cat "$scratch/refused.log"; fail "run.sh did not say why it refused bench/results"; }

committed=$(cd "$source_dir" && md5sum bench/results/*)
TMPDIR="$scratch/tmp" "${run[@]}" --quick "$scratch/build" "$scratch" >"$scratch/gate.log" 2>&1 ||
  { cat "$scratch/gate.log"; fail "an operation is more than 2.5 times slower against its floor"; }
grep '^pinned to CPU ' "$scratch/gate.log"
tail -1 "$scratch/gate.log"
[ "$(cd "$source_dir" && md5sum bench/results/*)" = "$committed" ] ||
  fail "the short pass changed bench/results in the source tree"
[ -z "$(ls -A "$scratch/tmp")" ] || fail "the short pass left files in its TMPDIR: $(ls -A "$scratch/tmp")"
[ ! -e "$scratch/build/bench-reports" ] || fail "the short pass left its reports in $scratch/build/bench-reports"
if [ "$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$source_dir" && pwd -P)" ]; then
  git -C "$source_dir" show HEAD:bench/results/table.md | cmp -s - "$reference" ||
    fail "the short pass compared with another table than HEAD's bench/results/table.md"
fi
closest=$(sed -n 's/^ok    \(.*\): ratio \([0-9.]*\), bound \([0-9.]*\)$/\2 \3 \1/p' "$scratch/gate.log" |
  awk '{ ratio = $1; bound = $2; $1 = $2 = ""; sub(/^  /, "")
    printf "%.2f ratio %s against a bound of %s (%s)\n", ratio / bound, ratio, bound, $0 }' |
  sort -rn | head -1 | cut -d' ' -f2-)

# slower ROW BY: the measured table with the ratio of its ROWth bounded row (not a
# record loop's; every copy into room where ROW is 0) BY times the larger of its
# measured and its committed ratio.
slower() {
  awk -v row="$1" -v by="$2" -F'|' '
    FNR == NR { if ($7 ~ /[0-9]/) committed[$2 "|" $3 "|" $5] = $7; next }
    /^\| [a-z]/ && $7 ~ /[0-9]/ && $5 !~ /record loop/ &&
      (++n == row || (row == 0 && $2 == " copy into room ")) {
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
slower 0 2.6 >"$scratch/copies.md"
if "${gate[@]}" "$scratch/copies.md" "$reference" >"$scratch/copies.log"; then
  fail "copies into room 2.6 times slower passed the gate"
fi
[ "$(grep -c '^FAIL: copy into room' "$scratch/copies.log")" = \
  "$(grep -c '^| copy into room | [0-9]* | [0-9.]* | memcpy |' "$scratch/copies.md")" ] ||
  { cat "$scratch/copies.log"; fail "not every copy into room 2.6 times slower failed the gate"; }
# The rows of one benchmark gone, as when its BENCHMARK line is deleted.
grep -v '^| are_equal ' "$scratch/table.md" >"$scratch/gone.md"
if "${gate[@]}" "$scratch/gone.md" "$reference" >"$scratch/gone.log"; then
  fail "a pass that did not measure are_equal passed the gate"
fi
grep -q '^FAIL: are_equal (equal inputs), 16 records, against memcmp: not in the table' "$scratch/gone.log" ||
  { cat "$scratch/gone.log"; fail "the gate did not name the are_equal row the pass did not measure"; }
echo "each of the $rows bounded rows 3 times slower, copies into room 2.6 times slower, and a pass without are_equal fail the gate"
echo "REPORT: speed gate: $rows ratios within 2.5 times the committed table's; closest to its bound: $closest"
