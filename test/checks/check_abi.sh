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

# Compares the built library's binary interface with the committed description: the
# exported functions' types and the layouts of the two records, as their debug
# information gives them. Any difference fails and is named. With --update, writes
# the description instead, for a change to the interface made on purpose.
# Usage: check_abi.sh [--update]
# It takes what every check is given by name (test/checks/lib.sh): the checkout, whose
# include/ holds the public headers, and the built library (KORVANE_LIBRARY_FILE); and
# the description (KORVANE_ABI_BASELINE, abi/ARCH.abi). The target abi_baseline gives
# them so too.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
update=0
case "${1:-}" in
  "") ;;
  --update) update=1 ;;
  *) fail "check_abi.sh: no mode $1 (--update, or none)" ;;
esac
need_inputs KORVANE_ABI_BASELINE KORVANE_LIBRARY_FILE
baseline=$KORVANE_ABI_BASELINE
library=$KORVANE_LIBRARY_FILE
headers=$source_dir/include

# Locations and paths are left out: they change with every edit and checkout, the
# interface does not. (The build names sources from the top of the checkout.)
describe() {
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --drop-private-types \
    --headers-dir "$headers" "$library"
}

if [ "$update" = 1 ]; then
  describe >"$baseline"
  echo "wrote $baseline"
  exit 0
fi

current=$(mktemp)
trap 'rm -f "$current"' EXIT
describe >"$current"
status=0
abidiff --no-show-locs "$baseline" "$current" || status=$?
if [ "$status" -ne 0 ]; then
  echo "If the change is meant, update it: cmake --build BUILD --target abi_baseline"
  fail "the binary interface differs from $baseline (abidiff status $status)."
fi
echo "binary interface matches $baseline"
