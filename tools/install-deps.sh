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

# Installs those of the given Debian packages that are missing, as root or through
# sudo. Packages named with an architecture (name:arm64) bring that architecture
# into dpkg first. Does nothing, and needs no network, when all are there.
# Usage: install-deps.sh [--missing | --available] PACKAGE...
#   --missing    only print the missing packages, one line, and install nothing
#   --available  install nothing; succeed where apt has every package named to install
#                (apt's lists are brought up to date first where it knows one not at all)
set -euo pipefail
as_root=()
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
fi

# Whether apt can install the package: it has a candidate version of it.
candidate() {
  local version
  version=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
  [ -n "$version" ] && [ "$version" != '(none)' ]
}
if [ "${1:-}" = --available ]; then
  shift
  for package in "$@"; do
    if ! candidate "$package" && [ -z "$(apt-cache policy "$package" 2>/dev/null)" ] &&
      { [ "$(id -u)" -eq 0 ] || [ ${#as_root[@]} -gt 0 ]; }; then
      "${as_root[@]+"${as_root[@]}"}" apt-get update -q >&2 || true
    fi
    candidate "$package" || exit 1
  done
  exit 0
fi

only_list=0
if [ "${1:-}" = --missing ]; then
  only_list=1
  shift
fi

# A package named without an architecture is there when its build for this machine,
# or for all architectures, is installed: a copy for another architecture (such as
# librcutils-dev:arm64 for the cross build) does not count.
native=$(dpkg --print-architecture)
installed() {
  local name=${1%%:*} want=$native
  case "$1" in
    *:*) want=${1#*:} ;;
  esac
  dpkg-query -W -f='${Architecture} ${db:Status-Abbrev}\n' "$name" 2>/dev/null |
    awk -v want="$want" -v native="$native" '
      $2 == "ii" && ($1 == want || ($1 == "all" && want == native)) { found = 1 }
      END { exit !found }'
}

missing=()
foreign=()
for package in "$@"; do
  # A package named twice (test.sh's flavours may each name it) is listed once.
  case " ${missing[*]-} " in
    *" $package "*) continue ;;
  esac
  if ! installed "$package"; then
    missing+=("$package")
    case "$package" in
      *:"$native") ;;
      *:*) foreign+=("${package#*:}") ;;
    esac
  fi
done
if [ "$only_list" = 1 ]; then
  echo "${missing[*]-}"
  exit 0
fi
[ "${#missing[@]}" -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if [ ${#as_root[@]} -eq 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    for arch in $(printf '%s\n' "${foreign[@]+"${foreign[@]}"}" | sort -u); do
      grep -qx "$arch" <<<"$(dpkg --print-foreign-architectures)" ||
        echo "  dpkg --add-architecture $arch" >&2
    done
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

for arch in $(printf '%s\n' "${foreign[@]+"${foreign[@]}"}" | sort -u); do
  if ! grep -qx "$arch" <<<"$(dpkg --print-foreign-architectures)"; then
    "${as_root[@]+"${as_root[@]}"}" dpkg --add-architecture "$arch"
  fi
done
echo "Installing ${missing[*]}"
"${as_root[@]+"${as_root[@]}"}" apt-get update -q
"${as_root[@]+"${as_root[@]}"}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
