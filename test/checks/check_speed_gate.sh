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
# table's ratio), and with every copy into room made 2.6 times slower, each refused by
# name (bench/check_bounds.py writes those tables; check_bench_bounds.sh shows the gate
# refusing a pass with rows gone). Around it: the pass pins to a CPU this process may
# use, compares with the committed table (git's, not what a run by hand left in the
# tree), writes nothing into the source tree, and leaves nothing behind in its TMPDIR
# or its build folder.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder and the python3 of the checks.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
run=("$source_dir/bench/run.sh")
gate=("$python3" "$source_dir/bench/check_bounds.py" --coarse 2.5 --below 262144)
reference="$scratch/reference.md"

rm -rf "$scratch"
mkdir -p "$scratch/tmp"

# The core: within the affinity, for the whole set, its first CPU alone and its last
# alone (where nproc - 1 is 0, outside the set); a BENCH_CPU outside it is refused.
allowed=$("$python3" -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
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
closest=$("${gate[@]}" "$scratch/table.md" "$reference" --closest) ||
  fail "check_bounds.py found no bounded row of the short pass nearest its bound"

# slower ROW BY: the measured table with the bounded row ROW (a number, or every row of
# an operation) BY times the larger of its measured and its committed ratio, in
# slower.md, and the gate refusing each such row by name.
slower() {
  local what row
  what=$("${gate[@]}" "$scratch/table.md" "$reference" --slower "$1" --by "$2" \
    --out "$scratch/slower.md") || fail "bounded row $1 of the short pass could not be made slower"
  if "${gate[@]}" "$scratch/slower.md" "$reference" >"$scratch/slower.log"; then
    fail "$(paste -sd ';' <<<"$what"), $2 times slower, passed the gate"
  fi
  while IFS= read -r row; do
    grep -q -F -e "FAIL: $row: ratio " "$scratch/slower.log" ||
      { cat "$scratch/slower.log"; fail "$row, $2 times slower, was not refused by name"; }
  done <<<"$what"
}
list=$("${gate[@]}" "$scratch/table.md" "$reference" --list) ||
  fail "check_bounds.py did not list the rows the gate bounds"
[ -n "$list" ] || fail "the gate bounds no row"
rows=$(wc -l <<<"$list")
for row in $(seq 1 "$rows"); do
  slower "$row" 3
done
slower "copy into room" 2.6
echo "each of the $rows bounded rows 3 times slower, and copies into room 2.6 times slower, fail the gate by name"
echo "REPORT: speed gate: $rows ratios within 2.5 times the committed table's; closest to its bound: $closest"
