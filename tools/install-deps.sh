#!/usr/bin/env bash
# Installs those of the given Debian packages that are missing, as root or through
# sudo. Packages named with an architecture (name:arm64) bring that architecture
# into dpkg first. Does nothing, and needs no network, when all are there.
set -euo pipefail

missing=()
foreign=()
for package in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
    case "$package" in
      *:*) foreign+=("${package#*:}") ;;
    esac
  fi
done
[ "${#missing[@]}" -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root, then run this again:" >&2
    for arch in $(printf '%s\n' "${foreign[@]+"${foreign[@]}"}" | sort -u); do
      dpkg --print-foreign-architectures | grep -qx "$arch" ||
        echo "  dpkg --add-architecture $arch" >&2
    done
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

for arch in $(printf '%s\n' "${foreign[@]+"${foreign[@]}"}" | sort -u); do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    "${as_root[@]+"${as_root[@]}"}" dpkg --add-architecture "$arch"
  fi
done
echo "Installing ${missing[*]}"
"${as_root[@]+"${as_root[@]}"}" apt-get update -q
"${as_root[@]+"${as_root[@]}"}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
