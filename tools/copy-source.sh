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

# Copies korvane's source into a folder: the files git tracks and those it would track
# (untracked, not ignored), or, outside a checkout, the tree less its build, install,
# log, release and debian/ folders. Either way no build folder is copied, whatever its
# name: a folder that holds a CMakeCache.txt (build-test, colcon's build, debhelper's
# obj-x86_64-linux-gnu, a test's scratch build) is left out with all it holds, so that
# a copy made from inside a build of the source never copies itself.
# Usage: tools/copy-source.sh SOURCE_DIR DEST_DIR
set -euo pipefail
source_dir=$1
mkdir -p "$2"
# Taken as it is before the cd below: a folder named from the caller's folder.
dest=$(cd "$2" && pwd)
cd "$source_dir"

# The build folders below the top, as ./path/ (the top itself may be an in-source
# build, and is copied).
declare -A build_folder=()
while IFS= read -r -d '' folder; do
  build_folder["$folder/"]=1
done < <(find . -mindepth 1 -type d -exec test -e '{}/CMakeCache.txt' ';' -print0 -prune)

# in_build_folder ./PATH: whether a folder of PATH, or PATH itself, is a build folder.
in_build_folder() {
  local path=$1
  while [[ $path == ./*/* ]]; do
    path=${path%/*}
    [ -z "${build_folder["$path/"]:-}" ] || return 0
  done
  return 1
}

# The files to copy, as ./path, NUL-separated.
list_files() {
  # A checkout of its own, not a tree that lies inside another's (a copy of the source
  # in a build folder of a checkout, where git would list nothing).
  local top
  top=$(git rev-parse --show-toplevel 2>/dev/null || true)
  if [ -n "$top" ] && [ "$(cd "$top" && pwd -P)" = "$(pwd -P)" ]; then
    # As the files are now: one deleted but not yet committed is left out.
    git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
      if [ -e "$file" ] || [ -L "$file" ]; then
        printf './%s\0' "$file"
      fi
    done
  else
    # colcon's folders and the release's, by name; build-<flavour> by its cache above,
    # or by name where it holds none yet (a name pattern alone would also drop the file
    # build.sh).
    find . -mindepth 1 -type d \( -path ./install -o -path ./log -o -path ./release \
      -o -path ./debian -o -path './build*' \) -prune -o ! -type d -print0
  fi
}

# tar reads the whole list itself, however long, into one archive.
list_files | while IFS= read -r -d '' file; do
  in_build_folder "$file" || printf '%s\0' "$file"
done | tar -cf - --null --no-recursion -T - | tar -xf - -C "$dest"
