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
#   debs ARCH DIR [--ament]
#                     write into DIR the two packages a Humble machine has under korvane:
#                     ros-humble-ros-workspace (setup.sh and setup.bash, and the
#                     local_setup.sh and local_setup.bash they source, which put the
#                     prefix on the search paths) and ros-humble-rcutils (the prefix
#                     above); with
#                     --ament also ament's CMake modules and python packages, made from
#                     Debian's and laid out as Humble ships them (ros-humble-ament-package,
#                     ros-humble-ament-cmake, ros-humble-ament-index-python)
#   machine ARCH DIR [--hide PACKAGE]... [--no-debian-ros] COMMAND...
#                     run COMMAND as on a Humble machine: in a private mount namespace,
#                     with those packages (made into DIR/standin) installed by dpkg into an
#                     empty /opt, over throwaway layers on dpkg's database, apt's settings
#                     and /usr, so that the machine itself does not change. Debian's
#                     rcutils is hidden there, as a Humble machine has none, and so are the
#                     files of each PACKAGE named (every installed architecture of it).
#                     --no-debian-ros makes the machine a Humble user's on Ubuntu 22.04,
#                     which has no ROS 2 packages of its own: every Debian ROS 2 package
#                     (librcutils*, ament-cmake*, python3-ament-*) is hidden, dpkg's
#                     database holds none of them, apt refuses to install them, and
#                     /opt/ros/humble holds ament (debs --ament) beside rcutils. Needs root
# ARCH is a Debian architecture (amd64, arm64); its librcutils-dev must be installed.
set -euo pipefail
usage="usage: humble-standin.sh probe | prefix ARCH DIR | debs ARCH DIR [--ament] | machine ARCH DIR [--hide PACKAGE]... [--no-debian-ros] COMMAND..."
mode=${1:?$usage}
shift

# missing COMMAND PACKAGE: the reason where COMMAND, which the namespace takes, is not
# installed. unshare's util-linux is Essential; mount is not, and minimal images leave
# it out.
missing() {
  echo "$1 is not installed; install the package $2 (apt-get install $2)"
}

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
  elif ! command -v unshare >/dev/null 2>&1; then
    reason="$(missing unshare util-linux)"
  elif error=$(unshare --mount --propagation private "$0" probe-in-namespace 2>&1); then
    return 0
  else
    case "$error" in
      *"cannot change root filesystem propagation"*)
        reason="/ is not a mount point, as in a chroot; make it one (leave the chroot, unmount what is mounted in its folder, mount --bind DIR DIR, and only then mount /proc, /sys and /dev in it, as docs/containers.md shows), or run in a container started with docker run --privileged, or in a VM"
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
    command -v mount >/dev/null 2>&1 || { missing mount mount; exit 1; }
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

# Where Humble keeps python packages: lib/pythonX.Y/site-packages, for the machine's
# python3.
site_packages="lib/$(/usr/bin/python3 -c 'import sys; print("python%d.%d" % sys.version_info[:2])')/site-packages"

# Debian's ament packages' files, laid out under PREFIX as Humble lays out its own:
# share/ and bin/ as they are, the python packages in site-packages; no documents or
# manual pages.
lay_out_debian_files() {
  local prefix=$1 package path target
  shift
  for package in "$@"; do
    dpkg-query -L "$package" | while read -r path; do
      [ -f "$path" ] || continue
      case "$path" in
        /usr/share/doc/* | /usr/share/man/*) continue ;;
        /usr/lib/python3/dist-packages/*) target="$site_packages/${path#/usr/lib/python3/dist-packages/}" ;;
        /usr/*) target=${path#/usr/} ;;
        *) continue ;;
      esac
      mkdir -p "$(dirname "$prefix/$target")"
      cp -P "$path" "$prefix/$target"
    done
  done
}

# What Humble's setup scripts do for its own prefix, short of the colcon machinery:
# local_setup.sh puts the prefix on the ament, program, library, python and
# pkg-config paths, each once however often it is sourced, and names the
# distribution; local_setup.bash sources it. setup.sh and setup.bash, which in Humble
# source the workspaces it extends (none) and then its own, source those. colcon looks
# for local_setup.* in each prefix of AMENT_PREFIX_PATH, and warns of one without.
# CMake finds the prefix's packages through PATH (bin/).
write_setup() {
  local prefix=$1
  mkdir -p "$prefix/bin" "$prefix/share/ament_index/resource_index/packages"
  : >"$prefix/share/ament_index/resource_index/packages/ros_workspace"
  sed "s|@SITE_PACKAGES@|$site_packages|" >"$prefix/local_setup.sh" <<'SETUP'
# Stand-in for ROS 2 Humble's local_setup.sh.
_humble_standin_prepend() {
  eval "_humble_standin_value=\${$1:-}"
  case ":$_humble_standin_value:" in
    *":$2:"*) ;;
    *) eval "export $1=\"\$2\${_humble_standin_value:+:\$_humble_standin_value}\"" ;;
  esac
}
_humble_standin_prepend AMENT_PREFIX_PATH /opt/ros/humble
_humble_standin_prepend PATH /opt/ros/humble/bin
_humble_standin_prepend LD_LIBRARY_PATH /opt/ros/humble/lib
_humble_standin_prepend PYTHONPATH /opt/ros/humble/@SITE_PACKAGES@
_humble_standin_prepend PKG_CONFIG_PATH /opt/ros/humble/lib/pkgconfig
unset -f _humble_standin_prepend
unset _humble_standin_value
export ROS_DISTRO=humble ROS_VERSION=2 ROS_PYTHON_VERSION=3
SETUP
  # shellcheck disable=SC2016 # the scripts expand these when sourced
  printf '%s\n' "# Stand-in for ROS 2 Humble's local_setup.bash." \
    '. "$(dirname "${BASH_SOURCE[0]}")/local_setup.sh"' >"$prefix/local_setup.bash"
  printf '%s\n' "# Stand-in for ROS 2 Humble's setup.sh." ". /opt/ros/humble/local_setup.sh" \
    >"$prefix/setup.sh"
  # shellcheck disable=SC2016
  printf '%s\n' "# Stand-in for ROS 2 Humble's setup.bash." \
    '. "$(dirname "${BASH_SOURCE[0]}")/local_setup.bash"' >"$prefix/setup.bash"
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
    if [ "${1:-}" = --ament ]; then
      # name, Debian's packages, dependencies
      while read -r name debian depends; do
        version=$(dpkg-query -W -f='${source:Upstream-Version}' "${debian%%,*}")
        lay_out_debian_files "$staging/$name/opt/ros/humble" ${debian//,/ }
        build_deb "$staging/$name" "$name" "$version-0standin" all "${depends//,/, }" \
          "ROS 2 Humble $name (stand-in from Debian's ${debian//,/, })"
      done <<'PACKAGES'
ros-humble-ament-package python3-ament-package ros-humble-ros-workspace
ros-humble-ament-cmake ament-cmake,ament-cmake-core,ament-cmake-python,python3-ament-cmake-test ros-humble-ament-package
ros-humble-ament-index-python python3-ament-index ros-humble-ros-workspace
PACKAGES
    fi
    ;;
  machine)
    hide=()
    while [ "${1:-}" = --hide ]; do
      hide+=("${2:?$usage}")
      shift 2
    done
    forget=""
    debs=()
    if [ "${1:-}" = --no-debian-ros ]; then
      hide+=('ament-cmake*' 'python3-ament-*')
      forget=--forget
      debs=(--ament)
      shift
    fi
    [ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
    problem=$(namespace_problem)
    [ -z "$problem" ] || { echo "humble-standin.sh: $problem" >&2; exit 1; }
    "$0" debs "$arch" "$dir/standin" "${debs[@]+"${debs[@]}"}"
    # Every installed architecture of Debian's rcutils, and of each package named.
    hidden=$(dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' 'librcutils*' \
      "${hide[@]+"${hide[@]}"}" 2>/dev/null | awk '$1 == "ii" { print $2 }' | sort -u)
    mkdir -p "$dir/layers"
    exec unshare --mount --propagation private "$0" in-namespace "$arch" "$dir" $forget $hidden \
      -- "$@"
    ;;
  in-namespace)
    forget=0
    if [ "$1" = --forget ]; then
      forget=1
      shift
    fi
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
    mkdir -p "$layers/dpkg-upper" "$layers/dpkg-work" "$layers/usr-upper" "$layers/usr-work" \
      "$layers/apt-upper" "$layers/apt-work"
    # The hidden packages' files, as whiteouts in the layer over /usr (they all lie
    # there); then each of their folders that is left with nothing visible, deepest
    # first, so that no empty folder stands for a package that is gone (python would
    # import one as an empty package).
    if [ ${#hidden[@]} -gt 0 ]; then
      paths=$(dpkg-query -L "${hidden[@]}" | grep '^/usr/' | sort -u)
      echo "$paths" | while read -r path; do
        if [ -L "$path" ] || { [ -e "$path" ] && [ ! -d "$path" ]; }; then
          mkdir -p "$layers/usr-upper$(dirname "${path#/usr}")"
          mknod "$layers/usr-upper${path#/usr}" c 0 0
        fi
      done
      echo "$paths" | awk -F/ '{ print NF, $0 }' | sort -rn | cut -d' ' -f2- | while read -r path; do
        upper="$layers/usr-upper${path#/usr}"
        [ -d "$path" ] && [ ! -L "$path" ] && [ -d "$upper" ] || continue
        emptied=1
        for entry in "$path"/* "$path"/.[!.]*; do
          [ -e "$entry" ] || [ -L "$entry" ] || continue
          # python's byte code of the package's modules, which no package lists
          [ "${entry##*/}" != __pycache__ ] || continue
          [ -c "$upper/${entry##*/}" ] || { emptied=0; break; }
        done
        if [ "$emptied" = 1 ]; then
          rm -rf "$upper"
          mknod "$upper" c 0 0
        fi
      done
    fi
    mount -t tmpfs tmpfs /opt
    mount -t overlay overlay \
      -o "lowerdir=/var/lib/dpkg,upperdir=$layers/dpkg-upper,workdir=$layers/dpkg-work" /var/lib/dpkg
    mount -t overlay overlay \
      -o "lowerdir=/usr,upperdir=$layers/usr-upper,workdir=$layers/usr-work" /usr
    mount -t overlay overlay \
      -o "lowerdir=/etc/apt,upperdir=$layers/apt-upper,workdir=$layers/apt-work" /etc/apt
    if [ "$forget" = 1 ] && [ ${#hidden[@]} -gt 0 ]; then
      # dpkg forgets the hidden packages (their entries in its database and their file
      # lists), and apt refuses them: pinned below any priority, they have no
      # installation candidate, whatever apt's lists say after an update.
      names=$(printf '%s\n' "${hidden[@]%%:*}" | sort -u)
      awk -v names="$(echo $names)" '
        BEGIN { n = split(names, list, " "); for (i = 1; i <= n; i++) forget[list[i]] = 1 }
        /^Package: / { skip = ($2 in forget) }
        { stanza = stanza $0 "\n" }
        /^$/ { if (!skip) printf "%s", stanza; stanza = ""; skip = 0 }
        END { if (!skip) printf "%s", stanza }' /var/lib/dpkg/status >"$layers/status"
      cat "$layers/status" >/var/lib/dpkg/status
      for name in $names; do
        rm -f /var/lib/dpkg/info/"$name".* /var/lib/dpkg/info/"$name":*.*
      done
      mkdir -p /etc/apt/preferences.d
      for name in $names; do
        printf 'Package: %s\nPin: version *\nPin-Priority: -1\n\n' "$name"
      done >/etc/apt/preferences.d/humble-standin
    fi
    dpkg --log=/dev/null -i "$dir"/standin/*.deb >/dev/null
    exec "$@"
    ;;
  *)
    echo "humble-standin.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
