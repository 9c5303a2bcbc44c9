"""Writes a small TrueType font whose glyphs test that conversions keep the
area the non-zero rule fills and the place renderers draw the ink:

  A  two overlapping squares drawn the same way round (their union)
  B  two overlapping squares drawn opposite ways (the overlap stays empty)
  C  a component and its mirrored copy overlapping (the overlap stays empty)
  D  seven scaled copies of a ring, itself a composite of two glyphs
  E  a glyph whose stored box starts 30 units left of its side bearing
  F  a composite of E moved 100 units, and of a component rotated 30 degrees
  G  a square drawn counter-clockwise on its own (turned by writers)
  H  a composite of a clockwise and an overlapping counter-clockwise glyph
     (the overlap stays empty: one direction decided for the whole glyph)

usage: drawing_fixture.py OUT.ttf
"""
import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent


def rect(pen, x0, y0, x1, y1, clockwise=True):
    points = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    if not clockwise:
        points.reverse()
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def ring(pen, cx, cy, r, width):
    # A square ring: outer clockwise, inner counter-clockwise.
    rect(pen, cx - r, cy - r, cx + r, cy + r, True)
    rect(pen, cx - r + width, cy - r + width, cx + r - width, cy + r - width, False)


def simple(draw):
    pen = TTGlyphPen(None)
    draw(pen)
    return pen.glyph()


def composite(parts):
    glyph = Glyph()
    glyph.numberOfContours = -1
    glyph.components = []
    for name, (a, b, c, d, x, y) in parts:
        component = GlyphComponent()
        component.glyphName = name
        component.x, component.y = round(x), round(y)
        component.flags = 0x0004  # round to the grid, as fonts set it
        if (a, b, c, d) != (1, 0, 0, 1):
            component.transform = [[a, b], [c, d]]
        glyph.components.append(component)
    return glyph


def main(path):
    glyphs = {
        ".notdef": simple(lambda p: rect(p, 50, 0, 450, 700)),
        "A": simple(lambda p: (rect(p, 50, 0, 450, 400), rect(p, 250, 200, 650, 600))),
        "B": simple(lambda p: (rect(p, 50, 0, 450, 400), rect(p, 250, 200, 650, 600, False))),
        "half": simple(lambda p: rect(p, 50, 0, 400, 500)),
        "C": composite([("half", (1, 0, 0, 1, 0, 0)), ("half", (-1, 0, 0, 1, 700, 0))]),
        "o": simple(lambda p: ring(p, 150, 150, 150, 40)),
        "dot": simple(lambda p: rect(p, 130, 130, 170, 170)),
        "ring": composite([("o", (1, 0, 0, 1, 0, 0)), ("dot", (1, 0, 0, 1, 0, 0))]),
        "D": composite([("ring", (0.6, 0, 0, 0.6, 50 + 110 * (k % 4), 20 + 200 * (k // 4))) for k in range(7)]),
        "E": simple(lambda p: rect(p, 0, 0, 300, 500)),
        "F": composite([("E", (1, 0, 0, 1, 100, 0)),
                        ("half", (math.cos(0.5), math.sin(0.5), -math.sin(0.5), math.cos(0.5), 400, 100))]),
        "G": simple(lambda p: rect(p, 50, 0, 450, 400, False)),
        "H": composite([("half", (1, 0, 0, 1, 0, 0)), ("G", (1, 0, 0, 1, 250, 200))]),
    }
    order = list(glyphs)
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({ord(n): n for n in order if len(n) == 1})
    builder.setupGlyf(glyphs)
    metrics = {}
    for name in order:
        glyph = glyphs[name]
        glyph.recalcBounds(builder.font["glyf"])
        metrics[name] = (800, getattr(glyph, "xMin", 0))
    # E: renderers place its stored box at the side bearing, 30 units right
    # of its points.
    metrics["E"] = (800, 30)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Drawing Check", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    builder.setupPost()
    builder.font["maxp"].recalc(builder.font)
    builder.font.recalcBBoxes = False
    builder.save(path)


if __name__ == "__main__":
    main(sys.argv[1])
