#!/usr/bin/env python3
"""Checks formatting, the layering of headers, and that only the platform layer sees the operating system, for the
library and for the modules that it loads.

usage: lint.py [--fix] [FILE...]
"""
import functools
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

# Lowest first. A header includes only from its own folder and those before it.
LAYERS = """platform foundation geometry runtime storage graphics database fonts objects symbols blocks entities text
            fields annotation tables parametric solids attachments operations formats engine""".split()
TREES = ["include", "src", "tests", "modules", "examples", "bench", "fuzz"]

INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')
SYSTEM_HEADER = re.compile(
    r"(sys|linux|bits|asm|net|netinet|arpa)/.*|filesystem|fstream|cwchar|cwctype"
    r"|(unistd|fcntl|dlfcn|dirent|pthread|pwd|grp|iconv|link|sched|semaphore|poll|spawn|glob|fnmatch|utime|omp"
    r"|execinfo|malloc|langinfo|syslog|termios|windows)\.h")
COMMENT_OR_LITERAL = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])\'', re.S)
UNSIZED_TYPE = re.compile(r"\b(wchar_t|long)\b")
# The environment and files go through the platform layer, where tests set the one and fail the other.
SYSTEM_CALL = re.compile(r"\b(?:std::)?(getenv|secure_getenv|setenv|putenv|fopen|freopen)\s*\(")
THIRD_PARTY_MARK = "// third-party signature"
# The modules that the library loads reach files only through the routines the library registers with them, so that
# the file layer sees every file: no file stream of the standard library and none of the kernel's own file openers.
MODULE_FILE_OPENER = re.compile(
    r"\b(std::(?:[io]?fstream|filebuf|FILE)|OSD_(?:File|OpenFile|OpenStream|FileSystem)|StlAPI_(?:Writer|Reader)"
    r"|RWStl)\b")
# Names of the formats fold case as ASCII does, whatever the locale: foundation/strings/ascii_case.h does it once,
# for every folder above the platform layer.
CASE_FOLDING = re.compile(r"-\s*u?'([Aa])'\s*\+\s*u?'(?!\1)[Aa]'|\b(?:std::)?(?:tow?lower|tow?upper)\s*\(")

# An object opened by id without its class and then cast: the typed open (kodbOpenKoDbObject with a typed pointer,
# or KoDbObjectPointer) answers eNotThatKindOfClass instead, so that a damaged id never reaches the cast. A cast that
# is the condition of an if dispatches on the class and may stay.
UNTYPED_OPEN = re.compile(r"\b(kodbOpenKoDbObject|kodbForceOpenObjectOnLockedLayer)\s*\(\s*(\w+)\s*,")
CAST_OF = r"\b(\w+)::cast\(\s*{0}\s*\)|\b(?:static|dynamic|reinterpret)_cast<\s*(?:const\s+)?(\w+)\s*\*\s*>\(\s*{0}\s*\)"
DISPATCH = re.compile(r"\bif\s*\(\s*(?:(?:const\s+)?(?:auto|\w+)\s*\*\s*\w+\s*=\s*)?$")
UNTYPED_OPEN_EXCEPTIONS = Path(__file__).resolve().parent / "untyped_open_exceptions.txt"
# Sources follow the layering too; the few that still include from a higher folder are listed with their counts.
UPWARD_INCLUDE_EXCEPTIONS = Path(__file__).resolve().parent / "upward_include_exceptions.txt"

# State that lives as long as the process (a variable at namespace scope, a static member, a function's static, a
# thread's own) and that is not const: who writes it, when, and what other threads may do is stated in a comment
# that says "Thread rule", above it in its file or in the header of the same name, once for all that follow it.
# Namespaces are not indented, so namespace scope is column 0. A const pointer counts only when what it points to
# was made for it with new; a pointer to const and a static made with parentheses are left to review.
NOT_A_VARIABLE = ("const|constexpr|static|inline|thread_local|using|typedef|extern|return|template|class|struct|enum|union|namespace|friend|"
                  "typename|public|private|protected|case|default|goto|delete|else|if|for|while|do|switch|operator")
DECLARED = r"[A-Za-z_][\w:]*(?:<.*>)?(?:\s+[A-Za-z_][\w:]*(?:<.*>)?)*?[\s\*&]+(?:const\s+)?[A-Za-z_]\w*(?:::\w+)*\s*(?:\[[^\]]*\]\s*)*(?:=(?!=)|\{|;)"
MUTABLE_STATIC = re.compile(
    rf"^(?:(?:static|inline|thread_local)\s+)*(?!(?:{NOT_A_VARIABLE})\b){DECLARED}"
    rf"|^\s+(?:inline\s+)?(?:static\s+(?:inline\s+)?(?:thread_local\s+)?|thread_local\s+(?:static\s+)?)"
    rf"(?!(?:const|constexpr)\b){DECLARED}")
ASSIGNMENT_OPERATOR = re.compile(r"\boperator\s*=")
NAMESPACE_OPENING = re.compile(r"\bnamespace\b[^()]*$|\bextern\s*$")
CONST_POINTER = re.compile(r"\*\s*const\s+\w+\s*(?:=(?!\s*new\b)|\{|;)")
THREAD_RULE = "Thread rule"


def layer_of(path):
    """The folder of a library file, given its path from the root or as it is included."""
    parts = [part for part in path.split("/") if part not in ("include", "kodb", "src")]
    return parts[0] if len(parts) > 1 and parts[0] in LAYERS else None


def check_include(path, layer, bracket, target):
    ours = bracket == '"' or target.startswith("kodb/")
    if not ours:
        if layer != "platform" and SYSTEM_HEADER.fullmatch(target):
            return f"<{target}> belongs behind the platform layer"
    elif not layer_of(target):
        return f"name {target} by its path from include/ or src/"
    elif path.startswith("include/") and not target.startswith("kodb/"):
        return f"a public header includes the private {target}"
    elif LAYERS.index(layer_of(target)) > LAYERS.index(layer):
        kind = "a source" if path.endswith(".cpp") else "a header"
        return f"{kind} of {layer} includes upward, from {layer_of(target)}"
    return None


def check_library_file(path, text, allowed=None, allowed_upward=None, companion=None):
    """Yields (line number, complaint). companion is the text of the header of the same name (read when None)."""
    layer = layer_of(path)
    if not layer:
        yield 1, "lies in no known folder"
        return
    code = COMMENT_OR_LITERAL.sub(lambda match: "\n" * match[0].count("\n"), text)
    if path.startswith("src/"):
        yield from check_untyped_opens(path, code, allowed_untyped_opens() if allowed is None else allowed)
    upward = []
    for number, (line, bare) in enumerate(zip(text.split("\n"), code.split("\n")), 1):
        if include := INCLUDE.match(line):
            if not (complaint := check_include(path, layer, *include.groups())):
                pass
            elif complaint.startswith("a source "):
                upward.append((number, complaint))
            else:
                yield number, complaint
        elif layer != "platform" and THIRD_PARTY_MARK not in line and (word := UNSIZED_TYPE.search(bare)):
            yield number, f"'{word[0]}' has no fixed width (or mark the line '{THIRD_PARTY_MARK}')"
        if layer != "platform" and (call := SYSTEM_CALL.search(bare)):
            yield number, f"{call[1]} belongs behind the platform layer"
        if layer != "platform" and not line.lstrip().startswith("//") and CASE_FOLDING.search(line):
            yield number, "fold case with foundation/strings/ascii_case.h"
    yield from check_upward_sources(path, upward, allowed_upward_includes() if allowed_upward is None else allowed_upward)
    for number, declaration in mutable_statics_without_rule(text, code,
                                                            companion_text(path) if companion is None else companion):
        yield number, f"'{declaration}' lives as long as the process: state its '{THREAD_RULE}' above it"


def mutable_statics_without_rule(text, code, companion):
    """Yields (line number, declaration) for each mutable static that no thread rule above it or in the companion
    header covers."""
    if THREAD_RULE in companion:
        return
    ruled, braces, statement = False, [], ""
    for number, (line, bare) in enumerate(zip(text.split("\n"), code.split("\n")), 1):
        ruled = ruled or THREAD_RULE in line
        at_namespace_scope = all(braces)
        if (not ruled and MUTABLE_STATIC.match(bare) and (at_namespace_scope or bare[:1].isspace())
                and not ASSIGNMENT_OPERATOR.search(bare) and not CONST_POINTER.search(bare)):
            yield number, bare.strip()
        for character in bare + "\n":
            if character == "{":
                braces.append(bool(NAMESPACE_OPENING.search(statement)))
            elif character == "}" and braces:
                braces.pop()
            statement = "" if character in "{};" else statement + character


def companion_text(path):
    """The header of the same name as a source: beside it, or its public one, which for a source in a room of its
    folder is the folder's own."""
    source = Path(path)
    if source.suffix != ".cpp":
        return ""
    candidates = [source.with_suffix(".h")]
    if source.parts[0] == "src":
        public = Path("include", "kodb", *source.parts[1:]).with_suffix(".h")
        candidates += [public, public.parent.parent / public.name]
    return "".join(c.read_text(encoding="utf8") for c in candidates if c.exists())




def check_module_file(path, text):
    """Yields (line number, complaint) for a source of a loadable module: it sees the system only through the
    library."""
    code = COMMENT_OR_LITERAL.sub(lambda match: "\n" * match[0].count("\n"), text)
    for number, (line, bare) in enumerate(zip(text.split("\n"), code.split("\n")), 1):
        if (include := INCLUDE.match(line)) and include[1] == "<" and SYSTEM_HEADER.fullmatch(include[2]):
            yield number, f"<{include[2]}> belongs behind the platform layer"
        if call := SYSTEM_CALL.search(bare):
            yield number, f"{call[1]} belongs behind the platform layer"
        if opener := MODULE_FILE_OPENER.search(bare):
            yield number, f"{opener[1]} opens files behind the file layer: use the file routines the library registers"


def call_arguments(code, start):
    """The top-level arguments of the call whose name starts at start, and where the call ends."""
    depth, at = 0, code.index("(", start)
    arguments, first = [], at + 1
    for at in range(at, len(code)):
        if code[at] in "([{":
            depth += 1
        elif code[at] in ")]}":
            depth -= 1
            if depth == 0:
                return arguments + [code[first:at]], at
        elif code[at] == "," and depth == 1:
            arguments.append(code[first:at])
            first = at + 1
    return arguments, len(code)


def block_end(code, start):
    """Where the block that holds start ends."""
    depth = 0
    for at in range(start, len(code)):
        if code[at] == "{":
            depth += 1
        elif code[at] == "}":
            depth -= 1
            if depth < 0:
                return at
    return len(code)


def untyped_opens_then_cast(code):
    """Yields (line number, complaint) for each variable that an open without a class fills and a cast then
    reads."""
    for call in UNTYPED_OPEN.finditer(code):
        function, variable = call.groups()
        declarations = list(re.finditer(rf"\b([\w:]+)\s*\*\s*&?\s*{variable}\s*[=;,)]", code[:call.start()]))
        if not declarations or declarations[-1][1] != "KoDbObject":
            continue
        arguments, end = call_arguments(code, call.start())
        if function == "kodbOpenKoDbObject" and len(arguments) >= 4 and ("desc()" in arguments[3] or "class" in arguments[3].lower()):
            continue
        # A parameter lives in its function; a local in the block that declares it.
        parameter = declarations[-1][0][-1] in ",)"
        scope = code[end:block_end(code, end if parameter else declarations[-1].end())]
        for cast in re.finditer(CAST_OF.format(variable), scope):
            cast_class = cast[1] or cast[2]
            dispatch = DISPATCH.search(scope[max(0, cast.start() - 80):cast.start()])
            if cast_class in ("KoDbObject", "KoRxObject") or (dispatch and not scope[cast.end():].startswith("->")):
                continue
            yield (code.count("\n", 0, call.start()) + 1,
                   f"{variable} is opened without a class and then cast to {cast_class}: open it as a {cast_class}")
            break


def read_exceptions(listing):
    """A list of files with counts, one "path count" to a line: what may remain, a list that only shrinks."""
    allowed = {}
    if listing.exists():
        for line in listing.read_text(encoding="utf8").splitlines():
            if line.strip() and not line.startswith("#"):
                path, count = line.split()
                allowed[path] = int(count)
    return allowed


@functools.cache
def allowed_untyped_opens():
    """The files that may still hold untyped opens followed by a cast, and how many."""
    return read_exceptions(UNTYPED_OPEN_EXCEPTIONS)


@functools.cache
def allowed_upward_includes():
    """The sources that may still include from a higher folder, and how many times."""
    return read_exceptions(UPWARD_INCLUDE_EXCEPTIONS)


def check_upward_sources(path, upward, allowed):
    limit = allowed.get(path, 0)
    if len(upward) > limit:
        yield from upward
    elif len(upward) < limit:
        yield 1, f"{UPWARD_INCLUDE_EXCEPTIONS.name} allows {limit} upward includes here but {len(upward)} remain: lower it"


def check_untyped_opens(path, code, allowed):
    found = list(untyped_opens_then_cast(code))
    limit = allowed.get(path, 0)
    if len(found) > limit:
        yield from found
    elif len(found) < limit:
        yield 1, f"{UNTYPED_OPEN_EXCEPTIONS.name} allows {limit} untyped opens here but {len(found)} remain: lower it"


def is_formatted(paths, fix):
    command = ["clang-format-14", *(["-i"] if fix else ["--dry-run", "--Werror"])]
    batches = [paths[start:start + 20] for start in range(0, len(paths), 20)]
    with ThreadPoolExecutor(os.cpu_count()) as pool:
        return not any(list(pool.map(lambda batch: subprocess.call(command + batch), batches)))


def named_paths(names):
    """The files that the arguments name, each a file as it stands, a directory with the files below it, or a folder
    of the library (formats, database/ids) with its files in every tree; a name that names nothing gives none."""
    paths = []
    for name in names:
        path = Path(name)
        if path.is_file():
            paths.append(name)
            continue
        roots = [path] if path.is_dir() else [Path(tree) / name for tree in TREES] + [Path("include/kodb") / name]
        paths += sorted(str(p) for root in roots if root.is_dir() for p in root.rglob("*") if p.is_file())
    return paths


def main(arguments):
    os.chdir(Path(__file__).resolve().parent.parent)
    names = [a for a in arguments if a != "--fix"]
    unknown = [name for name in names if not named_paths([name])]
    if unknown:
        print(f"lint: {', '.join(unknown)} names no file or folder")
        return 1
    paths = named_paths(names) if names else sorted(str(p) for t in TREES for p in Path(t).rglob("*"))
    paths = [path for path in paths if path.endswith((".h", ".cpp"))]
    formatted = is_formatted(paths, "--fix" in arguments)
    complaints = [f"{path}:{number}: {complaint}"
                  for path in paths if path.startswith(("include/", "src/"))
                  for number, complaint in check_library_file(path, Path(path).read_text(encoding="utf8"))]
    complaints += [f"{path}:{number}: {complaint}"
                   for path in paths if path.startswith("modules/")
                   for number, complaint in check_module_file(path, Path(path).read_text(encoding="utf8"))]
    unformatted = "" if formatted else ", and files that clang-format would change (see above)"
    print(*complaints, f"lint: {len(paths)} files, {len(complaints)} complaints{unformatted}", sep="\n")
    return 0 if formatted and not complaints else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
