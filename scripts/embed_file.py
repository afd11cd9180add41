#!/usr/bin/env python3
"""Writes a C++ source file holding a file's bytes as a constant array.

Usage: embed_file.py INPUT OUTPUT.cpp NAMESPACE SYMBOL

Defines `const unsigned char SYMBOL[]` and `const std::size_t SYMBOL_size`
(external linkage) in NAMESPACE. Standard library only.
"""
import os
import sys

from byte_array import byte_rows, write_lines


def main(argv):
    if len(argv) != 5:
        raise SystemExit(__doc__)
    source, target, namespace, symbol = argv[1:]
    with open(source, "rb") as f:
        data = f.read()
    lines = [
        "// Generated at build time from %s; do not edit." % os.path.basename(source),
        "#include <cstddef>",
        "namespace %s {" % namespace,
        "extern const unsigned char %s[];" % symbol,
        "extern const std::size_t %s_size;" % symbol,
        "alignas(16) const unsigned char %s[] = {" % symbol,
    ]
    lines += byte_rows(data)
    lines.append("};")
    lines.append("const std::size_t %s_size = %d;" % (symbol, len(data)))
    lines.append("}  // namespace %s" % namespace)
    write_lines(target, lines)


if __name__ == "__main__":
    main(sys.argv)
