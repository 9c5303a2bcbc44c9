#!/usr/bin/python3
"""Makes small TrueType fonts that draw far more than they store, for the
bound every input keeps (under 1 MB: under 10 s, under 64 MB + 200 x its size
of memory, under 200 x its size written).

usage: small_inputs.py KIND OUT [--small]

KIND is one of
  coincident  leaves of points repeated at one place ('glyf' stores them in
              no coordinate byte) drawn by composites of eight leaves each
  flat        glyphs of such points alone, without components
  unit        leaves of points one unit apart (a byte each) drawn likewise
  kilobyte    an octagon doubled twelve levels deep (36 864 points), drawn
              by four glyphs
  shared      the same tree drawn by a thousand glyphs (28 KB)
  chain       composites each drawing the next one twice
  colour      colour glyphs whose 'COLR' layer records all name one glyph
              of a few thousand points
With --small the fonts are the tests' (a few kilobytes to a few tens);
without, the sizes the fuzzing found (28 KB to 952 KB).
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphCoordinates

# (leaves, points a leaf, composites) or the glyph count of the other kinds.
SIZES = {
    False: {"coincident": (50, 8000, 500), "flat": (100, 32000), "unit": (50, 8000, 500), "chain": 24700,
            "kilobyte": 4, "shared": 1000, "colour": (2000, 2000, 8)},
    True: {"coincident": (10, 4000, 200), "flat": (4, 24000), "unit": (10, 2000, 200), "chain": 300,
           "kilobyte": 4, "shared": 1000, "colour": (2000, 300, 8)},
}


def square(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def points(coordinates):
    """One contour of on-curve points, as given."""
    g = Glyph()
    g.numberOfContours = 1
    g.coordinates = GlyphCoordinates(coordinates)
    g.flags = bytearray([1] * len(coordinates))
    g.endPtsOfContours = [len(coordinates) - 1]
    g.program = ttProgram.Program()
    g.program.fromBytecode(b"")
    return g


def composite(glyphs, parts):
    pen = TTGlyphPen(glyphs)
    for base, dx in parts:
        pen.addComponent(base, (1, 0, 0, 1, dx, 0))
    return pen.glyph()


def make(kind, small):
    """The glyphs by name, and the names given code points."""
    glyphs = {".notdef": square(0, 0, 500, 700)}
    drawn = []
    size = SIZES[small].get(kind)
    if kind in ("coincident", "unit"):
        leaves, count, composites = size
        for k in range(leaves):
            glyphs["leaf%d" % k] = points([(100 + k, 100)] * count if kind == "coincident"
                                          else [(100 + i, 100 + k) for i in range(count)])
        for c in range(composites):
            glyphs["c%d" % c] = composite(glyphs, [("leaf%d" % ((c * 8 + j) % leaves), j) for j in range(8)])
            drawn.append("c%d" % c)
    elif kind == "flat":
        count, each = size
        for k in range(count):
            glyphs["p%d" % k] = points([(100 + k, 100)] * each)
            drawn.append("p%d" % k)
    elif kind in ("kilobyte", "shared"):
        octagon = [(0, 0), (0, 30), (10, 40), (30, 40), (40, 30), (40, 0), (30, -10), (10, -10)]
        pen = TTGlyphPen(None)
        pen.moveTo(octagon[0])
        for p in octagon[1:]:
            pen.lineTo(p)
        pen.closePath()
        glyphs["l0"] = pen.glyph()
        for k in range(1, 13):
            glyphs["l%d" % k] = composite(glyphs, [("l%d" % (k - 1), 0), ("l%d" % (k - 1), 1)])
        for i in range(size):
            glyphs["g%d" % i] = composite(glyphs, [("l12", i % 7)])
            drawn.append("g%d" % i)
    elif kind == "chain":
        glyphs["leaf"] = square(0, 0, 10, 10)
        previous = "leaf"
        for i in range(size - 1, -1, -1):
            glyphs["c%d" % i] = composite(glyphs, [(previous, 0), (previous, 1)])
            previous = "c%d" % i
        drawn = ["c%d" % i for i in range(size)]
    elif kind == "colour":
        count, bases, _ = size
        glyphs["layer"] = points([(100 + i % 400, 100 + i // 400) for i in range(count)])
        for i in range(bases):
            glyphs["b%d" % i] = TTGlyphPen(None).glyph()
            drawn.append("b%d" % i)
    else:
        sys.exit("unknown kind: " + kind)
    return glyphs, drawn


def main():
    args = [a for a in sys.argv[1:] if a != "--small"]
    if len(args) != 2:
        sys.exit(__doc__)
    kind, path = args
    glyphs, drawn = make(kind, "--small" in sys.argv[1:])
    names = list(glyphs)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x4E00 + i: name for i, name in enumerate(drawn)})
    # The boxes set here: fontTools would walk every tree to find them.
    fb.setupGlyf(glyphs, calcGlyphBounds=False)
    glyf = fb.font["glyf"]
    for name in names:
        g = glyf[name]
        if g.isComposite():
            g.xMin, g.yMin, g.xMax, g.yMax = 0, -10, 100, 100
        else:
            g.recalcBounds(glyf)
    fb.setupHorizontalMetrics({name: (500, 0) for name in names})
    if kind == "colour":
        fb.setupCPAL([[(1, 0, 0, 1), (0, 0, 1, 1)]])
        fb.setupCOLR({name: [("layer", k % 2) for k in range(SIZES["--small" in sys.argv[1:]][kind][2])]
                      for name in drawn})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Small " + kind, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.font.recalcBBoxes = False
    fb.save(path)


if __name__ == "__main__":
    main()
