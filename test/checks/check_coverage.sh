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
# or later (Ubuntu 22.04's). Each mode takes what every check is given by name
# (test/checks/lib.sh), and what it says besides:
#   reset
#       forget the counts of earlier runs in this build (KORVANE_BUILD_DIR), before
#       the suite runs
#   suite
#       configure a coverage build of one vector path in the scratch folder
#       (KORVANE_SCRATCH_DIR), this build's type and python3 (KORVANE_BUILD_TYPE,
#       KORVANE_PYTHON3), build it and run its suite. The path is KORVANE_COVERAGE_VECTOR,
#       built by this build's compilers (KORVANE_C_COMPILER, KORVANE_CXX_COMPILER), or
#       that of the target of the toolchain file KORVANE_COVERAGE_TOOLCHAIN, built by
#       its compilers
#   report
#       with gcovr (KORVANE_GCOVR), for each coverage build that the file
#       KORVANE_COVERAGE_BUILDS lists, one a line (its vector path, the gcov of its
#       compiler as a command, such as "/usr/bin/llvm-cov-14 gcov", and its folder,
#       each after a tab), print the figures, write an HTML report into the scratch
#       folder's <path>/index.html, and fail unless every line and every branch of the
#       source that build compiles ran in some test, and some did. Code that cannot run
#       is marked in the source as a region, GCOVR_EXCL_START: cannot run: <reason> to
#       GCOVR_EXCL_STOP, and shown never to run: in gcov's own counts, which know no
#       markers, no line of the region past its guard ran. Every other marker gcovr
#       honours (LCOV_, GCOV_ and GCOVR_, of a line, a region or branches), and any
#       unknown one, fails.
#   self-check
#       with the checks' python3 (KORVANE_PYTHON3), the reader of the excluded regions
#       passes a sample with one sound region, and refuses each fault planted in a copy
#       of it, for that fault alone, in the scratch folder: no coverage build needed,
#       as the samples are a source and gcov's listing of it.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
mode=${1:-}

case "$mode" in
  reset)
    # From inside the build, so that no path of the checkout is read as a pattern.
    (cd "$build_dir" &&
      find . -path ./test/coverage -prune -o -name '*.gcda' -print0 | xargs -0 -r rm -f)
    ;;
  suite)
    build=$scratch
    args=(-DKORVANE_COVERAGE=ON -DBUILD_TESTING=ON -DKORVANE_BUILD_BENCHMARKS=OFF
      -DKORVANE_WARNINGS_AS_ERRORS=ON)
    if [ -n "${KORVANE_COVERAGE_VECTOR:-}" ]; then
      args+=(-DKORVANE_VECTOR="$KORVANE_COVERAGE_VECTOR" -DCMAKE_C_COMPILER="$KORVANE_C_COMPILER"
        -DCMAKE_CXX_COMPILER="$KORVANE_CXX_COMPILER")
    elif [ -n "${KORVANE_COVERAGE_TOOLCHAIN:-}" ]; then
      args+=(-DCMAKE_TOOLCHAIN_FILE="$KORVANE_COVERAGE_TOOLCHAIN")
    else
      fail "neither KORVANE_COVERAGE_VECTOR nor KORVANE_COVERAGE_TOOLCHAIN is set:" \
        "run the check through ctest, which sets one"
    fi
    args+=(-DCMAKE_BUILD_TYPE="$KORVANE_BUILD_TYPE" -DPython3_EXECUTABLE="$python3")
    mkdir -p "$build"
    configure_or_fail "$build.log" -S "$source_dir" -B "$build" "${args[@]}"
    grep 'korvane vector path' "$build.log"
    build_or_fail "$build.log" "$build" -j "$check_jobs"
    find "$build" -name '*.gcda' -delete
    ctest --test-dir "$build" --parallel "$check_jobs" --output-on-failure | tail -3
    ;;
  report)
    out=$scratch
    gcovr=$(tool gcovr) || exit 1
    need_inputs KORVANE_COVERAGE_BUILDS
    builds=$KORVANE_COVERAGE_BUILDS
    mapfile -t entries <"$builds" || fail "$builds could not be read"
    [ ${#entries[@]} -gt 0 ] || fail "$builds lists no coverage build"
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
    for entry in "${entries[@]}"; do
      IFS=$'\t' read -r path gcov build <<<"$entry"
      [ -n "$path" ] && [ -n "$gcov" ] && [ -n "$build" ] ||
        fail "$builds holds a line that is not PATH, GCOV and BUILD_DIR, after tabs"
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
      # no line after the guard ran in any test; src/ holds no other marker that gcovr
      # would honour, nor one it knows nothing of.
      read -r -a gcov_command <<<"$gcov"
      listing="$out/$path/unmarked.gcov"
      : >"$listing"
      while IFS= read -r -d '' counts; do
        counts="$build/${counts#./}"
        "${gcov_command[@]}" -t -o "$(dirname "$counts")" "$counts" >>"$listing" 2>"$listing.log" ||
          { cat "$listing.log"; problem "$gcov could not read $counts"; status=1; }
      done < <(cd "$build" && find . -path ./test/coverage -prune -o -name '*.gcda' -print0)
      "$python3" "$(dirname "$0")/coverage_exclusions.py" "$source_dir" "$listing" || status=1
      # One line for test.sh's report.
      echo "REPORT: coverage of src/ on the $path path: $(echo "$summary" |
        sed -n 's/^\(lines\|branches\): \([0-9.]*%\) (\([0-9]*\) out of \([0-9]*\))/\1 \2 (\3 of \4)/p' |
        paste -sd ',' | sed 's/,/, /')"
    done
    echo "HTML reports: $out/<path>/index.html"
    [ "$status" = 0 ] || fail "a line or branch of src/ ran in no test, or an excluded one ran (see above)"
    ;;
  self-check)
    reader=("$python3" "$(dirname "$0")/coverage_exclusions.py")
    rm -rf "$scratch"
    mkdir -p "$scratch"
    # A source with one excluded region, sound, as COUNT|TEXT lines: gcov's count of
    # each line (gcc's form), then the line.
    clean=$(
      cat <<'EOF'
-|// A piece of the library's code, as gcov lists it, for the reader's self-check.
-|#include <stddef.h>
-|
1|int fill(int * block, size_t size)
1|{
3|  for (size_t i = 0; i < size; ++i) {
-|    // GCOVR_EXCL_START: cannot run: every caller gives a block
2|    if (block == NULL) {
#####|      return -1;
-|    }
-|    // GCOVR_EXCL_STOP
2|    block[i] = 0;
-|  }
1|  return 0;
1|}
EOF
    )
    # sample DIR: COUNT|TEXT lines on stdin become DIR/src/sample.c and gcov's listing
    # of it, DIR/unmarked.gcov, as gcov -t writes it.
    sample() {
      mkdir -p "$1/src"
      awk -F'|' -v source="$1/src/sample.c" -v listing="$1/unmarked.gcov" '
        BEGIN {
          printf "%9s:%5d:Source:%s\n", "-", 0, source >listing
          printf "%9s:%5d:Runs:1\n", "-", 0 >listing
        }
        {
          text = substr($0, length($1) + 2)
          print text >source
          printf "%9s:%5d:%s\n", $1, NR, text >listing
        }'
    }
    # judge NAME COUNT WANT: the reader refuses the sample in SCRATCH_DIR/NAME with
    # COUNT FAIL lines, each matching WANT (an extended regular expression, after
    # "FAIL: "): the plant is refused for its own reason, and for nothing else.
    judge() {
      local dir="$scratch/$1" fails
      plants=$((plants + 1))
      if "${reader[@]}" "$dir" "$dir/unmarked.gcov" >"$dir.log" 2>&1; then
        cat "$dir.log"
        problem "the reader passed the plant $1"
        return
      fi
      fails=$(grep -c '^FAIL: ' "$dir.log" || true)
      # (WANT from the environment: awk -v would read its backslashes as escapes.)
      if [ "$fails" != "$2" ] || want="^FAIL: ($3)" awk \
        '/^FAIL: / && $0 !~ ENVIRON["want"] { other = 1 } END { exit !other }' "$dir.log"; then
        cat "$dir.log"
        problem "the reader refused the plant $1 otherwise:" \
          "$fails FAIL lines, where $2 were to say '$3'"
        return
      fi
      echo "refused: $1: $(grep -m1 '^FAIL: ' "$dir.log")"
    }
    # plant NAME COUNT WANT SED_SCRIPT: the clean sample, changed by SED_SCRIPT, is
    # refused so.
    plant() {
      local changed
      changed=$(sed "$4" <<<"$clean")
      [ "$changed" != "$clean" ] || fail "the plant $1 changed nothing in the sample"
      sample "$scratch/$1" <<<"$changed"
      judge "$1" "$2" "$3"
    }
    sample "$scratch/clean" <<<"$clean"
    "${reader[@]}" "$scratch/clean" "$scratch/clean/unmarked.gcov" >"$scratch/clean.log" 2>&1 ||
      { cat "$scratch/clean.log"; fail "the reader refused the sample with one sound excluded region"; }
    grep -q '^excluded regions: 1, in 1 sources' "$scratch/clean.log" ||
      { cat "$scratch/clean.log"; fail "the reader passed the sample, but did not see its one region"; }
    honoured='is a marker gcovr honours'
    plants=0
    plant lcov_line 1 "src/sample\.c:12: LCOV_EXCL_LINE $honoured \(a line," \
      's/^2|    block\[i\] = 0;$/&  \/\/ LCOV_EXCL_LINE/'
    region_end="src/sample\.c:14: LCOV_EXCL_STOP $honoured \(the end of a region,"
    plant lcov_region 2 "src/sample\.c:12: LCOV_EXCL_START $honoured \(the start of a region,|$region_end" \
      's/^2|    block\[i\] = 0;$/-|    \/\/ LCOV_EXCL_START\n&\n-|    \/\/ LCOV_EXCL_STOP/'
    plant gcov_branch_line 1 "src/sample\.c:6: GCOV_EXCL_BR_LINE $honoured \(a line's branches," \
      's/^3|  for .*{$/&  \/\/ GCOV_EXCL_BR_LINE/'
    plant gcovr_line 1 "src/sample\.c:14: GCOVR_EXCL_LINE $honoured \(a line," \
      's/^1|  return 0;$/&  \/\/ GCOVR_EXCL_LINE/'
    plant unknown_marker 1 'src/sample\.c:14: GCOVR_EXCL_FOO is an unknown exclusion marker' \
      's/^1|  return 0;$/&  \/\/ GCOVR_EXCL_FOO/'
    plant start_without_stop 1 'src/sample\.c:7: the excluded region has no GCOVR_EXCL_STOP' \
      '/GCOVR_EXCL_STOP/d'
    plant stop_without_start 1 'src/sample\.c:15: GCOVR_EXCL_STOP without a GCOVR_EXCL_START' \
      's/^1|  return 0;$/&\n-|  \/\/ GCOVR_EXCL_STOP/'
    plant start_inside_region 1 \
      'src/sample\.c:9: GCOVR_EXCL_START inside the excluded region begun at line 7' \
      's/^#####|      return -1;$/-|      \/\/ GCOVR_EXCL_START: cannot run: twice\n&/'
    plant no_reason 1 'src/sample\.c:7: the exclusion does not say why it cannot run' \
      's/: cannot run: every/: every/'
    plant no_guard 1 'src/sample\.c:8: the excluded region does not start with its guard' \
      '/GCOVR_EXCL_START/{h;d};/if (block == NULL)/G'
    plant excluded_line_ran 1 'src/sample\.c:9: excluded as unable to run, yet ran 1 times' \
      's/^#####|      return -1;$/1|      return -1;/'
    # A source of src/ that no object compiles is read for markers too: gcovr honours
    # them in any source it is given.
    sample "$scratch/marker_in_other_source" <<<"$clean"
    echo 'int spare(void) { return 0; }  // LCOV_EXCL_LINE' \
      >"$scratch/marker_in_other_source/src/spare.h"
    judge marker_in_other_source 1 "src/spare\.h:1: LCOV_EXCL_LINE $honoured"
    # A listing of nothing: a gcov that read no counts, where no region can be checked.
    sample "$scratch/empty_listing" <<<"$clean"
    : >"$scratch/empty_listing/unmarked.gcov"
    judge empty_listing 1 '.*/empty_listing/unmarked\.gcov holds no count of a line of '
    [ "$failed" = 0 ] || fail "the reader of the excluded regions let a planted fault" \
      "through, or refused it for another reason (see above)"
    echo "the reader passes one sound excluded region, and refuses each of $plants" \
      "planted faults for its own reason"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
