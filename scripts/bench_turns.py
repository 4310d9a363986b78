#!/usr/bin/env python3
"""Runs benchmark measurements over fresh copies of several library files, in turns, and sums up each row.

usage: bench_turns.py [--rounds N] [--measure NAME]... [--bench PATH] [--modules DIR] [--raw FILE] LIBRARY...

Where the system places a library file's code pages moves some figures by several per cent from one copy of the file
to the next, and a copy keeps its figure for a while (bench/README.md). So one run of each of two libraries compares
two placements as much as two libraries. Each round copies every LIBRARY (a libkodb.so
file, or a directory that holds libkodb.so.0) anew into a folder of its own and runs the benchmark once over each copy,
in turn, through LD_LIBRARY_PATH; the modules the library loads (the language resources, the modeler) are taken from
--modules for all of them alike. At the end every row is given for every library: the least, the median and the most
of its processes, the median of the row's value over its limit (a limit taken from a yardstick moves with the load),
and in how many processes it was short. The load average at the start of each process is given too: compare only
figures taken at like loads. --measure names a measurement to run (`drawing` when none is named); the sizes come from
the environment as for the benchmark itself (KODB_BENCH_LINES, ...). --raw writes every row of every process to FILE.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from collections import defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def library_file(argument):
    path = Path(argument)
    if path.is_dir():
        path = path / "libkodb.so.0"
    if not path.is_file():
        sys.exit(f"bench_turns: no library at {argument}")
    return path.resolve()


def parse_rows(output):
    """The rows `name value unit limit ok|short` of one run; other lines (the yardsticks, comments) are passed over."""
    rows = {}
    for line in output.splitlines():
        fields = line.split()
        if len(fields) != 5 or fields[4] not in ("ok", "short"):
            continue
        try:
            rows[fields[0]] = (float(fields[1]), fields[2], float(fields[3]), fields[4] == "short")
        except ValueError:
            continue
    return rows


def run_once(bench, library, modules, names, folder):
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    shutil.copyfile(library, folder / "libkodb.so.0")  # a new file, so new pages for its code
    for module in modules.iterdir() if modules.is_dir() else []:
        if not module.name.startswith("libkodb.so"):
            (folder / module.name).symlink_to(module.resolve())
    load = os.getloadavg()[0]
    environment = dict(os.environ, LD_LIBRARY_PATH=str(folder))
    done = subprocess.run([str(bench), *names], env=environment, capture_output=True, text=True)
    rows = parse_rows(done.stdout)
    if done.returncode not in (0, 1) or not rows:  # 1: a row was short
        sys.exit(f"bench_turns: {bench} failed over {library} (exit {done.returncode}):\n{done.stderr}")
    return load, rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=7, help="processes for each library (7)")
    parser.add_argument("--bench", default=str(ROOT / "build/release/bin/kodb_bench"), help="the benchmark program")
    parser.add_argument("--modules", default=str(ROOT / "build/release/lib"), help="the folder of the modules")
    parser.add_argument("--raw", help="write every row of every process to this file")
    parser.add_argument("--measure", action="append", metavar="NAME", help="a measurement to run (drawing)")
    parser.add_argument("libraries", nargs="+", metavar="LIBRARY")
    arguments = parser.parse_args()
    libraries = [library_file(argument) for argument in arguments.libraries]
    names = arguments.measure or ["drawing"]
    bench, modules = Path(arguments.bench), Path(arguments.modules)
    if not bench.is_file():
        sys.exit(f"bench_turns: no benchmark at {bench} (build the release tree: ./run bench --help)")

    labels = [str(library) for library in libraries]
    figures = defaultdict(lambda: defaultdict(list))  # row, library -> (value, limit, short) per process
    loads = defaultdict(list)
    raw = open(arguments.raw, "w") if arguments.raw else None
    with tempfile.TemporaryDirectory(prefix="bench_turns.") as work:
        for round_number in range(1, arguments.rounds + 1):
            for index, library in enumerate(libraries):
                load, rows = run_once(bench, library, modules, names, Path(work) / str(index))
                loads[labels[index]].append(load)
                for name, (value, unit, limit, short) in rows.items():
                    figures[name][labels[index]].append((value, limit, short))
                    if raw:
                        print(f"{round_number} {labels[index]} {load:.2f} {name} {value} {unit} {limit}", file=raw)
                print(f"round {round_number}/{arguments.rounds} {labels[index]}: load {load:.2f}", file=sys.stderr)
    if raw:
        raw.close()

    for label in labels:
        print(f"# {label}: {len(loads[label])} processes at load {min(loads[label]):.1f}-{max(loads[label]):.1f}")
    print(f"# {'row':<16} {'least':>9} {'median':>9} {'most':>9} {'of limit':>9} {'short':>6}  library")
    for name, by_library in figures.items():
        for label in labels:
            runs = by_library.get(label, [])
            if not runs:
                continue
            values = [value for value, _, _ in runs]
            shares = [value / limit for value, limit, _ in runs if limit]
            share = f"{statistics.median(shares):9.3f}" if shares else f"{'-':>9}"
            shorts = sum(short for _, _, short in runs)
            print(f"{name:<18} {min(values):9.4g} {statistics.median(values):9.4g} {max(values):9.4g} {share} "
                  f"{shorts:>3}/{len(runs):<2}  {label}")


if __name__ == "__main__":
    main()
