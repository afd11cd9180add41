#!/usr/bin/env python3
"""Checks the libraries' includes and links against the layering table.

    scripts/check_layering.py [ROOT] [--table PATH]

ROOT is the repository root (default: the one holding this script); the table
is ROOT/libs/LAYERS.md unless --table names another. Every include of one of
our libraries' headers and every link to one of our library targets, in each
library's code, CMake files and tests, must follow the table. Prints one line
per broken rule ("file:line: what: which rule") and ends with status 1 when
there is any, 2 when the table itself cannot be read.
"""

from __future__ import annotations

import argparse
import bisect
import re
import sys
from dataclasses import dataclass, field
from pathlib import Path

TABLE = "libs/LAYERS.md"
CXX_SUFFIXES = {".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx", ".inl", ".ipp", ".tcc"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]+)[>"]', re.MULTILINE)
# CMake keywords of target_link_libraries that are not items.
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE", "LINK_INTERFACE_LIBRARIES",
                 "debug", "optimized", "general"}


class TableError(Exception):
    pass


@dataclass
class ThirdParty:
    name: str
    prefix: str
    targets: set[str]
    owner: str


@dataclass
class Layers:
    floor: dict[str, int] = field(default_factory=dict)
    same_floor: set[tuple[str, str]] = field(default_factory=set)
    folder: dict[str, str] = field(default_factory=dict)  # name -> folder relative to the root
    target: dict[str, str] = field(default_factory=dict)  # CMake target -> name
    test_only: set[str] = field(default_factory=set)
    third: list[ThirdParty] = field(default_factory=list)

    def names(self) -> set[str]:
        return set(self.floor) | self.test_only

    def describe(self, name: str) -> str:
        return f"{name} (floor {self.floor[name]})" if name in self.floor else name


def markdown_tables(text: str) -> dict[str, list[list[str]]]:
    """Rows of the table under each '## ' heading, header and rule rows left out."""
    tables: dict[str, list[list[str]]] = {}
    section = None
    header_seen = False
    for line in text.splitlines():
        if line.startswith("## "):
            section = line[3:].strip()
            tables[section] = []
            header_seen = False
            continue
        if section is None or not line.lstrip().startswith("|"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if all(re.fullmatch(r":?-+:?", c) for c in cells):
            continue
        if not header_seen:
            header_seen = True
            continue
        tables[section].append(cells)
    return tables


def names_in(cell: str) -> list[str]:
    return [n.strip().strip("`") for n in cell.split(",") if n.strip()]


def read_table(path: Path) -> Layers:
    try:
        text = path.read_text(encoding="utf-8")
    except OSError as e:
        raise TableError(f"{path}: cannot read the layering table: {e.strerror}")
    tables = markdown_tables(text)
    for needed in ("Floors", "Same-floor uses", "Folders and targets", "Test-only libraries", "Third-party libraries"):
        if needed not in tables:
            raise TableError(f"{path}: no table under '## {needed}'")
    layers = Layers()
    seen: set[str] = set()

    def add_name(name: str) -> None:
        if not re.fullmatch(r"[a-z0-9][a-z0-9_-]*", name):
            raise TableError(f"{path}: '{name}' is not a library name")
        if name in seen:
            raise TableError(f"{path}: {name} is listed twice")
        seen.add(name)

    for row in tables["Floors"]:
        try:
            floor = int(row[0])
        except (ValueError, IndexError):
            raise TableError(f"{path}: floor row {row} does not start with a number")
        for name in names_in(row[1]):
            add_name(name)
            layers.floor[name] = floor
    for row in tables["Test-only libraries"]:
        for name in names_in(row[0]):
            add_name(name)
            layers.test_only.add(name)
    for row in tables["Same-floor uses"]:
        user, used = row[0].strip("`"), row[1].strip("`")
        for name in (user, used):
            if name not in layers.floor:
                raise TableError(f"{path}: same-floor row {user} -> {used}: {name} has no floor")
        if layers.floor[user] != layers.floor[used]:
            raise TableError(f"{path}: same-floor row {user} -> {used} joins floors {layers.floor[user]} and "
                             f"{layers.floor[used]}")
        layers.same_floor.add((user, used))
    for name in layers.names():
        layers.folder[name] = f"libs/{name}"
        layers.target[name] = name
    for row in tables["Folders and targets"]:
        name = row[0].strip("`")
        if name not in layers.names():
            raise TableError(f"{path}: folder row for {name}, which has no floor")
        layers.folder[name] = row[1].strip("`").rstrip("/")
        del layers.target[name]
        for target in names_in(row[2]):
            layers.target[target] = name
    for row in tables["Third-party libraries"]:
        owner = row[3].strip("`")
        if owner not in layers.floor:
            raise TableError(f"{path}: third-party row {row[0]}: owner {owner} has no floor")
        layers.third.append(ThirdParty(row[0], row[1].strip("`").rstrip("/"), set(names_in(row[2])), owner))
    return layers


def cmake_commands(text: str):
    """(command, [(argument, line)], line) for each command call of a CMake file."""
    token = re.compile(r'#\[(=*)\[.*?\]\1\]|#[^\n]*|"((?:\\.|[^"\\])*)"|\[(=*)\[(.*?)\]\3\]|(\()|(\))|([^\s()#"]+)',
                       re.DOTALL)
    starts = [0] + [m.end() for m in re.finditer(r"\n", text)]
    line_of = lambda pos: bisect.bisect_right(starts, pos)  # noqa: E731
    command = None
    depth = 0
    args: list[tuple[str, int]] = []
    pending = None  # (name, line) of an identifier that may open a call
    for m in token.finditer(text):
        if m.group(0).startswith("#"):
            continue
        if m.group(5):  # (
            if depth == 0 and pending:
                command, depth, args = pending, 1, []
                pending = None
                continue
            depth += 1
            continue
        if m.group(6):  # )
            depth -= 1
            if depth == 0 and command:
                yield command[0], args, command[1]
                command = None
            continue
        value = m.group(2) if m.group(2) is not None else m.group(4) if m.group(4) is not None else m.group(7)
        if depth == 0:
            pending = (value, line_of(m.start())) if m.group(7) else None
        elif command:
            for piece in value.split(";"):
                if piece:
                    args.append((piece, line_of(m.start())))


def deps_of(command: str, args: list[tuple[str, int]]) -> list[tuple[str, int]]:
    """The items a call links: the sections after *_DEPS / DEPS keywords, or target_link_libraries' items."""
    if command == "target_link_libraries":
        return [a for a in args[1:] if a[0] not in LINK_KEYWORDS]
    sections = {"quillet_library": {"PUBLIC_DEPS", "PRIVATE_DEPS"}, "quillet_tests": {"DEPS"}}[command]
    out, taking = [], False
    for value, line in args[1:]:
        if re.fullmatch(r"[A-Z][A-Z0-9_]*", value):
            taking = value in sections
        elif taking:
            out.append((value, line))
    return out


class Checker:
    def __init__(self, root: Path, layers: Layers, table_name: str):
        self.root = root
        self.layers = layers
        self.table_name = table_name
        self.problems: list[tuple[str, int, str]] = []
        self.includes = 0
        self.links = 0

    def problem(self, path: Path, line: int, text: str) -> None:
        self.problems.append((path.relative_to(self.root).as_posix(), line, text))

    # A use by `user`'s code (tests=False) or tests (tests=True) of our library `used`; None when allowed.
    def rule_broken(self, user: str, used: str, tests: bool) -> str | None:
        L = self.layers
        if used == user:
            return None
        if user in L.test_only:
            return f"{user} uses nothing of ours"
        if used in L.test_only:
            return None if tests else f"only tests, bench and fuzz may use {used}"
        if tests:
            if L.floor[used] <= L.floor[user]:
                return None
            return "tests may use their library's floor and lower ones, and test-only libraries"
        if L.floor[used] < L.floor[user]:
            return None
        if L.floor[used] == L.floor[user]:
            if (user, used) in L.same_floor:
                return None
            return f"a library may use one on its own floor only by a row of 'Same-floor uses' in {self.table_name}"
        return "a library may only use lower floors"

    def third_party_broken(self, user: str, third: ThirdParty, tests: bool, verb: str) -> str | None:
        if tests:
            floor = self.layers.floor.get(user)
            if floor is not None and floor >= self.layers.floor[third.owner]:
                return None
            return f"tests may use {third.name} only at {self.layers.describe(third.owner)} and above"
        if user == third.owner:
            return None
        return f"only {third.owner} may {verb} {third.name}"

    def check_use(self, path: Path, line: int, user: str, used: str, tests: bool, verb: str) -> None:
        broken = self.rule_broken(user, used, tests)
        if broken:
            who = f"{self.layers.describe(user)} tests" if tests else self.layers.describe(user)
            if tests:
                verb = verb[:-1]  # "cos tests include", not "includes"
            self.problem(path, line, f"{who} {verb} {self.layers.describe(used)}: {broken}")

    def check_source(self, path: Path, user: str, tests: bool, public: bool) -> None:
        try:
            text = path.read_text(encoding="utf-8", errors="replace")
        except OSError as e:
            self.problem(path, 0, f"cannot read: {e.strerror}")
            return
        names = self.layers.names()
        for m in INCLUDE.finditer(text):
            header = m.group(2).strip()
            if "/" not in header:
                continue
            first = header.split("/", 1)[0]
            line = text.count("\n", 0, m.start()) + 1
            third = next((t for t in self.layers.third if t.prefix == first), None)
            if third:
                self.includes += 1
                if public:
                    self.problem(path, line, f"public header of {user} includes {header}: "
                                             f"no public header includes {third.name}")
                    continue
                broken = self.third_party_broken(user, third, tests, "use")
                if broken:
                    who = f"{user} tests include" if tests else f"{user} includes"
                    self.problem(path, line, f"{who} {header}: {broken}")
            elif first in names:
                self.includes += 1
                self.check_use(path, line, user, first, tests, "includes")

    def check_cmake(self, path: Path, owner: str, tests: bool) -> None:
        text = path.read_text(encoding="utf-8", errors="replace")
        L = self.layers
        for command, args, _ in cmake_commands(text):
            if command not in ("target_link_libraries", "quillet_library", "quillet_tests") or not args:
                continue
            user = owner if tests else L.target.get(args[0][0], owner)
            for dep, line in deps_of(command, args):
                third = next((t for t in L.third if dep in t.targets), None)
                if third:
                    self.links += 1
                    broken = self.third_party_broken(user, third, tests, "link")
                    if broken:
                        who = f"{user} tests link" if tests else f"{user} links"
                        self.problem(path, line, f"{who} {dep}: {broken}")
                elif dep in L.target:
                    self.links += 1
                    self.check_use(path, line, user, L.target[dep], tests, "links")

    def check_folder(self, name: str) -> None:
        base = self.root / self.layers.folder[name]
        if not base.is_dir():
            return
        for path in sorted(base.rglob("*")):
            if not path.is_file():
                continue
            parts = path.relative_to(base).parts
            tests = parts[0] == "tests"
            if path.suffix in CXX_SUFFIXES:
                public = parts[0] == "include" and self.layers.folder[name].startswith("libs/")
                self.check_source(path, name, tests, public)
            elif path.name == "CMakeLists.txt" or path.suffix == ".cmake":
                self.check_cmake(path, name, tests)

    def run(self) -> None:
        by_folder = {folder: name for name, folder in self.layers.folder.items()}
        libs = self.root / "libs"
        if libs.is_dir():
            for d in sorted(p for p in libs.iterdir() if p.is_dir() and not p.name.startswith(".")):
                if f"libs/{d.name}" not in by_folder:
                    self.problem(d, 0, f"library {d.name} is not in the layering table {self.table_name}")
        for name in sorted(self.layers.names()):
            self.check_folder(name)


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("root", nargs="?", default=Path(__file__).resolve().parent.parent, type=Path)
    parser.add_argument("--table", type=Path, help=f"the layering table (default ROOT/{TABLE})")
    args = parser.parse_args(argv)
    root = args.root.resolve()
    table = args.table or root / TABLE
    table_name = TABLE if args.table is None else str(args.table)
    try:
        layers = read_table(table)
    except TableError as e:
        print(e, file=sys.stderr)
        return 2
    checker = Checker(root, layers, table_name)
    checker.run()
    for path, line, text in sorted(checker.problems):
        print(f"{path}:{line}: {text}" if line else f"{path}: {text}")
    if checker.problems:
        print(f"{len(checker.problems)} uses break the layering in {table_name}")
        return 1
    print(f"layering: {checker.includes} includes and {checker.links} links of our libraries follow {table_name}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
