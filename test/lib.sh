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

# skip MESSAGE...: the test skips (ctest's SKIP_RETURN_CODE 77), saying why.
skip() {
  echo "SKIP: $*"
  exit 77
}

# allowed_to_skip CATEGORY: whether this run lets gates of CATEGORY skip in CI: it
# names the category in KORVANE_ALLOW_SKIP, a comma-separated list such as
# strict-mode,root (docs/containers.md says when a run needs one).
allowed_to_skip() {
  [[ ",${KORVANE_ALLOW_SKIP:-}," == *",$1,"* ]]
}

# skip_gate CATEGORY MESSAGE...: a gate that the quality declaration names cannot run
# here. Outside CI it skips, saying why; in CI (CI=true), where every gate must run, it
# fails, unless the run allows CATEGORY to skip. The categories: strict-mode (as
# test_system_calls.cpp names it), root, namespace, clang-build, colcon, signoff.
skip_gate() {
  local category=$1
  shift
  if [ "${CI:-}" = true ] && ! allowed_to_skip "$category"; then
    echo "FAIL: $*; CI runs every gate (KORVANE_ALLOW_SKIP=$category would let it skip)"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}

# skip_without_namespace WHAT PROBLEM: WHAT is made in a private mount namespace, and
# tools/humble-standin.sh's probe found none, saying PROBLEM. A gate that cannot run:
# skip_gate, category root where the probe needs root, namespace otherwise (no
# CAP_SYS_ADMIN, as in a default Docker container, or a chroot).
skip_without_namespace() {
  local category=namespace
  case "$2" in
    *"it needs root"*) category=root ;;
  esac
  skip_gate "$category" "$1 in a private mount namespace, and $2"
}

# What the bundled consumers print when they work (examples/consumer and
# examples/ament_consumer).
consumer_says="korvane_consumer: copied 4 poses, equal"
ament_consumer_says="korvane_ament_consumer: kept a pose at z = 1.5, equal"

# expect WANT COMMAND...: runs COMMAND, shows what it printed (carriage returns, as
# Windows programs print them, dropped), and fails unless that was WANT.
expect() {
  local want=$1 output
  shift
  output=$("$@" | tr -d '\r')
  echo "$output"
  [ "$output" = "$want" ] || fail "$1 printed '$output', not '$want'"
}

# The twelve functions the library exports, as its linker map names them, sorted.
# Where the map does not name twelve, it says so on stderr and returns 1; it runs in a
# command substitution, where fail would only end the subshell and its message would
# become the names. So a caller stops with that message alone:
#   names=$(exported_functions) || exit 1
exported_functions() {
  local names count
  names=$(sed -n 's/^ *\(korvane__msg__Pose6D__[A-Za-z_]*\);$/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../src/libkorvane__rosidl_generator_c.map" | LC_ALL=C sort)
  count=$(echo "$names" | grep -c . || true)
  if [ "$count" != 12 ]; then
    echo "FAIL: the linker map names $count functions, not twelve" >&2
    return 1
  fi
  echo "$names"
}
