#!/usr/bin/env python3
"""Finds the functions that the public headers export and the library does not define.

usage: check_definitions.py LIBRARY INCLUDE_DIR [--pending NAME...]

Every function declared KODB_API at namespace scope of a header under INCLUDE_DIR must be among the symbols that
LIBRARY defines; a declaration without a definition links for nobody who calls it. Functions with a body in the
header are defined there and pass. Members of classes are not looked at. The names after --pending are those
of a folder whose header has landed ahead of its sources; they are reported without failing.
"""

import re
import subprocess
import sys
from pathlib import Path

NAME_BEFORE_PARENTHESIS = re.compile(r"(operator\s*(?:\(\)|[^\s(]+)|~?[A-Za-z_]\w*)\s*$")


def strip_comments_and_directives(text):
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r"R\"(\w*)\(.*?\)\1\"", '""', text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    lines, continued = [], False
    for line in text.split("\n"):
        directive = continued or line.lstrip().startswith("#")
        continued = directive and line.rstrip().endswith("\\")
        lines.append("" if directive else line)
    return "\n".join(lines)


def skip_braces(text, at):
    """The index after the brace that closes the one at text[at]."""
    depth = 0
    for i in range(at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def declared_functions(text):
    """(qualified name, statement) of each exported function declared, not defined, at namespace scope."""
    found = []
    scopes = []  # names of the namespaces around the current statement; None for extern "C" blocks
    statement_start, i = 0, 0
    while i < len(text):
        c = text[i]
        if c == ";":
            statement = text[statement_start:i].strip()
            if "KODB_API" in statement and "(" in statement:
                head = statement[: statement.index("(")]
                if not re.search(r"\b(class|struct|union|enum|using|typedef|friend)\b", head):
                    match = NAME_BEFORE_PARENTHESIS.search(head)
                    if match:
                        name = re.sub(r"\s+", "", match.group(1))
                        found.append(("::".join(s for s in scopes if s) + ("::" if any(scopes) else "") + name,
                                      " ".join(statement.split())))
            statement_start = i + 1
        elif c == "{":
            statement = text[statement_start:i].strip()
            namespace = re.fullmatch(r"(?:inline\s+)?namespace\s*([\w:]*)", statement)
            if namespace or re.fullmatch(r'extern\s*""', statement):
                scopes.append(namespace.group(1) if namespace else None)
                i += 1
                statement_start = i
                continue
            # A class, an enumeration, an initializer or a body: nothing inside is looked at.
            i = skip_braces(text, i)
            rest = text[i:].lstrip()
            if rest.startswith(";") or not re.search(r"\b(class|struct|union|enum)\b", statement):
                statement_start = i
            continue
        elif c == "}":
            if scopes:
                scopes.pop()
            statement_start = i + 1
        i += 1
    return found


def defined_symbols(library):
    listing = subprocess.run(["nm", "-DC", "--defined-only", library], check=True, capture_output=True,
                             text=True).stdout
    names = set()
    for line in listing.splitlines():
        parts = line.split(maxsplit=2)
        if len(parts) < 3:
            continue
        symbol = parts[2].replace("[abi:cxx11]", "")
        cut = symbol.find("(", len("operator()") if "operator()" in symbol else 0)
        names.add(symbol if cut < 0 else symbol[:cut])
    return names


def main():
    arguments = sys.argv[1:]
    pending = set()
    if "--pending" in arguments:
        at = arguments.index("--pending")
        pending = set(arguments[at + 1:])
        arguments = arguments[:at]
    if len(arguments) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    library, include = arguments[0], Path(arguments[1])
    defined = defined_symbols(library)
    missing = []
    for header in sorted(include.rglob("*.h")):
        for name, statement in declared_functions(strip_comments_and_directives(header.read_text())):
            if name in pending:
                print(f"pending: {name}")
            elif name not in defined:
                missing.append(f"{header.relative_to(include)}: {name}: {statement}")
    for line in missing:
        print(line)
    if missing:
        print(f"{len(missing)} exported functions are declared and defined nowhere", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
