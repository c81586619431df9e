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

# The steps the test scripts share; each sources this file after its set -euo pipefail:
#   . "$(dirname "$0")/lib.sh"
# A script fails, skips and sets up through these alone, so that every test says in
# the same way what failed, and ctest and test.sh read every one alike.

# fail MESSAGE...: the test fails, saying why.
fail() {
  echo "FAIL: $*"
  exit 1
}

# problem MESSAGE...: a failure, and the checks go on; a script that checks many
# things so ends with exit "$failed", reporting every problem rather than the first.
failed=0
problem() {
  echo "FAIL: $*"
  failed=1
}

# refuse MESSAGE...: the failure of a helper that runs in a command substitution,
# where fail would only end the subshell and its message would become the value: it
# says so on stderr and returns 1, and the caller stops with that message alone:
#   value=$(helper) || exit 1
refuse() {
  echo "FAIL: $*" >&2
  return 1
}

# skip MESSAGE...: the test skips (ctest's SKIP_RETURN_CODE 77), saying why. A test
# only says that it skips: whether a run may let it is the run's to decide. In CI
# (CI=true), test.sh fails every skip that .ci/allowed-skips does not allow.
skip() {
  echo "SKIP: $*"
  exit 77
}

# skip_without_namespace WHAT PROBLEM: WHAT is made in a private mount namespace, and
# tools/humble-standin.sh's probe found none, saying PROBLEM.
skip_without_namespace() {
  skip "$1 in a private mount namespace, and $2"
}

# missing_tool TOOL PACKAGE: the tool a test needs is not here: it skips and names the
# package that brings it. Inside a command substitution, send it to stderr
# (missing_tool ... >&2), or its message becomes the value.
missing_tool() {
  skip "$1 not found ($2)"
}

# What the bundled consumers print when they work (examples/consumer and
# examples/ament_consumer).
consumer_says="korvane_consumer: copied 4 poses, equal"
ament_consumer_says="korvane_ament_consumer: kept a pose at z = 1.5, equal"

# expect WANT COMMAND...: runs COMMAND, shows what it printed (carriage returns, as
# Windows programs print them, dropped), and fails unless it exited 0 and printed WANT.
expect() {
  local want=$1 output status=0
  shift
  output=$("$@") || status=$?
  output=${output//$'\r'/}
  echo "$output"
  [ "$status" = 0 ] || fail "$* exited with status $status; it printed '$output'"
  [ "$output" = "$want" ] || fail "$* printed '$output', not '$want'"
}

# check_ament_prefix PREFIX: ROS 2's tools find the package through AMENT_PREFIX_PATH,
# once a setup script has run: it holds PREFIX, and ament_index_python answers with it.
check_ament_prefix() {
  local want=$1 found
  case ":${AMENT_PREFIX_PATH:-}:" in
    *":$want:"*) ;;
    *) fail "AMENT_PREFIX_PATH '${AMENT_PREFIX_PATH:-}' does not hold $want" ;;
  esac
  local status=0
  found=$("$python3" -c \
    "from ament_index_python.packages import get_package_prefix; print(get_package_prefix('korvane'))" \
    2>&1) || status=$?
  [ "$status" = 0 ] || fail "ament_index_python could not be asked for korvane: status $status: $found"
  [ "$found" = "$want" ] || fail "ament_index finds korvane in '$found', not $want"
  echo "AMENT_PREFIX_PATH holds $want, and ament_index finds korvane there"
}

# configure_or_fail LOG CMAKE_ARGUMENT...: cmake configures with those arguments, its
# output written to LOG. Where it fails, the test shows LOG and fails.
configure_or_fail() {
  local log=$1 status=0
  shift
  cmake "$@" >"$log" 2>&1 || status=$?
  [ "$status" = 0 ] ||
    { cat "$log"; fail "cmake $* did not configure: status $status (log: $log)"; }
}

# run_or_fail LOG COMMAND...: runs COMMAND, its output added to LOG (a configure's
# log, say), so that the steps of one build can share one log. Where it fails, the
# test shows the end of LOG, where the error stands, and fails.
run_or_fail() {
  local log=$1 status=0
  shift
  "$@" >>"$log" 2>&1 || status=$?
  [ "$status" = 0 ] || { tail -40 "$log"; fail "$* failed: status $status (log: $log)"; }
}

# build_or_fail LOG CMAKE_BUILD_ARGUMENT...: cmake --build with those arguments, as
# run_or_fail runs it.
build_or_fail() {
  local log=$1
  shift
  run_or_fail "$log" cmake --build "$@"
}

# What CMake gives every check by name (korvane_add_check, test/cmake/helpers.cmake,
# lists it): the checkout, the build folder, the check's own scratch folder, the jobs
# of the builds it makes itself (a share of the machine, never all of it, since ctest
# runs other checks beside it) and the python3 of the checks. A script run by hand is
# given them as ctest gives them (ctest -V shows them), or it fails here.
# need_inputs NAME...: the test fails unless each of the names it is given is set; a
# script so names the inputs of its own that its registration gives it.
need_inputs() {
  local input
  for input in "$@"; do
    [ -n "${!input:-}" ] || fail "$input is not set: run the check through ctest, which sets it"
  done
}
need_inputs KORVANE_SOURCE_DIR KORVANE_BUILD_DIR KORVANE_SCRATCH_DIR KORVANE_JOBS
source_dir=$KORVANE_SOURCE_DIR
build_dir=$KORVANE_BUILD_DIR
scratch=$KORVANE_SCRATCH_DIR
check_jobs=$KORVANE_JOBS
python3=${KORVANE_PYTHON3:-}

# tool NAME: the path of the tool NAME that the check's NEEDS found (KORVANE_<NAME>, as
# KORVANE_CLANG_TIDY for clang-tidy); it refuses where the check was given none:
#   clang_tidy=$(tool clang-tidy) || exit 1
tool() {
  local variable=KORVANE_${1^^}
  variable=${variable//[^A-Z0-9_]/_}
  [ -n "${!variable:-}" ] ||
    { refuse "$variable is not set: the check runs $1, and its NEEDS must name it"; return; }
  echo "${!variable}"
}

# read_list ARRAY NAME: the list that CMake gives a check as NAME, one item a line (as
# it gives every list, so that an item may hold a space), into the array ARRAY.
read_list() {
  local -n list_into=$1
  local item
  list_into=()
  while IFS= read -r item; do
    [ -z "$item" ] || list_into+=("$item")
  done <<<"${!2:-}"
}

# The library's sources and public headers, paths from the top of the checkout, as
# CMake gives every test (KORVANE_LIBRARY_SOURCES, KORVANE_PUBLIC_HEADERS), so that no
# script names them. A script that needs them calls need_library_files first.
read_list library_sources KORVANE_LIBRARY_SOURCES
read_list public_headers KORVANE_PUBLIC_HEADERS
# The linker map, a path from the top of the checkout (KORVANE_EXPORT_MAP, likewise).
export_map=${KORVANE_EXPORT_MAP:-}

# library_files_given: refuses, naming the variable, unless CMake gave the sources and
# headers; need_library_files fails the test so.
library_files_given() {
  [ ${#library_sources[@]} -gt 0 ] ||
    { refuse "KORVANE_LIBRARY_SOURCES is not set: run through ctest, which sets it"; return; }
  [ ${#public_headers[@]} -gt 0 ] ||
    refuse "KORVANE_PUBLIC_HEADERS is not set: run through ctest, which sets it"
}
need_library_files() {
  library_files_given 2>&1 || exit 1
}

# source_holding TEXT: the one library source that holds the line TEXT, as its path
# from the top of the checkout; a script changes that file for a planted fault. Where
# no source, or more than one, holds it, it refuses:
#   source=$(source_holding '  return msg != nullptr;') || exit 1
source_holding() {
  local file found=()
  library_files_given || return
  for file in "${library_sources[@]}"; do
    if grep -q -x -F -e "$1" "$source_dir/$file"; then
      found+=("$file")
    fi
  done
  if [ ${#found[@]} != 1 ]; then
    refuse "${#found[@]} of the library's sources (${library_sources[*]}) hold the line '$1', not one"
    return
  fi
  echo "${found[0]}"
}

# The functions the library exports, sorted: those the public headers declare with
# the export mark (the line KORVANE_MSG_PUBLIC, then the declaration), which must be
# the very names the linker map lets out. Where the two differ, or name none, it
# refuses:
#   names=$(exported_functions) || exit 1
exported_functions() {
  local declared mapped header
  library_files_given || return
  [ -n "$export_map" ] ||
    { refuse "KORVANE_EXPORT_MAP is not set: run through ctest, which sets it"; return; }
  declared=$(for header in "${public_headers[@]}"; do
    awk 'marked && match($0, /[A-Za-z_][A-Za-z0-9_]*\(/) { print substr($0, RSTART, RLENGTH - 1) }
      { marked = ($0 == "KORVANE_MSG_PUBLIC") }' "$source_dir/$header"
  done | LC_ALL=C sort)
  mapped=$(sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$source_dir/$export_map" |
    LC_ALL=C sort)
  if [ -z "$declared" ]; then
    refuse "the public headers (${public_headers[*]}) declare no function with KORVANE_MSG_PUBLIC"
    return
  fi
  if [ "$declared" != "$mapped" ]; then
    refuse "the functions the public headers export differ from the linker map's" \
      "(< headers, > map):" || true
    diff <(echo "$declared") <(echo "$mapped") | grep '^[<>]' >&2 || true
    return 1
  fi
  echo "$declared"
}

# nested_build SOURCE BUILD CMAKE_ARGUMENT...: configures SOURCE into BUILD with those
# arguments and builds it with check_jobs jobs, the output of both in BUILD.log; where
# either fails, the test shows the log and fails. A build that a check makes is made
# through this, or through configure_or_fail and build_or_fail where it needs steps of
# its own between the two.
nested_build() {
  local source=$1 build=$2
  shift 2
  configure_or_fail "$build.log" -S "$source" -B "$build" "$@"
  build_or_fail "$build.log" "$build" -j "$check_jobs"
}
