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

"""The fortification in effect for each of the library's sources, for the fortify checks.

What fortifies a libc call is not the _FORTIFY_SOURCE a command asks for but the
level glibc's <features.h> makes of it, __USE_FORTIFY_LEVEL: none where the code is
not optimised, and at most what the C library gives with that compiler (glibc before
GCC 12 treats 3 as 2). So each of the library's commands in
BUILD_DIR/compile_commands.json is run with -dM -E on its own source, which reads the
C library's headers as the build does, and the level in effect is read from what it
defines. The compiler's own level is the same command without any -D or -U of
_FORTIFY_SOURCE, so with every other flag of the build (-O0 included).

Prints a line for each source: FILE EFFECTIVE DEFAULT (0 for none). With --detail,
each line goes on: ASKED OPTIMISED LIMIT LIBC COMPILER, that is the _FORTIFY_SOURCE
the command ends with (0 for none), 1 where it optimises (0 where not), the level in
effect where the command asks for 3 instead of its own fortify flags (the most the
C library gives it), the C library (glibc-2.36) and the compiler (GCC-12, clang-14).
Usage: fortify_levels.py [--detail] BUILD_DIR
"""

import os
import re
import shlex
import subprocess
import sys

arguments = sys.argv[1:]
detail = bool(arguments) and arguments[0] == "--detail"
if detail:
    arguments = arguments[1:]
if len(arguments) != 1:
    sys.exit("usage: fortify_levels.py [--detail] BUILD_DIR")
build = arguments[0]
# The one reader of compile databases, tools/compile_database.py, beside test/.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import compile_database  # noqa: E402

entries = compile_database.entries(os.path.join(build, "compile_commands.json"))

# A source that includes none of the C library's headers is read as a unit that
# includes <features.h> alone, as its first libc header would be.
FEATURES = "#include <features.h>\n"


def defines(command, directory, stdin=None):
    """What the preprocessor defines at the end of COMMAND, as a dict of name to value."""
    run = subprocess.run(command + ["-dM", "-E"], cwd=directory, input=stdin,
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("FAIL: %s -dM -E failed: %s" % (shlex.join(command), run.stderr))
    found = {}
    for line in run.stdout.splitlines():
        match = re.match(r"#define (\w+)(?: (.*))?$", line)
        if match:
            found[match.group(1)] = match.group(2) or ""
    return found


def number(macros, name, command):
    """The integer MACROS give NAME (0 where it is not defined)."""
    if name not in macros:
        return 0
    try:
        return int(macros[name])
    except ValueError:
        sys.exit("FAIL: %s defines %s as '%s', no level"
                 % (shlex.join(command), name, macros[name]))


def read(command, source, language, directory):
    """The macros of COMMAND on its source, or on <features.h> alone where the source
    includes none of the C library's headers."""
    macros = defines(command, directory)
    if "__USE_FORTIFY_LEVEL" in macros:
        return macros
    unit = [argument for argument in command if argument != source] + ["-x", language, "-"]
    macros = defines(unit, directory, FEATURES)
    if "__GLIBC__" not in macros:
        sys.exit("FAIL: %s reads no glibc <features.h>; the check reads glibc's "
                 "__USE_FORTIFY_LEVEL" % shlex.join(unit))
    return macros


def unfortified(command):
    """COMMAND without any of its -D or -U of _FORTIFY_SOURCE, as -D/-U and the name
    in one argument or two, or inside -Wp,..."""
    kept, previous = [], None
    for argument in command:
        if argument in ("-D", "-U"):
            previous = argument
            continue
        if previous is not None:
            if not re.match(r"_FORTIFY_SOURCE(=|$)", argument):
                kept += [previous, argument]
            previous = None
            continue
        if re.match(r"-[DU]_FORTIFY_SOURCE(=|$)", argument):
            continue
        if argument.startswith("-Wp,"):
            parts = [part for part in argument[4:].split(",")
                     if not re.match(r"-[DU]_FORTIFY_SOURCE(=|$)", part)]
            if parts:
                kept.append("-Wp," + ",".join(parts))
            continue
        kept.append(argument)
    if previous is not None:
        kept.append(previous)
    return kept


found = False
for entry in entries:
    command = list(entry["arguments"])
    # The library's sources, by their objects; each command as it is, but for its
    # output and dependency files.
    output = command[command.index("-o") + 1] if "-o" in command else ""
    if "/korvane__rosidl_generator_c.dir/" not in "/" + output:
        continue
    found = True
    directory = entry["directory"]
    source_path = os.path.normpath(os.path.join(directory, entry["file"]))
    kept, skip = [], False
    for argument in command:
        if skip:
            skip = False
        elif argument in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif argument not in ("-c", "-MD", "-MMD"):
            kept.append(argument)
    command = kept
    source = next((argument for argument in command[1:]
                   if os.path.normpath(os.path.join(directory, argument)) == source_path), None)
    if source is None:
        sys.exit("FAIL: %s does not name its source, %s" % (shlex.join(command), entry["file"]))
    language = "c" if entry["file"].endswith(".c") else "c++"

    own = read(command, source, language, directory)
    default = read(unfortified(command), source, language, directory)
    fields = [os.path.basename(entry["file"]), number(own, "__USE_FORTIFY_LEVEL", command),
              number(default, "__USE_FORTIFY_LEVEL", command)]
    if detail:
        at_3 = unfortified(command) + ["-U_FORTIFY_SOURCE", "-D_FORTIFY_SOURCE=3"]
        limit = read(at_3, source, language, directory)
        if "__clang__" in own:
            compiler = "clang-%s" % own.get("__clang_major__", "")
        elif "__GNUC__" in own:
            compiler = "GCC-%s" % own["__GNUC__"]
        else:
            compiler = "unknown"
        fields += [number(own, "_FORTIFY_SOURCE", command), 1 if "__OPTIMIZE__" in own else 0,
                   number(limit, "__USE_FORTIFY_LEVEL", at_3),
                   "glibc-%s.%s" % (own.get("__GLIBC__", "?"), own.get("__GLIBC_MINOR__", "?")),
                   compiler]
    print(*fields)
if not found:
    sys.exit("FAIL: compile_commands.json in %s names no source of the library" % build)
