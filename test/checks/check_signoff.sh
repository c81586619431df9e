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

# Contributor origin: from version 1.0.0 on, every commit carries its author's own
# Signed-off-by line, with the name and address git records as the commit's author (the
# Developer Certificate of Origin, CONTRIBUTING.md); the commits before it are not held
# to it. Outside a git checkout, or in a shallow clone, whose history may not reach
# 1.0.0, it skips and says why; CI allows that only where the run names the category
# signoff (.ci/allowed-skips).
# Usage: check_signoff.sh
#        check_signoff.sh --self-check
# The first checks the checkout (KORVANE_SOURCE_DIR); the second runs the check on
# scratch repositories in its scratch folder (KORVANE_SCRATCH_DIR), each given to it as
# its checkout, where each case must end as its row says. Both run git from
# KORVANE_GIT.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
git=$(tool git) || exit 1

# self_check: the check on a history signed off by its author, on one with a commit
# signed off by someone else or by no one, and on a shallow clone.
self_check() {
  local repo=$scratch/repo self
  self=$(realpath "$0")
  rm -rf "$scratch"
  mkdir -p "$repo"
  # commit AUTHOR MESSAGE [SIGN-OFF]: a commit by AUTHOR ("Name <address>") of a change
  # to package.xml, with a Signed-off-by line of SIGN-OFF where one is given.
  commit() {
    local name=${1% <*} address=${1##*<}
    address=${address%>}
    echo "<version>$2</version>" >"$repo/package.xml"
    "$git" -C "$repo" add package.xml
    GIT_AUTHOR_NAME=$name GIT_AUTHOR_EMAIL=$address GIT_COMMITTER_NAME=$name \
      GIT_COMMITTER_EMAIL=$address "$git" -C "$repo" commit -q -m "Set version $2" \
      ${3:+-m "Signed-off-by: $3"}
  }
  # expect CASE STATUS WANT CI: the check, with CI=CI, exits STATUS and prints WANT.
  expect_check() {
    local status=0 output
    output=$(CI=$4 KORVANE_SOURCE_DIR=$repo "$self" 2>&1) || status=$?
    [ "$status" = "$2" ] || fail "signoff on $1 (CI=$4) exited $status, not $2: $output"
    [[ "$output" == *"$3"* ]] || fail "signoff on $1 (CI=$4) does not say '$3': $output"
    echo "signoff on $1 (CI=$4): exit $status: $(echo "$output" | tr '\n' ' ')"
  }
  local ada="Ada Lovelace <ada@example.org>" bob="Bob Ross <bob@example.org>"
  "$git" -C "$repo" init -q
  commit "$bob" 0.9.0
  commit "$ada" 1.0.0 "$ada"
  commit "$bob" 1.0.1 "$bob"
  expect_check "commits signed off by their authors" 0 "is signed off by its author" ""
  expect_check "commits signed off by their authors" 0 "is signed off by its author" true
  commit "$ada" 1.0.2 "$bob"
  expect_check "a commit signed off by someone else" 1 "Set version 1.0.2 (author $ada)" ""
  "$git" -C "$repo" reset -q --hard HEAD^
  commit "$ada" 1.0.2
  expect_check "an unsigned commit" 1 "Set version 1.0.2 (author $ada)" ""
  "$git" -C "$repo" reset -q --hard HEAD^
  "$git" clone -q --depth 1 "file://$repo" "$scratch/shallow"
  repo=$scratch/shallow
  expect_check "a shallow clone" 77 "SKIP: $repo is a shallow clone" ""
  expect_check "a shallow clone" 77 "SKIP: $repo is a shallow clone" true
}

if [ "${1:-}" = --self-check ]; then
  self_check
  exit 0
fi
[ $# = 0 ] || fail "usage: check_signoff.sh [--self-check], not $*"

if ! "$git" -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  skip "$source_dir is not a git checkout"
fi
if [ "$("$git" -C "$source_dir" rev-parse --is-shallow-repository)" = true ]; then
  skip "$source_dir is a shallow clone, whose history may not reach 1.0.0 (git fetch --unshallow fetches the rest)"
fi
# The commit that first set the version to 1.0.0, and the commits from it on.
release=$("$git" -C "$source_dir" log --format=%H -S'<version>1.0.0</version>' -- package.xml |
  tail -1)
[ -n "$release" ] || skip "the history here does not reach version 1.0.0"
range=(HEAD)
if "$git" -C "$source_dir" rev-parse -q --verify "$release^" >/dev/null; then
  range=("$release^..HEAD")
fi
# Each commit's author, as the line its sign-off must be, then its message.
unsigned=$("$git" -C "$source_dir" rev-list "${range[@]}" | while read -r commit; do
  author=$("$git" -C "$source_dir" log -1 --format='%an <%ae>' "$commit")
  message=$("$git" -C "$source_dir" log -1 --format=%B "$commit")
  if ! grep -q -F -x "Signed-off-by: $author" <<<"$message"; then
    echo "$("$git" -C "$source_dir" log -1 --format='%h %s' "$commit") (author $author)"
  fi
done)
if [ -n "$unsigned" ]; then
  fail "commits since 1.0.0 without their author's own Signed-off-by line:"$'\n'"$unsigned"
fi
count=$("$git" -C "$source_dir" rev-list --count "${range[@]}")
echo "every commit since 1.0.0 ($count) is signed off by its author"
