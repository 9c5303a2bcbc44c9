#!/usr/bin/python3
"""Makes small TrueType fonts whose 'name' tables test the name reader and
writer.

usage: name_fixtures.py KIND OUT

KIND is one of
  shared       5 000 localized records pointing at one 60 000-byte string
  shared-ids   5 000 font-specific names (IDs 256 to 5 255) of one language
               pointing at one 60 000-byte string
  many         5 455 records of short distinct strings (a table OTS takes)
  long-family  a family name of 32 000 characters
"""
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.DefaultTable import DefaultTable


def utf16(text):
    return text.encode("utf-16-be")


def raw_name_table(records):
    """A format 0 table of (platform, encoding, language, name ID, bytes)
    records, each string stored once however many records hold it."""
    records = sorted(records, key=lambda r: r[:4])
    storage, offsets, header = b"", {}, b""
    for platform, encoding, language, name_id, data in records:
        if data not in offsets:
            offsets[data] = len(storage)
            storage += data
        header += struct.pack(">6H", platform, encoding, language, name_id, len(data), offsets[data])
    return struct.pack(">3H", 0, len(records), 6 + len(header)) + header + storage


def build(out, names):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()
    glyph = pen.glyph()
    fb.setupGlyf({".notdef": glyph, "A": glyph})
    fb.setupHorizontalMetrics({".notdef": (600, 100), "A": (600, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Named", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    table = DefaultTable("name")
    table.data = raw_name_table(names)
    fb.font["name"] = table
    fb.save(out)


def main():
    kind, out = sys.argv[1], sys.argv[2]
    base = [(3, 1, 0x409, 1, utf16("Named")), (3, 1, 0x409, 2, utf16("Regular")),
            (3, 1, 0x409, 4, utf16("Named Regular")), (3, 1, 0x409, 6, utf16("Named-Regular"))]
    if kind == "shared":
        text = utf16("x" * 30000)
        names = base + [(3, 1, 0x400 + i // 200, 256 + i % 200, text) for i in range(5000)]
    elif kind == "shared-ids":
        text = utf16("x" * 30000)
        names = base + [(3, 1, 0x409, 256 + i, text) for i in range(5000)]
    elif kind == "many":
        names = base + [(3, 1, 0x400 + i // 200, 256 + i % 200, utf16("n%d" % i)) for i in range(5451)]
    elif kind == "long-family":
        family = "F" * 32000
        names = [(3, 1, 0x409, 1, utf16(family)), (3, 1, 0x409, 2, utf16("Regular")),
                 (3, 1, 0x409, 4, utf16("Named Regular")), (3, 1, 0x409, 6, utf16("F-Regular"))]
    else:
        sys.exit("unknown kind " + kind)
    build(out, names)


main()
