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

"""Pairs each library row of Google Benchmark JSON reports with its floors.

report.py --pairs          prints one benchmark filter per operation and record count
report.py [--cpu N] OUT REPORT...
                           pairs each operation with each of its floors, process by
                           process; writes table.md (operation, records, both times,
                           ratio, machine, and the core N the runs were pinned to) and
                           ratios.dat (one block per operation and floor, for gnuplot)
                           into OUT, and prints the table
"""
import json
import sys
from pathlib import Path

SMALL_AND_LARGE = ["1", "16", "1024", "262144"]
# Copies are also measured beyond the last-level cache, where the way bytes are moved
# matters most.
COPY_COUNTS = ["1", "16", "1024", "16384", "65536", "262144", "1048576"]

# library benchmark, what it is, the record counts, and its floors (benchmark, what)
PAIRS = [
    ("SequenceCopyIntoRoom", "copy into room", COPY_COUNTS,
     [("Memcpy", "memcpy"), ("RecordLoop", "record loop")]),
    ("SequenceAreEqual", "are_equal (equal inputs)", SMALL_AND_LARGE, [("Memcmp", "memcmp")]),
    ("SequenceInitFini", "init + fini", SMALL_AND_LARGE, [("CallocFree", "calloc + free")]),
    ("SequenceCopyGrowFini", "copy with growth + fini", COPY_COUNTS,
     [("ReallocMemcpyFree", "realloc + memcpy + free"),
      ("ReallocLoopFree", "realloc + record loop + free")]),
    ("RecordCreateDestroy", "record create + destroy", [None],
     [("CallocOneFree", "calloc(1, 176) + free")]),
]


def cpu_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


def filters():
    for library, _, counts, floors in PAIRS:
        names = "|".join([library] + [floor for floor, _ in floors])
        for count in counts:
            suffix = f"/{count}" if count else ""
            yield f"^({names}){suffix}$"


def fastest(report):
    """Each benchmark's fastest repetition in one report (one process)."""
    times = {}
    for row in report["benchmarks"]:
        if row.get("aggregate_name") == "min":
            assert row["time_unit"] == "ns", row["time_unit"]
            times[row.get("run_name", row["name"])] = row["real_time"]
    return times


def paired(reports):
    """(library ns, floor ns) per library benchmark name and floor, and how many
    processes measured each.

    The machine's speed drifts over seconds, and an operation and its floors share each
    process, so they are compared within a process; of the processes, the one with the
    median ratio is reported (of an even number, the higher of the two middle ones).
    """
    runs = {}
    for report in reports:
        times = fastest(report)
        for library, _, _, floors in PAIRS:
            for name in times:
                if name.split("/")[0] != library:
                    continue
                for floor, _ in floors:
                    floor_name = floor + name[len(library):]
                    if floor_name in times:
                        runs.setdefault((name, floor), []).append(
                            (times[name], times[floor_name]))
    chosen = {key: sorted(pairs, key=lambda p: p[0] / p[1])[len(pairs) // 2]
              for key, pairs in runs.items()}
    return chosen, {key: len(pairs) for key, pairs in runs.items()}


def processes_said(counts):
    """The header's words for how many processes each pair had, and which one is shown.

    The count is the pairs' own, so the header cannot say another number than was
    combined: "of the 3 processes of each operation", or "of 2 to 3" where they differ.
    """
    fewest, most = min(counts.values()), max(counts.values())
    many = f"{most}" if fewest == most else f"{fewest} to {most}"
    which = "the one with the median ratio"
    if any(count % 2 == 0 for count in counts.values()):
        which += " (of an even number, the higher of the two middle ones)"
    return f"of the {many} processes of each operation, {which} is shown"


def main():
    if sys.argv[1:] == ["--pairs"]:
        print("\n".join(filters()))
        return
    args = sys.argv[1:]
    core = "One pinned core"
    if args[:1] == ["--cpu"]:
        core = f"Pinned to CPU {args[1]}"
        args = args[2:]
    out = Path(args[0])
    reports = [json.loads(Path(name).read_text()) for name in args[1:]]
    times, counts = paired(reports)
    context = reports[0]["context"]
    machine = (f"{cpu_model()}, {context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz, "
               f"{context['date'][:10]}")
    repetitions = reports[0]["benchmarks"][0].get("repetitions", "all")

    lines = [f"Machine: {machine}. {core}; each operation and its floors share a "
             f"process, fastest of {repetitions} runs each; {processes_said(counts)}.", "",
             "| operation | records | library ns | floor | floor ns | ratio |",
             "|---|---:|---:|---|---:|---:|"]
    blocks = []
    for library, what, counts, floors in PAIRS:
        block = {floor: [] for floor, _ in floors}
        for count in counts:
            name = f"{library}/{count}" if count else library
            for floor, floor_what in floors:
                if (name, floor) not in times:
                    continue
                library_ns, floor_ns = times[(name, floor)]
                ratio = library_ns / floor_ns
                lines.append(f"| {what} | {count or 1} | {library_ns:.1f} | {floor_what} | "
                             f"{floor_ns:.1f} | {ratio:.2f} |")
                block[floor].append(f"{count or 1} {ratio:.4f}")
        for floor, floor_what in floors:
            title = what if len(floors) == 1 else f"{what} / {floor_what}"
            blocks.append(f'"{title}"\n' + "\n".join(block[floor]))
    table = "\n".join(lines) + "\n"
    (out / "table.md").write_text(table)
    (out / "ratios.dat").write_text("\n\n\n".join(blocks) + "\n")
    print(table, end="")


if __name__ == "__main__":
    main()
