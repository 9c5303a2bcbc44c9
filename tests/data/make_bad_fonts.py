#!/usr/bin/python3
"""Makes the minimised damaged fonts under tests/data/<reader>/bad/.

Each file holds one fault that a reader or writer once mishandled; beside
it, <file>.log lists the lines its import or export must log. The fonts are
built with fontTools and then damaged byte by byte, so that no checksum or
box recalculation repairs them. Run from anywhere:
    /usr/bin/python3 tests/data/make_bad_fonts.py
The output is committed; running the script again gives the same bytes."""

import io
import os
import struct

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
# Fixed dates keep the files the same from run to run.
FIXED_TIME = 3600 * 24 * 365 * 90


def square(pen, size=500):
    pen.moveTo((100, 0))
    pen.lineTo((100 + size, 0))
    pen.lineTo((100 + size, size))
    pen.lineTo((100, size))
    pen.closePath()


def builder(cff, glyphs, ps_name):
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(glyphs)
    fb.setupCharacterMap({0x41 + i: g for i, g in enumerate(glyphs[1:])})
    fb.setupHorizontalMetrics({g: (600, 100) for g in glyphs})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Kestrel Bad", "styleName": "Regular", "psName": ps_name})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    if cff:
        charstrings = {}
        for g in glyphs:
            pen = T2CharStringPen(600, None)
            square(pen)
            charstrings[g] = pen.getCharString()
        fb.setupCFF(ps_name.replace(" ", "").replace("/", ""), {"FullName": "Kestrel Bad"}, charstrings, {})
        fb.setupPost()
    else:
        shapes = {}
        for g in glyphs:
            pen = TTGlyphPen(None)
            square(pen)
            shapes[g] = pen.glyph()
        fb.setupGlyf(shapes)
        fb.setupPost(keepGlyphNames=True)
    fb.font["head"].created = fb.font["head"].modified = FIXED_TIME
    fb.font.recalcTimestamp = False
    return fb.font


def make(reader, name, font, log_lines, damage=None):
    """Saves `font` as tests/data/<reader>/bad/<name>, damaged by `damage`
    (a function changing the bytes in place), with its expected log lines."""
    folder = os.path.join(HERE, reader, "bad")
    os.makedirs(folder, exist_ok=True)
    out = io.BytesIO()
    font.save(out, reorderTables=True)
    data = bytearray(out.getvalue())
    if damage:
        damage(data)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))
    with open(os.path.join(folder, name + ".log"), "w") as f:
        f.write("".join(line + "\n" for line in log_lines))


def table(data, tag):
    count = struct.unpack(">H", data[4:6])[0]
    for i in range(count):
        entry = 12 + 16 * i
        if data[entry:entry + 4] == tag:
            return struct.unpack(">II", data[entry + 8:entry + 16])
    raise KeyError(tag)


def postscript_name_with_delimiters():
    # name ID 6 holds a blank and a slash: the CFF Name INDEX may not.
    make("cff", "postscript-name-delimiters.otf", builder(True, [".notdef", "A"], "Kestrel Bad/S"), [
        'OpenType export: the PostScript name holds characters a PostScript name cannot; written as "KestrelBadS"'])


def charstrings_index_empty():
    # A CharStrings INDEX of no glyphs: the font imports with none; the .ttf
    # export writes a .notdef, the .otf export refuses (a CFF table of
    # .notdef alone is refused by sanitizers).
    def damage(data):
        offset, _ = table(data, b"CFF ")
        reread = TTFont(io.BytesIO(bytes(data)))
        charstrings = reread["CFF "].cff.topDictIndex[0].rawDict["CharStrings"]
        data[offset + charstrings:offset + charstrings + 2] = b"\0\0"

    make("cff", "no-glyphs.otf", builder(True, [".notdef", "A"], "KestrelBad-Empty"),
         ["OpenType export: the font has no glyphs; an empty .notdef is written",
          "Error: the font has no glyph besides .notdef; an OpenType PS (.otf) font needs one, so none is written"],
         damage)


def glyph_name_control_characters():
    # A post table whose name of glyph 1 holds a NUL and a tab.
    def damage(data):
        offset, length = table(data, b"post")
        at = data.index(b"\x07unXX0B2", offset, offset + length)
        data[at + 1:at + 8] = b"un\0\t0B2"

    make("post", "glyph-name-control-characters.ttf", builder(False, [".notdef", "unXX0B2"], "KestrelBad-Names"),
         ["OpenType import: 1 glyph name(s) with control characters dropped; those glyphs get names of their own"],
         damage)


def simple_glyph_inverted_box():
    # Glyph 1's stored xMin and xMax are swapped.
    def damage(data):
        head, _ = table(data, b"head")
        loca, _ = table(data, b"loca")
        glyf, _ = table(data, b"glyf")
        long_loca = struct.unpack(">h", data[head + 50:head + 52])[0] == 1
        start = (struct.unpack(">I", data[loca + 4:loca + 8])[0] if long_loca
                 else 2 * struct.unpack(">H", data[loca + 2:loca + 4])[0])
        record = glyf + start
        x_min, x_max = data[record + 2:record + 4], data[record + 6:record + 8]
        data[record + 2:record + 4], data[record + 6:record + 8] = x_max, x_min

    make("glyf", "simple-glyph-inverted-box.ttf", builder(False, [".notdef", "A"], "KestrelBad-Box"),
         ["glyf: glyph 1 has an inverted box; the box of its points is used"], damage)


if __name__ == "__main__":
    postscript_name_with_delimiters()
    charstrings_index_empty()
    glyph_name_control_characters()
    simple_glyph_inverted_box()
