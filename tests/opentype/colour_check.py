"""Colour-layer fixtures and checks for kestrel-dev convert.

  colour_check.py add-layers SOURCE OUT   copy SOURCE with COLR/CPAL tables
                                          whose base glyphs A and B are drawn
                                          by layers glyph581 and glyph580,
                                          the accents other glyphs use as
                                          components
  colour_check.py bounds SOURCE FONT TEXT each character of TEXT has the same
                                          outline box (to 1 unit) in FONT as
                                          in SOURCE

bounds prints what differs and exits 1.
"""
import sys

from fontTools.colorLib.builder import buildCOLR, buildCPAL
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont


def add_layers(source, out):
    font = TTFont(source)
    font["COLR"] = buildCOLR({"A": [("glyph581", 0)], "B": [("glyph580", 0)]})
    font["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0)]])
    font.save(out)


def box(font, char):
    glyph_set = font.getGlyphSet()
    name = font.getBestCmap().get(ord(char))
    if name is None:
        return None
    pen = BoundsPen(glyph_set)
    glyph_set[name].draw(pen)
    return pen.bounds


def bounds(source, out, text):
    a, b = TTFont(source), TTFont(out)
    bad = []
    for char in text:
        want, got = box(a, char), box(b, char)
        if got is None or want is None or any(abs(x - y) > 1 for x, y in zip(want, got)):
            bad.append("U+%04X: %s in the source, %s in the output" % (ord(char), want, got))
    for line in bad:
        print(line)
    return 1 if bad else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "add-layers":
        add_layers(sys.argv[2], sys.argv[3])
        return 0
    if len(sys.argv) == 5 and sys.argv[1] == "bounds":
        return bounds(sys.argv[2], sys.argv[3], sys.argv[4])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
