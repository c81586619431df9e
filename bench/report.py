#!/usr/bin/env python3
"""Pairs each library row of Google Benchmark JSON reports with its floor.

report.py --pairs          prints one benchmark filter per operation and record count
report.py OUT REPORT...    takes each benchmark's fastest time over all the reports;
                           writes table.md (operation, records, both times, ratio,
                           machine) and ratios.dat (one block per operation, for
                           gnuplot) into OUT, and prints the table
"""
import json
import sys
from pathlib import Path

# library benchmark -> (what it is, its floor, what the floor is)
PAIRS = [
    ("SequenceCopyIntoRoom", "copy into room", "Memcpy", "memcpy"),
    ("SequenceAreEqual", "are_equal (equal inputs)", "Memcmp", "memcmp"),
    ("SequenceInitFini", "init + fini", "CallocFree", "calloc + free"),
    ("SequenceCopyGrowFini", "copy with growth + fini", "ReallocMemcpyFree",
     "realloc + memcpy + free"),
    ("RecordCreateDestroy", "record create + destroy", "CallocOneFree", "calloc(1, 176) + free"),
]


def cpu_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown processor"


COUNTS = ["1", "16", "1024", "262144"]


def filters():
    for library, _, floor, _ in PAIRS:
        counts = COUNTS if library != "RecordCreateDestroy" else [None]
        for count in counts:
            suffix = f"/{count}" if count else ""
            yield f"^({library}|{floor}){suffix}$"


def fastest(reports):
    times = {}
    for report in reports:
        for row in report["benchmarks"]:
            if row.get("aggregate_name") != "min":
                continue
            name = row.get("run_name", row["name"])
            assert row["time_unit"] == "ns", row["time_unit"]
            times[name] = min(times.get(name, float("inf")), row["real_time"])
    return times


def main():
    if sys.argv[1:] == ["--pairs"]:
        print("\n".join(filters()))
        return
    out = Path(sys.argv[1])
    reports = [json.loads(Path(name).read_text()) for name in sys.argv[2:]]
    times = fastest(reports)
    context = reports[0]["context"]
    machine = (f"{cpu_model()}, {context['num_cpus']} CPUs at {context['mhz_per_cpu']} MHz, "
               f"{context['date'][:10]}")

    lines = [f"Machine: {machine}; fastest of 5 x 40 runs on one pinned core.", "",
             "| operation | records | library ns | floor | floor ns | ratio |",
             "|---|---:|---:|---|---:|---:|"]
    blocks = []
    for library, what, floor, floor_what in PAIRS:
        block = []
        for name in sorted((n for n in times if n.split("/")[0] == library),
                           key=lambda n: int(n.split("/")[1]) if "/" in n else 1):
            count = name.split("/")[1] if "/" in name else "1"
            floor_name = floor + name[len(library):]
            ratio = times[name] / times[floor_name]
            lines.append(f"| {what} | {count} | {times[name]:.1f} | {floor_what} | "
                         f"{times[floor_name]:.1f} | {ratio:.2f} |")
            block.append(f"{count} {ratio:.4f}")
        blocks.append(f'"{what}"\n' + "\n".join(block))
    table = "\n".join(lines) + "\n"
    (out / "table.md").write_text(table)
    (out / "ratios.dat").write_text("\n\n\n".join(blocks) + "\n")
    print(table, end="")


if __name__ == "__main__":
    main()
