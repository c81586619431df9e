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

# Contributor origin: from version 1.0.0 on, every commit carries a Signed-off-by line
# (the Developer Certificate of Origin, CONTRIBUTING.md); the commits before it are
# not held to it. Skips outside a git checkout, or where the history does not reach
# 1.0.0 (a shallow clone).
# Usage: check_signoff.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIP: $source_dir is not a git checkout"
  exit 77
fi
# The commit that first set the version to 1.0.0.
release=$(git -C "$source_dir" log --format=%H -S'<version>1.0.0</version>' -- package.xml | tail -1)
if [ -z "$release" ]; then
  echo "SKIP: the history here does not reach version 1.0.0"
  exit 77
fi
unsigned=$(git -C "$source_dir" rev-list "$release^..HEAD" | while read -r commit; do
  if ! git -C "$source_dir" log -1 --format=%B "$commit" |
    grep -q -E '^Signed-off-by: [^<]+ <[^>]+@[^>]+>$'; then
    git -C "$source_dir" log -1 --format='%h %s' "$commit"
  fi
done)
if [ -n "$unsigned" ]; then
  echo "FAIL: commits since 1.0.0 without a Signed-off-by line:"
  echo "$unsigned"
  exit 1
fi
echo "every commit since 1.0.0 ($(git -C "$source_dir" rev-list --count "$release^..HEAD")) is signed off"
