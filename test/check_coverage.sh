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

# Line and branch coverage of the library's source (src/), with gcc's gcov and gcovr:
#   reset SOURCE_DIR BUILD_DIR
#       forget the counts of earlier runs, before the suite runs
#   suite SOURCE_DIR BUILD_DIR CMAKE_ARGS...
#       configure a coverage build of one vector path, build it and run its suite
#   report SOURCE_DIR OUT_DIR PATH:GCOV:BUILD_DIR...
#       for each coverage build (its vector path, the gcov of its compiler, its
#       folder), print the figures, write an HTML report into
#       OUT_DIR/<path>/index.html, and fail unless every line and every branch of the
#       source that build compiles ran in some test. Code that cannot run is marked in
#       the source (GCOVR_EXCL_*), each with the reason, and shown never to run: with
#       the markers off, gcov counts no run of a line of the region past its guard.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
mode=$1
source_dir=$2
shift 2

case "$mode" in
  reset)
    find "$1" -path "$1/test/coverage" -prune -o -name '*.gcda' -print | xargs -r rm -f
    ;;
  suite)
    build=$1
    shift
    mkdir -p "$build"
    configure_or_fail "$build.log" -S "$source_dir" -B "$build" -DKORVANE_COVERAGE=ON \
      -DBUILD_TESTING=ON -DKORVANE_BUILD_BENCHMARKS=OFF -DKORVANE_WARNINGS_AS_ERRORS=ON "$@"
    grep 'korvane vector path' "$build.log"
    build_or_fail "$build.log" "$build" --parallel "$(nproc)"
    find "$build" -name '*.gcda' -delete
    ctest --test-dir "$build" --parallel "$(nproc)" --output-on-failure | tail -3
    ;;
  report)
    out=$1
    shift
    rm -rf "$out"
    status=0
    for entry in "$@"; do
      path=${entry%%:*}
      build=${entry#*:}
      gcov=${build%%:*}
      build=${build#*:}
      mkdir -p "$out/$path"
      echo "=== $path path ($build)"
      # A build's own counts, not those of the builds made inside it: the lines (and
      # the HTML report), then the branches, each table with what did not run.
      common=(--root "$source_dir" --filter "$source_dir/src/" --object-directory "$build"
        --exclude-directories "$build/test/coverage"
        --exclude-unreachable-branches --exclude-throw-branches --gcov-executable "$gcov")
      gcovr "${common[@]}" --txt - --html-details "$out/$path/index.html" \
        --fail-under-line 100 "$build" || status=1
      summary=$(gcovr "${common[@]}" --branches --print-summary --fail-under-branch 100 "$build") ||
        status=1
      echo "$summary"
      # The excluded regions, counted as if unmarked: each says why it cannot run, starts
      # with its guard (an if, which runs), and no line after the guard ran in any test.
      gcovr "${common[@]}" --no-markers --json "$out/$path/unmarked.json" "$build" ||
        status=1
      python3 "$(dirname "$0")/coverage_exclusions.py" "$source_dir" "$out/$path/unmarked.json" ||
        status=1
      # One line for test.sh's report.
      echo "REPORT: coverage of src/ on the $path path: $(echo "$summary" |
        sed -n 's/^\(lines\|branches\): \([0-9.]*%\) (\([0-9]*\) out of \([0-9]*\))/\1 \2 (\3 of \4)/p' |
        paste -sd ',' | sed 's/,/, /')"
    done
    echo "HTML reports: $out/<path>/index.html"
    [ "$status" = 0 ] || fail "a line or branch of src/ ran in no test, or an excluded one ran (see above)"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
