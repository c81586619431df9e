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

# The missing-package check of tools/install-deps.sh, against a stand-in dpkg that
# describes an amd64 machine with librcutils-dev installed for arm64 only (as the
# cross build leaves it), cmake for amd64, python3-bloom for all architectures, and
# libgtest-dev removed with its configuration files left.
# It takes the checkout by name, as every check does (test/checks/lib.sh).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT

cat >"$stubs/dpkg" <<'STUB'
#!/bin/sh
[ "$1" = --print-architecture ] && echo amd64 && exit 0
exit 2
STUB
# Answers dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}\n' NAME.
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for name; do :; done
case "$name" in
  librcutils-dev) echo "arm64 ii " ;;
  cmake) echo "amd64 ii " ;;
  python3-bloom) echo "all ii " ;;
  libgtest-dev) echo "amd64 rc " ;;
  *) echo "dpkg-query: no packages found matching $name" >&2; exit 1 ;;
esac
STUB
chmod +x "$stubs/dpkg" "$stubs/dpkg-query"

expect_missing() {
  local want=$1 got
  shift
  got=$(PATH="$stubs:$PATH" "$source_dir/tools/install-deps.sh" --missing "$@")
  if [ "$got" = "$want" ]; then
    echo "ok: $* -> missing '$got'"
  else
    problem "$* -> missing '$got', not '$want'"
  fi
}
expect_missing "librcutils-dev" librcutils-dev
# A package named twice (two flavours asking for it) is listed once.
expect_missing "gnuplot-nox" gnuplot-nox cmake gnuplot-nox
expect_missing "" librcutils-dev:arm64
expect_missing "" cmake python3-bloom cmake:amd64
expect_missing "cmake:arm64" cmake:arm64
expect_missing "libgtest-dev" libgtest-dev
expect_missing "librcutils-dev gnuplot-nox" librcutils-dev cmake gnuplot-nox
exit "$failed"
