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

# A stand-in for ROS 2 Humble's /opt/ros/humble, made from Debian's rcutils, for
# building and testing korvane the way it meets Humble, on a machine without Humble.
#   probe             say whether a private mount namespace, which machine needs, can be
#                     made here; where it cannot, print one line with the reason and what
#                     would let it, and exit 1
#   prefix ARCH DIR   lay rcutils out in DIR as Humble installs it:
#                     include/rcutils/rcutils/*.h, lib/librcutils.so (Debian's file with
#                     the SONAME librcutils.so, as Humble's), rcutils' ament CMake package
#                     in share/rcutils/cmake/, its manifest and its ament index entry
#   debs ARCH DIR     write into DIR the two packages a Humble machine has under korvane:
#                     ros-humble-ros-workspace (setup.sh, which puts the prefix on the
#                     search paths) and ros-humble-rcutils (the prefix above)
#   machine ARCH DIR [--hide PACKAGE]... COMMAND...
#                     run COMMAND as on a Humble machine: in a private mount namespace,
#                     with those packages (made into DIR/standin) installed by dpkg into an
#                     empty /opt, over throwaway layers on dpkg's database and on /usr, so
#                     that the machine itself does not change. Debian's rcutils is hidden
#                     there, as a Humble machine has none, and so are the files of each
#                     PACKAGE named (every installed architecture of it); needs root
# ARCH is a Debian architecture (amd64, arm64); its librcutils-dev must be installed.
set -euo pipefail
usage="usage: humble-standin.sh probe | prefix|debs ARCH DIR | machine ARCH DIR [--hide PACKAGE]... COMMAND..."
mode=${1:?$usage}
shift

# Why no private mount namespace can be made here, with what would let one be made, in
# one line; nothing where one can. It tries the mounts machine makes, in a namespace
# that goes with the probe.
namespace_problem() {
  local error reason
  if [ "$(id -u)" -ne 0 ]; then
    if sudo -n true 2>/dev/null; then
      sudo -n "$0" probe || true
      return 0
    fi
    reason="it needs root; run it as root, or as a user with sudo that asks no password"
  elif error=$(unshare --mount --propagation private "$0" probe-in-namespace 2>&1); then
    return 0
  else
    case "$error" in
      *"cannot change root filesystem propagation"*)
        reason="/ is not a mount point, as in a chroot; make it one (mount --bind DIR DIR on the chroot's folder before entering it), or run in a container started with docker run --privileged, or in a VM"
        ;;
      *"Operation not permitted"* | *"Permission denied"*)
        reason="mounting is not permitted (no CAP_SYS_ADMIN, as in a default Docker container); run in a container started with docker run --privileged, or in a VM"
        ;;
      *)
        reason=$(echo "$error" | head -1)
        ;;
    esac
  fi
  echo "no private mount namespace can be made here: $reason"
}

case "$mode" in
  probe)
    problem=$(namespace_problem)
    [ -z "$problem" ] || { echo "$problem"; exit 1; }
    exit 0
    ;;
  probe-in-namespace)
    # The kinds of mount machine makes: tmpfs, and an overlay with its layer on tmpfs.
    # They go with the namespace.
    mount -t tmpfs tmpfs /opt
    mkdir /opt/upper /opt/work
    mount -t overlay overlay -o "lowerdir=/usr,upperdir=/opt/upper,workdir=/opt/work" /usr
    exit 0
    ;;
esac

arch=${1:?$usage}
dir=${2:?$usage}
shift 2

# dpkg-architecture knows every architecture, but comes with dpkg-dev, which a machine
# that only builds and tests the library need not have.
case "$arch" in
  amd64) multiarch=x86_64-linux-gnu ;;
  arm64) multiarch=aarch64-linux-gnu ;;
  *) multiarch=$(dpkg-architecture -a"$arch" -qDEB_HOST_MULTIARCH) ;;
esac
debian_lib=/usr/lib/$multiarch
debian_cmake=$debian_lib/cmake/rcutils
[ -e "$debian_lib/librcutils.so" ] ||
  { echo "humble-standin.sh: no $debian_lib/librcutils.so: install librcutils-dev:$arch" >&2; exit 1; }

lay_out_rcutils() {
  local prefix=$1
  mkdir -p "$prefix/include/rcutils" "$prefix/lib" "$prefix/share/rcutils/cmake" \
    "$prefix/share/ament_index/resource_index/packages"
  cp -r /usr/include/rcutils/rcutils "$prefix/include/rcutils/"
  cp -L "$debian_lib/librcutils.so" "$prefix/lib/librcutils.so"
  patchelf --set-soname librcutils.so "$prefix/lib/librcutils.so"
  cp /usr/share/rcutils/package.xml "$prefix/share/rcutils/"
  : >"$prefix/share/ament_index/resource_index/packages/rcutils"
  # Humble's share/rcutils/cmake/ is one level less deep than Debian's
  # lib/<multiarch>/cmake/rcutils/, and names the library above.
  cp "$debian_cmake"/*.cmake "$prefix/share/rcutils/cmake/"
  sed -i 's|/\.\./\.\./\.\./\.\./"|/../../../"|' "$prefix/share/rcutils/cmake/rcutilsConfig.cmake"
  awk '/get_filename_component\(_IMPORT_PREFIX "\$\{_IMPORT_PREFIX\}" PATH\)/ && !dropped {
    dropped = 1; next } { print }' "$debian_cmake/rcutilsExport.cmake" \
    >"$prefix/share/rcutils/cmake/rcutilsExport.cmake"
  sed -i -e "s|lib/$multiarch/librcutils\.so\.[0-9a-z]*|lib/librcutils.so|g" \
    -e 's|IMPORTED_SONAME_NONE "librcutils\.so\.[0-9a-z]*"|IMPORTED_SONAME_NONE "librcutils.so"|' \
    "$prefix/share/rcutils/cmake/rcutilsExport-none.cmake"
}

# What Humble's setup.sh does for its own prefix, short of the colcon machinery: the
# prefix on the ament, program, library and pkg-config paths, and the distribution's
# name.
write_setup() {
  local prefix=$1
  mkdir -p "$prefix/share/ament_index/resource_index/packages"
  : >"$prefix/share/ament_index/resource_index/packages/ros_workspace"
  cat >"$prefix/setup.sh" <<'EOF'
# Stand-in for ROS 2 Humble's setup.sh.
export AMENT_PREFIX_PATH="/opt/ros/humble${AMENT_PREFIX_PATH:+:$AMENT_PREFIX_PATH}"
export PATH="/opt/ros/humble/bin${PATH:+:$PATH}"
export LD_LIBRARY_PATH="/opt/ros/humble/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export PKG_CONFIG_PATH="/opt/ros/humble/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
export ROS_DISTRO=humble ROS_VERSION=2 ROS_PYTHON_VERSION=3
EOF
  printf '%s\n' "# Stand-in for ROS 2 Humble's setup.bash." ". /opt/ros/humble/setup.sh" \
    >"$prefix/setup.bash"
}

# A binary package of the files under ROOT, owned by root, dated like its contents.
build_deb() {
  local root=$1 name=$2 version=$3 architecture=$4 depends=$5 description=$6
  mkdir -p "$root/DEBIAN"
  {
    echo "Package: $name"
    echo "Version: $version"
    echo "Architecture: $architecture"
    [ "$architecture" != all ] || echo "Multi-Arch: foreign"
    echo "Maintainer: korvane developers <developers@korvane.invalid>"
    [ -z "$depends" ] || echo "Depends: $depends"
    echo "Section: misc"
    echo "Priority: optional"
    echo "Description: $description"
    echo " Stand-in made from Debian's packages for building and testing korvane."
  } >"$root/DEBIAN/control"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$dir/${name}_${version}_${architecture}.deb" \
    >/dev/null
}

case "$mode" in
  prefix)
    lay_out_rcutils "$dir"
    ;;
  debs)
    mkdir -p "$dir"
    staging=$(mktemp -d)
    trap 'rm -rf "$staging"' EXIT
    rcutils_version=$(dpkg-query -W -f='${source:Upstream-Version}' "librcutils-dev:$arch")
    write_setup "$staging/workspace/opt/ros/humble"
    build_deb "$staging/workspace" ros-humble-ros-workspace 1.0.2-0standin all "" \
      "ROS 2 Humble workspace setup (stand-in)"
    lay_out_rcutils "$staging/rcutils/opt/ros/humble"
    build_deb "$staging/rcutils" ros-humble-rcutils "$rcutils_version-0standin" "$arch" \
      "libc6, ros-humble-ros-workspace" \
      "ROS 2 Humble rcutils (stand-in from Debian's librcutils)"
    ;;
  machine)
    hide=()
    while [ "${1:-}" = --hide ]; do
      hide+=("${2:?$usage}")
      shift 2
    done
    [ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
    problem=$(namespace_problem)
    [ -z "$problem" ] || { echo "humble-standin.sh: $problem" >&2; exit 1; }
    "$0" debs "$arch" "$dir/standin"
    # Every installed architecture of Debian's rcutils, and of each package named.
    hidden=$(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' 'librcutils*' \
      "${hide[@]+"${hide[@]}"}" 2>/dev/null | awk '$1 == "ii" { print $2 }' | sort -u)
    mkdir -p "$dir/layers"
    exec unshare --mount --propagation private "$0" in-namespace "$arch" "$dir" $hidden -- "$@"
    ;;
  in-namespace)
    hidden=()
    while [ "$1" != -- ]; do
      hidden+=("$1")
      shift
    done
    shift
    # The throwaway layers live on a tmpfs: the folder may lie on a file system that an
    # overlay cannot write to (a container's own overlay, for one).
    layers="$dir/layers"
    mount -t tmpfs tmpfs "$layers"
    mkdir -p "$layers/dpkg-upper" "$layers/dpkg-work" "$layers/usr-upper" "$layers/usr-work"
    # The hidden packages' files, as whiteouts in the layer over /usr (they all lie
    # there); the folders stay, empty where the packages alone filled them.
    if [ ${#hidden[@]} -gt 0 ]; then
      dpkg-query -L "${hidden[@]}" | grep '^/usr/' | sort -u | while read -r path; do
        if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then
          mkdir -p "$layers/usr-upper$(dirname "${path#/usr}")"
          mknod "$layers/usr-upper${path#/usr}" c 0 0
        fi
      done
    fi
    mount -t tmpfs tmpfs /opt
    mount -t overlay overlay \
      -o "lowerdir=/var/lib/dpkg,upperdir=$layers/dpkg-upper,workdir=$layers/dpkg-work" /var/lib/dpkg
    mount -t overlay overlay \
      -o "lowerdir=/usr,upperdir=$layers/usr-upper,workdir=$layers/usr-work" /usr
    dpkg --log=/dev/null -i "$dir"/standin/*.deb >/dev/null
    exec "$@"
    ;;
  *)
    echo "humble-standin.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
