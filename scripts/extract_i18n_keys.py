#!/usr/bin/env python3
"""Extracts the interface texts that the code translates into the key list.

Usage: extract_i18n_keys.py [--check] [ROOT]

Reads the C++ sources of the interface (libs/app-ui and apps/quillet, tests
left out) and collects one (context, source) key per call with literal texts:

  tr("Open")                      -> ("", "Open")
  tr_ctx("scroll speed", "Slow")  -> ("scroll speed", "Slow")
  plural(n, "{n} page", "{n} pages")
                                  -> ("@plural", "{n} page|{n} pages")
  tr_noop("Open") / tr_noop_ctx("key", "Esc")
                                  -> texts held in tables, translated later
  set_status("Saved")             -> status texts, translated inside

Calls whose texts are not literals are passed over; mark such texts where they
are written with tr_noop. Writes libs/app-ui/i18n_keys.tsv (one key a line,
context TAB source, with the catalogs' escapes \\n, \\t and \\\\), or with
--check compares it with the code and fails on any difference.
Standard library only.
"""
import difflib
import os
import sys

SOURCE_DIRS = ["libs/app-ui/src", "libs/app-ui/include", "apps/quillet/src"]
KEY_LIST = "libs/app-ui/i18n_keys.tsv"
HEADER = [
    "# Interface texts looked up by the code, one (context, source) key a line:",
    "# context TAB source. Written by scripts/extract_i18n_keys.py; do not edit.",
]

# Function name -> how its literal arguments make a key.
CALLS = {
    "tr": lambda a: ("", a[0]) if len(a) == 1 else None,
    "tr_noop": lambda a: ("", a[0]) if len(a) == 1 else None,
    "set_status": lambda a: ("", a[0]) if len(a) == 1 else None,
    "tr_ctx": lambda a: (a[0], a[1]) if len(a) == 2 else None,
    "tr_noop_ctx": lambda a: (a[0], a[1]) if len(a) == 2 else None,
    "plural": lambda a: ("@plural", a[1] + "|" + a[2]) if len(a) == 3 and a[0] is None else None,
}

SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "?": "?",
                  "a": "\a", "b": "\b", "f": "\f", "v": "\v", "0": "\0"}


class Lexer:
    """C++ tokens: identifiers, string literals (decoded), punctuation."""

    def __init__(self, text):
        self.text = text
        self.i = 0

    def tokens(self):
        t, n = self.text, len(self.text)
        while self.i < n:
            c = t[self.i]
            if t.startswith("//", self.i):
                end = t.find("\n", self.i)
                self.i = n if end < 0 else end
            elif t.startswith("/*", self.i):
                end = t.find("*/", self.i + 2)
                self.i = n if end < 0 else end + 2
            elif c.isspace():
                self.i += 1
            elif c.isalpha() or c == "_":
                j = self.i
                while j < n and (t[j].isalnum() or t[j] == "_"):
                    j += 1
                word = t[self.i:j]
                if j < n and t[j] == '"' and word in ("u8", "R", "u8R", "L", "u", "U"):
                    self.i = j
                    yield ("str", self.raw_string() if word.endswith("R") else self.string())
                else:
                    self.i = j
                    yield ("id", word)
            elif c == '"':
                yield ("str", self.string())
            elif c == "'":
                j = self.i + 1
                while j < n and t[j] != "'":
                    j += 2 if t[j] == "\\" else 1
                self.i = j + 1
                yield ("char", None)
            elif c.isdigit():
                j = self.i
                while j < n and (t[j].isalnum() or t[j] in "._'"):
                    j += 1
                self.i = j
                yield ("num", None)
            else:
                self.i += 1
                yield ("punct", c)

    def raw_string(self):
        t = self.text
        open_paren = t.index("(", self.i)
        delimiter = t[self.i + 1:open_paren]
        close = t.index(")" + delimiter + '"', open_paren)
        self.i = close + len(delimiter) + 2
        return t[open_paren + 1:close]

    def string(self):
        t = self.text
        self.i += 1
        out = []
        while t[self.i] != '"':
            c = t[self.i]
            if c != "\\":
                out.append(c)
                self.i += 1
                continue
            e = t[self.i + 1]
            if e == "x":
                j = self.i + 2
                while j < len(t) and t[j] in "0123456789abcdefABCDEF":
                    j += 1
                out.append(bytes([int(t[self.i + 2:j], 16)]).decode("latin-1"))
                self.i = j
            elif e in "uU":
                width = 4 if e == "u" else 8
                out.append(chr(int(t[self.i + 2:self.i + 2 + width], 16)))
                self.i += 2 + width
            elif e in "01234567" and t[self.i + 2] in "01234567":
                j = self.i + 1
                while j < len(t) and j < self.i + 4 and t[j] in "01234567":
                    j += 1
                out.append(chr(int(t[self.i + 1:j], 8)))
                self.i = j
            else:
                out.append(SIMPLE_ESCAPES.get(e, e))
                self.i += 2
        self.i += 1
        text = "".join(out)
        # \x escapes spell UTF-8 bytes one by one; put them back together.
        try:
            return text.encode("latin-1").decode("utf-8")
        except (UnicodeEncodeError, UnicodeDecodeError):
            return text


def call_arguments(tokens, k):
    """The arguments of the call whose "(" is tokens[k]: each a decoded
    literal text (adjacent literals joined) or None; and the index after ")"."""
    args, current, only_strings, depth = [], [], True, 0
    k += 1
    while k < len(tokens):
        kind, value = tokens[k]
        if kind == "punct" and value in "([{":
            depth += 1
            only_strings = False
        elif kind == "punct" and value in ")]}":
            if depth == 0:
                args.append("".join(current) if current and only_strings else None)
                return args, k + 1
            depth -= 1
        elif kind == "punct" and value == "," and depth == 0:
            args.append("".join(current) if current and only_strings else None)
            current, only_strings = [], True
        elif kind == "str" and depth == 0:
            current.append(value)
        else:
            only_strings = False
        k += 1
    return args, k


def keys_of_text(text):
    tokens = list(Lexer(text).tokens())
    keys = set()
    for k, (kind, value) in enumerate(tokens):
        if kind != "id" or value not in CALLS:
            continue
        if k + 1 >= len(tokens) or tokens[k + 1] != ("punct", "("):
            continue
        # A member access such as `x.tr(` or a declaration's return type is
        # not a concern: only calls with literal texts make keys.
        args, _ = call_arguments(tokens, k + 1)
        if value != "plural" and any(a is None for a in args):
            continue
        if value == "plural" and (len(args) != 3 or args[1] is None or args[2] is None):
            continue
        key = CALLS[value](args)
        if key is not None:
            keys.add(key)
    return keys


def source_files(root):
    for directory in SOURCE_DIRS:
        for base, dirs, files in os.walk(os.path.join(root, directory)):
            dirs[:] = sorted(d for d in dirs if d != "tests")
            for name in sorted(files):
                if name.endswith((".cpp", ".hpp", ".h", ".cc")):
                    yield os.path.join(base, name)


def escape(column):
    return column.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")


def key_list(root):
    keys = set()
    for path in source_files(root):
        with open(path, encoding="utf-8") as f:
            keys |= keys_of_text(f.read())
    lines = sorted("%s\t%s" % (escape(c), escape(s)) for c, s in keys)
    return "\n".join(HEADER + lines) + "\n"


def main(argv):
    check = "--check" in argv
    rest = [a for a in argv[1:] if a != "--check"]
    root = rest[0] if rest else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    wanted = key_list(root)
    path = os.path.join(root, KEY_LIST)
    if not check:
        with open(path, "w", encoding="utf-8") as f:
            f.write(wanted)
        return 0
    try:
        with open(path, encoding="utf-8") as f:
            present = f.read()
    except FileNotFoundError:
        present = ""
    if present == wanted:
        return 0
    sys.stdout.writelines(difflib.unified_diff(present.splitlines(True), wanted.splitlines(True),
                                               KEY_LIST + " (committed)", KEY_LIST + " (from the code)"))
    print("The key list differs from the code: run scripts/extract_i18n_keys.py and commit the list.")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
