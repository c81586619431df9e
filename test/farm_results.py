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

"""What ctest recorded of a build's tests, for check_farm_build.sh.

Reads ctest's log of a run (Testing/Temporary/LastTest.log, which every ctest run
writes, as bloom's rules run it) and prints a line for each test: 'passed NAME',
'failed NAME' or 'skipped NAME: REASON'. The log calls a skipped test passed; it is
told by its output, which holds the 'SKIP: ' line every check skips with (the last
one is the reason) or GoogleTest's '[  SKIPPED ]'.

Usage: farm_results.py LAST_TEST_LOG
"""

import re
import sys

TESTING = re.compile(r'^[0-9]+/[0-9]+ Testing: (.*)$')


def main():
    name = None
    output = []
    reading = False
    with open(sys.argv[1], encoding='utf-8', errors='replace') as log:
        for line in log.read().splitlines():
            started = TESTING.match(line)
            if started:
                name, output, reading = started.group(1), [], False
            elif name is not None and line == '<end of output>':
                reading = False
            elif name is not None and not reading and line == 'Output:':
                reading = True
            elif name is not None and reading:
                output.append(line)
            elif name is not None and line in ('Test Passed.', 'Test Failed.'):
                report(name, line == 'Test Passed.', output)
                name = None


def report(name, passed, output):
    """Print the line for one test."""
    if not passed:
        print('failed', name)
        return
    reasons = [line[len('SKIP: '):] for line in output if line.startswith('SKIP: ')]
    skipped_by_gtest = [line for line in output if line.startswith('[  SKIPPED ]')]
    if reasons:
        print('skipped %s: %s' % (name, reasons[-1]))
    elif skipped_by_gtest:
        print('skipped %s: %s' % (name, skipped_by_gtest[0]))
    else:
        print('passed', name)


if __name__ == '__main__':
    main()
