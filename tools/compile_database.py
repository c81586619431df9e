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

"""Reads and rewrites a compile database (test/check_clang_tidy.sh, bench/count.sh).

A command in the database is a shell's command line, quoted as a shell quotes (a path
with a space is in quotes): shlex reads it, and what runs is the list of arguments,
never a string given to a shell.
Usage:
  compile_database.py copy DATABASE OUT SOURCE_DIR COPY
      OUT is DATABASE with the include/ and src/ of SOURCE_DIR read from COPY, each
      command as its list of arguments.
  compile_database.py arguments DATABASE FILE
      the folder of FILE's command, then its arguments with the object written to
      /dev/null, each ended by a NUL.
"""

import json
import shlex
import sys

mode, path = sys.argv[1:3]
with open(path, encoding="utf-8") as stream:
    entries = json.load(stream)
for entry in entries:
    if "arguments" not in entry:
        entry["arguments"] = shlex.split(entry.pop("command"))
if mode == "copy":
    out, source, copy = sys.argv[3:6]
    moves = [(f"{source}/{top}", f"{copy}/{top}") for top in ("src/", "include")]

    def moved(text):
        for old, new in moves:
            text = text.replace(old, new)
        return text

    for entry in entries:
        entry["file"] = moved(entry["file"])
        entry["arguments"] = [moved(argument) for argument in entry["arguments"]]
    with open(out, "w", encoding="utf-8") as stream:
        json.dump(entries, stream, indent=2)
else:
    found = [entry for entry in entries if entry["file"] == sys.argv[3]]
    if len(found) != 1:
        sys.exit(f"{len(found)} commands for {sys.argv[3]} in {path}, not one")
    arguments = found[0]["arguments"]
    if "-o" in arguments:
        arguments[arguments.index("-o") + 1] = "/dev/null"
    sys.stdout.write("".join(f"{word}\0" for word in [found[0]["directory"], *arguments]))
