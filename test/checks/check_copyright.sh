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

# Copyright and license lines over the whole checkout, each file read once:
# ament_copyright reads the files of its kinds (C, C++, CMake modules, Python) for a
# copyright notice and a license it knows, and its report of each must name korvane's
# authors and the Apache License 2.0; every other file that can carry a comment
# (scripts, CMakeLists.txt, the linker map, the .pc template, the gnuplot script, the
# configuration and fixture files) must hold the same two lines. Those that cannot are
# listed below, with why.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, where the checkout is copied, and ament_copyright's path
# (KORVANE_AMENT_COPYRIGHT).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
ament_copyright=$(tool ament_copyright) || exit 1

# No comment syntax (JSON, colcon's .dsv lines, the fuzzer's raw inputs, abidw's
# output, the plot), or their own license field and prose (manifests, documents).
cannot='^(LICENSE|CMakePresets\.json|colcon\.pkg|CHANGELOG\.rst|.*\.md|.*\.dsv|.*/package\.xml|package\.xml|fuzz/corpus/.*|abi/.*\.abi|bench/results/.*)$'

rm -rf "$scratch"
"$source_dir/tools/copy-source.sh" "$source_dir" "$scratch"
files=$(cd "$scratch" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)

# ament_copyright's report names each file it read, with its holder, year and license.
status=0
report=$(cd "$scratch" && "$ament_copyright" --verbose .) || status=$?
[ "$status" = 0 ] || { echo "$report"; fail "ament_copyright failed: status $status"; }
checked=$(sed -n 's/^.*, checked \([0-9]*\) files$/\1/p' <<<"$report")
read_by_ament=$(grep ': copyright=' <<<"$report" | sed 's/: copyright=.*$//' | LC_ALL=C sort -u || true)
if [ -z "$read_by_ament" ] || [ "$(wc -l <<<"$read_by_ament")" != "${checked:-}" ]; then
  # Another ament_copyright may word its report otherwise (Humble's is older than
  # Debian's): then every file is held to the two lines below, as none was read here.
  echo "NOTE: ament_copyright's report does not name each of the ${checked:-?} files it checked;" \
    "every file is held to the copyright and license lines"
  read_by_ament="" checked=0
fi
others=$(grep ': copyright=' <<<"$report" |
  grep -v -E ': copyright=The korvane authors\. \([0-9]{4}\), license=apache2$' || true)
[ -z "$others" ] ||
  fail "ament_copyright read another holder or license than korvane's authors' Apache 2.0 in:"$'\n'"$others"

rest=$(LC_ALL=C comm -23 <(echo "$files") <(echo "$read_by_ament") | grep -v -E "$cannot" || true)
missing=$(cd "$scratch" && while read -r file; do
  [ -n "$file" ] || continue
  if ! grep -q 'Copyright [0-9]\{4\} The korvane authors\.' "$file" ||
    ! grep -q 'Licensed under the Apache License, Version 2.0' "$file"; then
    echo "$file"
  fi
done <<<"$rest")
if [ -n "$missing" ]; then
  fail "no copyright and license lines in:"$'\n'"$missing"
fi
echo "ament_copyright: korvane's authors and the Apache License 2.0 in its $checked files;" \
  "the same lines in the $(grep -c . <<<"$rest") other files that can carry them"
