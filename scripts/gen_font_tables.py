#!/usr/bin/env python3
"""Writes the published tables the fonts library carries:
  - libs/fonts/src/generated/font_tables.cpp: StandardEncoding,
    WinAnsiEncoding, MacRomanEncoding, the built-in encodings of Symbol and
    ZapfDingbats (by the codes and glyph names of their AFM files), the
    glyph-list values of the Latin glyph names it knows, and the advance
    widths of the Adobe core-14 AFM files, 1997 versions with the Euro;
  - libs/fonts/src/generated/glyph_list.cpp: the whole Adobe Glyph List
    (every name with its characters), for the names the Latin list lacks.

The generated file is committed, so the build does not need this script or
its inputs. To run it again on Debian 12:

    apt-get install python3-fonttools python-matplotlib-data
    /usr/bin/python3 scripts/gen_font_tables.py [AFM folder]

Inputs:
  - python3-fonttools: fontTools.agl (the Adobe Glyph List text, with Adobe's
    licence, and the ITC Zapf Dingbats Glyph List) and
    fontTools.encodings.StandardEncoding (glyph names by code);
  - python-matplotlib-data: mpl-data/fonts/pdfcorefonts/*.afm, Adobe's core-14
    AFM files of 1997 with their licence paragraph;
  - Python's own cp1252 and mac_roman codecs (Windows code page 1252 and
    Mac OS Roman).
Notices of the inputs are copied into the generated file.
"""

import os
import re
import sys

import fontTools.agl as agl
from fontTools.encodings.StandardEncoding import StandardEncoding

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "libs", "fonts", "src", "generated", "font_tables.cpp")
GLYPH_LIST_OUT = os.path.join(ROOT, "libs", "fonts", "src", "generated", "glyph_list.cpp")
DEFAULT_AFM = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts"

FONTS = [
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
    "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
    "Symbol", "ZapfDingbats",
]

# The Latin glyph names the program converts through its own table.
GLYPH_NAMES = """
A AE Aacute Acircumflex Adieresis Agrave Aring Atilde B C Ccedilla D E Eacute
Ecircumflex Edieresis Egrave Eth Euro F G H I Iacute Icircumflex Idieresis Igrave
J K L Lslash M N Ntilde O OE Oacute Ocircumflex Odieresis Ograve Oslash Otilde P
Q R S Scaron T Thorn U Uacute Ucircumflex Udieresis Ugrave V W X Y Yacute
Ydieresis Z Zcaron a aacute acircumflex acute adieresis ae agrave ampersand aring
asciicircum asciitilde asterisk at atilde b backslash bar braceleft braceright
bracketleft bracketright breve brokenbar bullet c caron ccedilla cedilla cent
circumflex colon comma copyright currency d dagger daggerdbl degree dieresis
divide dollar dotaccent dotlessi e eacute ecircumflex edieresis egrave eight
ellipsis emdash endash equal eth exclam exclamdown f fi five fl florin four
fraction g germandbls grave greater guillemotleft guillemotright guilsinglleft
guilsinglright h hungarumlaut hyphen i iacute icircumflex idieresis igrave j k l
less logicalnot lslash m macron minus mu multiply n nbspace nine ntilde
numbersign o oacute ocircumflex odieresis oe ogonek ograve one onehalf onequarter
onesuperior ordfeminine ordmasculine oslash otilde p paragraph parenleft
parenright percent period periodcentered perthousand plus plusminus q question
questiondown quotedbl quotedblbase quotedblleft quotedblright quoteleft
quoteright quotesinglbase quotesingle r registered ring s scaron section
semicolon seven sfthyphen six slash space sterling t thorn three threequarters
threesuperior tilde trademark two twosuperior u uacute ucircumflex udieresis
ugrave underscore v w x y yacute ydieresis yen z zcaron zero
""".split()


def glyph_value(name):
    if name in agl.AGL2UV:
        return agl.AGL2UV[name]
    values = agl.LEGACY_AGL2UV[name]
    return values[0]


def agl_notice():
    text = agl._aglText
    lines = []
    for line in text.splitlines():
        if not line.startswith("#"):
            break
        lines.append(line[1:].strip())
    # Keep the licence block only (up to the closing rule).
    out = []
    rules = 0
    for line in lines:
        if line.startswith("-----"):
            rules += 1
            if rules == 2:
                break
            continue
        out.append(line)
    return out


def read_afm(path):
    """(notice lines, {code: width}, {name: width}, {code: name})"""
    notice = []
    by_code = {}
    by_name = {}
    names = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("Notice "):
                notice.append(line.split(" ", 1)[1].strip())
            if not line.startswith("C "):
                continue
            fields = dict()
            for part in line.split(";"):
                part = part.strip().split()
                if len(part) >= 2:
                    fields[part[0]] = part[1]
            code = int(fields["C"])
            width = int(fields["WX"])
            name = fields["N"]
            by_name[name] = width
            if 0 <= code <= 255:
                by_code[code] = width
                names[code] = name
    return notice, by_code, by_name, names


def afm_licence(folder):
    path = os.path.join(folder, "readme.txt")
    if os.path.exists(path):
        with open(path, encoding="latin-1") as f:
            return [l.rstrip() for l in f]
    # The Debian package keeps Adobe's licence paragraph in its copyright file.
    return [
        "This file and the 14 PostScript(R) AFM files it accompanies may be used, copied,",
        "and distributed for any purpose and without charge, with or without modification,",
        "provided that all copyright notices are retained; that the AFM files are not",
        "distributed without this file; that all modifications to this file or any of",
        "the AFM files are prominently noted in the modified file(s); and that this",
        "paragraph is not modified. Adobe Systems has no responsibility or obligation",
        "to support the use of the AFM files.",
    ]


def byte_char(codec, code):
    try:
        return ord(bytes([code]).decode(codec))
    except UnicodeDecodeError:
        return 0


def main():
    afm_dir = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_AFM
    names = sorted(GLYPH_NAMES, key=lambda n: n.encode())
    assert len(names) == 231, len(names)
    values = {n: glyph_value(n) for n in names}
    by_value = {}
    for n in names:
        by_value.setdefault(values[n], n)

    standard = [0] * 256
    for code, name in enumerate(StandardEncoding):
        if name != ".notdef":
            standard[code] = values[name] if name in values else glyph_value(name)
    assert sum(1 for v in standard if v) == 149

    winansi = [0] * 256
    for code in list(range(0x20, 0x7F)) + list(range(0x80, 0x100)):
        winansi[code] = byte_char("cp1252", code)
    winansi[0xA0] = 0x20
    winansi[0xAD] = 0x2D
    assert sum(1 for v in winansi if v) == 218

    macroman = [0] * 256
    for code in list(range(0x20, 0x7F)) + list(range(0x80, 0x100)):
        macroman[code] = byte_char("mac_roman", code)
    macroman[0xCA] = 0x20
    assert sum(1 for v in macroman if v) == 223
    assert macroman[0xDB] == 0x20AC and macroman[0xF0] == 0xF8FF

    notices = []
    widths = []
    builtin = {}
    for font in FONTS:
        notice, by_code, by_name, code_names = read_afm(os.path.join(afm_dir, font + ".afm"))
        notices.append((font, notice))
        row = [0] * 256
        if font in ("Symbol", "ZapfDingbats"):
            for code, w in by_code.items():
                row[code] = w
            builtin[font] = builtin_encoding(font, code_names)
        else:
            for code in range(256):
                ch = winansi[code]
                if not ch:
                    continue
                if code == 0xA0:
                    name = "space"
                elif code == 0xAD:
                    name = "hyphen"
                else:
                    name = by_value[ch]
                row[code] = by_name[name]
            assert sum(1 for w in row if w) == 218, font
        widths.append(row)
    assert sum(1 for w in widths[12] if w) == 189
    assert sum(1 for w in widths[13] if w) == 202

    out = []
    w = out.append
    w("// Generated by scripts/gen_font_tables.py; do not edit.")
    w("//")
    w("// Glyph-name values from the Adobe Glyph List (and, for the names of")
    w("// ZapfDingbats, the ITC Zapf Dingbats Glyph List published with it):")
    for line in agl_notice():
        w("//   " + line if line else "//")
    w("//")
    w("// Advance widths from the Adobe core-14 AFM files (1997):")
    for font, notice in notices:
        for line in notice:
            w(f"//   {font}: {line}")
    w("//")
    for line in afm_licence(afm_dir):
        w("//   " + line if line else "//")
    w("// The widths were taken from the AFM files unchanged and indexed by the")
    w("// program's encodings; the AFM files themselves are not distributed here.")
    w("// The encodings of Symbol and ZapfDingbats are the codes and glyph names")
    w("// of their AFM files, the names converted by the glyph lists above.")
    w("")
    w('#include "fonts/encoding.hpp"')
    w('#include "fonts/standard.hpp"')
    w("")
    w("namespace quillet::fonts {")
    w("")

    def table(decl, vals, fmt):
        w(decl + " = {")
        for i in range(0, 256, 8):
            w("    " + ", ".join(fmt(v) for v in vals[i:i + 8]) + ",")
        w("};")
        w("")

    hexfmt = lambda v: f"0x{v:04X}"
    table("const char32_t STANDARD_ENCODING[256]", standard, hexfmt)
    table("const char32_t WIN_ANSI_ENCODING[256]", winansi, hexfmt)
    table("const char32_t MAC_ROMAN_ENCODING[256]", macroman, hexfmt)
    table("const char32_t SYMBOL_ENCODING[256]", builtin["Symbol"], hexfmt)
    table("const char32_t ZAPF_DINGBATS_ENCODING[256]", builtin["ZapfDingbats"], hexfmt)

    w("const GlyphName GLYPH_NAMES[kGlyphNameCount] = {")
    for n in names:
        w(f'    {{"{n}", 0x{values[n]:04X}}},')
    w("};")
    w("")
    w("const uint16_t STANDARD_WIDTHS[kStandardFontCount][256] = {")
    for font, row in zip(FONTS, widths):
        w(f"    // {font}")
        w("    {")
        for i in range(0, 256, 16):
            w("        " + ", ".join(str(v) for v in row[i:i + 16]) + ",")
        w("    },")
    w("};")
    w("")
    w("}  // namespace quillet::fonts")

    write(OUT, out)
    write(GLYPH_LIST_OUT, glyph_list_source())


def write(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)
    print("wrote", path)


def builtin_encoding(font, code_names):
    """Characters by code of a symbolic core font's own encoding: ZapfDingbats
    names through the ITC Zapf Dingbats Glyph List, Symbol names through the
    Adobe Glyph List."""
    row = [0] * 256
    for code, name in code_names.items():
        if font == "ZapfDingbats":
            text = agl.toUnicode(name, isZapfDingbats=True)
        else:
            text = "".join(map(chr, agl.LEGACY_AGL2UV[name]))
        assert len(text) == 1, (font, code, name)
        row[code] = ord(text)
    assert sum(1 for v in row if v) == len(code_names), font
    return row


def glyph_list_source():
    """Every name of the Adobe Glyph List with its characters, as UTF-8."""
    entries = sorted(agl.LEGACY_AGL2UV.items(), key=lambda e: e[0].encode())
    out = []
    w = out.append
    w("// Generated by scripts/gen_font_tables.py; do not edit.")
    w("//")
    w("// The Adobe Glyph List (glyphlist.txt):")
    for line in agl_notice():
        w("//   " + line if line else "//")
    w("")
    w('#include "../glyph_list.hpp"')
    w("")
    w("namespace quillet::fonts::detail {")
    w("")
    w(f"static_assert(kGlyphListCount == {len(entries)});")
    w("")
    w("const GlyphListEntry GLYPH_LIST[kGlyphListCount] = {")
    for name, values in entries:
        text = "".join(f"\\x{b:02X}" for b in "".join(map(chr, values)).encode("utf-8"))
        w(f'    {{"{name}", "{text}"}},')
    w("};")
    w("")
    w("}  // namespace quillet::fonts::detail")
    return out


if __name__ == "__main__":
    main()
