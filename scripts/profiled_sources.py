#!/usr/bin/env python3
"""Writes the list of the sources, beyond the rooms it optimizes across their files, that the release build compiles
from the training's profile: those of which a dimension's rebuild runs code and no road of a line runs any.

usage: profiled_sources.py [BUILD_DIR] > cmake/profiled_sources.txt

The rooms that lines and dimensions share (the objects, the entities, the block records) hold much of what a rebuild
runs, but a room compiled from the profile would change a line's code too. So the choice is by source: the roads of
lines (the drawing benchmark's making, editing, undoing, saving and reading of a million lines in both formats, and
the line made beside the dimensions) and a dimension's rebuild are each run small under callgrind, every instruction
they run is found in the release link's map (BUILD_DIR/libkodb.map), and a source is listed when the rebuild runs an
instruction of its object and no line road runs one. An inline routine that several sources define is taken from the
first object of the link, and the profiled objects come after all the others, so a line never runs the copy of a
listed source. A source that a line road comes to run after a change is compiled from the profile until the list is
written again. BUILD_DIR is the release build (build/release); it needs valgrind.
"""

import bisect
import re
import sys
import tempfile
from pathlib import Path

from hot_code import ROADS, map_sections, profile

REBUILD = "dimension rebuild"
OBJECT = re.compile(r"(?:^|/)CMakeFiles/kodb_(?:profiled_)?objects\.dir/(src/.+\.cpp)\.o$")


def link_map(build):
    """The library's code as (start, end, source) in address order; the source is None where the code is not of one
    object of ours (the rooms optimized across their files, the runtime's own)."""
    sections = []
    for _, start, size, owner in map_sections(build):
        match = OBJECT.search(owner)
        sections.append((start, start + size, match.group(1) if match else None))
    sections.sort()
    return sections


def executed(path):
    """The library's instruction addresses that a run of callgrind saw executed."""
    objects, addresses = {}, set()
    ob = None
    for line in open(path, errors="replace"):
        if line.startswith(("ob=", "cob=")):  # either may name an object first
            text = line.split("=", 1)[1].strip()
            match = re.match(r"\((\d+)\)(?: (.*))?$", text)
            if match and match.group(2) is not None:
                objects[match.group(1)] = match.group(2)
            if line.startswith("ob="):
                ob = objects.get(match.group(1), "") if match else text
        elif line.startswith("0x") and "libkodb" in (ob or ""):
            addresses.add(int(line.split()[0], 16))
    return addresses


def sources_run(addresses, sections):
    starts = [start for start, _, _ in sections]
    found = set()
    for address in addresses:
        at = bisect.bisect_right(starts, address) - 1
        if at >= 0 and address < sections[at][1] and sections[at][2]:
            found.add(sections[at][2])
    return found


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    if not (build / "libkodb.map").exists():
        sys.exit(f"profiled_sources: {build / 'libkodb.map'} is missing: it needs the release build's link map")
    sections = link_map(build)
    line_sources, rebuild_sources = set(), set()
    with tempfile.TemporaryDirectory() as folder:
        for road, group, pattern, _ in ROADS:
            out = Path(folder) / "road.out"
            profile(build, group, pattern, out, ["--dump-instr=yes", "--dump-line=no", "--compress-pos=no"])
            run = sources_run(executed(out), sections)
            (rebuild_sources if road == REBUILD else line_sources).update(run)
    print("# The sources that the release build compiles from the training's profile beyond the rooms that it")
    print("# optimizes across their files: a dimension's rebuild runs their code, and no road of a line runs any of")
    print("# it. Written by scripts/profiled_sources.py.")
    for source in sorted(rebuild_sources - line_sources):
        print(source)


if __name__ == "__main__":
    main()
