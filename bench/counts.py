#!/usr/bin/env python3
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

"""The instruction counts of bench/count.sh: read, written, compared.

counts.py table --library LIB --path PATH [--path PATH DIR ...] --fact KEY=VALUE... OUT
        reads the dumps that callgrind wrote for count_pose6_d, one folder per vector
        path (--path NAME DIR, in order), and writes the table OUT. Each case is a dump:
        its own instructions (those executed in LIB's code), its calls out of LIB (which
        functions, how many), and its work with the C library's (own instructions and
        those of the calls into the C library, not the allocator's), each per call. The
        facts (compiler, C library, valgrind, flags) head the table. It fails where a
        dump's library is not LIB, or where the library's AVX2 code ran on another path
        than AVX2 or not on that one: the counts are of what ran.
counts.py compare [--without PATH] TABLE REFERENCE
        the gate: every case of REFERENCE is in TABLE, and its own instructions are within
        5% of REFERENCE's, either way, and its calls out of the library are the same.
        Each case that is not fails by name. Exits 2, saying which fact differs, where
        the compiler or the C library of the two tables differ: there the reference does
        not apply. A path given --without, which this processor lacks, is left out.
counts.py time-rows HEADER TABLE
        each function's Time row in HEADER against TABLE: a row that says Constant has
        the same counts at every record count, on every path; a row that says Linear has
        work (own and the C library's) that grows with the records, from each count to
        the next.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

# How far a count may move, either way, before the gate fails.
TOLERANCE = 0.05

# The facts that decide whether a table applies to another build.
DECIDING_FACTS = ('compiler', 'C library', 'flags')
FACTS = DECIDING_FACTS + ('valgrind',)

PREFIX = 'korvane__msg__Pose6D__'

# glibc's variants of one string function, which it picks by the processor's features:
# __memcpy_avx_unaligned_erms and __memcpy_sse2_unaligned_erms are both memcpy.
VARIANT = re.compile(r'^__(mem[a-z]*|str[a-z]*|wmem[a-z]*)_(sse|ssse|avx|evex|erms|unaligned)')


def parse_dump(path):
    """The functions of one callgrind dump: their self cost and their calls.

    Returns (trigger, functions), where functions maps (object, name) to
    {'self': int, 'calls': [((object, name), count, inclusive)]}.
    """
    names = {'ob': {}, 'fl': {}, 'fn': {}}
    kinds = {'ob': 'ob', 'cob': 'ob', 'fn': 'fn', 'cfn': 'fn',
             'fl': 'fl', 'fi': 'fl', 'fe': 'fl', 'cfi': 'fl', 'cfl': 'fl'}
    functions = defaultdict(lambda: {'self': 0, 'calls': []})
    trigger = None
    ob = fn = None
    callee_ob = callee_fn = None
    pending = None
    with open(path, encoding='utf-8', errors='replace') as dump:
        for line in dump:
            line = line.rstrip('\n')
            if line.startswith('desc: Trigger: Client Request: '):
                trigger = line[len('desc: Trigger: Client Request: '):]
                continue
            key, equals, value = line.partition('=')
            if equals and key in kinds:
                match = re.match(r'^\((\d+)\)(?: (.*))?$', value)
                if match:
                    table = names[kinds[key]]
                    if match.group(2) is not None:
                        table[match.group(1)] = match.group(2)
                    value = table.get(match.group(1), '?')
                if key == 'ob':
                    ob = value
                elif key == 'fn':
                    fn = (ob, value)
                    callee_ob = None
                elif key == 'cob':
                    callee_ob = value
                elif key == 'cfn':
                    callee_fn = value
                continue
            if key == 'calls' and equals:
                pending = int(value.split()[0])
                continue
            if line[:1].isdigit() or line[:1] in '+-*':
                cost = line.split()
                cost = int(cost[1]) if len(cost) > 1 else 0
                if pending is not None:
                    callee = (callee_ob if callee_ob is not None else ob, callee_fn)
                    functions[fn]['calls'].append((callee, pending, cost))
                    pending = None
                    callee_ob = None
                elif fn is not None:
                    functions[fn]['self'] += cost
    return trigger, functions


def short_object(path):
    name = os.path.basename(path)
    name = name[3:] if name.startswith('lib') else name
    return name.split('.so')[0]


def callee_name(callee, functions):
    """A callee as the table names it, the same on every vector path."""
    obj, name = callee
    variant = VARIANT.match(name)
    if variant:
        return variant.group(1)
    if re.match(r'^0x[0-9a-f]+$', name):
        # A function without a symbol (rcutils' default allocator is static): named by
        # its library and what it calls out of it.
        inner = sorted({callee_name(c, functions) for c, _, _ in functions.get(callee, {}).get('calls', [])
                        if c[0] != obj})
        return '%s→%s' % (short_object(obj), '+'.join(inner) if inner else 'nothing')
    return name


def shown(number):
    if float(number).is_integer():
        return '{:,}'.format(int(number))
    return '{:,.1f}'.format(number)


def read_number(text):
    return float(text.replace(',', ''))


def case_of(trigger, functions, library, calls_per_case):
    function, variant, records = trigger.split('|')
    own = 0
    calls = defaultdict(int)
    work = 0
    for (obj, name), cost in functions.items():
        if obj != library:
            continue
        own += cost['self']
        for callee, count, inclusive in cost['calls']:
            if callee[0] == library:
                continue
            calls[callee_name(callee, functions)] += count
            # The allocator's work is its own; the rest is done for the library.
            if 'rcutils' not in short_object(callee[0]):
                work += inclusive
    return {
        'function': function[len(PREFIX):] if function.startswith(PREFIX) else function,
        'variant': variant,
        'records': int(records),
        'own': own / calls_per_case,
        'calls': {name: count / calls_per_case for name, count in sorted(calls.items())},
        'work': (own + work) / calls_per_case,
    }


def calls_text(calls):
    if not calls:
        return 'none'
    return ', '.join('%s ×%s' % (name, shown(count)) for name, count in sorted(calls.items()))


def read_calls(text):
    if text == 'none':
        return {}
    calls = {}
    for part in text.split(', '):
        name, _, count = part.rpartition(' ×')
        calls[name] = read_number(count)
    return calls


def operation(case):
    return case['function'] + (' (%s)' % case['variant'] if case['variant'] else '')


HEADER = ('| function | records | path | own instructions | calls out of the library | '
          'work with the C library\'s |')


def write_table(out, cases, facts, calls_per_case):
    lines = ['# Instructions counted, per call', '',
             'Counted by bench/count.sh: each exported function, %d calls of each case under '
             'callgrind, per call. Own instructions are those executed in the library\'s '
             'code; the calls are those out of it; the work adds the instructions of the '
             'calls into the C library (not the allocator\'s), and depends on the C '
             'library\'s version and path. CI\'s gate holds the own instructions within '
             '%d%% and the calls exactly.' % (calls_per_case, round(TOLERANCE * 100)), '']
    for key in FACTS:
        lines.append('- %s: %s' % (key, facts[key]))
    lines += ['', HEADER, '|---|---:|---|---:|---|---:|']
    for case in cases:
        lines.append('| %s | %d | %s | %s | %s | %s |' % (
            operation(case), case['records'], case['path'], shown(case['own']),
            calls_text(case['calls']), shown(case['work'])))
    with open(out, 'w', encoding='utf-8') as table:
        table.write('\n'.join(lines) + '\n')


def read_table(path):
    facts = {}
    cases = {}
    with open(path, encoding='utf-8') as table:
        for line in table:
            line = line.rstrip('\n')
            match = re.match(r'^- ([^:]+): (.*)$', line)
            if match and match.group(1) in FACTS:
                facts[match.group(1)] = match.group(2)
                continue
            cells = [cell.strip() for cell in line.strip().strip('|').split('|')]
            if len(cells) != 6 or not cells[1].isdigit():
                continue
            name, records, path_name, own, calls, work = cells
            function, _, variant = name.partition(' (')
            cases[(name, int(records), path_name)] = {
                'function': function, 'variant': variant.rstrip(')'), 'records': int(records),
                'path': path_name, 'own': read_number(own), 'calls': read_calls(calls),
                'work': read_number(work)}
    if not cases:
        sys.exit('FAIL: %s holds no counted case' % path)
    return facts, cases


def where(key):
    name, records, path_name = key
    return '%s, %s record%s, %s' % (name, shown(records), '' if records == 1 else 's', path_name)


def compare(table_path, reference_path, without):
    facts, measured = read_table(table_path)
    reference_facts, reference = read_table(reference_path)
    for path_name in without:
        print('NOTE: the %s path is not counted: this processor lacks it' % path_name)
        reference = {key: case for key, case in reference.items() if key[2] != path_name}
    differing = ['%s: this build has %s, the table was counted with %s' % (
        key, facts.get(key, 'none'), reference_facts.get(key, 'none'))
        for key in DECIDING_FACTS if facts.get(key) != reference_facts.get(key)]
    if differing:
        print('the committed counts do not apply here: ' + '; '.join(differing))
        return 2
    if facts.get('valgrind') != reference_facts.get('valgrind'):
        print('NOTE: counted with %s, the table with %s' % (
            facts.get('valgrind'), reference_facts.get('valgrind')))
    failed = False
    for key, want in reference.items():
        got = measured.get(key)
        if got is None:
            print('FAIL: %s: not counted, and the table has it' % where(key))
            failed = True
            continue
        change = got['own'] / want['own'] - 1 if want['own'] else float(got['own'] > 0)
        if abs(change) > TOLERANCE:
            renew = ': the table must be renewed (bench/count.sh --update)' if change < 0 else ''
            print('FAIL: %s: %s instructions, the table says %s (×%.2f)%s' % (
                where(key), shown(got['own']), shown(want['own']), change + 1, renew))
            failed = True
        if got['calls'] != want['calls']:
            print('FAIL: %s: calls %s, the table says %s' % (
                where(key), calls_text(got['calls']), calls_text(want['calls'])))
            failed = True
    for key in measured:
        if key not in reference:
            print('FAIL: %s: counted, and not in the table (bench/count.sh --update)' % where(key))
            failed = True
    if failed:
        return 1
    print('%d cases within %d%% of the table\'s own instructions, with the same calls' % (
        len(reference), round(TOLERANCE * 100)))
    return 0


def time_rows(header_path):
    rows = {}
    time = None
    with open(header_path, encoding='utf-8') as header:
        for line in header:
            match = re.match(r'^/// Time\s*\|\s*(.*)$', line)
            if match:
                time = match.group(1)
                continue
            match = re.search(r'\b' + PREFIX + r'(\w+)\(', line)
            if match and time is not None and not line.startswith('///'):
                rows[match.group(1)] = time
                time = None
    return rows


def check_time_rows(header_path, table_path):
    rows = time_rows(header_path)
    if not rows:
        print('FAIL: %s has no Time row' % header_path)
        return 1
    _, cases = read_table(table_path)
    series = defaultdict(list)
    for key, case in cases.items():
        series[(case['function'], case['variant'], case['path'])].append(case)
    failed = False
    for function, row in sorted(rows.items()):
        found = [key for key in series if key[0] == function]
        if not found:
            print('FAIL: %s: its Time row says "%s", and the table counts no case of it' % (
                function, row))
            failed = True
        for key in sorted(found):
            runs = sorted(series[key], key=lambda case: case['records'])
            name = key[0] + (' (%s)' % key[1] if key[1] else '') + ', ' + key[2]
            counts = ', '.join('%s at %s' % (shown(case['work']), shown(case['records'])) for case in runs)
            if len(runs) < 3:
                print('FAIL: %s: counted at %d record counts, fewer than 3' % (name, len(runs)))
                failed = True
            elif row.startswith('Constant'):
                first = runs[0]
                if any((case['own'], case['calls'], case['work']) !=
                       (first['own'], first['calls'], first['work']) for case in runs):
                    print('FAIL: %s: Time says "%s", yet its work changes with the records: %s' % (
                        name, row, counts))
                    failed = True
            elif row.startswith('Linear'):
                if any(later['work'] <= earlier['work'] for earlier, later in zip(runs, runs[1:])):
                    print('FAIL: %s: Time says "%s", yet its work does not grow with the records: %s'
                          % (name, row, counts))
                    failed = True
            else:
                print('FAIL: %s: Time says "%s", neither Constant nor Linear' % (name, row))
                failed = True
    if failed:
        return 1
    print('%d Time rows hold for the counts' % len(rows))
    return 0


def table_command(arguments):
    cases = []
    seen = set()
    for path_name, folder in arguments.path:
        vector_code_ran = False
        dumps = sorted(os.path.join(folder, name) for name in os.listdir(folder)
                       if re.search(r'\.\d+$', name))
        for dump in dumps:
            trigger, functions = parse_dump(dump)
            if trigger is None or trigger.count('|') != 2:
                continue
            objects = {obj for obj, _ in functions}
            mine = [obj for obj in objects if short_object(obj) == short_object(arguments.library)]
            if mine and mine != [arguments.library]:
                sys.exit('FAIL: %s counts %s, not the library built, %s' % (
                    dump, ' '.join(mine), arguments.library))
            vector_code_ran = vector_code_ran or any(
                obj == arguments.library and 'equal_avx2' in name and cost['self'] > 0
                for (obj, name), cost in functions.items())
            case = case_of(trigger, functions, arguments.library, arguments.calls)
            case['path'] = path_name
            key = (operation(case), case['records'], path_name)
            if key in seen:
                sys.exit('FAIL: %s: counted twice' % where(key))
            seen.add(key)
            cases.append(case)
        if not any(case['path'] == path_name for case in cases):
            sys.exit('FAIL: %s holds no counted case' % folder)
        # The path is the one that ran: the library's AVX2 code runs on that path alone.
        if vector_code_ran != (path_name == 'AVX2'):
            sys.exit('FAIL: the %s path\'s load %s the library\'s AVX2 code' % (
                path_name, 'ran' if vector_code_ran else 'never ran'))
    order = {name: index for index, (name, _) in enumerate(arguments.path)}
    cases.sort(key=lambda case: (case['function'].startswith('Sequence'), case['function'],
                                 case['variant'], order[case['path']], case['records']))
    facts = dict(fact.split('=', 1) for fact in arguments.fact)
    missing = [key for key in FACTS if key not in facts]
    if missing:
        sys.exit('FAIL: no %s given for the table' % ', '.join(missing))
    write_table(arguments.out, cases, facts, arguments.calls)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    commands = parser.add_subparsers(dest='command', required=True)
    table = commands.add_parser('table')
    table.add_argument('--library', required=True)
    table.add_argument('--path', nargs=2, action='append', required=True, metavar=('NAME', 'DIR'))
    table.add_argument('--fact', action='append', default=[])
    table.add_argument('--calls', type=int, default=10)
    table.add_argument('out')
    gate = commands.add_parser('compare')
    gate.add_argument('--without', action='append', default=[], metavar='PATH')
    gate.add_argument('table')
    gate.add_argument('reference')
    rows = commands.add_parser('time-rows')
    rows.add_argument('header')
    rows.add_argument('table')
    arguments = parser.parse_args()
    if arguments.command == 'table':
        return table_command(arguments)
    if arguments.command == 'compare':
        return compare(arguments.table, arguments.reference, arguments.without)
    return check_time_rows(arguments.header, arguments.table)


if __name__ == '__main__':
    sys.exit(main())
