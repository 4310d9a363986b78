#!/usr/bin/env python3
"""Lists the functions of src/ longer than a limit, longest first, and counts them.

usage: long_functions.py [--limit N] [--count] [FOLDER...]   (folders under src/, all by default; N is 100)

A function's length runs from the line of its name to its closing brace, as Universal Ctags finds them; lambdas
are counted within the function that holds them, not on their own.
"""
import argparse
import json
import subprocess
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--limit", type=int, default=100)
parser.add_argument("--count", action="store_true", help="print the count alone")
parser.add_argument("folders", nargs="*")
arguments = parser.parse_args()

paths = [f"src/{folder}" for folder in arguments.folders] or ["src"]
tags = subprocess.run(["ctags", "-R", "--fields=+ne", "--kinds-C++=f", "--language-force=C++", "--extras=-q",
                       "--output-format=json", "-f", "-", *paths], capture_output=True, text=True, check=True).stdout
long = []
for line in tags.splitlines():
    tag = json.loads(line)
    if tag.get("_type") != "tag" or "end" not in tag or tag["name"].startswith("__anon"):
        continue
    length = tag["end"] - tag["line"] + 1
    if length > arguments.limit:
        scope = tag.get("scope", "")
        name = f"{scope}::{tag['name']}" if scope and tag.get("scopeKind") == "class" else tag["name"]
        long.append((length, f"{tag['path']}:{tag['line']}", name))
if arguments.count:
    print(len(long))
    sys.exit(0)
for length, where, name in sorted(long, key=lambda row: (-row[0], row[1])):
    print(f"{length:5}  {where}  {name}")
print(f"{len(long)} functions over {arguments.limit} lines", file=sys.stderr)
