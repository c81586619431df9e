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

# The one CMake minimum: cmake_minimum_required in CMakeLists.txt, the presets'
# cmakeMinimumRequired, and every "CMake X.Y or later" of the README and the
# declaration say the same version. Then the check is shown to refuse a copy of those
# files whose presets ask for one version less, as they once did.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, where the planted copy is made, and the checks' python3
# (KORVANE_PYTHON3), which reads the presets.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
here=$(dirname "$0")
files=(CMakeLists.txt CMakePresets.json README.md QUALITY_DECLARATION.md)

# minimums DIR: each file's statements of the minimum, a line each: FILE VERSION.
minimums() {
  sed -n 's/^cmake_minimum_required(VERSION \([0-9.]*\))$/CMakeLists.txt \1/p' "$1/CMakeLists.txt"
  echo "CMakePresets.json $("$python3" "$here/presets_minimum.py" "$1/CMakePresets.json")"
  for doc in README.md QUALITY_DECLARATION.md; do
    tr '\n' ' ' <"$1/$doc" | grep -o -E 'CMake [0-9]+\.[0-9]+(\.[0-9]+)? or later' |
      sed "s/^CMake \([0-9.]*\) or later$/$doc \1/"
  done
}

# check DIR: returns 1, saying why, unless every file states the minimum, and all
# alike; the caller fails, or expects the refusal.
check() {
  local found file
  found=$(minimums "$1")
  echo "$found"
  for file in "${files[@]}"; do
    grep -q "^$file " <<<"$found" || { echo "$file does not state the CMake minimum"; return 1; }
  done
  [ "$(echo "$found" | cut -d' ' -f2 | sort -u | wc -l)" = 1 ] ||
    { echo "the CMake minimum is stated as more than one version"; return 1; }
}

check "$source_dir" || fail "the CMake minimum is not stated once, alike everywhere"
rm -rf "$scratch"
mkdir -p "$scratch"
for file in "${files[@]}"; do
  cp "$source_dir/$file" "$scratch/"
done
minor=$("$python3" "$here/presets_minimum.py" "$scratch/CMakePresets.json" minor)
sed -i "s/\"minor\": $minor,/\"minor\": $((minor - 1)),/" "$scratch/CMakePresets.json"
if check "$scratch" >"$scratch/planted.log"; then
  cat "$scratch/planted.log"
  fail "presets that ask for 3.$((minor - 1)) passed the check"
fi
echo "one minimum, stated in ${files[*]}; presets that ask for 3.$((minor - 1)) are refused"
