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
# log, release and debian/ folders.
# Usage: tools/copy-source.sh SOURCE_DIR DEST_DIR
set -euo pipefail
source_dir=$1
dest=$2
mkdir -p "$dest"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # As the files are now: one deleted but not yet committed is left out. tar reads the
  # whole list itself, however long, into one archive.
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    (cd "$source_dir" && while IFS= read -r -d '' file; do
      if [ -e "$file" ] || [ -L "$file" ]; then
        printf '%s\0' "$file"
      fi
    done | tar -cf - --null --no-recursion -T -) | tar -xf - -C "$dest"
else
  # The build folders, build-<flavour> and colcon's build, by name: a pattern such as
  # ./build* would also drop the file build.sh.
  excludes=()
  shopt -s nullglob
  for folder in "$source_dir"/build*/; do
    folder=${folder%/}
    excludes+=(--exclude="./${folder##*/}")
  done
  shopt -u nullglob
  tar -C "$source_dir" "${excludes[@]+"${excludes[@]}"}" --exclude=./install --exclude=./log \
    --exclude=./release --exclude=./debian -cf - . | tar -xf - -C "$dest"
fi
