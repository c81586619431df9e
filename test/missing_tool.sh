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

# The test that stands for a gate whose tool is not installed. Outside CI it skips and
# names the package that brings the tool; in CI (CI=true), where every gate must run,
# it fails, so that no gate can vanish from CI unseen.
# Usage: missing_tool.sh TOOL PACKAGE
if [ "${CI:-}" = true ]; then
  echo "FAIL: $1 not found ($2), and CI runs every gate"
  exit 1
fi
echo "SKIP: $1 not found ($2)"
exit 77
