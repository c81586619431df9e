#!/usr/bin/env bash
# Checks the built shared object against what callers' binaries and the loader rely
# on: exactly the twelve exported functions, no dependency beyond rcutils and libc,
# the configured RUNPATH, and a position-independent file named by its own SONAME.
# Usage: check_library_file.sh LIBRARY EXPECTED_RUNPATH
set -u
library=$1
expected_runpath=$2
failed=0
fail() { echo "FAIL: $*"; failed=1; }

expected_exports="korvane__msg__Pose6D__Sequence__are_equal
korvane__msg__Pose6D__Sequence__copy
korvane__msg__Pose6D__Sequence__create
korvane__msg__Pose6D__Sequence__destroy
korvane__msg__Pose6D__Sequence__fini
korvane__msg__Pose6D__Sequence__init
korvane__msg__Pose6D__are_equal
korvane__msg__Pose6D__copy
korvane__msg__Pose6D__create
korvane__msg__Pose6D__destroy
korvane__msg__Pose6D__fini
korvane__msg__Pose6D__init"

exports=$(nm -D --defined-only "$library" | awk '{print $NF}' | LC_ALL=C sort)
if [ "$exports" != "$expected_exports" ]; then
  fail "exported symbols differ from the twelve functions:"
  diff <(echo "$expected_exports") <(echo "$exports")
fi
functions=$(nm -D --defined-only "$library" | awk '$2 != "T" {print}')
[ -z "$functions" ] || fail "exports that are not functions: $functions"

dynamic=$(readelf -d "$library")
needed=$(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo "$needed" | grep -q '^librcutils\.so' || fail "librcutils is not NEEDED"
unexpected=$(echo "$needed" | grep -v -E '^(librcutils\.so(\..*)?|libc\.so\.6)$')
[ -z "$unexpected" ] || fail "NEEDED beyond rcutils and libc: $unexpected"

runpath=$(echo "$dynamic" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "$expected_runpath" ] || fail "RUNPATH is '$runpath', expected '$expected_runpath'"
echo "$dynamic" | grep -q '(RPATH)' && fail "an old-style RPATH is recorded"
soname=$(echo "$dynamic" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libkorvane__rosidl_generator_c.so" ] || fail "SONAME is '$soname'"
echo "$dynamic" | grep -q 'TEXTREL' && fail "text relocations: not position-independent"
readelf -h "$library" | grep -q 'Type:.*DYN' || fail "not a shared object"

if [ "$failed" = 0 ]; then
  echo "library file: $(echo "$exports" | wc -l) exports; NEEDED: $(echo $needed); RUNPATH: $runpath"
fi
exit "$failed"
