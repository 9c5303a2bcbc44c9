"""Composite glyphs whose records carry the flags renderers act on.

  component_flags.py build OUT.ttf
      writes a small TrueType font: composites with grid rounding, the
      component-metrics flag, overlap, scaled and unscaled offsets, and
      two-by-two matrices of uneven 2.14 values
  component_flags.py compare SOURCE OUTPUT
      prints one line per composite whose components (flags, offsets,
      matrices) differ, matched by character, then "composites N differ M"
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent

ROUND = 0x4
METRICS = 0x200
OVERLAP = 0x400
SCALED = 0x800
UNSCALED = 0x1000


def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def component(name, flags, x, y, transform=None):
    c = GlyphComponent()
    c.glyphName = name
    c.flags = flags
    c.x, c.y = x, y
    if transform:
        c.transform = transform
    return c


def composite(*components):
    g = Glyph()
    g.numberOfContours = -1
    g.components = list(components)
    return g


def build(path):
    glyphs = {
        ".notdef": Glyph(),
        "l": box(100, 0, 200, 700),
        "macron": box(0, 600, 300, 660),
        # Coefficients as a variable font's instancer leaves them.
        "lslash": composite(
            component("l", ROUND | METRICS, 0, 0),
            component("macron", ROUND, 84, -108, [[0.77398681640625, 0.12890625], [-0.12890625, 0.77398681640625]])),
        "tbar": composite(
            component("l", ROUND | METRICS | OVERLAP, 0, 0),
            component("macron", ROUND, -48, -205, [[0.89178466796875, 0.0], [-0.04119873046875, 0.861083984375]])),
        # Renderers scale this offset by the matrix: the bar lands at (50, 20).
        "hbar": composite(
            component("l", 0, 0, 0),
            component("macron", SCALED, 100, 40, [[0.5, 0], [0, 0.5]])),
        "Hbar": composite(
            component("l", METRICS, 0, 0),
            component("macron", UNSCALED, 100, 40, [[0.5, 0], [0, 0.5]])),
    }
    order = list(glyphs)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x6C: "l", 0xAF: "macron", 0x142: "lslash", 0x167: "tbar", 0x127: "hbar", 0x126: "Hbar"})
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    for n in order:
        glyf[n].recalcBounds(glyf)
    fb.setupHorizontalMetrics({n: (300, getattr(glyf[n], "xMin", 0)) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Component Flags", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.save(path)


def components(font, name):
    g = font["glyf"][name]
    if not g.isComposite():
        return None
    return [(c.flags, c.x, c.y, getattr(c, "transform", None)) for c in g.components]


def compare(source, output):
    a, b = TTFont(source), TTFont(output)
    ca, cb = a.getBestCmap(), b.getBestCmap()
    count = differ = 0
    for code, name in sorted(ca.items()):
        kept = components(a, name)
        if kept is None:
            continue
        count += 1
        written = components(b, cb[code]) if code in cb else None
        if written != kept:
            differ += 1
            print("differs", name, kept, written)
    print("composites", count, "differ", differ)


if __name__ == "__main__":
    if sys.argv[1] == "build":
        build(sys.argv[2])
    else:
        compare(sys.argv[2], sys.argv[3])
