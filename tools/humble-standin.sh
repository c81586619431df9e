#!/usr/bin/env bash
# A stand-in for ROS 2 Humble's /opt/ros/humble, made from Debian's rcutils, for
# building and testing korvane the way it meets Humble, on a machine without Humble.
#   prefix ARCH DIR   lay rcutils out in DIR as Humble installs it:
#                     include/rcutils/rcutils/*.h, lib/librcutils.so (Debian's file with
#                     the SONAME librcutils.so, as Humble's), rcutils' ament CMake package
#                     in share/rcutils/cmake/, its manifest and its ament index entry
#   debs ARCH DIR     write into DIR the two packages a Humble machine has under korvane:
#                     ros-humble-ros-workspace (setup.sh, which puts the prefix on the
#                     search paths) and ros-humble-rcutils (the prefix above)
#   machine ARCH DIR COMMAND...
#                     run COMMAND as on a Humble machine: in a private mount namespace,
#                     with those packages (made into DIR/standin) installed by dpkg into an
#                     empty /opt, over throwaway layers on dpkg's database and on
#                     /usr/share/doc kept in DIR, so that the machine itself does not
#                     change; needs root
# ARCH is a Debian architecture (amd64, arm64); its librcutils-dev must be installed.
set -euo pipefail
usage="usage: humble-standin.sh prefix|debs|machine ARCH DIR [COMMAND...]"
mode=${1:?$usage}
arch=${2:?$usage}
dir=${3:?$usage}
shift 3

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
    [ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
    "$0" debs "$arch" "$dir/standin"
    for layer in dpkg doc; do mkdir -p "$dir/$layer-upper" "$dir/$layer-work"; done
    exec unshare --mount --propagation private "$0" in-namespace "$arch" "$dir" "$@"
    ;;
  in-namespace)
    mount -t tmpfs tmpfs /opt
    mount -t overlay overlay \
      -o "lowerdir=/var/lib/dpkg,upperdir=$dir/dpkg-upper,workdir=$dir/dpkg-work" /var/lib/dpkg
    mount -t overlay overlay \
      -o "lowerdir=/usr/share/doc,upperdir=$dir/doc-upper,workdir=$dir/doc-work" /usr/share/doc
    dpkg --log=/dev/null -i "$dir"/standin/*.deb >/dev/null
    exec "$@"
    ;;
  *)
    echo "humble-standin.sh: unknown mode $mode" >&2
    exit 2
    ;;
esac
