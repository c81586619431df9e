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

"""The comments and attribute tables in Doxygen's XML of the public headers, for
check_doxygen_header.sh.

Each public header must have its file comment, and each macro it defines its comment:
Doxygen's own warnings leave out a macro defined under #if. Each exported function must carry one table of Attribute and Adherence with the six
rows in order, each with a value, and the rows the tests show must say what the tests
hold it to: Allocates Memory, Thread-Safe, System Calls and Time word for word as the
tests' table (kPromises in test_support.hpp), Uses Atomics No and Lock-Free Yes. The
tests' Thread-Safe text must name the function's pointer parameters as they are read or
written. Prints one line for each thing that is wrong, and nothing where all is right;
the script fails on any line.
Usage: doxygen_tables.py XML_DIR "FUNCTION..." TEST_SUPPORT_HPP "HEADER..."
(each HEADER a file name, as Doxygen names the header)
"""

import glob
import re
import sys
import xml.etree.ElementTree as ElementTree

rows = ["Allocates Memory", "Thread-Safe", "Uses Atomics", "Lock-Free", "System Calls", "Time"]
# The rows of the tests' table (kPromises in test_support.hpp) that hold text, in the
# order of its fields; the blocks and the growth between them are no text.
texts = ["Allocates Memory", "Thread-Safe", "System Calls", "Time"]
# A C++ string literal, with its escapes, on one line.
literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def entries(source):
    """The string literals of each entry of kPromises, adjacent literals joined as C++
    joins them; the table's braces are matched, outside literals and comments."""
    start = source.find("kPromises[] = {")
    if start < 0:
        print("test_support.hpp: no table kPromises[] = { ... }")
        return []
    found, literals, depth, at = [], [], 1, start + len("kPromises[] = {")
    joinable = False  # whether the last thing read was a literal, which the next one joins
    while depth > 0 and at < len(source):
        char = source[at]
        if source.startswith("//", at):
            at = source.find("\n", at)
            at = len(source) if at < 0 else at
            continue
        if char == '"':
            match = literal.match(source, at)
            if match is None:
                print("test_support.hpp: a string in kPromises does not end")
                return []
            if joinable:
                literals[-1] += match.group(1)
            else:
                literals.append(match.group(1))
            joinable = True
            at = match.end()
            continue
        if not char.isspace():
            joinable = False
        if char == "{":
            depth += 1
            if depth == 2:
                literals = []
        elif char == "}":
            depth -= 1
            if depth == 1:
                found.append(literals)
        at += 1
    return found


# The tests' table: function, then each text row; Doxygen renders `x` as x.
promises = {}
for literals in entries(open(sys.argv[3]).read()):
    if len(literals) != 1 + len(texts) or not literals[0].startswith("korvane__msg__Pose6D__"):
        print(f"test_support.hpp: an entry of kPromises holds the texts {literals}, "
              f"not a function and its {', '.join(texts)}")
        continue
    promises[literals[0]] = {row: value.replace("`", "")
                             for row, value in zip(texts, literals[1:])}
functions = {}
headers = {}
# The folder's own path escaped: a checkout's path may hold a pattern's characters ([).
for path in glob.glob(glob.escape(sys.argv[1]) + "/*_8h.xml"):
    for compound in ElementTree.parse(path).iter("compounddef"):
        if compound.get("kind") == "file":
            headers[compound.findtext("compoundname")] = compound
        for member in compound.iter("memberdef"):
            if member.get("kind") == "function":
                functions[member.findtext("name")] = member


def text(element):
    return " ".join("".join(element.itertext()).split())


def described(element):
    """Whether a compound or member has a comment: a brief or a detailed description."""
    return any(element.find(part) is not None and text(element.find(part))
               for part in ("briefdescription", "detaileddescription"))


for header in sys.argv[4].split():
    compound = headers.get(header)
    if compound is None:
        print(f"{header}: not in Doxygen's output")
        continue
    if not described(compound):
        print(f"{header}: the header has no file comment")
    for member in compound.iter("memberdef"):
        if member.get("kind") == "define" and not described(member):
            print(f"{member.findtext('name')}: the macro of {header} has no comment")


def thread_safety(member):
    """The Thread-Safe row that a function's parameters call for: Yes without a pointer;
    with one, while no call writes those it reads (const) and no other call uses those it
    writes, as the header's opening comment says of threads."""
    reads, writes = [], []
    for param in member.iter("param"):
        kind = text(param.find("type")) if param.find("type") is not None else ""
        if "*" in kind:
            (reads if kind.startswith("const ") else writes).append(param.findtext("declname"))
    clauses = []
    if reads:
        clauses.append("no call writes " + " or ".join(reads))
    if writes:
        clauses.append("no other call uses " + " or ".join(writes))
    return "Yes, while " + " and ".join(clauses) if clauses else "Yes"


for name in sys.argv[2].split():
    member = functions.get(name)
    if member is None:
        print(f"{name}: not in Doxygen's output")
        continue
    tables = list(member.find("detaileddescription").iter("table"))
    if len(tables) != 1:
        print(f"{name}: {len(tables)} tables rendered, not one")
        continue
    cells = [[text(entry) for entry in row.iter("entry")] for row in tables[0].iter("row")]
    if cells[:1] != [["Attribute", "Adherence"]]:
        print(f"{name}: the table's head is {cells[:1]}")
    if [row[0] for row in cells[1:]] != rows:
        print(f"{name}: the table's rows are {[row[0] for row in cells[1:]]}")
    for row in cells[1:]:
        if len(row) != 2 or not row[1]:
            print(f"{name}: the row {row} has no single value")
    said = {row[0]: row[1] for row in cells[1:] if len(row) == 2}
    shown = dict(promises.get(name, {}), **{"Uses Atomics": "No"})
    if name not in promises:
        print(f"{name}: not in the tests' table (test_support.hpp)")
    for row, value in shown.items():
        if said.get(row) != value:
            print(f"{name}: the header says {row}: {said.get(row)!r}, the tests show {value!r}")
    if not said.get("Lock-Free", "").startswith("Yes"):
        print(f"{name}: the header says Lock-Free: {said.get('Lock-Free')!r}; "
              "machine_code finds no lock")
    # The tests' Thread-Safe text is held to the parameters too, so that the header and
    # the tests cannot agree on a row that leaves out an object the call reads or writes.
    wanted = thread_safety(member)
    if name in promises and promises[name]["Thread-Safe"] != wanted:
        print(f"{name}: the tests' table says Thread-Safe: {promises[name]['Thread-Safe']!r}, "
              f"the parameters call for {wanted!r}")
