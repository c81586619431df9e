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

# Line and branch coverage of the library's source (src/), with the gcov of the
# compiler that built it (gcc's gcov, or LLVM's llvm-cov gcov for clang) and gcovr 5.0
# or later (Ubuntu 22.04's):
#   reset SOURCE_DIR BUILD_DIR
#       forget the counts of earlier runs, before the suite runs
#   suite SOURCE_DIR BUILD_DIR CMAKE_ARGS...
#       configure a coverage build of one vector path, build it and run its suite
#   report SOURCE_DIR OUT_DIR GCOVR PATH:GCOV:BUILD_DIR...
#       with the gcovr GCOVR, for each coverage build (its vector path, the gcov of
#       its compiler as a command, such as "/usr/bin/llvm-cov-14 gcov", its folder),
#       print the figures, write an HTML report into OUT_DIR/<path>/index.html, and
#       fail unless every line and every branch of the source that build compiles ran
#       in some test, and some did. Code that cannot run is marked in the source
#       (GCOVR_EXCL_*), each with the reason, and shown never to run: in gcov's own
#       counts, which know no markers, no line of the region past its guard ran.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
mode=$1
source_dir=$2
shift 2

case "$mode" in
  reset)
    # From inside the build, so that no path of the checkout is read as a pattern.
    (cd "$1" && find . -path ./test/coverage -prune -o -name '*.gcda' -print0 | xargs -0 -r rm -f)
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
    gcovr=$2
    shift 2
    # The oldest gcovr this reads with: Ubuntu 22.04's 5.0, which has none of 5.1's
    # options (--no-markers among them).
    gcovr_version=$("$gcovr" --version | sed -n '1s/^gcovr \([0-9][0-9.]*\).*/\1/p')
    [ -n "$gcovr_version" ] || fail "$gcovr --version names no version"
    [ "$(printf '%s\n' 5.0 "$gcovr_version" | sort -V | head -1)" = 5.0 ] ||
      fail "the coverage report needs gcovr 5.0 or later; $gcovr is $gcovr_version"
    rm -rf "$out"
    status=0
    # gcovr takes --filter and --exclude-directories as regular expressions: the
    # folders as literal text, whatever characters their paths hold (c++, "(v2)").
    literal() { sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$1"; }
    for entry in "$@"; do
      path=${entry%%:*}
      build=${entry#*:}
      gcov=${build%%:*}
      build=${build#*:}
      mkdir -p "$out/$path"
      echo "=== $path path ($build)"
      # A build's own counts, not those of the builds made inside it: the lines, then
      # the branches, each table with what did not run, and the HTML report. Only
      # what gcovr 5.0 has: each report in a run of its own, in its default form.
      nested="$build/test/coverage"
      common=(--root "$source_dir" --filter "$(literal "$source_dir/src/")"
        --object-directory "$build" --exclude-directories "$(literal "$nested")"
        --exclude-unreachable-branches --exclude-throw-branches --gcov-executable "$gcov")
      "$gcovr" "${common[@]}" --fail-under-line 100 "$build" || status=1
      summary=$("$gcovr" "${common[@]}" --branches --print-summary --fail-under-branch 100 "$build") ||
        status=1
      echo "$summary"
      "$gcovr" "${common[@]}" --html-details "$out/$path/index.html" "$build" || status=1
      # A gcov that does not read the compiler's counts (gcc's on clang's) finds no
      # line, which no figure above refuses.
      for kind in lines branches; do
        if ! grep -E -q "^$kind: .* out of [1-9][0-9]*\)" <<<"$summary"; then
          problem "gcovr counted no $kind of src/ on the $path path" \
            "(does $gcov read this compiler's counts?)"
          status=1
        fi
      done
      # The excluded regions, counted as if unmarked: gcov's own listing of every
      # source the build's counts cover (gcovr 5.0 cannot ignore the markers). Each
      # region says why it cannot run, starts with its guard (an if, which runs), and
      # no line after the guard ran in any test.
      read -r -a gcov_command <<<"$gcov"
      listing="$out/$path/unmarked.gcov"
      : >"$listing"
      while IFS= read -r -d '' counts; do
        counts="$build/${counts#./}"
        "${gcov_command[@]}" -t -o "$(dirname "$counts")" "$counts" >>"$listing" 2>"$listing.log" ||
          { cat "$listing.log"; problem "$gcov could not read $counts"; status=1; }
      done < <(cd "$build" && find . -path ./test/coverage -prune -o -name '*.gcda' -print0)
      python3 "$(dirname "$0")/coverage_exclusions.py" "$source_dir" "$listing" || status=1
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
