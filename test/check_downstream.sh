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

# Uses the project the way a downstream ROS 2 user does, in a scratch folder:
#   cmake          install the build into a prefix and check its layout; build and run
#                  the consumer package against it with find_package, and programs
#                  that use korvane_TARGETS and korvane_INCLUDE_DIRS/_LIBRARIES; then
#                  what find_package leaves in a plain and in an ament_cmake project
#   pkg-config     install, move the prefix, then build the consumer's source with the
#                  README's pkg-config command and run it; then the same from an install
#                  whose library and header folders were given as absolute paths
#   colcon         build the project and the consumers (the ament_cmake one where ament
#                  is present) in a colcon workspace, source its setup.sh, find the
#                  package through AMENT_PREFIX_PATH and run the consumers; then find
#                  it the same way in a merged install of the project alone
#   colcon-test    colcon test and colcon test-result on a fast part of the suite, whose
#                  results the outer build's colcon test-result does not count
#   humble-prefix  lay out rcutils the way ROS 2 Humble installs it (with
#                  tools/humble-standin.sh), hide Debian's copy, build the project
#                  against the prefix and check the header, the library and what the
#                  built file records; then build the consumer against the installed
#                  package and run it with only that rcutils
#   manifest       configure with every package that package.xml does not declare
#                  hidden, as on a machine set up by rosdep, and build
#   subproject     add the project to a bigger build with add_subdirectory: the parent
#                  keeps its own build type and targets (no korvane tests or
#                  benchmarks), and its program links korvane's target and runs
#   version        a new version in package.xml reaches the CMake package and the .pc
#                  file on the next build, with no configure by hand
# Usage: check_downstream.sh MODE SOURCE_DIR BUILD_DIR SCRATCH_DIR
# Environment: KORVANE_AMENT=OFF hides ament's CMake modules from every configure;
# KORVANE_PYTHON is the python3 given to CMake (ament's modules need Debian's);
# KORVANE_MULTIARCH is the compiler's multiarch folder name.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
mode=$1
source_dir=$2
build_dir=$3
scratch=$4
# The CMake projects that the modes build beside the package's own examples.
projects="$(cd "$(dirname "$0")" && pwd)/downstream"
consumer="$source_dir/examples/consumer"
ament_consumer="$source_dir/examples/ament_consumer"
expected=$consumer_says
expected_ament=$ament_consumer_says
ament=${KORVANE_AMENT:-ON}
python=${KORVANE_PYTHON:-/usr/bin/python3}
multiarch=${KORVANE_MULTIARCH:-$(${CC:-cc} -print-multiarch)}
jobs=$(nproc)

cmake_args=(-DPython3_EXECUTABLE="$python")
if [ "$ament" = OFF ]; then
  cmake_args+=(-DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON)
fi

rm -rf "$scratch"
mkdir -p "$scratch"

# Headers lie in include/korvane/, and nothing of the package directly in include/.
check_layout() {
  local prefix=$1
  [ -f "$prefix/include/korvane/korvane/msg/pose6_d.h" ] ||
    { echo "FAIL: no include/korvane/korvane/msg/pose6_d.h in $prefix"; exit 1; }
  [ ! -e "$prefix/include/korvane/msg" ] ||
    { echo "FAIL: headers installed straight into include/ of $prefix"; exit 1; }
}

# colcon's setup.sh reads variables it may not find set; it starts from an environment
# without the ROS 2 paths of any other workspace. colcon writes the workspace's path
# into setup.sh unquoted, so where that path has a space, its local_setup.sh (quoted,
# and all that setup.sh adds here, as no other workspace is chained) is sourced.
source_setup() {
  local setup=$1
  unset AMENT_PREFIX_PATH COLCON_PREFIX_PATH CMAKE_PREFIX_PATH
  case "$(realpath "$setup")" in
    *[[:space:]]*)
      setup="$(dirname "$setup")/local_setup.sh"
      echo "sourcing $setup: colcon's setup.sh does not quote the workspace's path"
      ;;
  esac
  set +u
  # shellcheck disable=SC1090,SC1091
  . "$setup"
  set -u
}

# The colcon recipe needs some of colcon's plug-ins; without one, the check says which
# and skips, and in CI, where the gate must run, fails (lib.sh's skip_gate, category
# colcon).
need_colcon_plugin() {
  local word=$1 package=$2 why=$3
  local help
  help=$(colcon --help 2>&1; colcon test --help 2>&1) || true
  if ! grep -q -- "$word" <<<"$help"; then
    skip_gate colcon "$package is not installed: $why"
  fi
}

# pc_words ARGS...: what pkg-config ARGS prints, each word ended by a NUL. pkg-config
# escapes a space in a path with a backslash, as xargs reads it.
pc_words() {
  pkg-config "$@" | xargs -r printf '%s\0'
}

# pc_variable NAME: the value of the variable NAME of korvane.pc, one word, unescaped.
pc_variable() {
  pkg-config --variable="$1" korvane | xargs -r printf '%s'
}

# ROS 2's tools find the package through AMENT_PREFIX_PATH: it holds the prefix, and
# ament_index_python answers with it.
check_ament_prefix() {
  local want=$1 found
  case ":${AMENT_PREFIX_PATH:-}:" in
    *":$want:"*) ;;
    *) echo "FAIL: AMENT_PREFIX_PATH '${AMENT_PREFIX_PATH:-}' does not hold $want"; exit 1 ;;
  esac
  found=$(/usr/bin/python3 -c \
    "from ament_index_python.packages import get_package_prefix; print(get_package_prefix('korvane'))")
  [ "$found" = "$want" ] || { echo "FAIL: ament_index finds korvane in '$found', not $want"; exit 1; }
  echo "AMENT_PREFIX_PATH holds $want, and ament_index finds korvane there"
}

case "$mode" in
  cmake)
    cmake --install "$build_dir" --prefix "$scratch/prefix"
    check_layout "$scratch/prefix"
    cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" \
      "${cmake_args[@]}"
    cmake --build "$scratch/consumer"
    expect "$expected" "$scratch/consumer/korvane_consumer"
    # A plain CMake user whose first python3 has no ament_package (pyenv and the like),
    # with ament installed: the package does not load ament for it.
    PATH="$projects/bare_python:$PATH" cmake -S "$consumer" -B "$scratch/consumer-bare-python" \
      -DCMAKE_PREFIX_PATH="$scratch/prefix"
    cmake --build "$scratch/consumer-bare-python"
    expect "$expected" "$scratch/consumer-bare-python/korvane_consumer"
    # The package's variables, as older and ament-style CMake code uses them.
    cmake -S "$projects/variables" -B "$scratch/variables/build" \
      -DCMAKE_PREFIX_PATH="$scratch/prefix" -DCONSUMER_SOURCE="$consumer/main.c" "${cmake_args[@]}"
    [ "$(cat "$scratch/variables/build/include_dirs.txt")" = "$scratch/prefix/include/korvane" ] ||
      { echo "FAIL: korvane_INCLUDE_DIRS is '$(cat "$scratch/variables/build/include_dirs.txt")'"; exit 1; }
    cmake --build "$scratch/variables/build"
    expect "$expected" "$scratch/variables/build/with_targets"
    expect "$expected" "$scratch/variables/build/with_dirs_and_libraries"
    # What find_package(korvane) leaves in its user's scope, on a machine where ament is
    # installed, by both routes: a plain CMake project, which must get nothing of
    # ament's, and an ament_cmake project, which has loaded ament itself. Each may gain
    # korvane's own variables and cache entries, and korvane's imported targets; the
    # ament project also the cache entries that find_package(rcutils) alone makes there,
    # and its rcutils::rcutils then is that package's target (it has configurations), not
    # a stand-in that a later find_package(rcutils) would silently take. Then the plain
    # project defines a target named uninstall, as many do, which must not clash with
    # one of ament's.
    mkdir -p "$scratch/scope"
    # scope_has ROUTE KIND ALLOWED: every entry of that kind matches ALLOWED (an ERE).
    scope_has() {
      local stray
      stray=$(sed -n "s/^$2: //p" "$scratch/scope/$1/scope.txt" | tr ';' '\n' |
        grep -v -E "^($3)?\$" || true)
      [ -z "$stray" ] || fail "find_package(korvane) in the $1 project left $2: $(echo $stray)"
    }
    # scope ROUTE NAME ARGS...: configure the project of that route, finding NAME.
    scope() {
      local route=$1 name=$2
      shift 2
      cmake -S "$projects/scope" -B "$scratch/scope/$route" -DCMAKE_PREFIX_PATH="$scratch/prefix" \
        -DFIND="$name" "${cmake_args[@]}" "$@" >"$scratch/scope/$route.log" 2>&1 ||
        { cat "$scratch/scope/$route.log"; fail "the $route project did not configure"; }
    }
    scope plain korvane
    routes=(plain)
    if [ "$ament" != OFF ]; then
      scope rcutils-alone rcutils -DLOAD_AMENT=ON
      rcutils_cache=$(sed -n 's/^cache: //p' "$scratch/scope/rcutils-alone/scope.txt" | sed 's/;/|/g')
      scope ament korvane -DLOAD_AMENT=ON
      routes+=(ament)
    fi
    for route in "${routes[@]}"; do
      scope_has "$route" variables 'korvane_.*'
      scope_has "$route" targets ''
      scope_has "$route" imported 'korvane::korvane__rosidl_generator_c|rcutils::rcutils'
      if [ "$route" = plain ]; then
        scope_has "$route" cache 'korvane_.*'
      else
        scope_has "$route" cache "korvane_.*${rcutils_cache:+|$rcutils_cache}"
        grep -q -E '^rcutils: [A-Z]' "$scratch/scope/$route/scope.txt" ||
          fail "rcutils::rcutils is a stand-in where the project's ament loads rcutils' package: $(cat "$scratch/scope/$route/scope.txt")"
      fi
    done
    echo "find_package(korvane) leaves only its own variables, cache entries and imported targets, and rcutils' own target where the project loaded ament; projects tried: ${routes[*]}"
    ;;
  pkg-config)
    cmake --install "$build_dir" --prefix "$scratch/staged"
    mv "$scratch/staged" "$scratch/prefix"
    pc_dir=$(dirname "$(find "$scratch/prefix" -name korvane.pc)")
    export PKG_CONFIG_PATH="$pc_dir"
    cflags=$(pkg-config --cflags korvane)
    [ "$(realpath -m "$(echo "${cflags#-I}" | xargs)")" = "$scratch/prefix/include/korvane" ] ||
      { echo "FAIL: pkg-config --cflags gives '$cflags', not include/korvane"; exit 1; }
    cd "$scratch"
    cp "$consumer/main.c" .
    # The README's command, word for word, where the prefix's path has no space: the
    # shell splits $(...) at every space, also one that pkg-config escapes.
    case "$scratch" in
      *[[:space:]]*) echo "the README's command is not run: the prefix's path has a space" ;;
      *)
        # shellcheck disable=SC2046 # the flags are words
        cc -std=c99 main.c -o app $(pkg-config --cflags --libs korvane) \
          -Wl,-rpath,"$(pkg-config --variable=libdir korvane)"
        expect "$expected" ./app
        ;;
    esac
    # The same, with pkg-config's words read as it escapes them.
    mapfile -d '' -t flags < <(pc_words --cflags --libs korvane)
    cc -std=c99 main.c -o app-words "${flags[@]}" -Wl,-rpath,"$(pc_variable libdir)"
    expect "$expected" ./app-words
    # Installed with absolute library and header folders, as some distributions ask:
    # the .pc file names those folders as they are. Written so, a path with a space
    # would be two words to pkg-config: where the scratch folder's path has one, this
    # install goes to a folder without.
    absolute="$scratch/absolute"
    case "$scratch" in
      *[[:space:]]*)
        absolute=$(mktemp -d /tmp/korvane-absolute.XXXXXX)
        trap 'rm -rf "$absolute"' EXIT
        echo "the install with absolute folders goes to $absolute: a .pc file names an absolute folder as it is"
        ;;
    esac
    cmake -S "$source_dir" -B "$scratch/absolute-build" -DBUILD_TESTING=OFF \
      -DKORVANE_BUILD_EXAMPLES=OFF -DCMAKE_INSTALL_PREFIX="$absolute" \
      -DCMAKE_INSTALL_LIBDIR="$absolute/lib64" -DCMAKE_INSTALL_INCLUDEDIR="$absolute/headers" \
      "${cmake_args[@]}" >/dev/null
    cmake --build "$scratch/absolute-build" --parallel "$jobs" >/dev/null
    cmake --install "$scratch/absolute-build" >/dev/null
    export PKG_CONFIG_PATH="$absolute/lib64/pkgconfig"
    [ "$(pc_variable libdir)" = "$absolute/lib64" ] ||
      { echo "FAIL: with an absolute libdir, pkg-config gives libdir '$(pkg-config --variable=libdir korvane)'"; exit 1; }
    [ "$(pkg-config --cflags korvane | xargs)" = "-I$absolute/headers/korvane" ] ||
      { echo "FAIL: with an absolute includedir, pkg-config gives '$(pkg-config --cflags korvane)'"; exit 1; }
    mapfile -d '' -t flags < <(pc_words --cflags --libs korvane)
    cc -std=c99 main.c -o app-absolute "${flags[@]}" -Wl,-rpath,"$absolute/lib64"
    expect "$expected" ./app-absolute
    ;;
  colcon)
    need_colcon_plugin metadata python3-colcon-metadata "colcon would not read colcon.pkg"
    cd "$scratch"
    paths=("$source_dir" "$consumer")
    [ "$ament" = OFF ] || paths+=("$ament_consumer")
    colcon --log-base log build --base-paths "${paths[@]}" \
      --build-base build --install-base install \
      --cmake-args --no-warn-unused-cli -DBUILD_TESTING=OFF "${cmake_args[@]}"
    (
      source_setup install/setup.sh
      check_ament_prefix "$scratch/install/korvane"
      expect "$expected" korvane_consumer
      if [ "$ament" != OFF ]; then
        expect "$expected_ament" install/korvane_ament_consumer/lib/korvane_ament_consumer/korvane_ament_consumer
      fi
    )
    # Alone in a merged install, where no other package puts the prefix on the path.
    colcon --log-base log build --merge-install --base-paths "$source_dir" \
      --build-base merged/build --install-base merged/install \
      --cmake-args --no-warn-unused-cli -DBUILD_TESTING=OFF "${cmake_args[@]}"
    (
      source_setup merged/install/setup.sh
      check_ament_prefix "$scratch/merged/install"
    )
    ;;
  colcon-test)
    need_colcon_plugin packages-select python3-colcon-package-selection \
      "colcon test has no --packages-select"
    # colcon test-result counts every CTest result below the folder it is given, so the
    # nested workspace lies outside this build: the package's results count once.
    workspace=$(mktemp -d "${TMPDIR:-/tmp}/korvane-colcon-test.XXXXXX")
    trap 'rm -rf "$workspace"' EXIT
    cd "$workspace"
    colcon --log-base log build --base-paths "$source_dir" \
      --build-base build --install-base install \
      --cmake-args --no-warn-unused-cli -DKORVANE_BUILD_BENCHMARKS=OFF "${cmake_args[@]}"
    # The record tests and the C caller: fast, and none of them is a downstream test.
    colcon --log-base log test --base-paths "$source_dir" --build-base build --install-base install \
      --packages-select korvane --ctest-args -R '^(RecordLifecycle\.|RecordEquality\.|c_caller$)'
    results=$(colcon test-result --test-result-base build --verbose)
    echo "$results"
    summary=$(echo "$results" | tail -1)
    grep -q -E '^Summary: [1-9][0-9]* tests, 0 errors, 0 failures' <<<"$summary" ||
      { echo "FAIL: colcon test-result reports '$summary'"; exit 1; }
    downstream=$(dirname "$scratch")
    outer=$(colcon test-result --test-result-base "$build_dir" --all || true)
    if grep -q "^$downstream/" <<<"$outer"; then
      echo "FAIL: colcon test-result over $build_dir counts nested workspaces' results:"
      echo "$outer" | grep "^$downstream/"
      exit 1
    fi
    ;;
  humble-prefix)
    prefix="$scratch/opt/ros/humble"
    debian_include=/usr/include/rcutils
    debian_lib=/usr/lib/$multiarch
    debian_cmake=$debian_lib/cmake/rcutils
    if [ ! -e "$debian_include" ] && [ -e /opt/ros/humble/lib/librcutils.so ]; then
      # A Humble machine: its own prefix, and no Debian rcutils to hide.
      prefix=/opt/ros/humble
    else
      "$source_dir/tools/humble-standin.sh" prefix "$(dpkg --print-architecture)" "$prefix"
    fi
    hidden="$debian_include;$debian_lib;$debian_cmake"

    cmake -S "$source_dir" -B "$scratch/build" -DBUILD_TESTING=OFF \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_IGNORE_PATH="$hidden" "${cmake_args[@]}"
    cmake --build "$scratch/build" --parallel "$jobs"
    if [ "$ament" != OFF ]; then
      grep -q "^rcutils_DIR:PATH=$prefix/share/rcutils/cmake$" "$scratch/build/CMakeCache.txt" ||
        { echo "FAIL: rcutils' CMake package was not taken from $prefix"; exit 1; }
    fi
    # The compiler's list of headers read, and the link command.
    depfile=$(find "$scratch/build" -name 'pose6_d__functions.cpp.o.d')
    link="$scratch/build/CMakeFiles/korvane__rosidl_generator_c.dir/link.txt"
    # A depfile writes a space in a path as "\ ".
    grep -q -F "${prefix// /\\ }/include/rcutils/rcutils/allocator.h" "$depfile" ||
      { echo "FAIL: not compiled against $prefix's rcutils headers"; exit 1; }
    if grep -q -F "$debian_include/rcutils/" "$depfile"; then
      echo "FAIL: Debian's rcutils headers were read"; exit 1
    fi
    grep -q -F "$prefix/lib/librcutils.so" "$link" ||
      { echo "FAIL: not linked against $prefix/lib/librcutils.so"; cat "$link"; exit 1; }
    if grep -q -F "$debian_lib/librcutils" "$link"; then
      echo "FAIL: linked against Debian's librcutils"; exit 1
    fi
    # What a Humble machine's loader is told.
    library="$scratch/build/libkorvane__rosidl_generator_c.so"
    needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(librcutils.*\)\]/\1/p')
    [ "$needed" = "librcutils.so" ] || { echo "FAIL: NEEDED '$needed', not librcutils.so"; exit 1; }
    runpath=$(readelf -d "$library" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [ "$runpath" = "/opt/ros/humble/lib" ] || { echo "FAIL: RUNPATH '$runpath'"; exit 1; }
    echo "built against $prefix: its headers and librcutils.so; NEEDED $needed, RUNPATH $runpath"

    # The installed package finds rcutils in the same prefix for its users.
    cmake --install "$scratch/build" --prefix "$scratch/korvane"
    check_layout "$scratch/korvane"
    cmake -S "$consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/korvane;$prefix" \
      -DCMAKE_IGNORE_PATH="$hidden" "${cmake_args[@]}"
    cmake --build "$scratch/consumer"
    # Loaded as on Humble, where the prefix's lib/ is on the library path: the only
    # rcutils the program can find is the prefix's (Debian's is named librcutils.so.1d).
    libdir=$(dirname "$(find "$scratch/korvane" -name libkorvane__rosidl_generator_c.so)")
    export LD_LIBRARY_PATH="$prefix/lib:$libdir"
    loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$scratch/consumer/korvane_consumer")
    grep -q "librcutils.so => $prefix/lib/librcutils.so" <<<"$loaded" ||
      { echo "FAIL: the consumer does not load $prefix's rcutils:"; echo "$loaded"; exit 1; }
    if grep -q "librcutils.so.1d" <<<"$loaded"; then
      echo "FAIL: Debian's rcutils is loaded as well"; exit 1
    fi
    expect "$expected" "$scratch/consumer/korvane_consumer"
    ;;
  manifest)
    # find_package names in the project's CMake files (comments aside), against the
    # packages that package.xml declares; Threads is the C library's, not a package.
    declared=$(sed -n 's/.*<\(build\|buildtool\|test\|exec\|build_export\)\?_\?depend>\(.*\)<\/.*depend>.*/\2/p' \
      "$source_dir/package.xml" | tr 'A-Z-' 'a-z_')
    searched=$(cd "$source_dir" && grep -h -v '^\s*#' \
      CMakeLists.txt cmake/*.cmake test/CMakeLists.txt test/*.cmake bench/CMakeLists.txt fuzz/CMakeLists.txt \
      examples/CMakeLists.txt | grep -o -E 'find_package\(\s*[A-Za-z0-9_]+' |
      sed 's/find_package(\s*//' | sort -u)
    [ -n "$searched" ] || { echo "FAIL: no find_package found in the CMake files"; exit 1; }
    hidden=()
    for name in $searched; do
      key=$(echo "$name" | tr 'A-Z-' 'a-z_')
      [ "$key" = threads ] && continue
      grep -qx "$key" <<<"$declared" || hidden+=("$name")
    done
    echo "searched for: $(echo $searched); hidden, as package.xml does not declare them: ${hidden[*]-}"
    disable=()
    for name in "${hidden[@]+"${hidden[@]}"}"; do
      disable+=(-DCMAKE_DISABLE_FIND_PACKAGE_"$name"=ON)
    done
    cmake -S "$source_dir" -B "$scratch/build" "${disable[@]}" "${cmake_args[@]}"
    cmake --build "$scratch/build" --parallel "$jobs"
    ;;
  subproject)
    cmake -S "$projects/parent" -B "$scratch/build" -DKORVANE_CHECKOUT="$source_dir" \
      -DCONSUMER_SOURCE="$consumer/main.c" "${cmake_args[@]}" >"$scratch/configure.log"
    grep -q -x 'CMAKE_BUILD_TYPE:STRING=' "$scratch/build/CMakeCache.txt" ||
      { echo "FAIL: korvane set the parent's build type: $(grep '^CMAKE_BUILD_TYPE' "$scratch/build/CMakeCache.txt")"; exit 1; }
    targets=$(cmake --build "$scratch/build" --target help)
    for target in test_pose6_d test_threads test_c_caller bench_pose6_d; do
      if grep -q -w "$target" <<<"$targets"; then
        echo "FAIL: korvane's $target joined the parent's build"
        exit 1
      fi
    done
    cmake --build "$scratch/build" --parallel "$jobs" >/dev/null
    expect "$expected" "$scratch/build/app"
    echo "inside a parent build: its build type left empty, no korvane tests, the program runs"
    ;;
  version)
    copy="$scratch/source"
    mkdir -p "$copy"
    (cd "$source_dir" && cp -r CMakeLists.txt package.xml cmake include src examples "$copy/")
    cmake -S "$copy" -B "$scratch/build" -DBUILD_TESTING=OFF -DKORVANE_BUILD_EXAMPLES=OFF \
      "${cmake_args[@]}" >/dev/null
    cmake --build "$scratch/build" >/dev/null
    old_version=$(sed -n 's|.*<version>\(.*\)</version>.*|\1|p' "$copy/package.xml")
    new_version="${old_version%.*}.$((${old_version##*.} + 1))"
    sed -i "s|<version>$old_version</version>|<version>$new_version</version>|" "$copy/package.xml"
    cmake --build "$scratch/build" >/dev/null
    grep -q "PACKAGE_VERSION \"$new_version\"" "$scratch/build/korvaneConfigVersion.cmake" ||
      { echo "FAIL: the CMake package still says $old_version after package.xml said $new_version"; exit 1; }
    grep -q -x "Version: $new_version" "$scratch/build/korvane.pc" ||
      { echo "FAIL: korvane.pc still says $old_version after package.xml said $new_version"; exit 1; }
    echo "package.xml $old_version -> $new_version: the CMake package and korvane.pc follow on the next build"
    ;;
  *)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
