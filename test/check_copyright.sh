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

# Copyright and license lines over the whole checkout: ament_copyright over the files
# git tracks (the C, C++ and CMake module files it knows), and the same two lines in
# every other file that can carry a comment: scripts, CMakeLists.txt, the linker map,
# the .pc template, the gnuplot script, the configuration and fixture files. Those that
# cannot are listed below, with why.
# Usage: check_copyright.sh SOURCE_DIR SCRATCH_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
source_dir=$1
scratch=$2

# No comment syntax (JSON, colcon's .dsv lines, the fuzzer's raw inputs, abidw's
# output, the plot), or their own license field and prose (manifests, documents).
cannot='^(LICENSE|CMakePresets\.json|colcon\.pkg|CHANGELOG\.rst|.*\.md|.*\.dsv|.*/package\.xml|package\.xml|fuzz/corpus/.*|abi/.*\.abi|bench/results/.*)$'

rm -rf "$scratch"
"$source_dir/tools/copy-source.sh" "$source_dir" "$scratch"
files=$(cd "$scratch" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)

(cd "$scratch" && ament_copyright .)

missing=$(cd "$scratch" && echo "$files" | grep -v -E "$cannot" | while read -r file; do
  if ! grep -q 'Copyright [0-9]\{4\} The korvane authors\.' "$file" ||
    ! grep -q 'Licensed under the Apache License, Version 2.0' "$file"; then
    echo "$file"
  fi
done)
if [ -n "$missing" ]; then
  fail "no copyright and license lines in:"$'\n'"$missing"
fi
echo "copyright and license lines in all $(echo "$files" | grep -v -c -E "$cannot") files that can carry them"
