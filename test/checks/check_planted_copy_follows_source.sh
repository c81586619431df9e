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

# The planted copies follow the library's source: in a copy of the checkout,
# configured once with the planted faults, one planted library is built; then an edit
# of the library's source, and a build with no configure between, must make the copy
# again with the edit in it and link that library again. Last, a source that no longer
# has the text a plant goes beside must fail that build, naming the plant, so that a
# plant cannot vanish between two configures either.
# Besides what every check is given by name (test/checks/lib.sh: the checkout, the build
# that runs the check, its scratch folder, CMake's generator), it takes:
#   KORVANE_PLANTED_TARGET   the planted library that is built
#   KORVANE_PLANTED_COPY     its copy of the source, as the build that runs the check
#                            lays it out
#   KORVANE_PLANTED_LIBRARY  its file, likewise
# The check's own build lays them out the same way.
# Usage: check_planted_copy_follows_source.sh
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_inputs KORVANE_PLANTED_TARGET KORVANE_PLANTED_COPY KORVANE_PLANTED_LIBRARY KORVANE_GENERATOR
generator=$KORVANE_GENERATOR
outer_build=$build_dir
target=$KORVANE_PLANTED_TARGET
checkout="$scratch/korvane"
build="$scratch/build"
# The library's source that holds the end of a copy into room, where the plant goes.
copy_end='  output->size = input->size;'
source="$checkout/$(source_holding "$copy_end")" || exit 1
for path in "$KORVANE_PLANTED_COPY" "$KORVANE_PLANTED_LIBRARY"; do
  [[ "$path" == "$outer_build"/* ]] || fail "'$path' is not in the build '$outer_build'"
done
copy="$build/${KORVANE_PLANTED_COPY#"$outer_build/"}"
library="$build/${KORVANE_PLANTED_LIBRARY#"$outer_build/"}"
marker="// appended by check_planted_copy_follows_source.sh after the first build"

rm -rf "$scratch"
mkdir -p "$checkout"
"$source_dir/tools/copy-source.sh" "$source_dir" "$checkout" || fail "copy-source.sh failed"
# As little as the planted library needs: no benchmarks, no example, and rcutils found
# directly rather than through ament's CMake modules, which would need ament's python.
configure_or_fail "$scratch/configure.log" -S "$checkout" -B "$build" -G "$generator" \
  -DKORVANE_DEVELOPMENT_BUILD=ON -DKORVANE_PLANTED_FAULTS=ON -DKORVANE_BUILD_BENCHMARKS=OFF \
  -DKORVANE_BUILD_EXAMPLES=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_ament_cmake_core=ON
build_args=("$build" --parallel "$check_jobs" --target "$target")

build_or_fail "$scratch/first.log" "${build_args[@]}"
[ -f "$copy" ] && [ -f "$library" ] || fail "the first build made no planted copy and library in '${copy%/*}'"
grep -q -F '(void)getpid();' "$copy" || fail "the copy '$copy' has no planted system call"
grep -q -F "$marker" "$copy" && fail "the copy holds the marker before the source has it"
before=$(stat -c %y "$library")

echo "$marker" >>"$source"
build_or_fail "$scratch/second.log" "${build_args[@]}"
grep -q -F "$marker" "$copy" ||
  fail "after an edit of the library's source and a build, the planted copy '$copy' does not hold the edit"
after=$(stat -c %y "$library")
[ "$after" != "$before" ] ||
  fail "after an edit of the library's source and a build, the planted library was not linked again (still $before)"
echo "an edit of the library's source is in the planted copy at the next build, and the planted library is linked again"

# The end of a copy into room, where the plant goes, taken out of the source.
sed -i "s|^$copy_end\$|$copy_end  // moved|" "$source"
grep -q -F '// moved' "$source" || fail "the end of a copy into room could not be taken out of '$source'"
if cmake --build "${build_args[@]}" >"$scratch/third.log" 2>&1; then
  fail "$target built from a source that no longer has the text its plant goes beside"
fi
grep -q "planted system_call: the library's source no longer has" "$scratch/third.log" ||
  { tail -20 "$scratch/third.log"; fail "the build of $target failed, but not for want of the text its plant goes beside"; }
echo "a source without the text a plant goes beside fails the build of $target:" \
  "planted system_call: the library's source no longer has ..."
