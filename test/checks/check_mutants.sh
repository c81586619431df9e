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

# A weakened test cannot land: every mutant of the library's source that
# test/checks/mutants.txt lists must fail the unit programs (test_pose6_d and the C caller),
# and every one it calls equivalent must pass them, its reason printed. A copy of the
# source is built once for this machine's path and once for the plain path; each
# mutant then rebuilds only the library's one source in its build, and the programs,
# which load the library, run against it (with AVX2 and ERMS hidden by glibc for a
# mutant of the fallbacks). A mutant that survives fails the check by name. A mutant of
# the AVX2 or ERMS code runs only where the processor has the feature, and is reported
# as not run elsewhere.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, which holds the copy, its builds and the mutants, the jobs of those
# builds, and the checks' python3 (KORVANE_PYTHON3), which makes the mutants.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
list="$source_dir/test/checks/mutants.txt"
# The environment that hides AVX2 and ERMS (features_hidden).
. "$source_dir/tools/features-hidden.env"
hidden=$features_hidden

rm -rf "$scratch"
mkdir -p "$scratch/mutants"
copy="$scratch/source"
"$source_dir/tools/copy-source.sh" "$source_dir" "$copy" || fail "copy-source.sh failed"
source=$(source_holding 'bool korvane__msg__Pose6D__Sequence__copy(') || exit 1
mapfile -t mutants < <("$python3" "$source_dir/test/checks/mutate.py" "$list" "$copy/$source" \
  "$scratch/mutants") || fail "the mutants could not be made"
[ ${#mutants[@]} -gt 0 ] || fail "$list gives no mutant"
cp "$copy/$source" "$scratch/original"

# The two builds, with the unit programs; rcutils found directly, without ament's
# python.
for build in default plain; do
  vector=auto
  [ "$build" = default ] || vector=plain
  configure_or_fail "$scratch/$build.log" -S "$copy" -B "$scratch/$build" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=ON -DKORVANE_BUILD_EXAMPLES=OFF -DKORVANE_BUILD_BENCHMARKS=OFF \
    -DKORVANE_VECTOR="$vector" -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON
  build_or_fail "$scratch/$build.log" "$scratch/$build" -j "$check_jobs" \
    --target test_pose6_d test_c_caller
done

# suite BUILD [VARIABLE=VALUE]: the unit programs of BUILD, with that environment; its
# status is theirs, and what they printed is in $scratch/run.log.
suite() {
  local build=$1 status=0
  shift
  : >"$scratch/run.log"
  env "$@" timeout 120 "$scratch/$build/test/test_pose6_d" --gtest_filter='-CpuFeatures.*' \
    >>"$scratch/run.log" 2>&1 || status=$?
  env "$@" timeout 60 "$scratch/$build/test/test_c_caller" >>"$scratch/run.log" 2>&1 || status=$?
  return "$status"
}

# The unmutated library passes, on each path.
suite default || { tail -20 "$scratch/run.log"; fail "the unit programs fail on the unmutated library"; }
suite default "$hidden" ||
  { tail -20 "$scratch/run.log"; fail "the unit programs fail on the unmutated library, features hidden"; }
suite plain || { tail -20 "$scratch/run.log"; fail "the unit programs fail on the unmutated plain library"; }

# The processor's features, as the kernel reports them.
# (awk reads the whole file: a reader that stopped early would end the writer of a pipe,
# and pipefail the script.)
flags=" $(awk -F': ' '/^flags/ && !seen { print $2; seen = 1 }' /proc/cpuinfo 2>/dev/null || true) "

start=$SECONDS
killed=0 equivalent=0 not_run=()
for line in "${mutants[@]}"; do
  read -r name path verdict reason <<<"$line"
  build=default environment=()
  case "$path" in
    plain) build=plain ;;
    features_hidden) environment=("$hidden") ;;
    avx2 | erms)
      if [[ "$flags" != *" $path "* ]]; then
        not_run+=("$name")
        continue
      fi
      ;;
  esac
  cp "$scratch/mutants/$name.cpp" "$copy/$source"
  if ! cmake --build "$scratch/$build" -j "$check_jobs" --target korvane__rosidl_generator_c \
    >"$scratch/build-$name.log" 2>&1; then
    # A mutant the compiler refuses changes nothing that could ship.
    problem "mutant $name does not build ($scratch/build-$name.log): make it one that does"
    continue
  fi
  status=0
  suite "$build" "${environment[@]+"${environment[@]}"}" || status=$?
  failing=$(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_/.]*\).*/\1/p' "$scratch/run.log" | sort -u |
    awk 'NR <= 3' | paste -sd ' ' -)
  if [ "$verdict" = equivalent ]; then
    if [ "$status" = 0 ]; then
      echo "equivalent $name: $reason"
      equivalent=$((equivalent + 1))
    else
      problem "mutant $name, listed as equivalent, fails the unit programs (${failing:-status $status}): it is not"
    fi
  elif [ "$status" = 0 ]; then
    problem "mutant $name ($path) survived: the unit programs pass with it"
  else
    echo "killed $name ($path): ${failing:-status $status}"
    killed=$((killed + 1))
  fi
done
cp "$scratch/original" "$copy/$source"
[ "$failed" = 0 ] || exit 1
if [ ${#not_run[@]} -gt 0 ]; then
  echo "not run, as this processor lacks their feature: ${not_run[*]}"
fi
echo "REPORT: mutants: ${killed} killed, ${equivalent} equivalent, ${#not_run[@]} not run here, in $((SECONDS - start)) s"
