#!/usr/bin/env python3
"""Writes the list of the library's hot routines that the release link lays out first, road by road.

usage: hot_code.py [BUILD_DIR] > cmake/hot_code.txt

Each road is one measured step of the benchmark (making the million lines, editing them, undoing, saving and reading
both formats, a dimension's rebuild): the step is run small under callgrind, and a routine of the library is hot on
that road when it runs at least two instructions of its own for each line or dimension the step handles. The
routines of a road come in the order of its calls, callers before callees and the heaviest call first; a road lists
only what the roads before it have not. After the hot routines of every road come, road by road and in the same
order, the rest of what each road runs: code that a road runs and the list leaves out lies wherever the list's length
and the files put it, and a list once written again eleven names shorter moved what undoing a line runs there and
cost it half as many instruction-cache misses again. Every name the library gives the same code (a constructor's two
names, the routines the compiler folded into one) is listed with it, since the linker knows the code by whichever name
the compiler gave its section. BUILD_DIR is the release build (build/release); it needs valgrind.
"""

import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict
from pathlib import Path

LINES = 20000
DIMENSIONS = 2000
MINIMUM = 2  # instructions of its own an item, for a routine to be hot

DRAWING = "ZN12_GLOBAL__N_17Drawing"
# name, benchmark group, the routine whose calls are the road, items the road handles
ROADS = [
    ("create", "drawing", f"*{DRAWING}6createEPdEUlvE_E9_M_invokeERKSt9_Any_data", LINES),
    ("dimension line", "dimension", "*measureDimensionsEvEUlvE0_E9_M_invokeERKSt9_Any_data", DIMENSIONS),
    ("edit", "drawing", f"*{DRAWING}4editEvEUlvE_E9_M_invokeERKSt9_Any_data", LINES),
    ("undo", "drawing", f"*{DRAWING}4undoEvEUlvE_E9_M_invokeERKSt9_Any_data", LINES),
    ("load", "drawing", "*loadLines*EUlvE_E9_M_invokeERKSt9_Any_data", LINES),
    ("text load", "drawing", f"*{DRAWING}7ztxLoadEvEUlvE_E9_M_invokeERKSt9_Any_data", LINES),
    ("save", "drawing", f"*{DRAWING}4saveEvEUlvE_E9_M_invokeERKSt9_Any_data", LINES),
    ("text save", "drawing", f"*{DRAWING}7ztxSaveEvEUlvE_E9_M_invokeERKSt9_Any_data", LINES),
    ("dimension rebuild", "dimension", "*measureDimensionsEvEUlvE_E9_M_invokeERKSt9_Any_data", DIMENSIONS),
]


def profile(build, group, pattern, out, options=()):
    env = dict(os.environ, KODB_BENCH_LINES=str(LINES), KODB_BENCH_RUNS="1", KODB_BENCH_SCALING="off",
               KODB_BENCH_DIMENSIONS=str(DIMENSIONS))
    # Under valgrind the rows come out short, which the benchmark answers with exit code 1.
    run = subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", *options, f"--toggle-collect={pattern}",
                          f"--callgrind-out-file={out}", str(build / "bin" / "kodb_bench"), group],
                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode not in (0, 1) or not out.exists():
        sys.exit(f"hot_code: the {group} benchmark failed under callgrind:\n{run.stderr}")


def parse(path):
    """The routines' own instructions, their calls and objects, and the order the profile names them in."""
    names, objects = {}, {}

    def name(table, text):
        match = re.match(r"\((\d+)\)(?: (.*))?$", text.strip())
        if not match:
            return text.strip()
        if match.group(2) is not None:
            table[match.group(1)] = match.group(2)
        return table.get(match.group(1), "")

    own = defaultdict(int)
    calls = defaultdict(lambda: defaultdict(int))
    object_of, order = {}, []
    ob = cob = fn = cfn = None
    after_calls = False
    for line in open(path, errors="replace"):
        if line.startswith("ob="):
            ob = name(objects, line[3:])
        elif line.startswith("cob="):
            cob = name(objects, line[4:])
        elif line.startswith("fn="):
            fn = name(names, line[3:])
            object_of[fn], cob = ob, ob
            if fn not in own:
                order.append(fn)
            own[fn] += 0
        elif line.startswith("cfn="):
            cfn = name(names, line[4:])
        elif line.startswith("calls="):
            calls[fn][cfn] += int(line.split()[0][len("calls="):])
            object_of.setdefault(cfn, cob)
            after_calls = True
        elif line[:1] in "0123456789+-*":
            if after_calls:  # the cost of the call just named, not the routine's own
                after_calls = False
                continue
            fields = line.split()
            if len(fields) > 1:
                own[fn] += int(fields[1])
    return own, calls, object_of, order


def road_routines(path, items):
    """The road's hot routines and the rest of the library's routines it runs, each in the order of its calls."""
    own, calls, object_of, order = parse(path)
    run = {f for f, count in own.items() if count > 0 and "libkodb" in (object_of.get(f) or "")}
    hot = {f for f in run if own[f] >= MINIMUM * items}
    called = {callee for caller in calls.values() for callee in caller}
    seen, found, lesser = set(), [], []
    for root in [f for f in order if f not in called] + order:
        stack = [root]
        while stack:
            routine = stack.pop()
            if routine in seen:
                continue
            seen.add(routine)
            if routine in hot:
                found.append(routine)
            elif routine in run:
                lesser.append(routine)
            heaviest_first = sorted(calls[routine].items(), key=lambda call: -call[1])
            stack.extend(callee for callee, _ in reversed(heaviest_first) if callee not in seen)
    return found, lesser


def names_of_same_code(library):
    """Each name of the library's code with every name at its address."""
    listing = subprocess.run(["nm", "--defined-only", str(library)], capture_output=True, text=True, check=True)
    at, names = {}, defaultdict(list)
    for line in listing.stdout.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "tTwW" and not fields[2].endswith((".localalias", ".cold")):
            at[fields[2]] = fields[0]
            names[fields[0]].append(fields[2])
    return {name: sorted(names[address], key=lambda n: (n != name, n)) for name, address in at.items()}


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    aliases = names_of_same_code(build / "lib" / "libkodb.so")
    print("# The library's hot routines, which the release link lays out first and in this order, so that the roads")
    print("# the benchmark measures lie together in the code whatever else grows. Written by scripts/hot_code.py.")
    listed = set()

    def list_routines(routines):
        for routine in routines:
            for name in aliases.get(routine, [routine]):
                if name not in listed:
                    listed.add(name)
                    print(name)

    rest = []
    with tempfile.TemporaryDirectory() as folder:
        for road, group, pattern, items in ROADS:
            out = Path(folder) / "road.out"
            profile(build, group, pattern, out)
            hot, lesser = road_routines(out, items)
            print(f"# {road}")
            list_routines(hot)
            rest.append((road, lesser))
    for road, lesser in rest:
        print(f"# the rest of {road}")
        list_routines(lesser)


if __name__ == "__main__":
    main()
