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

# Runs the benchmarks on one pinned core and reports each operation next to its floor:
# a table of both times and their ratio, and a PNG plot of ratio against record count;
# then the release gate: every ratio within its bound (bench/results/bounds.tsv).
# --quick is CI's speed gate: three processes of ten runs per operation instead of five
# of forty, none beyond the last-level cache (those rows depend on the processor's
# cache and ERMS, and take most of a run's time), no plot, and coarse bounds: 2.5 times
# each ratio of the committed table against the C library's call (memcpy, memcmp,
# calloc, realloc), for catastrophic slowdowns on any machine, however loaded; a row
# of the committed table that the pass did not measure fails it. The
# committed table is git's (HEAD's bench/results/table.md), or the source tree's where
# there is no git; the pass writes what it compared with as OUT_DIR/reference.md.
# A run writes its table and plot into OUT_DIR, by default BUILD_DIR/results, never into
# bench/results: a full run with --update writes them there, to be committed.
# Usage: bench/run.sh [--quick | --update] [BUILD_DIR [OUT_DIR]]   (BUILD_DIR: build-bench)
#        bench/run.sh --which-cpu   print the core a run would be pinned to, and stop
#        bench/run.sh --load        say whether the machine is busy, and stop
# The release bounds need a quiet machine: a full run says so first when, over a
# second, its core or the CPUs it may use are busy with other work.
# BENCH_CPU chooses the core; by default it is the last of those this process may use
# (its affinity, which taskset or a container's CPU set may narrow).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=full
case "${1:-}" in
  --quick | --update | --which-cpu | --load)
    mode=${1#--}
    shift
    ;;
esac

# Debian's python3, as the presets give CMake: ament's CMake modules need its packages,
# where another python3 may come first on PATH.
python=/usr/bin/python3

quick=0
[ "$mode" != quick ] || quick=1
build=${1:-build-bench}
out=${2:-$build/results}
if [ "$mode" = update ]; then
  [ $# -lt 2 ] || { echo "bench/run.sh: --update writes bench/results; give it no OUT_DIR" >&2; exit 1; }
  out=bench/results
elif [ "$(realpath -m "$out")" = "$(realpath -m bench/results)" ]; then
  echo "bench/run.sh: $out holds the committed table; only --update writes there" >&2
  exit 1
fi
# The core is one this process may run on: nproc - 1 need not be one (under
# taskset -c 2-3 it is 1), so it comes from the affinity itself.
allowed=$("$python" -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
cpu=${BENCH_CPU:-${allowed##* }}
case " $allowed " in
  *" $cpu "*) ;;
  *)
    echo "bench/run.sh: BENCH_CPU=$cpu is not among the CPUs this process may use: $allowed" >&2
    exit 1
    ;;
esac
if [ "$mode" = which-cpu ]; then
  echo "$cpu"
  exit 0
fi

# load: one line, "busy: ..." or "quiet: ...", from the share of a second that the core
# and the CPUs this process may use spent on work (the kernel's /proc/stat, before and
# after). The core busy a tenth of that time, or the CPUs a fifth, is busy.
load() {
  "$python" - "$cpu" $allowed <<'PY'
import sys
import time


def sample():
    times = {}
    with open('/proc/stat') as stat:
        for line in stat:
            fields = line.split()
            if fields[0].startswith('cpu') and fields[0][3:].isdigit():
                values = [int(value) for value in fields[1:9]]
                times[int(fields[0][3:])] = (sum(values), values[3] + values[4])
    return times


core, allowed = int(sys.argv[1]), [int(cpu) for cpu in sys.argv[2:]]
before = sample()
time.sleep(1)
after = sample()
busy = {}
for cpu in allowed:
    if cpu in before and cpu in after:
        total = after[cpu][0] - before[cpu][0]
        idle = after[cpu][1] - before[cpu][1]
        busy[cpu] = 1 - idle / total if total > 0 else 0.0
share = sum(busy.values()) / max(1, len(busy))
verdict = 'busy' if busy.get(core, 0.0) > 0.1 or share > 0.2 else 'quiet'
print('%s: CPU %d was %.0f%% busy, the %d CPUs this process may use %.0f%% on average' % (
    verdict, core, 100 * busy.get(core, 0.0), len(busy), 100 * share))
PY
}
if [ "$mode" = load ]; then
  load
  exit 0
fi
if [ "$mode" != quick ]; then
  seen=$(load)
  case "$seen" in
    busy:*)
      echo "bench/run.sh: the machine is $seen. The release bounds need a quiet machine:" \
        "under load, unchanged code may fail them (docs/speed.md)." >&2
      ;;
  esac
fi

processes=5
repetitions=40
if [ "$quick" = 1 ]; then
  processes=3
  repetitions=10
fi

. bench/release-build.sh
plot=()
[ "$quick" = 1 ] || plot=(gnuplot-nox)
release_build "$build" bench_pose6_d "${plot[@]+"${plot[@]}"}"

mkdir -p "$out"
# Each process's report, in the build folder; gone when the script ends, however.
raw=$build/bench-reports
rm -rf "$raw"
mkdir -p "$raw"
trap 'rm -rf "$raw"' EXIT
echo "pinned to CPU $cpu, of those this process may use: $allowed"
# Each operation and its floor share a process of their own, run in random order
# within it, so that what one pair leaves in the heap does not tilt another, and so
# that both see the same drift of the machine's speed.
pairs=$("$python" bench/report.py --pairs)
if [ "$quick" = 1 ]; then
  pairs=$(echo "$pairs" | grep -v -E '/(262144|1048576)\$$')
fi
for pair in $pairs; do
  for attempt in $(seq 1 "$processes"); do
    taskset -c "$cpu" "$build/bench/bench_pose6_d" --benchmark_filter="$pair" \
      --benchmark_repetitions="$repetitions" --benchmark_min_time=0.01 \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
      --benchmark_out="$raw/$(echo "$pair" | md5sum | cut -c1-8)-$attempt.json" \
      --benchmark_out_format=json >/dev/null 2>>"$raw/stderr" ||
      { cat "$raw/stderr" >&2; exit 1; }
  done
done
if [ "$quick" = 1 ]; then
  # The gate compares with the committed table, whatever a run by hand left in the tree.
  # A copy of the source inside another checkout (a build folder's) is not git's.
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] &&
    git cat-file -e HEAD:bench/results/table.md 2>/dev/null; then
    git show HEAD:bench/results/table.md >"$out/reference.md"
  else
    cp bench/results/table.md "$out/reference.md"
  fi
  "$python" bench/report.py --cpu "$cpu" "$out" "$raw"/*.json >/dev/null
  "$python" bench/check_bounds.py --coarse 2.5 --below 262144 "$out/table.md" "$out/reference.md"
  exit
fi
# Every process describes the machine and repeats the same warnings, such as Debian's
# Google Benchmark saying that it was built as DEBUG (its own build, not this
# library's): each line once, the first process's time and load for all.
awk '{ key = $0 } /^[0-9-]+T[0-9:+-]+$/ { key = "time" } /^Load Average/ { key = "load" }
  !seen[key]++' "$raw/stderr" >&2
"$python" bench/report.py --cpu "$cpu" "$out" "$raw"/*.json
gnuplot -e "data='$out/ratios.dat'; output='$out/ratios.png'" bench/ratios.gnuplot
echo "plot: $out/ratios.png"
# A release is blocked by a ratio past its bound (bench/results/bounds.tsv).
if ! "$python" bench/check_bounds.py "$out/table.md" bench/results/bounds.tsv; then
  case "$seen" in
    busy:*) echo "bench/run.sh: the run began on a busy machine ($seen): run it again on a quiet one" >&2 ;;
  esac
  exit 1
fi
