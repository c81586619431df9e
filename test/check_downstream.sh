#!/usr/bin/env bash
# Uses the project the way a downstream ROS 2 user does, in a scratch folder:
#   cmake          install the build into a prefix; build and run the consumer
#                  package against it with find_package
#   pkg-config     install, move the prefix, then build and run the consumer's source
#                  with the flags pkg-config gives
#   colcon         build the project and the consumer in a colcon workspace, source
#                  its setup.sh and run the consumer
#   humble-prefix  lay out rcutils the way ROS 2 Humble installs it, hide Debian's
#                  copy, build the project against the prefix and check that its
#                  header and library were the ones used; then build the consumer
#                  against that build's installed package and the same prefix
# Usage: check_downstream.sh MODE SOURCE_DIR BUILD_DIR SCRATCH_DIR
set -euo pipefail
mode=$1
source_dir=$2
build_dir=$3
scratch=$4
consumer="$source_dir/examples/consumer"
expected="korvane_consumer: copied 4 poses, equal"

rm -rf "$scratch"
mkdir -p "$scratch"

run_consumer() {
  local output
  output=$("$@")
  echo "$output"
  if [ "$output" != "$expected" ]; then
    echo "FAIL: the consumer printed '$output', not '$expected'"
    exit 1
  fi
}

case "$mode" in
  cmake)
    cmake --install "$build_dir" --prefix "$scratch/prefix"
    cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix"
    cmake --build "$scratch/consumer"
    run_consumer "$scratch/consumer/korvane_consumer"
    ;;
  pkg-config)
    cmake --install "$build_dir" --prefix "$scratch/staged"
    mv "$scratch/staged" "$scratch/prefix"
    pc_dir=$(dirname "$(find "$scratch/prefix" -name korvane.pc)")
    export PKG_CONFIG_PATH="$pc_dir"
    libdir=$(pkg-config --variable=libdir korvane)
    # shellcheck disable=SC2046 # the flags are words
    cc -std=c99 -Wall -Werror "$consumer/main.c" -o "$scratch/consumer" \
      $(pkg-config --cflags --libs korvane) -Wl,-rpath,"$libdir"
    run_consumer "$scratch/consumer"
    ;;
  colcon)
    cd "$scratch"
    colcon --log-base log build --base-paths "$source_dir" "$consumer" \
      --build-base build --install-base install \
      --cmake-args --no-warn-unused-cli -DBUILD_TESTING=OFF
    # setup.sh reads variables it may not find set.
    set +u
    # shellcheck disable=SC1091
    . install/setup.sh
    set -u
    run_consumer korvane_consumer
    ;;
  humble-prefix)
    prefix="$scratch/opt/ros/humble"
    debian_include=/usr/include/rcutils
    # Debian keeps libraries in the compiler's multiarch folder.
    debian_lib=$(dirname "$(realpath "/usr/lib/$(${CC:-cc} -print-multiarch)/librcutils.so")")
    mkdir -p "$prefix/include/rcutils" "$prefix/lib" "$prefix/share/rcutils"
    cp -r "$debian_include/rcutils" "$prefix/include/rcutils/"
    # The file under the name its SONAME gives, as the loader and linker look for it.
    soname=$(objdump -p "$debian_lib/librcutils.so" | awk '$1 == "SONAME" {print $2}')
    cp -L "$debian_lib/librcutils.so" "$prefix/lib/$soname"
    ln -s "$soname" "$prefix/lib/librcutils.so"
    cp /usr/share/rcutils/package.xml "$prefix/share/rcutils/"
    cmake -S "$source_dir" -B "$scratch/build" -DBUILD_TESTING=OFF \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_IGNORE_PATH="$debian_include;$debian_lib"
    cmake --build "$scratch/build"
    # The compiler's list of headers read, and the link command.
    depfile=$(find "$scratch/build" -name 'pose6_d__functions.cpp.o.d')
    link="$scratch/build/CMakeFiles/korvane__rosidl_generator_c.dir/link.txt"
    grep -q "$prefix/include/rcutils/rcutils/allocator.h" "$depfile" ||
      { echo "FAIL: not compiled against $prefix's rcutils headers"; exit 1; }
    if grep -q "$debian_include/rcutils/" "$depfile"; then
      echo "FAIL: Debian's rcutils headers were read"; exit 1
    fi
    grep -q "$prefix/lib/librcutils.so" "$link" ||
      { echo "FAIL: not linked against $prefix/lib/librcutils.so"; cat "$link"; exit 1; }
    if grep -q "$debian_lib/librcutils" "$link"; then
      echo "FAIL: linked against Debian's librcutils"; exit 1
    fi
    echo "built against $prefix: its rcutils headers and librcutils.so"

    # The installed package finds rcutils in the same prefix for its users.
    cmake --install "$scratch/build" --prefix "$scratch/korvane"
    cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/korvane;$prefix" \
      -DCMAKE_IGNORE_PATH="$debian_include;$debian_lib"
    grep -q "^RCUTILS_LIBRARY:FILEPATH=$prefix/lib/librcutils.so$" "$scratch/consumer/CMakeCache.txt" ||
      { echo "FAIL: the korvane package did not find $prefix's rcutils"; exit 1; }
    cmake --build "$scratch/consumer"
    run_consumer "$scratch/consumer/korvane_consumer"
    ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
