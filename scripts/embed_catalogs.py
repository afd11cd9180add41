#!/usr/bin/env python3
"""Writes a C++ include holding the interface catalogs as constant texts.

Usage: embed_catalogs.py OUTPUT.inc CATALOG.tsv...

For each catalog ja.tsv (zh-hans.tsv, ...) defines
`inline constexpr std::string_view kCatalog_ja` (dashes become underscores),
usable in constant initialisation. Standard library only.
"""
import os
import sys

from byte_array import byte_rows, write_lines


def main(argv):
    if len(argv) < 2:
        raise SystemExit(__doc__)
    target = argv[1]
    lines = ["// Generated at build time from the catalogs folder; do not edit.",
             "#include <string_view>"]
    for source in argv[2:]:
        code = os.path.basename(source)[:-len(".tsv")]
        symbol = code.replace("-", "_")
        with open(source, "rb") as f:
            data = f.read()
        lines.append("alignas(16) inline constexpr char kCatalogBytes_%s[] = {" % symbol)
        lines += byte_rows(data, signed=True)
        lines.append("0};")
        lines.append("inline constexpr std::string_view kCatalog_%s(kCatalogBytes_%s, %d);" % (symbol, symbol, len(data)))
    write_lines(target, lines)


if __name__ == "__main__":
    main(sys.argv)
