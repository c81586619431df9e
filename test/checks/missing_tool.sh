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

# The test that stands for a gate whose tool is not installed: lib.sh's missing_tool, a
# skip that names the package (which test.sh fails in CI, .ci/allowed-skips allowing
# no such skip). KORVANE_MISSING names what is missing, KORVANE_MISSING_PACKAGES the
# packages that bring it.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
missing_tool "$KORVANE_MISSING" "$KORVANE_MISSING_PACKAGES"
