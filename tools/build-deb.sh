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

# Makes korvane's release packages as the ROS build farm makes those of every Humble
# package: bloom writes debian/ from package.xml, and dpkg-buildpackage builds it against
# a Humble-shaped /opt/ros/humble. Offline: rosdep keys and the ROS distribution come
# from the small fixture files in tools/release/.
# Usage: tools/build-deb.sh [--hide PACKAGE]... amd64|arm64 [OUTDIR]
#   OUTDIR defaults to ./release. --hide PACKAGE builds as if that Debian package were
#   not installed (the build must not depend on it).
# Writes ros-humble-korvane_<version>-0jammy_<arch>.deb, its -dbgsym package and the
# build's log (.build). arm64 is cross-built. Needs root, for a private mount namespace
# in which the stand-in ros-humble-* packages are installed into /opt and a throwaway
# layer over dpkg's database, and Debian's rcutils is hidden, as a farm's build chroot
# has none (tools/humble-standin.sh machine); the machine's own /opt and packages are
# left as they are.
set -euo pipefail
usage="usage: tools/build-deb.sh [--hide PACKAGE]... amd64|arm64 [OUTDIR]"
all_args=("$@")
hide=()
while [ "${1:-}" = --hide ]; do
  [ -n "${2:-}" ] || { echo "$usage" >&2; exit 2; }
  hide+=(--hide "$2")
  shift 2
done
arch=${1:-}
case "$arch" in
  amd64 | arm64) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${2:-$source_dir/release}")

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 ||
    { echo "tools/build-deb.sh builds in a private mount namespace: run it as root" >&2; exit 1; }
  exec sudo -- env TMPDIR="${TMPDIR:-/tmp}" "$0" "${all_args[@]}"
fi
# Before anything is installed or built: where no private mount namespace can be made
# (a default Docker container, a chroot), say so and why.
if ! problem=$("$source_dir/tools/humble-standin.sh" probe); then
  echo "tools/build-deb.sh: $problem" >&2
  exit 1
fi

packages=(python3-bloom python3-rosdep2 python3-rosdistro python3-catkin-pkg debhelper build-essential
  dpkg-dev fakeroot cmake make gcc g++ patchelf "librcutils-dev:$arch")
if [ "$arch" = arm64 ]; then
  packages+=(g++-aarch64-linux-gnu libc6-dev:arm64)
fi
"$source_dir/tools/install-deps.sh" "${packages[@]}"

# Run through sudo, what it writes belongs to the user who ran it, as if they had.
owner=""
if [ -n "${SUDO_UID:-}" ] && [ -n "${SUDO_GID:-}" ]; then
  owner="$SUDO_UID:$SUDO_GID"
fi
out_existed=0
[ ! -d "$out" ] || out_existed=1
# hand_over FILE...: to the user who ran sudo, with the output folder if this made it.
hand_over() {
  [ -n "$owner" ] || return 0
  chown "$owner" "$@"
  [ "$out_existed" = 1 ] || chown "$owner" "$out"
}

work=$(mktemp -d)
# dpkg-buildflags maps the build's path out of the files it builds (reproducible's
# fixfilepath) only where that path has no character but these; elsewhere, as under
# a TMPDIR with a space, the build goes to /tmp.
if [[ $work =~ [^-+:.0-9a-zA-Z~/_] ]]; then
  rmdir "$work"
  work=$(mktemp -d /tmp/korvane-deb.XXXXXX)
fi
trap 'rm -rf "$work"' EXIT
# A build chroot's environment: Debian's tools first, no locale or build-machine paths.
clean_env=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/home" LC_ALL=C.UTF-8 TZ=UTC)
mkdir -p "$work/home"

# The release source: the files git tracks (or, outside a checkout, the tree less its
# build folders), without a debian/ of its own.
src="$work/korvane"
"$source_dir/tools/copy-source.sh" "$source_dir" "$src"
rm -rf "$src/debian"

# rosdep and rosdistro from the fixtures, as a farm's local mirror would serve them.
# As file: URLs, a space in the path written %20: a sources list splits a line at spaces.
fixtures=$(/usr/bin/python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' \
  "$source_dir/tools/release")
mkdir -p "$work/rosdep"
echo "yaml $fixtures/rosdep.yaml" >"$work/rosdep/10-korvane.list"
ros_env=(ROS_HOME="$work/ros" ROSDEP_SOURCE_PATH="$work/rosdep"
  ROSDISTRO_INDEX_URL="$fixtures/rosdistro/index-v4.yaml")
"${clean_env[@]}" "${ros_env[@]}" rosdep update >"$work/rosdep.log" 2>&1 ||
  { cat "$work/rosdep.log"; exit 1; }
(cd "$src" && "${clean_env[@]}" "${ros_env[@]}" bloom-generate rosdebian \
  --ros-distro humble --os-name ubuntu --os-version jammy)

build_args=(-b -us -uc -Pnocheck)
[ "$arch" = amd64 ] || build_args+=(-a "$arch")
version=$(sed -n 's|.*<version>\(.*\)</version>.*|\1|p' "$src/package.xml")
log="$work/ros-humble-korvane_${version}-0jammy_${arch}.build"
status=0
"$source_dir/tools/humble-standin.sh" machine "$arch" "$work/machine" "${hide[@]+"${hide[@]}"}" \
  "${clean_env[@]}" DEB_BUILD_OPTIONS=nocheck \
  bash -c 'cd "$1" && shift && exec dpkg-buildpackage "$@"' build "$src" "${build_args[@]}" \
  >"$log" 2>&1 || status=$?
mkdir -p "$out"
cp "$log" "$out/"
hand_over "$out/${log##*/}"
if [ "$status" -ne 0 ]; then
  tail -40 "$log" >&2
  echo "tools/build-deb.sh: dpkg-buildpackage failed; the whole log: $out/${log##*/}" >&2
  exit "$status"
fi
cp "$work"/ros-humble-korvane*_"$arch".deb "$out/"
(cd "$out" && hand_over ros-humble-korvane*_"$arch".deb &&
  ls ros-humble-korvane*_"$arch".deb "${log##*/}")
