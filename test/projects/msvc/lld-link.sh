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

# lld-link with ASLR, high-entropy addresses, NX, the control-flow guard and the CET
# mark all off before the build's own options, which come after and win. Visual
# Studio's linker, like lld-link, turns the first three on by default; starting from
# off, the DLL carries each only where the build asks for it, so a flag the build
# loses or misspells shows in the file.
set -euo pipefail
for linker in lld-link lld-link-14 lld-link-19; do
  if command -v "$linker" >/dev/null 2>&1; then
    exec "$linker" /DYNAMICBASE:NO /HIGHENTROPYVA:NO /NXCOMPAT:NO /guard:no /CETCOMPAT:NO "$@"
  fi
done
echo "lld-link.sh: no lld-link (lld)" >&2
exit 127
