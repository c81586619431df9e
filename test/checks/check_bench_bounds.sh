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

# The gates' own check, on the committed table, of what they are for. The release gate
# (check_bounds.py with bench/results/bounds.tsv): the table passes its bounds, and a
# copy of it with any one bounded ratio raised 1.5 times, or with any one bounded row
# gone, is refused for that row by name and for nothing else; a bound that leaves room
# for a 1.5 times slower library fails here. The speed gate (its --coarse mode, as
# bench/run.sh --quick calls it): the table passes against itself, and a pass missing
# any one bounded row, or the rows of one benchmark (as when its BENCHMARK line is
# deleted), is refused for each such row by name, not passed over. check_speed_gate.sh
# shows the speed gate refusing slower rows of a pass it measures. check_bounds.py
# itself reads and writes the tables for both.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, where the planted tables are written, and the checks' python3
# (KORVANE_PYTHON3).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
check=("$python3" "$source_dir/bench/check_bounds.py")
table=$source_dir/bench/results/table.md
bounds=$source_dir/bench/results/bounds.tsv

# GATE TABLE [MODE...]: the release gate, or the speed gate against the committed table.
release() {
  "${check[@]}" "$1" "$bounds" "${@:2}"
}
speed() {
  "${check[@]}" --coarse 2.5 --below 262144 "$1" "$table" "${@:2}"
}

# refused GATE PLANTED REASON ROWS: GATE refuses the table PLANTED for each of ROWS (one
# a line, as the gate names them) with REASON, and for nothing else.
refused() {
  local gate=$1 planted=$2 reason=$3 rows=$4 row
  if "$gate" "$planted" >"$scratch/gate.log"; then
    fail "the $gate gate passed a table that was to fail it for: $(paste -sd ';' <<<"$rows")"
  fi
  while IFS= read -r row; do
    grep -q -F -e "FAIL: $row: $reason" "$scratch/gate.log" ||
      { cat "$scratch/gate.log"; fail "the $gate gate did not refuse $row by name ($reason)"; }
  done <<<"$rows"
  [ "$(grep -c '^FAIL: ' "$scratch/gate.log")" = "$(wc -l <<<"$rows")" ] ||
    { cat "$scratch/gate.log"; fail "the $gate gate refused more than $(paste -sd ';' <<<"$rows")"; }
}

rm -rf "$scratch"
mkdir -p "$scratch"
release "$table" >"$scratch/release.log" ||
  { cat "$scratch/release.log"; fail "the committed table is past its bounds"; }
tail -1 "$scratch/release.log"
speed "$table" >"$scratch/speed.log" ||
  { cat "$scratch/speed.log"; fail "the speed gate refused the committed table against itself"; }
for gate in release speed; do
  list=$("$gate" "$table" --list) || fail "the $gate gate did not list the rows it bounds"
  [ -n "$list" ] || fail "the $gate gate bounds no row"
  rows=$(wc -l <<<"$list")
  said=gone,
  for row in $(seq 1 "$rows"); do
    if [ "$gate" = release ]; then
      said="1.5 times slower, or gone,"
      what=$("$gate" "$table" --slower "$row" --by 1.5 --out "$scratch/slower.md") ||
        fail "the $gate gate's bounded row $row could not be made slower"
      refused "$gate" "$scratch/slower.md" ratio "$what"
    fi
    what=$("$gate" "$table" --without "$row" --out "$scratch/gone.md") ||
      fail "the $gate gate's bounded row $row could not be taken out"
    refused "$gate" "$scratch/gone.md" "not in the table" "$what"
  done
  echo "$gate gate: each of its $rows bounded rows, $said is refused by name"
done
what=$(speed "$table" --without "are_equal (equal inputs)" --out "$scratch/benchmark-gone.md") ||
  fail "the rows of are_equal could not be taken out"
refused speed "$scratch/benchmark-gone.md" "not in the table" "$what"
echo "speed gate: a pass without are_equal is refused for each of its $(wc -l <<<"$what") bounded rows"
