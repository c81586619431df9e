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

# clang-tidy over the library's source with the committed .clang-tidy, failing on any
# finding, and proof that this gate and the build's warnings can fail:
#   x86_64   this build's compile commands, so this flavour's vector path; then, in
#            copies of the source, an index past the end of an array and a NULL
#            dereference that clang-tidy must report, and a loop past the end of an
#            array that the build's own compile command must warn of, and refuse where
#            its warnings are errors (KORVANE_WARNINGS_AS_ERRORS=1, as ctest sets it)
#   neon     the NEON path: the compile commands of an AArch64 configure with clang
# Every function is analysed on its own too, not only where it is inlined into a caller
# that has checked its arguments already: the interface's functions are called from
# outside, with anything.
# Usage: check_clang_tidy.sh MODE
# By name it takes what every check is given (test/checks/lib.sh): the checkout, the
# build whose compile commands are read, its scratch folder, where the copies and the
# AArch64 configure are made, clang-tidy's path (KORVANE_CLANG_TIDY) and the checks'
# python3 (KORVANE_PYTHON3), which reads the compile databases; and its own
# KORVANE_WARNINGS_AS_ERRORS, 1 where the build's warnings are errors.
# Skips (fails in CI) where the NEON path cannot be configured here.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
mode=${1:-}
clang_tidy=$(tool clang-tidy) || exit 1

# tidy COMPILE_DB_DIR FILE...: clang-tidy's findings with the committed configuration,
# wherever the files lie; fails on any finding.
tidy() {
  local database=$1 output status=0
  shift
  output=$("$clang_tidy" --quiet --config-file="$source_dir/.clang-tidy" -p "$database" \
    --extra-arg=-Xclang --extra-arg=-analyzer-inlining-mode=all "$@" 2>&1) || status=$?
  echo "$output"
  ! grep -q -E '(warning|error): ' <<<"$output" && [ "$status" = 0 ]
}

# database copy DATABASE OUT SOURCE_DIR COPY: OUT is DATABASE with the include/ and
# src/ of SOURCE_DIR read from COPY, each command as its list of arguments.
# database arguments DATABASE FILE: the folder of FILE's command, then its arguments
# with the object written to /dev/null, each ended by a NUL. (tools/compile_database.py
# says what else it answers.)
# A command in the database is a shell's command line, quoted as a shell quotes (a
# path with a space is in quotes): python3's shlex reads it, and what runs is the list
# of arguments, never a string given to a shell.
database() {
  "$python3" "$(dirname "$0")/../../tools/compile_database.py" "$@"
}

# The library's sources in a compile database: its files below the checkout's src/,
# told as paths (tools/compile_database.py), as the checkout's path may hold any
# character.
sources_of() {
  database sources "$1/compile_commands.json" "$source_dir"
}

rm -rf "$scratch"
mkdir -p "$scratch"

case "$mode" in
  neon)
    unset AMENT_PREFIX_PATH CMAKE_PREFIX_PATH
    configure_or_fail "$scratch/configure.log" -S "$source_dir" -B "$scratch/neon" \
      -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/aarch64-linux-gnu-clang.cmake" \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF -DKORVANE_BUILD_EXAMPLES=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WARNINGS_AS_ERRORS=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON
    grep -q 'korvane vector path: neon' "$scratch/configure.log" || fail "the AArch64 configure chose no NEON path"
    mapfile -t files < <(sources_of "$scratch/neon")
    [ ${#files[@]} -gt 0 ] || fail "no library source in the AArch64 compile commands"
    output=$(tidy "$scratch/neon" "${files[@]}") || { echo "$output"; fail "clang-tidy reports findings on the NEON path"; }
    echo "clang-tidy: no finding on the NEON path (${files[*]##*/})"
    exit 0
    ;;
  x86_64) ;;
  *) fail "unknown mode $mode" ;;
esac

mapfile -t files < <(sources_of "$build_dir")
[ ${#files[@]} -gt 0 ] || fail "no library source in $build_dir/compile_commands.json"
output=$(tidy "$build_dir" "${files[@]}") || { echo "$output"; fail "clang-tidy reports findings"; }
echo "clang-tidy: no finding in ${files[*]##*/}"


# The defects go into the library's source that defines the record's init.
planted=$(source_holding 'bool korvane__msg__Pose6D__init(korvane__msg__Pose6D * msg)') || exit 1

# plant NAME PERL_SUBSTITUTION: a copy of include/ and src/ with one defect, and a
# compile database whose commands read the copy.
plant() {
  local copy="$scratch/$1"
  mkdir -p "$copy/database"
  cp -r "$source_dir/include" "$source_dir/src" "$copy/"
  perl -0pi -e "$2" "$copy/$planted"
  cmp -s "$copy/$planted" "$source_dir/$planted" &&
    fail "the $1 defect was not planted: the source has changed"
  database copy "$build_dir/compile_commands.json" "$copy/database/compile_commands.json" \
    "$source_dir" "$copy"
  echo "$copy"
}
init='(bool korvane__msg__Pose6D__init\(korvane__msg__Pose6D \* msg\)\n\{\n)'
fini='(void korvane__msg__Pose6D__Sequence__fini\(korvane__msg__Pose6D__Sequence \* array\)\n\{\n  if \(array == nullptr\) \{\n)'

for defect in "index-past-the-end:clang-diagnostic-array-bounds:s/$init/\$1  double scratch[kValues];\n  scratch[kValues] = 1.0;\n  (void)scratch;\n/" \
  "null-dereference:clang-analyzer-core.NullDereference:s/$fini/\$1    array->size = 0;\n/"; do
  name=${defect%%:*}
  rest=${defect#*:}
  check=${rest%%:*}
  copy=$(plant "$name" "${rest#*:}")
  if output=$(tidy "$copy/database" "$copy/$planted"); then
    fail "clang-tidy did not report the planted $name"
  fi
  grep -q "\[$check" <<<"$output" || { echo "$output"; fail "clang-tidy failed, but not with $check"; }
  echo "clang-tidy reports the planted $name: $check"
done

# The loop past the end: GCC's own warning, which the build's warnings-as-errors turn
# into a failed compile; a build without them compiles it and warns. clang has no such
# warning; there ASan's flavours catch it.
compiler=$(database compiler "$build_dir/compile_commands.json")
version=$("$compiler" --version 2>/dev/null || true)
if ! grep -q -i -E 'gcc|g\+\+|free software foundation' <<<"$version"; then
  echo "the loop past the end is left to ASan: $compiler does not warn of it"
  exit 0
fi
copy=$(plant loop-past-the-end \
  "s/$init/\$1  double scratch[kValues];\n  for (size_t i = 0; i <= kValues; ++i) {\n    scratch[i] = 1.0;\n  }\n  (void)scratch;\n/")
mapfile -d '' -t command < <(database arguments "$copy/database/compile_commands.json" \
  "$copy/$planted")
[ ${#command[@]} -gt 2 ] || fail "no compile command for the planted copy"
status=0
output=$(cd "${command[0]}" && "${command[@]:1}" 2>&1) || status=$?
if [ "${KORVANE_WARNINGS_AS_ERRORS:-}" = 1 ]; then
  [ "$status" -ne 0 ] || fail "the build's compile command took the planted loop past the end"
  grep -q -E 'error: .*(array|iteration|bounds)' <<<"$output" ||
    { echo "$output"; fail "the compile failed, but not on the planted loop"; }
  echo "the build's compile command refuses the planted loop past the end: $(echo "$output" | grep -m1 -o 'error: .*')"
else
  [ "$status" -eq 0 ] ||
    { echo "$output"; fail "the build's compile command, whose warnings are not errors, failed"; }
  grep -q -E 'warning: .*(array|iteration|bounds)' <<<"$output" ||
    { echo "$output"; fail "the build's compile command did not warn of the planted loop past the end"; }
  echo "the build's compile command warns of the planted loop past the end (its warnings are not errors): $(echo "$output" | grep -m1 -o 'warning: .*')"
fi
