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

# tools/copy-source.sh, which the release build and the copyright check copy the source
# with, on a checkout as a developer leaves it: a tracked file deleted but not yet
# committed is left out (and does not stop the copy), an untracked file that is not
# ignored is copied, an ignored one is not, and a list of files longer than one command
# line holds is copied whole. Outside a checkout, the build folders are left out, and
# build.sh is not. In and outside a checkout, a CMake build folder of any name (one
# that holds a CMakeCache.txt, as debhelper's obj-x86_64-linux-gnu does) is left out.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder and git's path (KORVANE_GIT).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
git=$(tool git) || exit 1

rm -rf "$scratch"
repo="$scratch/repo"
mkdir -p "$repo"
"$git" -C "$repo" init -q
# 3,000 files with 100-character names: 330 KB of names, more than xargs passes to one
# command.
long=$(printf 'n%.0s' $(seq 1 96))
mkdir -p "$repo/many"
for i in $(seq 1000 3999); do
  echo "$i" >"$repo/many/$i$long"
done
echo kept >"$repo/kept.txt"
echo gone >"$repo/deleted.txt"
echo '*.ignored' >"$repo/.gitignore"
"$git" -C "$repo" add -A
"$git" -C "$repo" -c user.name=test -c user.email=test@localhost commit -q -m files
rm "$repo/deleted.txt"
echo new >"$repo/untracked.txt"
echo build >"$repo/output.ignored"
mkdir -p "$repo/obj-x86_64-linux-gnu/test"
touch "$repo/obj-x86_64-linux-gnu/CMakeCache.txt" "$repo/obj-x86_64-linux-gnu/test/built"

# The folder copied into is named from the caller's folder, as a release script names it.
(cd "$scratch" && "$source_dir/tools/copy-source.sh" "$repo" copy) || fail "copy-source.sh failed"
copied=$(find "$scratch/copy/many" -type f | wc -l)
[ "$copied" = 3000 ] || fail "$copied of the 3000 files were copied"
[ -f "$scratch/copy/kept.txt" ] && [ -f "$scratch/copy/untracked.txt" ] ||
  fail "a tracked or an untracked file was not copied"
[ ! -e "$scratch/copy/deleted.txt" ] || fail "the deleted file was copied"
[ ! -e "$scratch/copy/output.ignored" ] || fail "an ignored file was copied"
[ ! -e "$scratch/copy/obj-x86_64-linux-gnu" ] || fail "an untracked build folder was copied"
echo "3000 files with long names, a deleted file left out, untracked copied, ignored and build folders not"

# Outside a checkout: the tree less its build, install, log, release and debian/
# folders, and no file whose name only begins as theirs do (build.sh).
tree="$scratch/tree"
mkdir -p "$tree/build-test" "$tree/build" "$tree/install" "$tree/log" "$tree/release" \
  "$tree/debian" "$tree/src"
# debhelper's build folder, with a folder a check copies into inside it; and one of a
# subfolder whose name a pattern would misread.
mkdir -p "$tree/obj-x86_64-linux-gnu/test/copy" "$tree/src/c++ (v2) [x]/build"
for file in build.sh build-test/out install/out log/out release/out debian/control build/out \
  src/kept.c obj-x86_64-linux-gnu/CMakeCache.txt obj-x86_64-linux-gnu/test/copy/out \
  "src/c++ (v2) [x]/build/CMakeCache.txt" "src/c++ (v2) [x]/kept.c"; do
  echo "$file" >"$tree/$file"
done
# The scratch folder may lie in a checkout, in a folder git ignores (a build folder): the
# tree is not that checkout, and is copied as a tree of its own.
"$source_dir/tools/copy-source.sh" "$tree" "$scratch/tree-copy" ||
  fail "copy-source.sh failed outside a checkout"
copied=$(cd "$scratch/tree-copy" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$copied" = "./build.sh ./src ./src/c++ (v2) [x] ./src/c++ (v2) [x]/kept.c ./src/kept.c " ] ||
  fail "outside a checkout, copy-source.sh copied '$copied', not build.sh and src/'s two sources"
echo "outside a checkout: build.sh and src/ copied, the build (of any name), install, log, release and debian/ folders not"
