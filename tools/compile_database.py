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

"""The one reader of a compile database (compile_commands.json), for the checks and
bench/count.sh: the scripts ask it, and test/checks/fortify_levels.py imports it.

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
  compile_database.py sources DATABASE SOURCE_DIR
      the C and C++ files below SOURCE_DIR/src that the database compiles, a line
      each, sorted: the library's sources, told as paths, not patterns.
  compile_database.py compiler DATABASE
      the compiler of the database's first command.
  compile_database.py objects DATABASE PART
      for each command whose object's path holds PART (a target's folder, such as
      korvane__rosidl_generator_c.dir/), a line: the object, a tab, and the
      command's arguments apart by spaces.
"""

import json
import shlex
import sys


def entries(path):
    """The database's commands, each with its arguments as a list."""
    with open(path, encoding="utf-8") as stream:
        read = json.load(stream)
    for entry in read:
        if "arguments" not in entry:
            entry["arguments"] = shlex.split(entry.pop("command"))
    return read


def output_of(entry):
    arguments = entry["arguments"]
    for at, argument in enumerate(arguments):
        if argument == "-o" and at + 1 < len(arguments):
            return arguments[at + 1]
        if argument.startswith("-o") and len(argument) > 2:
            return argument[2:]
    return ""


def main():
    mode, path = sys.argv[1:3]
    read = entries(path)
    if mode == "copy":
        out, source, copy = sys.argv[3:6]
        moves = [(f"{source}/{top}", f"{copy}/{top}") for top in ("src/", "include")]

        def moved(text):
            for old, new in moves:
                text = text.replace(old, new)
            return text

        for entry in read:
            entry["file"] = moved(entry["file"])
            entry["arguments"] = [moved(argument) for argument in entry["arguments"]]
        with open(out, "w", encoding="utf-8") as stream:
            json.dump(read, stream, indent=2)
    elif mode == "arguments":
        found = [entry for entry in read if entry["file"] == sys.argv[3]]
        if len(found) != 1:
            sys.exit(f"{len(found)} commands for {sys.argv[3]} in {path}, not one")
        arguments = found[0]["arguments"]
        if "-o" in arguments:
            arguments[arguments.index("-o") + 1] = "/dev/null"
        sys.stdout.write("".join(f"{word}\0" for word in [found[0]["directory"], *arguments]))
    elif mode == "sources":
        below = sys.argv[3].rstrip("/") + "/src/"
        files = {entry["file"] for entry in read
                 if entry["file"].startswith(below) and entry["file"].endswith((".c", ".cpp"))}
        for file in sorted(files):
            print(file)
    elif mode == "compiler":
        if not read:
            sys.exit(f"no command in {path}")
        print(read[0]["arguments"][0])
    elif mode == "objects":
        for entry in read:
            if sys.argv[3] in output_of(entry):
                print(output_of(entry) + "\t" + " ".join(entry["arguments"]))
    else:
        sys.exit(f"compile_database.py: no mode {mode}")


if __name__ == "__main__":
    main()
