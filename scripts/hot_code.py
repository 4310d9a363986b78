#!/usr/bin/env python3
"""Writes the list of the library's hot routines that the release link lays out first, road by road.

usage: hot_code.py [BUILD_DIR] > cmake/hot_code.txt

Each road is one measured step of the benchmark (making the million lines, editing them, undoing, saving and reading
both formats, the line made beside the dimensions, a dimension's rebuild): the step is run small under callgrind. A
routine of the library is hot on that road when it runs at least two instructions of its own for each line or
dimension the step handles, and the routines of a road are found in the order of its calls, callers before callees
and the heaviest call first. Every name the library gives the same code (a constructor's two names, the routines the
compiler folded into one) is listed with it, since the linker knows the code by whichever name the compiler gave its
section. BUILD_DIR is the release build (build/release); it needs valgrind and objdump.

What the roads of lines run comes first, from the start of a page (cmake/hot_code_start.cpp), so that neither the
size of a rebuild's code nor that of the tables before the code moves it. A line's set in the level-one instruction
cache follows from its address (callgrind's model of this machine's: 32 KB of 64-byte lines, eight ways), and a road
that comes round to more lines of one set than that an item misses on each of them every time: undoing a line once
took nine misses for every line undone, from nine of its lines in one set. So each routine that a road of lines runs
more than seldom is laid, road by road and the largest first, where its lines find room in their sets beside those of
the routines laid before it; where they would not, a routine that no road runs but seldom goes before it, of the size
that moves it to where they fit. A line that an instruction only ends in is fetched too. The placement reads the
addresses each road runs, the release link's map (BUILD_DIR/libkodb.map) and the code, so the list is written from the
build that it will order, and again when the code of a road of lines changes. Then come a rebuild's hot routines, what
the roads of lines run but seldom, and the rest of a rebuild.
"""

import bisect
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
LINE, SETS, WAYS = 64, 64, 8  # the level-one instruction cache: 32 KB of 64-byte lines in eight ways
FILLING = 0.1  # what filling a set costs against a line that finds one full
HOT_RATE = 0.5  # runs of a line an item, for the line to be the road's to keep in the cache
SELDOM = 0.005  # runs of a line an item below which the placement passes the line over
REBUILD = "dimension rebuild"  # laid after everything the roads of lines run
START = "kodb_hot_code_start"  # laid before the list, from the start of a page (cmake/hot_code_start.cpp)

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
    """The routines' own instructions, their calls and objects, the order the profile names them in, and how often
    each instruction address ran, by object (the profile is written with --dump-instr=yes --dump-line=no
    --compress-pos=no, so that each cost line starts with the address of its instruction)."""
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
    ran = defaultdict(lambda: defaultdict(int))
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
                ran[ob][int(fields[0], 16)] += int(fields[1])
    return own, calls, object_of, order, ran


def road_routines(path, items):
    """The road's hot routines and the rest of the library's routines it runs, each in the order of its calls, and
    how often each instruction address ran, by object."""
    own, calls, object_of, order, ran = parse(path)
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
    return found, lesser, ran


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


def map_sections(build):
    """The code sections of the release link's map (BUILD_DIR/libkodb.map): (name, start, size, object)."""
    pending = None
    in_memory_map = False
    for line in open(build / "libkodb.map", errors="replace"):
        if line.startswith("Memory map"):
            in_memory_map = True
            continue
        if not in_memory_map:
            continue
        fields = line.split()
        if line.startswith(" .text"):
            pending = fields[0]
            fields = fields[1:]
        elif pending is None or not line.startswith("                "):
            pending = None
            continue
        if len(fields) >= 3 and fields[0].startswith("0x") and fields[1].startswith("0x"):
            start, size = int(fields[0], 16), int(fields[1], 16)
            if size:
                yield pending, start, size, fields[2]
            pending = None


def link_sections(build):
    """Each routine's code in the release link by the name the sections are named for, as (start, size) in the order
    the list lays them: a local routine of one name may have a section in several objects, and those of a profile's
    hot code (.text.hot.) come after the others."""
    found = []
    for name, start, size, _ in map_sections(build):
        match = re.match(r"\.text\.(hot\.)?(.+)$", name)
        if match and not name.startswith((".text.unlikely.", ".text.startup.")):
            found.append((match.group(2), bool(match.group(1)), start, size))
    sections = defaultdict(list)
    for name, _, start, size in sorted(found, key=lambda section: (section[1], section[2])):
        sections[name].append((start, size))
    return sections


def lines_of(sections, routine):
    return sum(-(-size // LINE) for _, size in sections.get(routine, ()))


class Cache:
    """The level-one instruction cache as callgrind models this machine's, road by road: a set holds WAYS lines. A
    road that comes round to more of one set's lines than that an item misses on them each time; where it comes round
    to just that many, each line it comes to seldom in that set costs the rest of the set a miss each, as the line it
    pushed out pushes out the next."""

    def __init__(self, roads):
        self.hot = {road: [0] * SETS for road in roads}
        self.seldom = {road: [0.0] * SETS for road in roads}

    def occupy(self, road, line, rate):
        if rate >= HOT_RATE:
            self.hot[road][line % SETS] += 1
        else:
            self.seldom[road][line % SETS] += rate

    def misses(self, lines_run, first):
        """The misses an item that laying a routine from line `first` on costs over every road, and a little for
        each set it fills, where a line of a road that the list does not know of may come."""
        added, cost = defaultdict(int), 0.0
        for road, lines in lines_run.items():
            for line, rate in lines.items():
                if rate < HOT_RATE:
                    continue
                key = (road, (first + line) % SETS)
                held = self.hot[road][key[1]] + added[key]
                if held >= WAYS:
                    cost += 1.0
                elif held == WAYS - 1:
                    cost += FILLING + WAYS * self.seldom[road][key[1]]
                added[key] += 1
        for road, lines in lines_run.items():
            for line, rate in lines.items():
                key = (road, (first + line) % SETS)
                if rate < HOT_RATE and self.hot[road][key[1]] + added[key] >= WAYS:
                    cost += WAYS * rate
        return cost

    def lay(self, lines_run, first):
        for road, lines in lines_run.items():
            for line, rate in lines.items():
                self.occupy(road, first + line, rate)


def instruction_ends(library, ran):
    """Where each instruction of the library that a road ran ends: one that crosses into the next line has the
    processor fetch that line too, though nothing else of it runs."""
    ours = [address for ob, counts in ran.items() if "libkodb" in (ob or "") for address in counts]
    if not ours:
        return {}
    listing = subprocess.run(["objdump", "-d", "--no-show-raw-insn", f"--start-address={min(ours)}",
                              f"--stop-address={max(ours) + 16}", str(library)],
                             capture_output=True, text=True, check=True)
    starts = [int(match.group(1), 16) for match in re.finditer(r"^ *([0-9a-f]+):\t", listing.stdout, re.M)]
    return dict(zip(starts, starts[1:]))


def lines_run_of(ran, items, starts, ends):
    """Each routine's lines that the road comes to more than seldom (SELDOM), counted from the routine's start, with
    how often an item; and the lines of other objects (the runtime's) with theirs."""
    by_line = defaultdict(int)
    for ob, counts in ran.items():
        ours = "libkodb" in (ob or "")
        for address, count in counts.items():
            last = ends.get(address, address + 1) - 1 if ours else address
            for line in range(address // LINE, last // LINE + 1):
                by_line[(ours, line)] = max(by_line[(ours, line)], count)
    routines, outside = defaultdict(dict), {}
    ordered = sorted(starts)
    for (ours, line), count in by_line.items():
        rate = count / items
        if rate < SELDOM:
            continue
        if not ours:
            outside[line] = rate  # a library is mapped at a page's start, so its line keeps its set
            continue
        at = bisect.bisect_right(ordered, line * LINE) - 1
        if at < 0:
            continue
        start = ordered[at]
        routine, size, before = starts[start]
        if line * LINE < start + size:
            routines[routine][before + line - start // LINE] = rate
    return routines, outside


def is_hot(lines_run):
    return any(rate >= HOT_RATE for lines in lines_run.values() for rate in lines.values())


def place(candidates, lines_run, sections, cache, first_line):
    """The candidates that a road runs more than seldom, in the order that gives each one's lines room in the cache,
    with a routine that no road runs but seldom moved before one where that shifts it to where it fits; and the
    rest of the candidates, which may lie anywhere."""
    roads = list(cache.hot)

    def order(routine):
        hot = [road for road, lines in lines_run[routine].items() if any(rate >= HOT_RATE for rate in lines.values())]
        rates = [rate for lines in lines_run[routine].values() for rate in lines.values()]
        first = min(roads.index(road) for road in hot) if hot else len(roads)
        return (first, -sum(rate >= HOT_RATE for rate in rates), -sum(rates))

    # Road by road, so that each lies on few pages, the routines with the most hot lines first, while most sets have
    # room for them; the small ones then fill in, and those that the roads run seldom come after them all.
    run = sorted((r for r in candidates if lines_run.get(r)), key=order)
    fillers = defaultdict(list)  # by the sets they shift what follows, the smallest first, to keep the code close
    for routine in sorted((r for r in candidates if not lines_run.get(r)), key=lambda r: lines_of(sections, r)):
        if lines_of(sections, routine):
            fillers[lines_of(sections, routine) % SETS].append(routine)
    laid, used, at = [], set(), first_line
    for routine in run:
        best_shift, best = 0, cache.misses(lines_run[routine], at)
        for shift in range(1, SETS):
            if best == 0:
                break
            while fillers[shift] and fillers[shift][0] in used:
                fillers[shift].pop(0)
            if not fillers[shift]:
                continue
            misses = cache.misses(lines_run[routine], at + lines_of(sections, fillers[shift][0]))
            if misses < best:
                best_shift, best = shift, misses
        if best_shift:
            filler = fillers[best_shift].pop(0)
            used.add(filler)
            laid.append(filler)
            at += lines_of(sections, filler)
        cache.lay(lines_run[routine], at)
        laid.append(routine)
        at += lines_of(sections, routine)
    return laid, [r for r in candidates if r not in used and not lines_run.get(r)]


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    if not (build / "libkodb.map").exists():
        sys.exit(f"hot_code: {build / 'libkodb.map'} is missing: it needs the release build's link map")
    aliases = names_of_same_code(build / "lib" / "libkodb.so")
    sections = link_sections(build)
    starts = {}  # each section's start: its routine, its size and the lines of the routine's sections before it
    for routine, parts in sections.items():
        before = 0
        for start, size in parts:
            starts[start] = (routine, size, before)
            before += -(-size // LINE)
    print("# The library's hot routines, which the release link lays out first and in this order, so that the roads")
    print("# the benchmark measures lie together in the code whatever else grows. Written by scripts/hot_code.py.")

    def section_of(routine):
        return next((name for name in aliases.get(routine, [routine]) if name in sections), routine)

    listed = set()

    def list_routines(routines):
        for routine in routines:
            for name in aliases.get(routine, [routine]):
                if name not in listed:
                    listed.add(name)
                    print(name)

    line_roads = [road for road, _, _, _ in ROADS if road != REBUILD]
    cache = Cache(line_roads)
    lines_run = defaultdict(dict)
    hot_of, rest, rebuild = {}, [], None
    with tempfile.TemporaryDirectory() as folder:
        for road, group, pattern, items in ROADS:
            out = Path(folder) / "road.out"
            profile(build, group, pattern, out, ["--dump-instr=yes", "--dump-line=no", "--compress-pos=no"])
            hot, lesser, ran = road_routines(out, items)
            hot, lesser = [section_of(r) for r in hot], [section_of(r) for r in lesser]
            if road == REBUILD:
                rebuild = (hot, lesser)
                continue
            routines, outside = lines_run_of(ran, items, starts, instruction_ends(build / "lib" / "libkodb.so", ran))
            for routine, lines in routines.items():
                lines_run[routine][road] = lines
            for line, rate in outside.items():
                cache.occupy(road, line, rate)
            hot_of[road] = hot
            rest.append((road, lesser))

    # The roads of lines, hot routines first in the order of the roads, then the rest of what they run.
    candidates, seen = [], set()
    for routine in [r for road in line_roads for r in hot_of[road]] + [r for _, lesser in rest for r in lesser]:
        if routine not in seen:
            seen.add(routine)
            candidates.append(routine)
    first = min(starts) // LINE + lines_of(sections, START)
    laid, seldom = place(candidates, lines_run, sections, cache, first)
    print("# the roads of lines, each routine they run where its lines find room in the cache")
    list_routines(laid)
    print(f"# {REBUILD}")
    list_routines(rebuild[0])
    print("# what the roads of lines run but seldom")
    list_routines(seldom)
    print(f"# the rest of {REBUILD}")
    list_routines(rebuild[1])


if __name__ == "__main__":
    main()
