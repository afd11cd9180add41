#!/usr/bin/env python3
"""Writes the CJK tables the fonts library carries, from Adobe's CMap resources
as Debian's poppler-data ships them:

  - the predefined CMaps a composite font may name as its Encoding (those of
    ISO 32000-1 and three of the Adobe-KR collection), with every CMap they
    name through usecmap: each one's code-space, cidrange and cidchar
    sections and its usecmap line, zlib-compressed; the fonts library reads
    them with its own CMap reader when a font names them;
  - the CID-to-Unicode tables of the Adobe-GB1, -CNS1, -Japan1 and -Korea1
    character collections, read from Adobe's own Adobe-<Ordering>-UCS2
    CMaps (bfchar and bfrange sections, CID to UTF-16): one UTF-16 unit per
    CID (0 for none), with the CIDs whose character lies beyond the Basic
    Multilingual Plane listed apart.

Usage: gen_cjk_tables.py POPPLER_DATA_DIR OUTPUT.cpp NOTICE.txt

POPPLER_DATA_DIR is /usr/share/poppler on Debian (package poppler-data): its
cMap/<Registry-Ordering>/ folders hold Adobe's CMap resources (BSD-3). Only
those are read. Their notices are copied into the generated file and into
NOTICE.txt, which goes beside the program. Standard library only.
"""

import os
import re
import sys
import zlib

# By collection, the names a composite font's Encoding may give.
PREDEFINED = {
    "Adobe-GB1": "GB-EUC-H GB-EUC-V GBpc-EUC-H GBpc-EUC-V GBK-EUC-H GBK-EUC-V GBKp-EUC-H "
                 "GBKp-EUC-V GBK2K-H GBK2K-V UniGB-UCS2-H UniGB-UCS2-V UniGB-UTF16-H UniGB-UTF16-V",
    "Adobe-CNS1": "B5pc-H B5pc-V HKscs-B5-H HKscs-B5-V ETen-B5-H ETen-B5-V ETenms-B5-H ETenms-B5-V "
                  "CNS-EUC-H CNS-EUC-V UniCNS-UCS2-H UniCNS-UCS2-V UniCNS-UTF16-H UniCNS-UTF16-V",
    "Adobe-Japan1": "83pv-RKSJ-H 90ms-RKSJ-H 90ms-RKSJ-V 90msp-RKSJ-H 90msp-RKSJ-V 90pv-RKSJ-H "
                    "Add-RKSJ-H Add-RKSJ-V EUC-H EUC-V Ext-RKSJ-H Ext-RKSJ-V H V UniJIS-UCS2-H "
                    "UniJIS-UCS2-V UniJIS-UCS2-HW-H UniJIS-UCS2-HW-V UniJIS-UTF16-H UniJIS-UTF16-V",
    "Adobe-Korea1": "KSC-EUC-H KSC-EUC-V KSCms-UHC-H KSCms-UHC-V KSCms-UHC-HW-H KSCms-UHC-HW-V "
                    "KSCpc-EUC-H UniKS-UCS2-H UniKS-UCS2-V UniKS-UTF16-H UniKS-UTF16-V",
    "Adobe-KR": "UniAKR-UTF8-H UniAKR-UTF16-H UniAKR-UTF32-H",
}
# Collection names as the C++ enumeration spells them.
COLLECTIONS = {"Adobe-GB1": "GB1", "Adobe-CNS1": "CNS1", "Adobe-Japan1": "Japan1",
               "Adobe-Korea1": "Korea1", "Adobe-KR": "KR"}
TABLES = ["Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1"]

SECTION = re.compile(r"/(\S+)\s+usecmap|begincodespacerange.*?endcodespacerange|"
                     r"begincidrange.*?endcidrange|begincidchar.*?endcidchar|"
                     r"beginbfrange.*?endbfrange|beginbfchar.*?endbfchar", re.S)
HEX = re.compile(r"<([0-9A-Fa-f]*)>")


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def notice(text):
    """The %%Copyright block of an Adobe resource, as lines."""
    lines = [m.group(1).rstrip() for m in re.finditer(r"^%%Copyright:(.*)$", text, re.M)]
    lines = [l[1:] if l.startswith(" ") else l for l in lines]
    return [l for l in lines if not re.fullmatch(r"-+", l.strip())]


def sections(text):
    """The sections of a CMap, comments dropped, in order."""
    return [m.group(0) for m in SECTION.finditer(re.sub(r"%[^\r\n]*", "", text))]


def pack(text):
    """The sections the reader uses, comments and spaces dropped."""
    parts = []
    for section in sections(text):
        if section.startswith("beginbf"):
            continue
        s = re.sub(r"\s+", " ", section)
        s = s.replace("> <", "><")
        s = re.sub(r"> (\d)", r">\1", s)
        parts.append(s)
    return "\n".join(parts).encode("ascii")


def first_char(units):
    """The first character of a UTF-16BE hex string (0 for none): a CID
    written with a variation selector keeps its base character."""
    data = bytes.fromhex(units)
    if len(data) < 2:
        return 0
    hi = int.from_bytes(data[0:2], "big")
    if 0xD800 <= hi <= 0xDBFF and len(data) >= 4:
        lo = int.from_bytes(data[2:4], "big")
        if 0xDC00 <= lo <= 0xDFFF:
            return 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00)
    return 0 if 0xD800 <= hi <= 0xDFFF else hi


def cid_chars(text):
    """CID to character, from the bfchar and bfrange sections of an
    Adobe-<Ordering>-UCS2 CMap (its codes are CIDs)."""
    chars = {}
    for section in sections(text):
        if section.startswith("beginbfchar"):
            values = HEX.findall(section)
            for cid, units in zip(values[0::2], values[1::2]):
                chars[int(cid, 16)] = first_char(units)
        elif section.startswith("beginbfrange"):
            if "[" in section:
                raise SystemExit("bfrange with an array of values: not expected in Adobe's UCS2 CMaps")
            values = HEX.findall(section)
            for low, high, units in zip(values[0::3], values[1::3], values[2::3]):
                first = first_char(units)
                low, high = int(low, 16), int(high, 16)
                # A range steps the last UTF-16 unit: that of a surrogate
                # pair must not leave its block.
                last = int(units[-4:], 16)
                if high - low > (0xDFFF if 0xDC00 <= last <= 0xDFFF else 0xFFFF) - last:
                    raise SystemExit("bfrange <%04x> <%04x> runs past its last unit" % (low, high))
                for cid in range(low, high + 1):
                    chars[cid] = first + (cid - low) if first else 0
    return chars


def c_bytes(data):
    return [",".join(str(b) for b in data[i:i + 24]) + "," for i in range(0, len(data), 24)]


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    root, target, notice_target = argv[1:]
    cmap_dir = os.path.join(root, "cMap")

    # Every CMap wanted, with the ones they use, by name.
    where = {}
    for collection in sorted(os.listdir(cmap_dir)):
        folder = os.path.join(cmap_dir, collection)
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                where.setdefault(name, (collection, os.path.join(folder, name)))
    wanted = [n for c in PREDEFINED for n in PREDEFINED[c].split()]
    packed = {}
    notices = []
    pending = list(wanted)
    while pending:
        name = pending.pop()
        if name in packed:
            continue
        if name not in where:
            raise SystemExit("%s: CMap %s not found (is poppler-data installed?)" % (argv[0], name))
        collection, path = where[name]
        text = read_text(path)
        block = notice(text)
        if block and block not in notices:
            notices.append(block)
        data = pack(text)
        parents = re.findall(r"/(\S+)\s+usecmap", re.sub(r"%[^\r\n]*", "", text))
        pending.extend(parents)
        packed[name] = (collection, data, parents)
    # usecmap chains must end: the reader follows them.
    for name in packed:
        seen, current = set(), name
        while packed[current][2]:
            if current in seen:
                raise SystemExit("%s: usecmap cycle through %s" % (argv[0], current))
            seen.add(current)
            current = packed[current][2][0]

    # The CID-to-Unicode tables, from Adobe's Adobe-<Ordering>-UCS2 CMaps.
    tables = {}
    for collection in TABLES:
        path = os.path.join(cmap_dir, collection, collection + "-UCS2")
        if not os.path.isfile(path):
            raise SystemExit("%s: %s not found (is poppler-data installed?)" % (argv[0], path))
        text = read_text(path)
        block = notice(text)
        if not block:
            raise SystemExit("%s: %s has no notice" % (argv[0], path))
        if block not in notices:
            notices.append(block)
        chars = cid_chars(text)
        values = [0] * (max(chars) + 1 if chars else 0)
        for cid, v in chars.items():
            values[cid] = v
        values[0] = 0  # CID 0 is .notdef
        # U+FFFD is Adobe's mark for a CID without a character.
        values = [0 if v == 0xFFFD else v for v in values]
        while values and values[-1] == 0:
            values.pop()
        tables[collection] = values

    lines = [
        "// Generated at build time by scripts/gen_cjk_tables.py from Adobe's CMap",
        "// resources in Debian's poppler-data (%s/cMap); do not edit." % root,
        "//",
        "// The predefined CMaps and the CID-to-Unicode tables (from the",
        "// Adobe-<Ordering>-UCS2 CMaps) are Adobe's:",
    ]
    for block in notices:
        lines += ["//   " + l if l else "//" for l in block]
        lines.append("//")
    lines += [
        "",
        "#include <cstddef>",
        "#include <cstdint>",
        "",
        "#include \"cjk_data.hpp\"",
        "",
        "namespace quillet::fonts::detail {",
        "",
        "namespace {",
        "",
        "alignas(16) const unsigned char kPackedCMaps[] = {",
    ]
    entries = []
    offset = 0
    blob = bytearray()
    for name in sorted(packed, key=lambda n: n.encode()):
        collection, data, _ = packed[name]
        compressed = zlib.compress(data, 9)
        entries.append((name, COLLECTIONS.get(collection, "None"), offset, len(compressed), len(data)))
        blob += compressed
        offset += len(compressed)
    lines += c_bytes(blob)
    lines.append("};")
    lines.append("")

    sizes = {}
    for collection in TABLES:
        values = tables[collection]
        symbol = COLLECTIONS[collection]
        bmp = [v if v <= 0xFFFF and not 0xD800 <= v <= 0xDFFF else 0 for v in values]
        beyond = [(cid, v) for cid, v in enumerate(values) if v > 0xFFFF]
        lines.append("const char16_t k%sUnits[] = {" % symbol)
        for i in range(0, len(bmp), 16):
            lines.append(",".join("0x%04X" % v for v in bmp[i:i + 16]) + ",")
        lines.append("};")
        if beyond:
            lines.append("const SupplementaryCid k%sBeyond[] = {" % symbol)
            for cid, v in beyond:
                lines.append("{%d, 0x%X}," % (cid, v))
            lines.append("};")
        else:
            lines.append("const SupplementaryCid* const k%sBeyond = nullptr;" % symbol)
        lines.append("")
        sizes[collection] = (len(bmp), len(beyond))

    lines.append("}  // namespace")
    lines.append("")
    lines.append("const PackedCMap PACKED_CMAPS[] = {")
    for name, collection, off, size, inflated in entries:
        lines.append('{"%s", CjkCollection::%s, %d, %d, %d},' % (name, collection, off, size, inflated))
    lines.append("};")
    lines.append("const size_t PACKED_CMAP_COUNT = %d;" % len(entries))
    lines.append("const unsigned char* const PACKED_CMAP_DATA = kPackedCMaps;")
    lines.append("")
    lines.append("const CollectionTable COLLECTION_TABLES[kCollectionTableCount] = {")
    for collection in TABLES:
        symbol = COLLECTIONS[collection]
        lines.append("{CjkCollection::%s, k%sUnits, %d, k%sBeyond, %d}," %
                     (symbol, symbol, sizes[collection][0], symbol, sizes[collection][1]))
    lines.append("};")
    lines.append("")
    lines.append("}  // namespace quillet::fonts::detail")

    notice_text = ["Adobe's CMap resources (predefined CMaps and the Adobe-GB1, -CNS1, -Japan1",
                   "and -Korea1 CID-to-Unicode tables), as Debian's poppler-data ships them,",
                   "are carried by this program under the following notice:", ""]
    for block in notices:
        notice_text += block + [""]
    for path, content in ((target, "\n".join(lines) + "\n"), (notice_target, "\n".join(notice_text))):
        temporary = path + ".tmp"
        with open(temporary, "w") as f:
            f.write(content)
        os.replace(temporary, path)


if __name__ == "__main__":
    main(sys.argv)
