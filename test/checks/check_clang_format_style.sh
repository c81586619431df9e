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

# The committed .clang-format, the one style file that ament_clang_format checks the
# code against and that editors in the checkout pick up, is ROS 2's style: clang-format
# reads it, option for option, as it reads the style file that ament_clang_format ships
# (the default of its --config), so that the house style cannot drift from ROS 2's. So
# that a reading that took neither file cannot pass, a copy with one option changed
# must read otherwise.
# It takes what every check is given by name (test/checks/lib.sh): the checkout, its
# scratch folder, and the paths of clang-format and ament_clang_format
# (KORVANE_CLANG_FORMAT, KORVANE_AMENT_CLANG_FORMAT).
set -euo pipefail
. "$(dirname "$0")/lib.sh"
clang_format=$(tool clang-format) || exit 1
ament_clang_format=$(tool ament_clang_format) || exit 1
rm -rf "$scratch"
mkdir -p "$scratch"

# ament_clang_format's own style file, as its help names it: on one line, since
# argparse wraps the help to the width COLUMNS gives.
help=$(COLUMNS=10000 "$ament_clang_format" --help) || fail "$ament_clang_format --help failed: $help"
ros_style=$(sed -n 's/^ *--config [^ ]* .*(default: \(.*\))$/\1/p' <<<"$help")
[ -n "$ros_style" ] && [ -f "$ros_style" ] ||
  fail "ament_clang_format's help names no style file of its own ('$ros_style'): $help"

# options STYLE_FILE NAME: every option clang-format reads from STYLE_FILE, defaults
# and all, in SCRATCH_DIR/NAME.
options() {
  "$clang_format" --style="file:$1" --dump-config >"$scratch/$2" ||
    fail "$clang_format could not read the style file $1"
}
options "$ros_style" ros
options "$source_dir/.clang-format" committed
if ! diff "$scratch/ros" "$scratch/committed" >"$scratch/drift.diff"; then
  cat "$scratch/drift.diff"
  fail "the committed .clang-format reads otherwise than ROS 2's style ($ros_style): < ROS 2's, > the committed one"
fi
echo ".clang-format is ROS 2's style ($ros_style): clang-format reads" \
  "$(wc -l <"$scratch/committed") lines of options from each alike"

sed 's/^ColumnLimit: 100$/ColumnLimit: 120/' "$source_dir/.clang-format" >"$scratch/planted.clang-format"
if cmp -s "$source_dir/.clang-format" "$scratch/planted.clang-format"; then
  fail "the column limit could not be changed in a copy of .clang-format"
fi
options "$scratch/planted.clang-format" planted
grep -q -x 'ColumnLimit: *120' "$scratch/planted" ||
  fail "clang-format did not read the copy's ColumnLimit 120"
cmp -s "$scratch/ros" "$scratch/planted" && fail "a .clang-format with ColumnLimit 120 reads as ROS 2's style"
echo "a copy with ColumnLimit 120 reads otherwise"
