#!/usr/bin/env python3
"""Turns a static CFF-flavoured OpenType font into a TrueType (glyf) font.

Usage: otf_to_ttf.py INPUT.otf OUTPUT.ttf

Cubic outlines become quadratic ones within one font unit; metrics, names,
cmap and layout tables are kept. The output is byte-for-byte reproducible
(no timestamps are refreshed). Needs fontTools (Debian: python3-fonttools).
"""
import os
import sys

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

MAX_ERR = 1.0  # font units
POST_FORMAT = 2.0


def quadratic_glyphs(font):
    glyph_set = font.getGlyphSet()
    glyphs = {}
    for name in font.getGlyphOrder():
        tt_pen = TTGlyphPen(glyph_set)
        # CFF contours run counter-clockwise, TrueType ones clockwise.
        glyph_set[name].draw(Cu2QuPen(tt_pen, MAX_ERR, reverse_direction=True))
        glyphs[name] = tt_pen.glyph()
    return glyphs


def convert(font):
    if font.sfntVersion != "OTTO" or "CFF " not in font:
        raise SystemExit("not a CFF-flavoured OpenType font")
    order = font.getGlyphOrder()
    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = quadratic_glyphs(font)
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    glyf.compile(font)

    # Left side bearings follow the new outline bounds.
    hmtx = font["hmtx"]
    for name, glyph in glyf.glyphs.items():
        if hasattr(glyph, "xMin"):
            hmtx[name] = (hmtx[name][0], glyph.xMin)

    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.maxZones = 1
    maxp.maxTwilightPoints = 0
    maxp.maxStorage = 0
    maxp.maxFunctionDefs = 0
    maxp.maxInstructionDefs = 0
    maxp.maxStackElements = 0
    maxp.maxSizeOfInstructions = 0
    maxp.maxComponentElements = max(
        (len(getattr(g, "components", []) or []) for g in glyf.glyphs.values()), default=0)
    maxp.compile(font)

    post = font["post"]
    post.formatType = POST_FORMAT
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font.sfntVersion = "\x00\x01\x00\x00"


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    source, target = argv[1], argv[2]
    font = TTFont(source, recalcTimestamp=False)
    convert(font)
    temporary = target + ".tmp"
    font.save(temporary)
    os.replace(temporary, target)


if __name__ == "__main__":
    main(sys.argv)
