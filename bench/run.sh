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
# calloc, realloc), for catastrophic slowdowns on any machine, however loaded.
# Usage: bench/run.sh [--quick] [BUILD_DIR [OUT_DIR]]   (defaults: build-bench, bench/results)
# Set BENCH_CPU to choose the core (default: the last one).
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
if [ "${1:-}" = --quick ]; then
  quick=1
  shift
fi
build=${1:-build-bench}
out=${2:-bench/results}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
processes=5
repetitions=40
if [ "$quick" = 1 ]; then
  processes=3
  repetitions=10
fi

# Debian's python3, as the presets give CMake: ament's CMake modules need its packages,
# where another python3 may come first on PATH.
python=/usr/bin/python3
# rcutils is a sourced ROS 2 installation's where there is one (Humble's, which has no
# librcutils-dev beside it), as for build.sh.
packages=(cmake make gcc g++ libbenchmark-dev python3)
ros_rcutils=0
for prefix in $(echo "${AMENT_PREFIX_PATH:-}" | tr ':' ' '); do
  [ ! -e "$prefix/lib/librcutils.so" ] || ros_rcutils=1
done
[ "$ros_rcutils" = 1 ] || packages+=(librcutils-dev)
tools/install-deps.sh "${packages[@]}"
[ "$quick" = 1 ] || tools/install-deps.sh gnuplot-nox
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DKORVANE_BUILD_EXAMPLES=OFF -DKORVANE_BUILD_BENCHMARKS=ON -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target bench_pose6_d >/dev/null

mkdir -p "$out"
raw=$(mktemp -d)
trap 'rm -rf "$raw"' EXIT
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
  "$python" bench/report.py "$out" "$raw"/*.json >/dev/null
  exec "$python" bench/check_bounds.py --coarse 2.5 "$out/table.md" bench/results/table.md
fi
# Every process describes the machine and repeats the same warnings, such as Debian's
# Google Benchmark saying that it was built as DEBUG (its own build, not this
# library's): each line once, the first process's time and load for all.
awk '{ key = $0 } /^[0-9-]+T[0-9:+-]+$/ { key = "time" } /^Load Average/ { key = "load" }
  !seen[key]++' "$raw/stderr" >&2
"$python" bench/report.py "$out" "$raw"/*.json
gnuplot -e "data='$out/ratios.dat'; output='$out/ratios.png'" bench/ratios.gnuplot
echo "plot: $out/ratios.png"
# A release is blocked by a ratio past its bound (bench/results/bounds.tsv).
"$python" bench/check_bounds.py "$out/table.md" bench/results/bounds.tsv
