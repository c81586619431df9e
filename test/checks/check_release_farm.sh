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

# The package as the ROS build farm's binary job builds it (tools/build-deb.sh --farm):
# from a copy of the source that is no git checkout, in debhelper's build folder inside
# it, as a user who is not root, in a fresh Debian root that holds only what
# package.xml declares, with the tests a default build registers. bloom's rules run
# them and ignore their result, so this reads what ran (ctest's LastTest.log): the
# packages were made, tests ran, and every one passed or skipped naming the package it
# lacks. The build's time is reported.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, and the python3 that reads ctest's log (KORVANE_PYTHON3).
# Needs root and a private mount namespace, as the release packages do; where it
# cannot be made it skips and says why.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

if ! problem=$("$source_dir/tools/humble-standin.sh" probe); then
  skip_without_namespace "the farm's build is made" "$problem"
fi

rm -rf "$scratch"
mkdir -p "$scratch"
out="$scratch/out"
start=$SECONDS
run_or_fail "$scratch/build-deb.log" "$source_dir/tools/build-deb.sh" --farm amd64 "$out"
seconds=$((SECONDS - start))
compgen -G "$out/ros-humble-korvane_*_amd64.deb" >/dev/null ||
  fail "the farm's build made no package: $(tail -5 "$scratch/build-deb.log")"
log="$out/testing/Temporary/LastTest.log"
[ -f "$log" ] || fail "the farm's build ran no test: no $log ($out/*.build has the build's log)"

results=$("$python3" "$source_dir/test/checks/ctest_results.py" --last-test-log "$log")
passed=$(grep -c '^passed ' <<<"$results" || true)
[ "$passed" -gt 0 ] || fail "no test passed in the farm's build: $results"
while read -r status name; do
  case "$status" in
    passed) ;;
    failed) problem "the farm's build failed ${name}" ;;
    skipped)
      # missing_tool's words: "TOOL not found (PACKAGE)".
      [[ "$name" =~ :\ .*\ not\ found\ \(.+\)$ ]] ||
        problem "the farm's build skipped ${name%%:*} without naming a package it lacks: ${name#*: }"
      ;;
  esac
done <<<"$results"
if [ "$failed" != 0 ]; then
  sed -n '/^[0-9]*\/[0-9]* Test *#/p' "$out"/*.build | tail -40
  fail "the farm's build does not pass its own tests ($out/*.build has its log)"
fi
echo "$results" | sed -n 's/^skipped /skipped: /p'
echo "REPORT: the farm's build: $passed passed, $(grep -c '^skipped ' <<<"$results" || true) skipped naming their package, in $seconds s with the fresh root"
