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

"""The effective _FORTIFY_SOURCE of each of the library's sources, for check_fortify.sh.

Runs each of the library's commands in BUILD_DIR/compile_commands.json with -dM -E,
and the same compiler with only that command's -O flags, and prints for each source
its file name, its effective level and the compiler's own default (0 for none).
Usage: fortify_levels.py BUILD_DIR
"""

import json
import os
import re
import shlex
import subprocess
import sys

build = sys.argv[1]
with open(os.path.join(build, "compile_commands.json")) as f:
    entries = json.load(f)


def level(arguments, directory):
    run = subprocess.run(arguments + ["-dM", "-E"], cwd=directory, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("FAIL: %s -dM -E failed: %s" % (shlex.join(arguments), run.stderr))
    found = re.search(r"^#define _FORTIFY_SOURCE (\d+)$", run.stdout, re.M)
    return int(found.group(1)) if found else 0


found = False
for entry in entries:
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    # The library's sources, by their objects; each command as it is, but for its
    # output and dependency files.
    output = arguments[arguments.index("-o") + 1] if "-o" in arguments else ""
    if "/korvane__rosidl_generator_c.dir/" not in "/" + output:
        continue
    found = True
    command, skip = [], False
    for argument in arguments:
        if skip:
            skip = False
        elif argument in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif argument not in ("-c", "-MD", "-MMD"):
            command.append(argument)
    language = "c" if entry["file"].endswith(".c") else "c++"
    default = [command[0]] + [a for a in command if a.startswith("-O")] + ["-x", language, os.devnull]
    print(os.path.basename(entry["file"]), level(command, entry["directory"]),
          level(default, entry["directory"]))
if not found:
    sys.exit("FAIL: compile_commands.json in %s names no source of the library" % build)
