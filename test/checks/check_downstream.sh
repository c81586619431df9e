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

# Uses the project the way a downstream ROS 2 user does, in a scratch folder. Each
# mode is a function below, check_<mode> (a - written _), that says what it checks:
# cmake, pkg-config, colcon, colcon-test, humble-prefix, manifest, subproject,
# fetchcontent, version.
# The CMake projects they build beside the package's own examples lie in
# test/projects/downstream/, each configured from there with what differs given as -D values.
# Usage: check_downstream.sh MODE
# It takes the rest by name, as every check does (test/checks/lib.sh): the checkout, the
# build it installs, its scratch folder, the library's headers and sources, and the
# python3 of the checks (KORVANE_PYTHON3), which every configure is given (ament's
# modules need Debian's); the pkg-config mode, pkg-config's path (KORVANE_PKG_CONFIG),
# and the colcon modes, colcon's (KORVANE_COLCON). Its own: KORVANE_AMENT=OFF hides
# ament's CMake modules from every configure; KORVANE_MULTIARCH is the compiler's
# multiarch folder name.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
[ $# = 1 ] || fail "usage: check_downstream.sh MODE"
mode=$1
projects="$(cd "$(dirname "$0")/../projects" && pwd)/downstream"
consumer="$source_dir/examples/consumer"
ament_consumer="$source_dir/examples/ament_consumer"
ament=${KORVANE_AMENT:-ON}
multiarch=${KORVANE_MULTIARCH:-$(${CC:-cc} -print-multiarch)}

cmake_args=(-DPython3_EXECUTABLE="$python3")
if [ "$ament" = OFF ]; then
  cmake_args+=(-DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON)
fi

# The steps that the modes share.

# check_layout PREFIX: every public header lies in include/korvane/ of the install, and
# nothing of the package directly in include/.
check_layout() {
  local prefix=$1 header
  need_library_files
  for header in "${public_headers[@]}"; do
    header=${header#include/}
    [ -f "$prefix/include/korvane/$header" ] || fail "no include/korvane/$header in $prefix"
    [ ! -e "$prefix/include/$(dirname "$header")" ] ||
      fail "headers installed straight into include/ of $prefix: include/$(dirname "$header")"
  done
}

# build_consumer BUILD ARGS...: configures the consumer in BUILD with ARGS and builds it,
# the log in BUILD.log.
build_consumer() {
  local build=$1
  shift
  nested_build "$consumer" "$build" "$@"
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
# and skips; CI allows that only where the run names the category colcon
# (.ci/allowed-skips).
need_colcon_plugin() {
  local word=$1 package=$2 why=$3
  local help
  help=$("$colcon" --help 2>&1; "$colcon" test --help 2>&1) || true
  if ! grep -q -- "$word" <<<"$help"; then
    skip "$package is not installed: $why"
  fi
}

# pc_words ARGS...: what pkg-config ARGS prints, each word ended by a NUL. pkg-config
# escapes a space in a path with a backslash, as xargs reads it.
pc_words() {
  "$pkg_config" "$@" | xargs -r printf '%s\0'
}

# pc_variable NAME: the value of the variable NAME of korvane.pc, one word, unescaped.
pc_variable() {
  "$pkg_config" --variable="$1" korvane | xargs -r printf '%s'
}

# configure_scope ROUTE NAME ARGS...: configures test/projects/downstream/scope for that route,
# finding NAME.
configure_scope() {
  local route=$1 name=$2
  shift 2
  mkdir -p "$scratch/scope"
  configure_or_fail "$scratch/scope/$route.log" -S "$projects/scope" -B "$scratch/scope/$route" \
    -DCMAKE_PREFIX_PATH="$scratch/prefix" -DFIND="$name" "${cmake_args[@]}" "$@"
}

# scope_has ROUTE KIND ALLOWED: every entry of that kind matches ALLOWED (an ERE).
scope_has() {
  local stray
  stray=$(sed -n "s/^$2: //p" "$scratch/scope/$1/scope.txt" | tr ';' '\n' |
    grep -v -E "^($3)?\$" || true)
  [ -z "$stray" ] || fail "find_package(korvane) in the $1 project left $2: ${stray//$'\n'/ }"
}

# The parts of the cmake mode.

# The consumer package, built against the install with find_package, runs.
consumer_finds_the_package() {
  build_consumer "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" "${cmake_args[@]}"
  expect "$consumer_says" "$scratch/consumer/korvane_consumer"
}

# A plain CMake user whose first python3 has no ament_package (pyenv and the like),
# with ament installed: the package does not load ament for it.
consumer_without_ament_package() {
  PATH="$projects/bare_python:$PATH" build_consumer "$scratch/consumer-bare-python" \
    -DCMAKE_PREFIX_PATH="$scratch/prefix"
  expect "$consumer_says" "$scratch/consumer-bare-python/korvane_consumer"
}

# The package's variables, as older and ament-style CMake code uses them.
package_variables() {
  local build="$scratch/variables" include_dirs
  configure_or_fail "$build.log" -S "$projects/variables" -B "$build" \
    -DCMAKE_PREFIX_PATH="$scratch/prefix" -DCONSUMER_SOURCE="$consumer/main.c" \
    "${cmake_args[@]}"
  include_dirs=$(cat "$build/include_dirs.txt")
  [ "$include_dirs" = "$scratch/prefix/include/korvane" ] ||
    fail "korvane_INCLUDE_DIRS is '$include_dirs', not $scratch/prefix/include/korvane"
  build_or_fail "$build.log" "$build" -j "$check_jobs"
  expect "$consumer_says" "$build/with_targets"
  expect "$consumer_says" "$build/with_dirs_and_libraries"
}

# What find_package(korvane) leaves in its user's scope, on a machine where ament is
# installed, by both routes: a plain CMake project, which must get nothing of ament's,
# and an ament_cmake project, which has loaded ament itself. Each may gain korvane's own
# variables and cache entries, and korvane's imported targets; the ament project also
# the cache entries that find_package(rcutils) alone makes there, and its
# rcutils::rcutils then is that package's target (it has configurations), not a
# stand-in that a later find_package(rcutils) would silently take. The plain project
# defines a target named uninstall, which must not clash with one of ament's.
what_find_package_leaves() {
  local routes=(plain) route rcutils_cache=""
  configure_scope plain korvane
  if [ "$ament" != OFF ]; then
    configure_scope rcutils-alone rcutils -DLOAD_AMENT=ON
    rcutils_cache=$(sed -n 's/^cache: //p' "$scratch/scope/rcutils-alone/scope.txt" | sed 's/;/|/g')
    configure_scope ament korvane -DLOAD_AMENT=ON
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
}

# The parts of the pkg-config mode.

# The README's command, word for word (pkg-config as a user's shell finds it), where the
# prefix's path has no space: the shell splits $(...) at every space, also one that
# pkg-config escapes.
readme_pkg_config_command() {
  case "$scratch" in
    *[[:space:]]*) echo "the README's command is not run: the prefix's path has a space" ;;
    *)
      # shellcheck disable=SC2046 # the flags are words
      cc -std=c99 main.c -o app $(pkg-config --cflags --libs korvane) \
        -Wl,-rpath,"$(pkg-config --variable=libdir korvane)"
      expect "$consumer_says" ./app
      ;;
  esac
}

# The same, with pkg-config's words read as it escapes them.
pkg_config_words() {
  local flags
  mapfile -d '' -t flags < <(pc_words --cflags --libs korvane)
  cc -std=c99 main.c -o app-words "${flags[@]}" -Wl,-rpath,"$(pc_variable libdir)"
  expect "$consumer_says" ./app-words
}

# Installed with absolute library and header folders, as some distributions ask: the
# .pc file names those folders as they are. Written so, a path with a space would be two
# words to pkg-config: where the scratch folder's path has one, this install goes to a
# folder without (named by a global, as the trap that removes it runs at the exit).
pkg_config_absolute_folders() {
  local flags
  absolute="$scratch/absolute"
  case "$scratch" in
    *[[:space:]]*)
      absolute=$(mktemp -d /tmp/korvane-absolute.XXXXXX)
      trap 'rm -rf "$absolute"' EXIT
      echo "the install with absolute folders goes to $absolute: a .pc file names an absolute folder as it is"
      ;;
  esac
  configure_or_fail "$scratch/absolute.log" -S "$source_dir" -B "$scratch/absolute-build" \
    -DBUILD_TESTING=OFF -DKORVANE_BUILD_EXAMPLES=OFF -DCMAKE_INSTALL_PREFIX="$absolute" \
    -DCMAKE_INSTALL_LIBDIR="$absolute/lib64" -DCMAKE_INSTALL_INCLUDEDIR="$absolute/headers" \
    "${cmake_args[@]}"
  build_or_fail "$scratch/absolute.log" "$scratch/absolute-build" -j "$check_jobs"
  run_or_fail "$scratch/absolute.log" cmake --install "$scratch/absolute-build"
  export PKG_CONFIG_PATH="$absolute/lib64/pkgconfig"
  [ "$(pc_variable libdir)" = "$absolute/lib64" ] ||
    fail "with an absolute libdir, pkg-config gives libdir '$("$pkg_config" --variable=libdir korvane)'"
  [ "$("$pkg_config" --cflags korvane | xargs)" = "-I$absolute/headers/korvane" ] ||
    fail "with an absolute includedir, pkg-config gives '$("$pkg_config" --cflags korvane)'"
  mapfile -d '' -t flags < <(pc_words --cflags --libs korvane)
  cc -std=c99 main.c -o app-absolute "${flags[@]}" -Wl,-rpath,"$absolute/lib64"
  expect "$consumer_says" ./app-absolute
}

# The modes, each a list of checks.

# cmake: install the build into a prefix and check its layout; build and run the
# consumer package against it with find_package, also for a user whose python3 has no
# ament, and programs that use korvane_TARGETS and korvane_INCLUDE_DIRS/_LIBRARIES;
# then what find_package leaves in a plain and in an ament_cmake project.
check_cmake() {
  cmake --install "$build_dir" --prefix "$scratch/prefix"
  check_layout "$scratch/prefix"
  consumer_finds_the_package
  consumer_without_ament_package
  package_variables
  what_find_package_leaves
}

# pkg-config: install, move the prefix, then build the consumer's source with the
# README's pkg-config command and run it; then the same from an install whose library
# and header folders were given as absolute paths.
check_pkg_config() {
  local pc_dir cflags
  pkg_config=$(tool pkg-config) || exit 1
  cmake --install "$build_dir" --prefix "$scratch/staged"
  mv "$scratch/staged" "$scratch/prefix"
  pc_dir=$(dirname "$(find "$scratch/prefix" -name korvane.pc)")
  export PKG_CONFIG_PATH="$pc_dir"
  cflags=$("$pkg_config" --cflags korvane)
  [ "$(realpath -m "$(echo "${cflags#-I}" | xargs)")" = "$scratch/prefix/include/korvane" ] ||
    fail "pkg-config --cflags gives '$cflags', not include/korvane"
  cd "$scratch"
  cp "$consumer/main.c" .
  readme_pkg_config_command
  pkg_config_words
  pkg_config_absolute_folders
}

# colcon: build the project and the consumers (the ament_cmake one where ament is
# present) in a colcon workspace, source its setup.sh, find the package through
# AMENT_PREFIX_PATH and run the consumers; then find it the same way in a merged install
# of the project alone, where no other package puts the prefix on the path.
check_colcon() {
  local paths=("$source_dir" "$consumer")
  colcon=$(tool colcon) || exit 1
  need_colcon_plugin metadata python3-colcon-metadata "colcon would not read colcon.pkg"
  cd "$scratch"
  [ "$ament" = OFF ] || paths+=("$ament_consumer")
  "$colcon" --log-base log build --base-paths "${paths[@]}" \
    --build-base build --install-base install \
    --cmake-args --no-warn-unused-cli -DBUILD_TESTING=OFF "${cmake_args[@]}"
  (
    source_setup install/setup.sh
    check_ament_prefix "$scratch/install/korvane"
    expect "$consumer_says" korvane_consumer
    if [ "$ament" != OFF ]; then
      expect "$ament_consumer_says" \
        install/korvane_ament_consumer/lib/korvane_ament_consumer/korvane_ament_consumer
    fi
  )
  "$colcon" --log-base log build --merge-install --base-paths "$source_dir" \
    --build-base merged/build --install-base merged/install \
    --cmake-args --no-warn-unused-cli -DBUILD_TESTING=OFF "${cmake_args[@]}"
  (
    source_setup merged/install/setup.sh
    check_ament_prefix "$scratch/merged/install"
  )
}

# colcon_test_route ROUTE [VARIABLE=VALUE...]: colcon test on a fast part of the suite
# in the workspace, with those variables set, its log in log-ROUTE; then colcon
# test-result over the results that ctest wrote in this run, which count some tests and
# no failure (summary, a global, is its summary line). What colcon prints as the tests
# run is never read: that depends on its output plug-ins.
colcon_test_route() {
  local route=$1 results
  shift
  rm -rf build/korvane/Testing build/korvane/test_results
  # The record tests and the C caller: fast, and none of them is a downstream test.
  env "$@" "$colcon" --log-base "log-$route" test --base-paths "$source_dir" --build-base build \
    --install-base install --packages-select korvane \
    --ctest-args -R '^(test_pose6_d\.RecordLifecycle\.|test_pose6_d\.RecordEquality\.|c_caller$)'
  results=$("$colcon" test-result --test-result-base build --verbose)
  echo "$results"
  summary=$(echo "$results" | tail -1)
  grep -q -E '^Summary: [1-9][0-9]* tests, 0 errors, 0 failures' <<<"$summary" ||
    fail "colcon test-result, $route, reports '$summary'"
}

# colcon-test: colcon test and colcon test-result on a fast part of the suite, whose
# results the outer build's colcon test-result does not count: once with colcon's
# plug-ins as installed, and once without colcon-output's event handlers, which every
# Humble machine has (colcon-common-extensions) and which change what colcon prints
# (its log handler turns colcon's own direct output off). Both read the same results.
check_colcon_test() {
  local installed output_plugins outer nested stray line handler without_output=""
  colcon=$(tool colcon) || exit 1
  # colcon-output's handlers, as colcon's extension blocklist names them.
  for handler in console_cohesion console_package_list console_stderr event_log log summary; do
    without_output+="${without_output:+:}colcon_core.event_handler.$handler"
  done
  need_colcon_plugin packages-select python3-colcon-package-selection \
    "colcon test has no --packages-select"
  # colcon test-result counts every CTest result below the folder it is given, so the
  # nested workspace lies outside this build: the package's results count once. (A
  # global, for the trap that removes it at the exit.)
  workspace=$(mktemp -d "${TMPDIR:-/tmp}/korvane-colcon-test.XXXXXX")
  trap 'rm -rf "$workspace"' EXIT
  cd "$workspace"
  "$colcon" --log-base log build --base-paths "$source_dir" \
    --build-base build --install-base install \
    --cmake-args --no-warn-unused-cli -DKORVANE_BUILD_BENCHMARKS=OFF "${cmake_args[@]}"
  colcon_test_route installed
  installed=$summary
  # colcon-output's event log handler writes events.log, and its log handler the
  # package's own logs, beside colcon's logger_all.log.
  output_plugins="colcon-output not installed"
  if [ -e log-installed/latest_test/events.log ]; then
    output_plugins="colcon-output's handlers on"
  fi
  colcon_test_route without-colcon-output COLCON_EXTENSION_BLOCKLIST="$without_output"
  [ -e log-without-colcon-output/latest_test/logger_all.log ] ||
    fail "colcon test left no log in log-without-colcon-output"
  if [ -e log-without-colcon-output/latest_test/events.log ] ||
    [ -e log-without-colcon-output/latest_test/korvane ]; then
    fail "COLCON_EXTENSION_BLOCKLIST did not take colcon-output's handlers out: $(ls log-without-colcon-output/latest_test)"
  fi
  [ "$summary" = "$installed" ] ||
    fail "colcon test-result reports '$installed' with the plug-ins as installed ($output_plugins), but '$summary' without colcon-output's handlers"
  echo "colcon test-result: '$summary', with the plug-ins as installed ($output_plugins) and without colcon-output's handlers"
  outer=$("$colcon" test-result --test-result-base "$build_dir" --all || true)
  # The downstream checks' own folders (checks/downstream.MODE), beside this one.
  nested="$(dirname "$scratch")/downstream."
  stray=$(while read -r line; do
    [[ "$line" != "$nested"* ]] || echo "$line"
  done <<<"$outer")
  [ -z "$stray" ] ||
    fail "colcon test-result over $build_dir counts nested workspaces' results: $stray"
}

# humble-prefix: lay out rcutils the way ROS 2 Humble installs it (with
# tools/humble-standin.sh), hide Debian's copy, build the project against the prefix
# and check the headers read, the library linked and what the built file records; then
# build the consumer against the installed package and run it with only that rcutils.
check_humble_prefix() {
  local prefix debian_include=/usr/include/rcutils
  local debian_lib=/usr/lib/$multiarch
  local hidden depfiles=() source depfile link library needed runpath libdir loaded
  # The prefixes, rcutils' and the installed package's, lie in the scratch folder, but
  # where its path has a [: the package files CMake writes (rcutils' and korvane's
  # exports) find their parts with file(GLOB) in their own folder, which takes a [ in
  # its path for a pattern's. There they go to a folder whose path has a space, + and (
  # but no [ (named by a global, as the trap that removes it runs at the exit).
  prefixes=$scratch
  case "$scratch" in
    *"["*)
      prefixes=$(mktemp -d "${TMPDIR:-/tmp}/korvane prefixes (c++).XXXXXX")
      trap 'rm -rf "$prefixes"' EXIT
      echo "the prefixes go to $prefixes: CMake's package files cannot lie below a [ in a path"
      ;;
  esac
  prefix="$prefixes/opt/ros/humble"
  if [ ! -e "$debian_include" ] && [ -e /opt/ros/humble/lib/librcutils.so ]; then
    # A Humble machine: its own prefix, and no Debian rcutils to hide.
    prefix=/opt/ros/humble
  else
    "$source_dir/tools/humble-standin.sh" prefix "$(dpkg --print-architecture)" "$prefix"
  fi
  hidden="$debian_include;$debian_lib;$debian_lib/cmake/rcutils"

  nested_build "$source_dir" "$scratch/build" -DBUILD_TESTING=OFF \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_IGNORE_PATH="$hidden" "${cmake_args[@]}"
  if [ "$ament" != OFF ]; then
    grep -q -x -F -e "rcutils_DIR:PATH=$prefix/share/rcutils/cmake" "$scratch/build/CMakeCache.txt" ||
      fail "rcutils' CMake package was not taken from $prefix"
  fi
  # The compiler's lists of headers read, one for each of the library's sources, and
  # the link command.
  need_library_files
  for source in "${library_sources[@]}"; do
    case "$source" in
      *.c | *.cpp)
        depfile=$(find "$scratch/build" -path "*/korvane__rosidl_generator_c.dir/$source.o.d")
        [ -n "$depfile" ] || fail "no list of the headers that compiling $source read"
        depfiles+=("$depfile")
        ;;
    esac
  done
  link="$scratch/build/CMakeFiles/korvane__rosidl_generator_c.dir/link.txt"
  # A depfile writes a space in a path as "\ ".
  grep -q -F "${prefix// /\\ }/include/rcutils/rcutils/allocator.h" "${depfiles[@]}" ||
    fail "not compiled against $prefix's rcutils headers"
  ! grep -F "$debian_include/rcutils/" "${depfiles[@]}" ||
    fail "Debian's rcutils headers were read"
  grep -q -F "$prefix/lib/librcutils.so" "$link" ||
    fail "not linked against $prefix/lib/librcutils.so: $(cat "$link")"
  ! grep -q -F "$debian_lib/librcutils" "$link" || fail "linked against Debian's librcutils"
  # What a Humble machine's loader is told.
  library="$scratch/build/libkorvane__rosidl_generator_c.so"
  needed=$(readelf -d "$library" | sed -n 's/.*(NEEDED).*\[\(librcutils.*\)\]/\1/p')
  [ "$needed" = "librcutils.so" ] || fail "NEEDED '$needed', not librcutils.so"
  runpath=$(readelf -d "$library" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = "/opt/ros/humble/lib" ] || fail "RUNPATH '$runpath', not /opt/ros/humble/lib"
  echo "built against $prefix: its headers and librcutils.so; NEEDED $needed, RUNPATH $runpath"

  # The installed package finds rcutils in the same prefix for its users.
  cmake --install "$scratch/build" --prefix "$prefixes/korvane"
  check_layout "$prefixes/korvane"
  build_consumer "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefixes/korvane;$prefix" \
    -DCMAKE_IGNORE_PATH="$hidden" "${cmake_args[@]}"
  # Loaded as on Humble, where the prefix's lib/ is on the library path: the only
  # rcutils the program can find is the prefix's (Debian's is named librcutils.so.1d).
  libdir=$(dirname "$(find "$prefixes/korvane" -name libkorvane__rosidl_generator_c.so)")
  export LD_LIBRARY_PATH="$prefix/lib:$libdir"
  loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$scratch/consumer/korvane_consumer")
  grep -q -F "librcutils.so => $prefix/lib/librcutils.so " <<<"$loaded" ||
    fail "the consumer does not load $prefix's rcutils: $loaded"
  ! grep -q "librcutils.so.1d" <<<"$loaded" || fail "Debian's rcutils is loaded as well: $loaded"
  expect "$consumer_says" "$scratch/consumer/korvane_consumer"
}

# manifest: configure with every package that package.xml does not declare hidden, as
# on a machine set up by rosdep, and build.
check_manifest() {
  local declared searched name key hidden=() disable=()
  # find_package names in the project's CMake files (comments aside), against the
  # packages that package.xml declares; Threads is the C library's, not a package.
  declared=$(sed -n 's/.*<\(build\|buildtool\|test\|exec\|build_export\)\?_\?depend>\(.*\)<\/.*depend>.*/\2/p' \
    "$source_dir/package.xml" | tr 'A-Z-' 'a-z_')
  searched=$(cd "$source_dir" && grep -h -v '^\s*#' \
    CMakeLists.txt cmake/*.cmake test/CMakeLists.txt test/cmake/*.cmake bench/CMakeLists.txt fuzz/CMakeLists.txt \
    examples/CMakeLists.txt | grep -o -E 'find_package\(\s*[A-Za-z0-9_]+' |
    sed 's/find_package(\s*//' | sort -u)
  [ -n "$searched" ] || fail "no find_package found in the CMake files"
  for name in $searched; do
    key=$(echo "$name" | tr 'A-Z-' 'a-z_')
    [ "$key" = threads ] && continue
    grep -qx "$key" <<<"$declared" || hidden+=("$name")
  done
  echo "searched for: ${searched//$'\n'/ }; hidden, as package.xml does not declare them: ${hidden[*]-}"
  for name in "${hidden[@]+"${hidden[@]}"}"; do
    disable+=(-DCMAKE_DISABLE_FIND_PACKAGE_"$name"=ON)
  done
  nested_build "$source_dir" "$scratch/build" "${disable[@]+"${disable[@]}"}" "${cmake_args[@]}"
}

# The parts of the subproject and fetchcontent modes, which build test/projects/downstream/parent,
# a bigger build that vendors korvane, and the same parent without korvane beside it.

# What the parent's C++ program prints when it works, and the one line of korvane's
# configure where the build gives the library no optimisation.
parent_cpp_says="parent: copied 3 poses at z = 1.5 from C++20, equal"
unoptimised_says="korvane is built without optimisation"

# configure_parent NAME ARGS...: configures the parent in $scratch/NAME with ARGS, to
# install into $scratch/NAME-prefix; the log is $scratch/NAME.log. The first python3 on
# its PATH is the stand-in without ament's modules, and no python3 is named to CMake:
# korvane needs none (a parent that loads ament names the checks' python3, Debian's,
# which ament needs).
configure_parent() {
  local name=$1
  local args=(-DCMAKE_INSTALL_PREFIX="$scratch/$name-prefix" -DCONSUMER_SOURCE="$consumer/main.c")
  shift
  if [ "$ament" = OFF ]; then
    args+=(-DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON)
  fi
  PATH="$projects/bare_python:$PATH" configure_or_fail "$scratch/$name.log" \
    -S "$projects/parent" -B "$scratch/$name" "${args[@]}" "$@"
}

# cache_names BUILD: the names of the entries of BUILD's CMake cache, sorted.
cache_names() {
  sed -n 's/^\([A-Za-z_][^:=]*\):[A-Z]*=.*/\1/p' "$scratch/$1/CMakeCache.txt" | LC_ALL=C sort -u
}

# parent_targets BUILD: the targets of BUILD, as the build tool lists them (Make's
# "... NAME", Ninja's "NAME: RULE").
parent_targets() {
  cmake --build "$scratch/$1" --target help |
    sed -n 's/^\.\.\. \([^ ]*\).*/\1/p; s/^\([^ ]*\): .*/\1/p'
}

# unoptimised_message BUILD COUNT: BUILD's configure said COUNT times (1 or 0) that
# korvane is built without optimisation, and that line says how to build it optimised.
unoptimised_message() {
  local lines
  lines=$(grep -F -- "$unoptimised_says" "$scratch/$1.log" || true)
  if [ "$2" = 0 ]; then
    [ -z "$lines" ] || fail "the configure in $1 says korvane is unoptimised where it is not: $lines"
    return
  fi
  [ "$(grep -c . <<<"$lines")" = 1 ] ||
    fail "the configure in $1 does not say once that korvane is unoptimised: '$lines'"
  grep -q -F -- '-DCMAKE_BUILD_TYPE=Release' <<<"$lines" ||
    fail "the configure in $1 does not say how to build korvane optimised: $lines"
  echo "$1: $lines"
}

# vendored_parent BUILD ALONE LIBDIR EXTRA_CACHE: the parent configured in BUILD, with
# korvane, against ALONE, the same parent without: korvane added only its own cache
# entries (korvane_*, KORVANE_*) and those matching EXTRA_CACHE (an ERE), no target
# that clashes with the parent's, and none of its tests, benchmarks, fuzzer or example;
# the parent's own gtest and benchmark targets run; its programs link korvane's library
# and run, built and installed; the install holds the library (in LIBDIR, the parent's
# library folder) and the header and nothing else of korvane; the parent's uninstall
# (its own, or ament's where it loaded ament) runs and removes it all.
vendored_parent() {
  local build=$1 alone=$2 libdir=$3 extra=$4
  local prefix="$scratch/$1-prefix" log="$scratch/$1.log" stray targets target output file
  stray=$(comm -13 <(cache_names "$alone") <(cache_names "$build") |
    grep -v -E "^(korvane_|KORVANE_)${extra:+|^($extra)\$}" || true)
  [ -z "$stray" ] || fail "korvane added to the parent's cache in $build: ${stray//$'\n'/ }"

  targets=$(parent_targets "$build")
  grep -q -x korvane__rosidl_generator_c <<<"$targets" ||
    fail "the parent's targets in $build do not include korvane's library: ${targets//$'\n'/ }"
  stray=$(grep -x -E '(test|bench|fuzz)_[A-Za-z0-9_]+|pose6_d_sequence_example' <<<"$targets" || true)
  [ -z "$stray" ] || fail "korvane's programs joined the parent's build in $build: ${stray//$'\n'/ }"
  stray=$(grep -x -E '[A-Za-z0-9_.+-]*uninstall' <<<"$targets" |
    grep -v -x -E 'uninstall|parent_uninstall' || true)
  [ -z "$stray" ] || fail "korvane added uninstall targets to the parent in $build: ${stray//$'\n'/ }"

  build_or_fail "$log" "$scratch/$build" -j "$check_jobs"
  for target in gtest benchmark; do
    output=$(cmake --build "$scratch/$build" --target "$target" 2>&1) ||
      fail "the parent's $target target failed in $build: $output"
    grep -q -x "parent: its own $target target" <<<"$output" ||
      fail "the parent's $target target in $build is not its own: $output"
  done
  grep -q 'NEEDED.*\[libkorvane__rosidl_generator_c\.so\]' <<<"$(readelf -d "$scratch/$build/app")" ||
    fail "the parent's app in $build does not link korvane's library"
  expect "$consumer_says" "$scratch/$build/app"
  expect "$parent_cpp_says" "$scratch/$build/app_cpp"

  run_or_fail "$log" cmake --install "$scratch/$build"
  check_layout "$prefix"
  [ -f "$prefix/$libdir/libkorvane__rosidl_generator_c.so" ] ||
    fail "korvane's library is not in the parent's library folder $libdir: $(cd "$prefix" && find . ! -type d)"
  stray=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | {
    grep -v -x -E "bin/app|bin/app_cpp|$libdir/libkorvane__rosidl_generator_c\.so(\.[0-9.]+)?|include/korvane/korvane/.*\.h" || true
  })
  [ -z "$stray" ] || fail "korvane installed more than its library and header into the parent's prefix: ${stray//$'\n'/ }"
  expect "$consumer_says" "$prefix/bin/app"
  expect "$parent_cpp_says" "$prefix/bin/app_cpp"

  output=$(cmake --build "$scratch/$build" --target uninstall 2>&1) ||
    fail "the parent's uninstall failed in $build: $output"
  stray=$(cd "$prefix" && find . ! -type d)
  [ -z "$stray" ] || fail "the parent's uninstall in $build left: ${stray//$'\n'/ }"
  echo "$build: korvane left the parent's cache and targets alone; its programs run, built and installed; the install held korvane's library and header, and the parent's uninstall removed them"
}

# subproject: korvane added to the parent with add_subdirectory, where the parent sets
# no build type and its first python3 has no ament (the configure says once that korvane
# is unoptimised, and leaves the build type empty); where ament is present, also in a
# parent that loads ament itself and builds Debug, where korvane takes rcutils' own
# package, as an ament_cmake package's find_package(korvane) does: that parent's cache
# is compared with the parent alone finding rcutils itself.
check_subproject() {
  configure_parent alone -DKORVANE_ROUTE=none
  configure_parent vendored -DKORVANE_ROUTE=subdirectory -DKORVANE_CHECKOUT="$source_dir"
  grep -q -x 'CMAKE_BUILD_TYPE:STRING=' "$scratch/vendored/CMakeCache.txt" ||
    fail "korvane set the parent's build type: $(grep '^CMAKE_BUILD_TYPE' "$scratch/vendored/CMakeCache.txt")"
  unoptimised_message vendored 1
  vendored_parent vendored alone lib ''
  if [ "$ament" != OFF ]; then
    configure_parent ament-alone -DKORVANE_ROUTE=none -DLOAD_AMENT=ON -DFIND_RCUTILS=ON \
      -DPython3_EXECUTABLE="$python3" -DCMAKE_BUILD_TYPE=Debug
    configure_parent ament -DKORVANE_ROUTE=subdirectory -DKORVANE_CHECKOUT="$source_dir" \
      -DLOAD_AMENT=ON -DPython3_EXECUTABLE="$python3" -DCMAKE_BUILD_TYPE=Debug
    grep -q '^rcutils_DIR:PATH=.*/rcutils' "$scratch/ament/CMakeCache.txt" ||
      fail "korvane did not take rcutils' own package in a parent that loaded ament"
    unoptimised_message ament 1
    vendored_parent ament ament-alone lib ''
  fi
}

# fetchcontent: korvane fetched by the parent with FetchContent from an archive of a
# copy of its source (a file:// URL), in a Release build whose libraries go to
# lib/<multiarch>/, where korvane's must go too: no word of optimisation. Then from the
# checkout's folder itself (SOURCE_DIR), with no build type but -O2 in the flags, which
# optimise: no word either.
check_fetchcontent() {
  local libdir="lib/$multiarch" url
  "$source_dir/tools/copy-source.sh" "$source_dir" "$scratch/source/korvane" ||
    fail "copy-source.sh failed"
  tar -C "$scratch/source" -czf "$scratch/korvane.tar.gz" korvane
  url=$("$python3" -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' \
    "$scratch/korvane.tar.gz")
  configure_parent alone -DKORVANE_ROUTE=none -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_LIBDIR="$libdir"
  configure_parent vendored -DKORVANE_ROUTE=fetchcontent -DKORVANE_URL="$url" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_LIBDIR="$libdir"
  [ -f "$scratch/vendored/_deps/korvane-src/CMakeLists.txt" ] ||
    fail "FetchContent did not unpack korvane into the parent's _deps/korvane-src"
  unoptimised_message vendored 0
  vendored_parent vendored alone "$libdir" 'FETCHCONTENT_.*'
  configure_parent flags -DKORVANE_ROUTE=fetchcontent -DKORVANE_CHECKOUT="$source_dir" \
    -DCMAKE_CXX_FLAGS=-O2
  unoptimised_message flags 0
  build_or_fail "$scratch/flags.log" "$scratch/flags" -j "$check_jobs"
  expect "$consumer_says" "$scratch/flags/app"
}

# version: a new version in package.xml reaches the CMake package and the .pc file on
# the next build, with no configure by hand.
check_version() {
  local copy="$scratch/source" old_version new_version
  mkdir -p "$copy"
  (cd "$source_dir" && cp -r CMakeLists.txt package.xml cmake include src examples "$copy/")
  nested_build "$copy" "$scratch/build" -DBUILD_TESTING=OFF -DKORVANE_BUILD_EXAMPLES=OFF \
    "${cmake_args[@]}"
  old_version=$(sed -n 's|.*<version>\(.*\)</version>.*|\1|p' "$copy/package.xml")
  new_version="${old_version%.*}.$((${old_version##*.} + 1))"
  sed -i "s|<version>$old_version</version>|<version>$new_version</version>|" "$copy/package.xml"
  build_or_fail "$scratch/rebuild.log" "$scratch/build" -j "$check_jobs"
  grep -q "PACKAGE_VERSION \"$new_version\"" "$scratch/build/korvaneConfigVersion.cmake" ||
    fail "the CMake package still says $old_version after package.xml said $new_version"
  grep -q -x "Version: $new_version" "$scratch/build/korvane.pc" ||
    fail "korvane.pc still says $old_version after package.xml said $new_version"
  echo "package.xml $old_version -> $new_version: the CMake package and korvane.pc follow on the next build"
}

case "$mode" in
  cmake | pkg-config | colcon | colcon-test | humble-prefix | manifest | subproject | fetchcontent | version) ;;
  *) fail "unknown mode '$mode'" ;;
esac
rm -rf "$scratch"
mkdir -p "$scratch"
"check_${mode//-/_}"
