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

"""The CMake minimum that a CMakePresets.json asks for, for check_cmake_minimum.sh.

Prints it as MAJOR.MINOR, with .PATCH where the patch is not 0; given `minor` after
the file, prints the minor version alone.
Usage: presets_minimum.py PRESETS_FILE [minor]
"""

import json
import sys

with open(sys.argv[1]) as presets:
    minimum = json.load(presets)['cmakeMinimumRequired']
if sys.argv[2:] == ['minor']:
    print(minimum['minor'])
else:
    version = '%d.%d' % (minimum['major'], minimum['minor'])
    if minimum.get('patch'):
        version += '.%d' % minimum['patch']
    print(version)
