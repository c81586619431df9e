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

"""The attribute tables in Doxygen's XML of the public header, for check_doxygen.sh.

Each exported function must carry one table of Attribute and Adherence with the six
rows in order, each with a value, and the rows the tests show must say what the tests
hold it to. Prints one line for each thing that is wrong, and nothing where all is
right; the script fails on any line.
Usage: doxygen_tables.py XML_DIR "FUNCTION..." TEST_SUPPORT_HPP
"""

import glob
import re
import sys
import xml.etree.ElementTree as ElementTree

rows = ["Allocates Memory", "Thread-Safe", "Uses Atomics", "Lock-Free", "System Calls", "Time"]
# The tests' table: function, Allocates Memory, System Calls; Doxygen renders `x` as x.
promises = {}
for name, allocates, calls in re.findall(
        r'\{\s*"(korvane__msg__Pose6D__\w+)",\s*"([^"]*)",\s*"([^"]*)"\s*\}',
        open(sys.argv[3]).read()):
    promises[name] = {"Allocates Memory": allocates.replace("`", ""), "System Calls": calls}
functions = {}
# The folder's own path escaped: a checkout's path may hold a pattern's characters ([).
for path in glob.glob(glob.escape(sys.argv[1]) + "/*_8h.xml"):
    for member in ElementTree.parse(path).iter("memberdef"):
        if member.get("kind") == "function":
            functions[member.findtext("name")] = member


def text(element):
    return " ".join("".join(element.itertext()).split())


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
