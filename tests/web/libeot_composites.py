#!/usr/bin/python3
"""Puts back the instruction length that libeot 0.01 (Debian's) leaves out
of composite glyphs that have instructions, so that the rest of its decode
can be checked: sanitised, and compared glyph by glyph with the source.

usage: libeot_composites.py IN.ttf OUT.ttf

libeot rebuilds such a glyph's program from the push data and code streams
as MicroType Express stores it, then writes it straight after the last
component without the uint16 length the glyf table asks for; later libeot
releases write it. A composite whose program already has its length is
copied as it is, so this works with either. libeot pads every glyph to an
even length: a program ending in a zero byte that padding explains loses
that byte (a program truly ending in SVTCA[y] then compares one byte short,
so a fault shows rather than hides). Prints how many glyphs were mended.
"""
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable

ARGS_ARE_WORDS, HAVE_SCALE, MORE_COMPONENTS = 0x0001, 0x0008, 0x0020
HAVE_XY_SCALE, HAVE_2_BY_2, HAVE_INSTRUCTIONS = 0x0040, 0x0080, 0x0100


def components_end(glyph):
    """Where the last component record of a composite glyph ends, and
    whether its flags announce instructions."""
    at, flags = 10, MORE_COMPONENTS
    while flags & MORE_COMPONENTS:
        flags = struct.unpack_from(">H", glyph, at)[0]
        at += 4 + (4 if flags & ARGS_ARE_WORDS else 2)
        at += 8 if flags & HAVE_2_BY_2 else 4 if flags & HAVE_XY_SCALE else 2 if flags & HAVE_SCALE else 0
    return at, bool(flags & HAVE_INSTRUCTIONS)


def mend(glyph):
    """The glyph with its program's length put back, or None when it has
    one (or is no composite with instructions)."""
    if len(glyph) < 10 or struct.unpack_from(">h", glyph, 0)[0] >= 0:
        return None
    at, instructions = components_end(glyph)
    if not instructions:
        return None
    rest = glyph[at:]
    if len(rest) >= 2:
        stated = struct.unpack_from(">H", rest, 0)[0]
        # Up to three zero bytes may follow: glyphs padded to 4 bytes.
        if 0 <= len(rest) - 2 - stated <= 3 and not any(rest[2 + stated:]):
            return None
    if rest and rest[-1] == 0 and len(glyph) % 2 == 0:
        rest = rest[:-1]
    return glyph[:at] + struct.pack(">H", len(rest)) + rest


def main():
    source, target = sys.argv[1], sys.argv[2]
    font = TTFont(source, recalcBBoxes=False, recalcTimestamp=False)
    data = font.reader["glyf"]
    offsets = font["loca"].locations
    glyf, loca, mended = bytearray(), [], 0
    for k in range(len(offsets) - 1):
        glyph = data[offsets[k]:offsets[k + 1]]
        fixed = mend(glyph)
        if fixed is not None:
            glyph, mended = fixed, mended + 1
        loca.append(len(glyf))
        glyf += glyph + b"\0" * (len(glyph) % 2)
    loca.append(len(glyf))
    long_loca = font["head"].indexToLocFormat == 1
    table = DefaultTable("glyf")
    table.data = bytes(glyf)
    font["glyf"] = table
    offsets_table = DefaultTable("loca")
    offsets_table.data = struct.pack(">%d%s" % (len(loca), "L" if long_loca else "H"),
                                     *(loca if long_loca else [o // 2 for o in loca]))
    font["loca"] = offsets_table
    font.save(target)
    print("%d composite glyph programs given their length" % mended)
    return 0


if __name__ == "__main__":
    sys.exit(main())
