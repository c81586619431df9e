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

# The project on a Humble user's machine: Ubuntu 22.04 with ROS 2 Humble from ROS's
# packages, where rcutils and ament live only under /opt/ros/humble and Debian's ROS 2
# packages do not exist (tools/humble-standin.sh machine --no-debian-ros). There:
#   - Debian's rcutils and ament are gone: no files, dpkg knows none, apt refuses them;
#   - after . /opt/ros/humble/setup.sh, ./build.sh builds against Humble's rcutils,
#     installing nothing, installs, and runs the example, which loads
#     /opt/ros/humble/lib/librcutils.so;
#   - /opt/ros/humble has Humble's setup.sh, setup.bash, local_setup.sh and
#     local_setup.bash, and each puts the prefix on the paths once;
#   - the README's colcon recipe, with Ubuntu 22.04's GCC (the stand-in of
#     tools/ubuntu-gcc), builds the package and both consumers, colcon warns of no
#     prefix without local_setup.*, colcon test --packages-select korvane passes
#     (tests whose tool is missing skip), and every source of the library that colcon
#     built is fortified at level 2 or more;
#   - with no rcutils at all, ./build.sh stops with one message naming both ways to
#     get it;
#   - with Humble's rcutils back, ./test.sh sse2-path arm64 asks apt for nothing, passes
#     sse2-path against Humble's rcutils, and reports arm64 skipped with its reason.
# It takes what every check is given by name (test/checks/lib.sh): the checkout and its
# scratch folder, where the machine is made. The mode word inside is its own run on the
# machine, which is given the same by name.
# Exits 77, a skip, where no private mount namespace can be made.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
mode=machine
if [ "${1:-}" = inside ]; then
  mode=inside
fi
self=$(realpath "$0")

if [ "$mode" = machine ]; then
  if ! problem=$("$source_dir/tools/humble-standin.sh" probe); then
    skip_without_namespace "the Humble machine is made" "$problem"
  fi
  # Its /opt/ros/humble is made from Debian's rcutils and ament, which a Humble user's
  # machine has not: a missing tool, which skips there and fails in CI.
  if [ -n "$("$source_dir/tools/install-deps.sh" --missing librcutils-dev)" ]; then
    missing_tool "Debian's rcutils for the stand-in Humble machine" librcutils-dev
  fi
  rm -rf "$scratch"
  mkdir -p "$scratch"
  exec "$source_dir/tools/humble-standin.sh" machine "$(dpkg --print-architecture)" \
    "$scratch/machine" --no-debian-ros "$self" inside
fi

# On the machine, python3 is the machine's own, as a Humble user's is.
python3=/usr/bin/python3
for package in librcutils-dev ament-cmake python3-ament-package python3-ament-index; do
  if dpkg -s "$package" >/dev/null 2>&1; then fail "dpkg knows $package"; fi
  output=$(apt-get install -s "$package" 2>&1) && fail "apt would install $package: $output"
  grep -q "no installation candidate" <<<"$output" || fail "apt did not refuse $package: $output"
done
[ ! -e /usr/include/rcutils ] && [ ! -e /usr/share/ament_cmake_core ] ||
  fail "Debian's rcutils or ament files are still there"
if "$python3" -c 'import ament_package' 2>/dev/null; then fail "Debian's ament_package imports"; fi
echo "Debian's ROS 2 packages: no files, unknown to dpkg, refused by apt"

# Humble's setup scripts: setup.sh and setup.bash, and the local_setup.sh and
# local_setup.bash they source, each sourced twice in its shell in an empty
# environment, put the prefix on the paths once and name the distribution.
for script in setup.sh local_setup.sh setup.bash local_setup.bash; do
  shell=sh
  [ "${script##*.}" = sh ] || shell=bash
  [ -f "/opt/ros/humble/$script" ] || fail "/opt/ros/humble has no $script"
  # shellcheck disable=SC2016 # expanded by that shell
  got=$(env -i PATH=/usr/bin:/bin "$shell" -c '. "$1"; . "$1"; echo "$AMENT_PREFIX_PATH $PATH $ROS_DISTRO"' \
    "$shell" "/opt/ros/humble/$script")
  [ "$got" = "/opt/ros/humble /opt/ros/humble/bin:/usr/bin:/bin humble" ] ||
    fail "$shell, sourcing $script twice, has AMENT_PREFIX_PATH PATH ROS_DISTRO '$got'"
done
echo "/opt/ros/humble: setup.sh, setup.bash, local_setup.sh and local_setup.bash"

# colcon's and setup.sh's variables may be unset.
set +u
# shellcheck disable=SC1091
. /opt/ros/humble/setup.sh
set -u

checkout="$scratch/checkout"
"$source_dir/tools/copy-source.sh" "$source_dir" "$checkout"
(cd "$checkout" && ./build.sh "$scratch/install") >"$scratch/build.log" 2>&1 ||
  { tail -30 "$scratch/build.log"; fail "./build.sh failed on the Humble machine"; }
grep -q "^rcutils: ROS 2's, in /opt/ros/humble$" "$scratch/build.log" ||
  fail "./build.sh did not take Humble's rcutils"
if grep -q '^Installing ' "$scratch/build.log"; then
  fail "./build.sh installed packages: $(grep '^Installing ' "$scratch/build.log")"
fi
grep -q "released both sequences" <<<"$(tail -1 "$scratch/build.log")" || fail "the example did not run"
example=$(find "$scratch/install" -name pose6_d_sequence_example -type f)
# Read whole before it is searched: grep -q would close the pipe at the first match,
# and the loader's next line would end it with SIGPIPE, failing the pipeline.
loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$example")
grep -q "librcutils.so => /opt/ros/humble/lib/librcutils.so " <<<"$loaded" ||
  fail "the example does not load /opt/ros/humble/lib/librcutils.so: $loaded"
echo "./build.sh: Humble's rcutils, nothing installed; the example loads /opt/ros/humble/lib/librcutils.so"

# The README's colcon recipe, in a workspace outside the outer build, so that no
# colcon test-result over it counts these results.
workspace=$(mktemp -d "${TMPDIR:-/tmp}/korvane-humble.XXXXXX")
trap 'rm -rf "$workspace"' EXIT
mkdir -p "$workspace/src"
cp -r "$checkout" "$workspace/src/korvane"
rm -rf "$workspace/src/korvane/build"
cd "$workspace"
# A user's machine, not CI: a gate whose tool is missing there skips.
unset CI
export CTEST_PARALLEL_LEVEL
CTEST_PARALLEL_LEVEL=$check_jobs
# The compiler a Humble user has: Ubuntu 22.04's GCC, which fortifies by itself (the
# stand-in of tools/ubuntu-gcc). The build's own tests run with it too, and its
# compile commands (CMAKE_EXPORT_COMPILE_COMMANDS) show the library fortified.
standin_gcc=$source_dir/tools/ubuntu-gcc
CC=$standin_gcc/gcc CXX=$standin_gcc/g++ colcon build --base-paths src/korvane \
  src/korvane/examples/consumer src/korvane/examples/ament_consumer \
  --cmake-args -DPython3_EXECUTABLE="$python3" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  >"$scratch/colcon-build.log" 2>&1 ||
  { tail -30 "$scratch/colcon-build.log"; fail "colcon build failed"; }
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/korvane/CMakeCache.txt)
[ "$compiler" = "$standin_gcc/g++" ] ||
  fail "colcon did not build korvane with $standin_gcc/g++: CMAKE_CXX_COMPILER is '$compiler'"
(
  set +u
  # shellcheck disable=SC1091
  . install/setup.sh
  set -u
  expect "$consumer_says" korvane_consumer
  expect "$ament_consumer_says" install/korvane_ament_consumer/lib/korvane_ament_consumer/korvane_ament_consumer
)
colcon test --packages-select korvane >"$scratch/colcon-test.log" 2>&1 || true
# The results are read from the files colcon and ctest write, never from what colcon
# prints: that depends on its output plug-ins, and with colcon-output's, which every
# Humble machine has (colcon-common-extensions), it prints none of ctest's lines.
results=$(colcon test-result --test-result-base build --verbose) || true
summary=$(echo "$results" | tail -1)
grep -q -E '^Summary: [1-9][0-9]* tests, 0 errors, 0 failures' <<<"$summary" ||
  { echo "$results" | tail -40; fail "colcon test reports '$summary'"; }
# Each test as ctest recorded it: every test that did not run skipped, saying so
# (colcon test-result counts a test whose program ctest could not start as skipped).
outcomes=$("$python3" "$(dirname "$self")/ctest_results.py" build/korvane/Testing) || exit 1
not_run=$(grep '^notrun ' <<<"$outcomes" || true)
[ -z "$not_run" ] || fail "colcon test: ctest could not start ${not_run//$'\n'/, }"
# The library as colcon built it with Ubuntu's GCC (the fortify check, which rebuilds
# the project, is the workshop's, and a user's colcon test does not run it): each of
# its sources at level 2 or more, and not below what that compiler gives by itself.
levels=$("$python3" "$(dirname "$self")/fortify_levels.py" build/korvane) ||
  { echo "$levels"; fail "the fortify levels of colcon's build could not be read"; }
fortified=""
while read -r file effective default; do
  [ "$effective" -ge 2 ] && [ "$effective" -ge "$default" ] ||
    fail "colcon's build with Ubuntu's GCC: $file is fortified at level $effective (the compiler's own: $default)"
  fortified+=" $file $effective;"
done <<<"$levels"
# A Humble prefix has its local_setup.* files, and colcon does not warn of them: its
# logger's record of each run (log/latest_*/logger_all.log, which colcon itself writes,
# whatever its output plug-ins print) holds no such warning.
for verb in build test; do
  log=log/latest_$verb/logger_all.log
  grep -q -F "Command line arguments: " "$log" || fail "colcon $verb left no record of its run in $log"
  if grep -F "doesn't contain any 'local_setup.*' files" "$log"; then
    fail "colcon $verb warns of the stand-in's /opt/ros/humble ($log)"
  fi
done
echo "colcon: built with Ubuntu's GCC (stand-in), no warning of local_setup.*; both consumers run"
echo "colcon test: $summary; fortified:${fortified%;}"

# No rcutils at all: the one message.
dpkg -r ros-humble-rcutils >/dev/null
unset AMENT_PREFIX_PATH
rm -rf "$checkout/build"
status=0
output=$(cd "$checkout" && ./build.sh "$scratch/install-without-rcutils" 2>&1) || status=$?
[ "$status" != 0 ] || fail "./build.sh succeeded without rcutils"
[ "$(echo "$output" | wc -l)" = 1 ] || fail "./build.sh said more than one message: $output"
case "$output" in
  *"install ROS 2 Humble"*"setup.sh"*"librcutils-dev"*) ;;
  *) fail "./build.sh without rcutils said: $output" ;;
esac
echo "without rcutils: $output"

# The test command on the Humble machine, with Humble's rcutils back and setup.sh
# sourced again: sse2-path, the cheapest native flavour that finds rcutils through
# Humble's ament CMake package (plain-path hides ament), runs and passes, apt is asked
# for nothing (it would refuse Debian's ROS 2 packages), and arm64, which needs
# Debian's librcutils-dev:arm64, is reported skipped with its reason.
dpkg --log=/dev/null -i "$scratch"/machine/standin/ros-humble-rcutils_*.deb >/dev/null
set +u
# shellcheck disable=SC1091
. /opt/ros/humble/setup.sh
set -u
status=0
(cd "$checkout" && env -u CI ./test.sh sse2-path arm64) >"$scratch/test.log" 2>&1 || status=$?
report=$(sed -n '/^=== every flavour$/,$p' "$scratch/test.log")
[ "$status" = 0 ] || { tail -40 "$scratch/test.log"; fail "./test.sh sse2-path arm64 failed on the Humble machine"; }
# Its tests' output too, where a script that asked apt itself would show.
installing=$(grep -h '^Installing ' "$scratch/test.log" \
  "$checkout/build-sse2-path/Testing/Temporary/LastTest.log" || true)
[ -z "$installing" ] || fail "./test.sh installed packages: $installing"
grep -q '^rcutils_DIR:PATH=/opt/ros/humble/share/rcutils/cmake$' "$checkout/build-sse2-path/CMakeCache.txt" ||
  fail "sse2-path did not take Humble's rcutils package: $(grep '^rcutils_DIR' "$checkout/build-sse2-path/CMakeCache.txt")"
grep -q -E '^  sse2-path +[1-9][0-9]* passed +0 failed ' <<<"$report" ||
  fail "sse2-path did not pass: $report"
grep -q -E "^  arm64 +skipped: needs Debian's librcutils-dev:arm64" <<<"$report" ||
  fail "arm64 is not reported skipped with its reason: $report"
grep -q -E '^total: [0-9]+ passed, 0 failed, [0-9]+ skipped$' <<<"${report##*$'\n'}" ||
  fail "the total line is not test.sh's: $(echo "$report" | tail -1)"
echo "./test.sh: nothing installed; $(echo "$report" | grep -E '^  (sse2-path|arm64) ' | tr -s ' ' | sed 's/^ //' | paste -sd';')"
