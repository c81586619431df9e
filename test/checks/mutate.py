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

"""The mutants of the library's source, for check_mutants.sh.

Reads the list (test/checks/mutants.txt): blocks of lines, each block one mutant,
    mutant NAME
    path default|avx2|erms|features_hidden|plain
    from TEXT
    to TEXT
    equivalent REASON        (only for a mutant that cannot change what the library does)
    fails CASES              (only for a plant of the count gate: the cases it must fail,
                             as bench/counts.py names them, OPERATION@RECORDS,... ;-separated)
where TEXT is written as it stands in the source after one space, with \\n for a line
break; FROM must stand in the source exactly once. For each mutant it writes
OUT/NAME.cpp, the source with FROM replaced by TO, and prints one line:
    NAME PATH kill
    NAME PATH equivalent REASON
    NAME PATH fails CASES
It fails, naming the mutant, where FROM is not in the source exactly once or a block
lacks a line, so that no mutant vanishes when the source changes.

Usage: mutate.py LIST SOURCE OUT
"""

import os
import sys

PATHS = ('default', 'avx2', 'erms', 'features_hidden', 'plain')


def read_list(path):
    mutants = []
    current = None
    with open(path, encoding='utf-8') as listing:
        for number, line in enumerate(listing.read().splitlines(), 1):
            if not line or line.startswith('#'):
                continue
            key, _, value = line.partition(' ')
            if key == 'mutant':
                current = {'name': value, 'line': number}
                mutants.append(current)
            elif current is None or key not in ('path', 'from', 'to', 'equivalent', 'fails'):
                sys.exit('FAIL: %s:%d: not a line of a mutant: %s' % (path, number, line))
            elif key in current:
                sys.exit('FAIL: %s:%d: %s given twice for %s' % (path, number, key, current['name']))
            else:
                current[key] = value.replace('\\n', '\n')
    return mutants


def main():
    listing, source_path, out = sys.argv[1:4]
    with open(source_path, encoding='utf-8') as source_file:
        source = source_file.read()
    mutants = read_list(listing)
    if not mutants:
        sys.exit('FAIL: %s lists no mutant' % listing)
    names = set()
    for mutant in mutants:
        name = mutant['name']
        for key in ('path', 'from', 'to'):
            if key not in mutant:
                sys.exit('FAIL: mutant %s (line %d) has no %s line' % (name, mutant['line'], key))
        if name in names or not name.replace('_', '').isalnum():
            sys.exit('FAIL: mutant %s: its name is not a new word of letters, digits and _' % name)
        names.add(name)
        if mutant['path'] not in PATHS:
            sys.exit('FAIL: mutant %s: path %s is not one of %s' % (name, mutant['path'], PATHS))
        found = source.count(mutant['from'])
        if found != 1:
            sys.exit('FAIL: mutant %s: its text stands %d times in %s, not once: %r'
                     % (name, found, source_path, mutant['from']))
        with open(os.path.join(out, name + '.cpp'), 'w', encoding='utf-8') as mutated:
            mutated.write(source.replace(mutant['from'], mutant['to']))
        if 'equivalent' in mutant:
            print(name, mutant['path'], 'equivalent', mutant['equivalent'])
        elif 'fails' in mutant:
            print(name, mutant['path'], 'fails', mutant['fails'])
        else:
            print(name, mutant['path'], 'kill')


if __name__ == '__main__':
    main()
