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

# cppcheck over the library's source, every configuration of it, with its warning,
# style, performance and portability checks: any finding fails. Each finding that is
# not one is suppressed where it stands, with the reason. So that a run that analysed
# nothing cannot pass, a copy of the source with a defect planted in it must be
# reported. It is the package's one cppcheck run: it reads the files ament_cppcheck
# would, the sources and each header on its own, with the checks that ament_cppcheck
# cannot ask for.
# The sources and public headers are the library's, as CMake gives them
# (KORVANE_LIBRARY_SOURCES, KORVANE_PUBLIC_HEADERS); the private headers lie in src/.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder and cppcheck's path.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
need_library_files
cppcheck=$(tool cppcheck) || exit 1
# The defect goes into the source that holds the line below, the end of the record's
# init.
planted_line='  return msg != nullptr;'
planted_source=$(source_holding "$planted_line") || exit 1

run_cppcheck() {
  local tree=$1 private
  mapfile -t private < <(find "$tree/src" -name '*.h' | LC_ALL=C sort)
  "$cppcheck" -f -q --enable=warning,style,performance,portability --inline-suppr \
    --error-exitcode=3 -I "$tree/include" -I "$tree/src" "${library_sources[@]/#/$tree/}" \
    "${public_headers[@]/#/$tree/}" "${private[@]}"
}

run_cppcheck "$source_dir"
echo "cppcheck: no findings in the library's source"

rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$source_dir/src" "$source_dir/include" "$scratch/"
sed -i 's|^  return msg != nullptr;$|  int planted[4];\n  planted[4] = 1;\n  return msg != nullptr \&\& planted[0] == 0;|' \
  "$scratch/$planted_source"
grep -q 'planted\[4\] = 1;' "$scratch/$planted_source" || fail "the defect could not be planted"
if report=$(run_cppcheck "$scratch" 2>&1); then
  fail "cppcheck did not report the planted out-of-bounds write"
fi
grep -q arrayIndexOutOfBounds <<<"$report" || fail "cppcheck failed, but not on the planted defect: $report"
echo "cppcheck reports a defect planted in a copy: arrayIndexOutOfBounds"
