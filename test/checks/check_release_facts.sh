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

# The facts a release states agree, in the checkout (KORVANE_SOURCE_DIR):
# - package.xml's version is the newest release in CHANGELOG.rst: its first heading
#   with a number (catkin's form, "1.2.3 (2026-12-21)"; an unreleased "Forthcoming"
#   may stand above it), so that a version bump without its entry fails. Every heading
#   is one of the two, Forthcoming comes first if at all, and the releases go down in
#   version and date.
# - README.md ("Version 1.2.3") and QUALITY_DECLARATION.md ("stable version, 1.2.3")
#   state that version.
# - The number of functions the library exports (lib.sh's exported_functions) is the
#   number README.md and QUALITY_DECLARATION.md state, in words or digits ("twelve
#   functions", "twelve exported symbols"), and the number package.xml, CONTRIBUTING.md,
#   the pages under docs/, the public headers and the linker map state where they state
#   one.
# - The build (KORVANE_BUILD_DIR), installed into a prefix in the scratch folder
#   (KORVANE_SCRATCH_DIR), is a CMake package and a korvane.pc of that version, and
#   the CMake package takes what semantic versioning calls compatible:
#   find_package(korvane 1.0), (korvane 1) and (korvane 1.0.0) find it at 1.0.0, and
#   (korvane 2.0), (korvane 1.1) and (korvane 0.9) do not, for the version alone (tiny
#   consumer projects ask, with the numbers taken from the version).
# Every fact that does not hold is reported, not only the first.
# With --self-check, copies of the checkout (tools/copy-source.sh) with a planted fault
# each are built in the scratch folder, with this build's generator
# (KORVANE_GENERATOR), and checked so by each copy's own check, given that copy and its
# build by name; each must fail for its fault alone: a version bump without its
# changelog entry, a CMake project version that is not package.xml's, a CMake package
# that takes any newer version, a README that states another number of functions, and
# a thirteenth exported function that the documents do not count; an unplanted copy
# must pass.
# Usage: check_release_facts.sh
#        check_release_facts.sh --self-check
set -euo pipefail
. "$(dirname "$0")/lib.sh"

# Numbers in words, as the documents write them: zero to ninety-nine.
ones=(zero one two three four five six seven eight nine ten eleven twelve thirteen
  fourteen fifteen sixteen seventeen eighteen nineteen)
tens=("" "" twenty thirty forty fifty sixty seventy eighty ninety)

# number_word N: N (0 to 99) in words, as twelve or twenty-two.
number_word() {
  local n=$1
  if [ "$n" -lt 20 ]; then
    echo "${ones[$n]}"
  elif [ $((n % 10)) = 0 ]; then
    echo "${tens[$((n / 10))]}"
  else
    echo "${tens[$((n / 10))]}-${ones[$((n % 10))]}"
  fi
}

# word_number WORD: the number WORD writes, in words (any case) or digits; nothing
# where WORD is no number.
word_number() {
  local word=${1,,} n
  if [[ $word =~ ^[0-9]+$ ]]; then
    echo "$((10#$word))"
    return
  fi
  for n in $(seq 0 99); do
    if [ "$(number_word "$n")" = "$word" ]; then
      echo "$n"
      return
    fi
  done
}

# joined FILE: FILE's text on one line, each run of blanks and line ends one space, so
# that a statement a line break splits is read whole.
joined() {
  tr -s ' \t\n' '   ' <"$1"
}

# The statements of the version, as extended regular expressions, each followed by the
# version; the plant of a version bump rewrites the same.
readme_version='Version '
declaration_version='stable version(,| \| yes \|) '
version_number='[0-9]+\.[0-9]+\.[0-9]+'

# --- The facts -----------------------------------------------------------------------

# check_changelog VERSION: CHANGELOG.rst's newest release is VERSION, and its headings
# are in catkin's form and order.
check_changelog() {
  local version=$1 file="$source_dir/CHANGELOG.rst" heading newest="" previous=""
  local previous_date="" index=0 number date
  local headings=()
  # A section heading: a line underlined with dashes at least as long as itself.
  mapfile -t headings < <(awk 'NR > 1 && /^-+$/ && previous != "" &&
      length($0) >= length(previous) { print previous } { previous = $0 }' "$file")
  if [ ${#headings[@]} = 0 ]; then
    problem "CHANGELOG.rst has no heading underlined with dashes (catkin's form)"
    return
  fi
  for heading in "${headings[@]}"; do
    index=$((index + 1))
    if [ "$heading" = Forthcoming ]; then
      [ "$index" = 1 ] ||
        problem "CHANGELOG.rst's heading Forthcoming is its heading $index; unreleased changes come first"
      continue
    fi
    if ! [[ $heading =~ ^([0-9]+\.[0-9]+\.[0-9]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$ ]]; then
      problem "CHANGELOG.rst's heading '$heading' is neither Forthcoming nor 'VERSION (YYYY-MM-DD)'"
      continue
    fi
    number=${BASH_REMATCH[1]}
    date=${BASH_REMATCH[2]}
    if [ -z "$newest" ]; then
      newest=$number
    elif [ "$(printf '%s\n%s\n' "$number" "$previous" | sort -V | tail -1)" != "$previous" ] ||
      [ "$number" = "$previous" ]; then
      problem "CHANGELOG.rst's release $number stands below $previous; the newest comes first"
    elif [[ $date > $previous_date ]]; then
      problem "CHANGELOG.rst's release $number ($date) is dated after $previous ($previous_date), above it"
    fi
    previous=$number
    previous_date=$date
  done
  if [ -z "$newest" ]; then
    problem "CHANGELOG.rst has no release heading ('VERSION (YYYY-MM-DD)')"
  elif [ "$newest" != "$version" ]; then
    problem "CHANGELOG.rst's newest release is $newest, but package.xml's version is $version:" \
      "a release adds the heading '$version (YYYY-MM-DD)' above the last one (docs/releasing.md)"
  else
    echo "CHANGELOG.rst's newest release is $newest, package.xml's version"
  fi
}

# check_stated_version FILE PATTERN VERSION: FILE states VERSION, in the statements
# PATTERN begins, and no other.
check_stated_version() {
  local file=$1 pattern=$2 version=$3 stated
  stated=$(joined "$source_dir/$file" | grep -o -E "$pattern$version_number" |
    grep -o -E "$version_number\$" | LC_ALL=C sort -u || true)
  if [ -z "$stated" ]; then
    problem "$file states no version: nothing matches '${pattern}MAJOR.MINOR.PATCH'"
  elif [ "$stated" != "$version" ]; then
    problem "$file states version $(echo "$stated" | paste -s -d ' '), but package.xml's is $version"
  else
    echo "$file states version $version"
  fi
}

# check_counts COUNT: the files state COUNT functions wherever they state a number of
# them; README.md and QUALITY_DECLARATION.md must state one.
check_counts() {
  local count=$1 file statement number wrong stated
  local files=(README.md QUALITY_DECLARATION.md package.xml CONTRIBUTING.md
    "$export_map" "${public_headers[@]}")
  for file in "$source_dir"/docs/*.md; do
    files+=("docs/${file##*/}")
  done
  for file in "${files[@]}"; do
    [ -f "$source_dir/$file" ] || { problem "$file is not in the checkout"; continue; }
    wrong=()
    stated=0
    # A number, then C or exported where one stands, then functions or symbols.
    while IFS= read -r statement; do
      number=$(word_number "${statement%% *}")
      [ -n "$number" ] || continue
      stated=$((stated + 1))
      [ "$number" = "$count" ] || wrong+=("'$statement'")
    done < <(joined "$source_dir/$file" |
      grep -o -i -E '\b[a-z0-9-]+ ((c|exported) )?(functions|symbols)\b' || true)
    if [ ${#wrong[@]} -gt 0 ]; then
      problem "$file says ${wrong[*]}, but the library exports $count functions"
    elif [ "$stated" -gt 0 ]; then
      [ "$stated" = 1 ] && stated=once || stated="$stated times"
      echo "$file states $count functions, $stated"
    elif [ "$file" = README.md ] || [ "$file" = QUALITY_DECLARATION.md ]; then
      problem "$file states no number of functions (as '$(number_word "$count") functions')"
    fi
  done
}

# check_installed BUILD SCRATCH VERSION: BUILD installed is a package of
# VERSION that find_package takes for the versions semantic versioning calls compatible.
check_installed() {
  local build=$1 scratch=$2 version=$3 prefix=$2/prefix
  local cmake_version pc_version major minor request want log result
  rm -rf "$prefix"
  run_or_fail "$scratch/install.log" cmake --install "$build" --prefix "$prefix"
  cmake_version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
    "$prefix"/lib*/cmake/korvane/korvaneConfigVersion.cmake 2>/dev/null || true)
  pc_version=$(sed -n 's/^Version: //p' "$prefix"/lib*/pkgconfig/korvane.pc 2>/dev/null || true)
  [ -n "$cmake_version" ] ||
    fail "the install of $build into $prefix holds no korvaneConfigVersion.cmake that sets PACKAGE_VERSION"
  if [ "$cmake_version" != "$version" ] || [ "$pc_version" != "$version" ]; then
    problem "the installed CMake package is version $cmake_version and korvane.pc" \
      "${pc_version:-(none)}, but package.xml's version is $version: project() takes package.xml's"
  else
    echo "the installed CMake package and korvane.pc are version $version"
  fi

  # A consumer asks for a version, in a project of its own, and says what it got.
  mkdir -p "$scratch/consumer"
  cat >"$scratch/consumer/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.22)
project(korvane_version_request LANGUAGES C)
find_package(korvane ${request} CONFIG QUIET NO_DEFAULT_PATH PATHS "${prefix}")
message(STATUS "request ${request}: found '${korvane_FOUND}' version '${korvane_VERSION}'"
  " considered '${korvane_CONSIDERED_VERSIONS}' (${korvane_NOT_FOUND_MESSAGE})")
EOF
  # The installed version's numbers, for the requests.
  major=${cmake_version%%.*}
  minor=${cmake_version#*.}
  minor=${minor%%.*}
  # Accepted: the same major version, no newer than the installed one. Refused: another
  # major version, or a newer minor one.
  local requests=("$major.$minor" "$major" "$cmake_version" "$((major + 1)).0"
    "$major.$((minor + 1))")
  local wants=(accepted accepted accepted refused refused)
  if [ "$major" -gt 0 ]; then
    requests+=("$((major - 1)).9")
    wants+=(refused)
  fi
  local i
  for i in "${!requests[@]}"; do
    request=${requests[$i]}
    want=${wants[$i]}
    log="$scratch/consumer/request-$request.log"
    rm -rf "$scratch/consumer/build"
    configure_or_fail "$log" -S "$scratch/consumer" -B "$scratch/consumer/build" \
      -Drequest="$request" -Dprefix="$prefix"
    result=$(grep -F -e "-- request $request: " "$log" || true)
    case "$want:$result" in
      "accepted:"*"found '1' version '$cmake_version'"*)
        echo "find_package(korvane $request) finds $cmake_version" ;;
      "accepted:"*"found '0' version '$cmake_version'"*)
        problem "find_package(korvane $request) took version $cmake_version, but its korvaneConfig.cmake failed: $result" ;;
      "accepted:"*)
        problem "find_package(korvane $request) refuses the installed $cmake_version: $result" ;;
      "refused:"*"found '0' version ''"*"considered '$cmake_version'"*)
        echo "find_package(korvane $request) refuses $cmake_version for its version" ;;
      "refused:"*"found '0' version ''"*)
        problem "find_package(korvane $request) considered no installed $cmake_version: $result" ;;
      *)
        problem "find_package(korvane $request) accepts the installed $cmake_version, which is not compatible with it: $result" ;;
    esac
  done
}

# check_facts: every fact, on the checkout and the build.
check_facts() {
  local version names count
  need_library_files
  rm -rf "$scratch"
  mkdir -p "$scratch"
  version=$(sed -n 's|^ *<version>\(.*\)</version> *$|\1|p' "$source_dir/package.xml")
  [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    fail "package.xml's <version> is '$version', not MAJOR.MINOR.PATCH"
  echo "package.xml: version $version"
  check_changelog "$version"
  check_stated_version README.md "$readme_version" "$version"
  check_stated_version QUALITY_DECLARATION.md "$declaration_version" "$version"
  names=$(exported_functions) || exit 1
  count=$(echo "$names" | wc -l)
  [ "$count" -lt 100 ] || fail "the library exports $count functions, more than the check has words for"
  check_counts "$count"
  check_installed "$build_dir" "$scratch" "$version"
  exit "$failed"
}

# --- The planted faults --------------------------------------------------------------

# plant_copy SCRATCH NAME: a fresh copy of the checkout, SCRATCH/NAME/korvane.
plant_copy() {
  local copy="$1/$2/korvane"
  mkdir -p "$copy"
  "$source_dir/tools/copy-source.sh" "$source_dir" "$copy" >&2 ||
    refuse "copy-source.sh could not copy $source_dir into $copy" || return
  echo "$copy"
}

# build_copy COPY: COPY's library built, tests off, in COPY/../build, with this build's
# generator.
build_copy() {
  nested_build "$1" "$1/../build" -G "$KORVANE_GENERATOR" -DBUILD_TESTING=OFF \
    -DKORVANE_BUILD_BENCHMARKS=OFF -DKORVANE_BUILD_EXAMPLES=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON
}

# copy_check COPY BUILD: COPY's own check, given COPY as its checkout and BUILD as its
# build, with the scratch folder COPY/../facts.
copy_check() {
  KORVANE_SOURCE_DIR=$1 KORVANE_BUILD_DIR=$2 KORVANE_SCRATCH_DIR=$1/../facts \
    "$1/test/checks/check_release_facts.sh"
}

# edit FILE SED_SCRIPT: a plant made in FILE with sed -E; it fails unless FILE changed.
edit() {
  local before
  before=$(cat "$1")
  sed -i -E "$2" "$1"
  [ "$(cat "$1")" != "$before" ] || fail "the plant '$2' changed nothing in $1"
}

# expect_refused NAME COPY BUILD WANT...: COPY's own check on BUILD fails, and each of
# its failures says one of WANT (all of them, between them): the plant is refused for
# what was planted and nothing else.
expect_refused() {
  local name=$1 copy=$2 build=$3 status=0 output line want
  shift 3
  output=$(copy_check "$copy" "$build" 2>&1) || status=$?
  [ "$status" = 1 ] || { echo "$output"; fail "$name: the check exited $status, not 1"; }
  local failures=()
  mapfile -t failures < <(echo "$output" | grep '^FAIL: ')
  [ ${#failures[@]} -gt 0 ] || { echo "$output"; fail "$name: the check failed without a FAIL line"; }
  for line in "${failures[@]}"; do
    local matched=""
    for want in "$@"; do
      [[ $line == *"$want"* ]] && matched=1
    done
    [ -n "$matched" ] || { echo "$output"; fail "$name: refused for another reason: $line"; }
  done
  for want in "$@"; do
    [[ "${failures[*]}" == *"$want"* ]] || { echo "$output"; fail "$name: no failure says '$want'"; }
  done
  echo "$name: refused:"
  printf '  %s\n' "${failures[@]}"
}

self_check() {
  local copy clean version next count word other header
  need_library_files
  rm -rf "$scratch"
  mkdir -p "$scratch"
  version=$(sed -n 's|^ *<version>\(.*\)</version> *$|\1|p' "$source_dir/package.xml")
  next="${version%.*}.$((${version##*.} + 1))"
  count=$(exported_functions | wc -l) || exit 1
  word=$(number_word "$count")
  other=$(number_word $((count - 1)))

  # Unplanted, the copy passes; its build serves the plants that change no built file.
  clean=$(plant_copy "$scratch" clean) || exit 1
  build_copy "$clean"
  local status=0 output
  output=$(copy_check "$clean" "$clean/../build" 2>&1) || status=$?
  [ "$status" = 0 ] || { echo "$output"; fail "the unplanted copy fails the check: status $status"; }
  echo "unplanted copy: passes"

  # A version bump in package.xml and in what states the version, but no entry in the
  # changelog.
  copy=$(plant_copy "$scratch" bump) || exit 1
  edit "$copy/package.xml" "s|<version>${version//./\\.}</version>|<version>$next</version>|"
  edit "$copy/README.md" "s/($readme_version)${version//./\\.}/\\1$next/"
  edit "$copy/QUALITY_DECLARATION.md" "s/($declaration_version)${version//./\\.}/\\1$next/g"
  build_copy "$copy"
  expect_refused "version $next without its changelog entry" "$copy" "$copy/../build" \
    "CHANGELOG.rst's newest release is $version, but package.xml's version is $next"

  # The CMake project's version is not package.xml's (a fourth number is added to it).
  copy=$(plant_copy "$scratch" project_version) || exit 1
  edit "$copy/CMakeLists.txt" 's/^(project\(korvane VERSION \$\{CMAKE_MATCH_1\})( )/\1.1\2/'
  build_copy "$copy"
  expect_refused "CMake project version $version.1" "$copy" "$copy/../build" \
    "the installed CMake package is version $version.1 and korvane.pc $version.1, but package.xml's version is $version"

  # The CMake package takes any newer version than the one asked for, older majors too.
  copy=$(plant_copy "$scratch" any_newer) || exit 1
  edit "$copy/CMakeLists.txt" 's/COMPATIBILITY SameMajorVersion/COMPATIBILITY AnyNewerVersion/'
  build_copy "$copy"
  expect_refused "AnyNewerVersion" "$copy" "$copy/../build" \
    "find_package(korvane $((${version%%.*} - 1)).9) accepts the installed $version"

  # README.md states one function fewer, once.
  copy=$(plant_copy "$scratch" readme_count) || exit 1
  edit "$copy/README.md" "0,/\\b$word\\b/s//$other/"
  expect_refused "README.md stating $other functions" "$copy" "$clean/../build" \
    "README.md says '$other "

  # A thirteenth function, declared and in the linker map, that no document counts.
  copy=$(plant_copy "$scratch" new_function) || exit 1
  header=$(cd "$copy" && grep -l -x KORVANE_MSG_PUBLIC "${public_headers[@]}" | awk 'NR == 1')
  [ -n "$header" ] || fail "no public header declares a function with KORVANE_MSG_PUBLIC"
  printf '%s\n' KORVANE_MSG_PUBLIC 'bool korvane__msg__Pose6D__planted(void);' >>"$copy/$header"
  edit "$copy/$export_map" \
    's/^( *)global:$/&\n\1  korvane__msg__Pose6D__planted;/'
  expect_refused "function $((count + 1)) uncounted" "$copy" "$clean/../build" \
    "README.md says '$word " "QUALITY_DECLARATION.md says '$word " \
    "but the library exports $((count + 1)) functions"
}

if [ "${1:-}" = --self-check ]; then
  [ $# = 1 ] || fail "usage: check_release_facts.sh --self-check"
  need_inputs KORVANE_GENERATOR
  self_check
  exit 0
fi
[ $# = 0 ] || fail "usage: check_release_facts.sh [--self-check]"
check_facts
