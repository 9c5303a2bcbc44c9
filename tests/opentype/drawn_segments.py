#!/usr/bin/python3
"""Fonts whose outlines hold segments of no length, and a check of what a
writer made of them (the segments that go nowhere are not written, the
others are).

usage: drawn_segments.py make KIND OUT
       drawn_segments.py check SOURCE OUTPUT

KIND is ttf ('glyf' points repeated, on and off the curve), otf ("0 0
rlineto" and curves of zeros), ufo (glif points repeated) or svg (an SVG
font with lines and curves to where they start). Every kind has the glyphs
of A to E:
  A  a square, each corner repeated
  B  one point repeated: nothing to draw
  C  a line, then a curve that leaves its start and comes back to it, then
     a line and a curve (cubic kinds) that go nowhere
  D  a square with a bulge whose points repeat: two curves that go nowhere
  E  a square with one curve that goes nowhere between two lines, as in
     WenQuanYi Zen Hei (the charstring writers keep such a lone one)
check prints, per code point, "A <zero-length segments> <one-point
subpaths> <same|differs>", where same says that the output draws what the
source draws (the same box, within a unit).
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

from fontTools.pens.basePen import BasePen
from fontTools.pens.boundsPen import BoundsPen

CODES = "ABCDE"
# The outlines as (kind, points) steps after a move, kinds "L" (line), "Q"
# (one off-curve point and the end) and "C" (two controls and the end).
OUTLINES = {
    "A": ((100, 100), [("L", [(100, 100)]), ("L", [(100, 100)]), ("L", [(100, 600)]), ("L", [(100, 600)]),
                       ("L", [(600, 600)]), ("L", [(600, 600)]), ("L", [(600, 100)]), ("L", [(600, 100)])]),
    "B": ((50, 50), [("L", [(50, 50)])] * 4),
    "C": ((100, 100), [("L", [(100, 100)]), ("L", [(100, 600)]), ("Q", [(300, 800), (100, 600)]),
                       ("L", [(100, 600)])]),
    "D": ((100, 100), [("L", [(600, 100)]), ("Q", [(700, 350), (700, 350)]), ("Q", [(700, 350), (700, 350)]),
                       ("Q", [(700, 350), (700, 350)]), ("Q", [(700, 350), (600, 600)]), ("L", [(100, 600)])]),
    "E": ((100, 100), [("L", [(600, 100)]), ("Q", [(600, 100), (600, 100)]), ("L", [(600, 600)]),
                       ("L", [(100, 600)])]),
}


def cubic(p0, kind, pts):
    """A quadratic step raised to a cubic, for the cubic formats."""
    if kind != "Q":
        return kind, pts
    (cx, cy), end = pts
    c1 = (p0[0] + 2 * (cx - p0[0]) / 3, p0[1] + 2 * (cy - p0[1]) / 3)
    c2 = (end[0] + 2 * (cx - end[0]) / 3, end[1] + 2 * (cy - end[1]) / 3)
    return "C", [c1, c2, end]


def draw(pen, code, cubics):
    start, steps = OUTLINES[code]
    pen.moveTo(start)
    at = start
    for kind, pts in steps:
        if cubics:
            kind, pts = cubic(at, kind, pts)
        if kind == "L":
            pen.lineTo(pts[0])
        elif kind == "Q":
            pen.qCurveTo(*pts)
        else:
            pen.curveTo(*pts)
        at = pts[-1]
    if code == "C" and cubics:
        # A curve of nothing but zeros besides.
        pen.curveTo(at, at, at)
    pen.closePath()


def make_ttf(out):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.ttLib.tables import ttProgram
    from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphCoordinates

    def glyph(code):
        # The points as they stand, repeats and all (a pen would merge them).
        start, steps = OUTLINES[code]
        coords, flags = [start], [1]
        for kind, pts in steps:
            for k, p in enumerate(pts):
                coords.append(p)
                flags.append(1 if k == len(pts) - 1 else 0)
        g = Glyph()
        g.numberOfContours = 1
        g.coordinates = GlyphCoordinates(coords)
        g.flags = bytearray(flags)
        g.endPtsOfContours = [len(coords) - 1]
        g.program = ttProgram.Program()
        g.program.fromBytecode(b"")
        return g

    order = [".notdef"] + list(CODES)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): c for c in CODES})
    glyphs = {c: glyph(c) for c in CODES}
    notdef = Glyph()
    notdef.numberOfContours = 0
    glyphs[".notdef"] = notdef
    fb.setupGlyf(glyphs)
    finish(fb, order, "Drawn TrueType", out)


def make_otf(out):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.misc.psCharStrings import T2CharString
    from fontTools.pens.recordingPen import RecordingPen

    def program(code):
        # Every step as it stands, "0 0 rlineto" too (a charstring pen
        # would leave those out).
        pen = RecordingPen()
        draw(pen, code, True)
        ops, at = [], (0, 0)
        for op, pts in pen.value:
            pts = [(round(x), round(y)) for x, y in pts]
            if op == "closePath":
                continue
            rel = []
            for p in pts:
                rel += [p[0] - at[0], p[1] - at[1]]
                at = p
            ops += rel + [{"moveTo": "rmoveto", "lineTo": "rlineto", "curveTo": "rrcurveto"}[op]]
        return ops

    order = [".notdef"] + list(CODES)
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): c for c in CODES})
    charstrings = {name: T2CharString(program=[700] + (program(name) if name != ".notdef" else []) + ["endchar"])
                   for name in order}
    fb.setupCFF("DrawnCff-Regular", {"FullName": "Drawn Cff"}, charstrings, {})
    finish(fb, order, "Drawn Cff", out)


def finish(fb, order, family, out):
    fb.setupHorizontalMetrics({name: (700, 0) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.save(out)


def make_ufo(out):
    import ufoLib2

    font = ufoLib2.Font()
    font.info.familyName, font.info.styleName = "Drawn Ufo", "Regular"
    font.info.unitsPerEm, font.info.ascender, font.info.descender = 1000, 800, -200
    for code in CODES:
        g = font.newGlyph(code)
        g.unicodes = [ord(code)]
        g.width = 700
        draw(g.getPen(), code, True)
    font.save(out, overwrite=True)


def make_svg(out):
    glyphs = []
    for code in CODES:
        start, steps = OUTLINES[code]
        d = "M%d %d" % start
        for kind, pts in steps:
            d += " " + kind + " ".join("%d %d" % p for p in pts)
        if code == "C":
            d += " L100 600 C100 600 100 600 100 600"
        glyphs.append('<glyph unicode="%s" glyph-name="%s" horiz-adv-x="700" d="%s Z"/>' % (code, code, d))
    with open(out, "w") as f:
        f.write('<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg"><defs>'
                '<font id="Drawn" horiz-adv-x="700"><font-face font-family="Drawn Svg" units-per-em="1000" '
                'ascent="800" descent="-200"/><missing-glyph horiz-adv-x="700"/>%s</font></defs></svg>\n'
                % "".join(glyphs))


class Degenerate(BasePen):
    """Counts the segments that go nowhere and the subpaths of one point."""

    def __init__(self):
        super().__init__(None)
        self.zero = 0
        self.lone = 0
        self.segments = None

    def _moveTo(self, p):
        self._end()
        self.at = p
        self.segments = 0

    def _lineTo(self, p):
        self.zero += p == self.at
        self.at = p
        self.segments += 1

    def _curveToOne(self, a, b, c):
        self.zero += a == b == c == self.at
        self.at = c
        self.segments += 1

    def _qCurveToOne(self, a, b):
        self.zero += a == b == self.at
        self.at = b
        self.segments += 1

    def _end(self):
        if self.segments == 0:
            self.lone += 1
        self.segments = None

    def _closePath(self):
        self._end()

    def _endPath(self):
        self._end()


def glyph_drawers(path):
    """A function drawing the glyph of a code point on a pen, per code."""
    if path.endswith(".svg"):
        from fontTools.svgLib.path import parse_path
        found = {}
        for e in ET.parse(path).iter():
            if e.tag.endswith("}glyph") and e.get("unicode") in CODES:
                found[e.get("unicode")] = e.get("d") or ""
        return {c: (lambda pen, d=found[c]: parse_path(d, pen)) for c in found}
    if path.endswith(".ufo"):
        import ufoLib2
        font = ufoLib2.Font.open(path)
        return {c: font[c].draw for c in CODES}
    if path.endswith(".pfb") or path.endswith(".pfa"):
        from fontTools.t1Lib import T1Font
        gs = T1Font(path).getGlyphSet()
        return {c: gs[c].draw for c in CODES if c in gs}
    from fontTools.ttLib import TTFont
    f = TTFont(path)
    gs, cmap = f.getGlyphSet(), f.getBestCmap()
    return {c: gs[cmap[ord(c)]].draw for c in CODES if ord(c) in cmap}


def bounds(draw):
    """The box of what the glyph draws: a point alone draws nothing."""
    pen = BoundsPen(None)
    draw(pen)
    b = pen.bounds
    return None if b is None or (b[0] == b[2] and b[1] == b[3]) else b


def check(source, output):
    wanted = glyph_drawers(source)
    got = glyph_drawers(output)
    for code in CODES:
        if code not in got:
            print(code, "missing")
            continue
        pen = Degenerate()
        got[code](pen)
        if pen.segments is not None:
            pen._end()
        a, b = bounds(wanted[code]), bounds(got[code])
        same = (a is None) == (b is None) and (a is None or all(abs(x - y) <= 1 for x, y in zip(a, b)))
        print(code, pen.zero, pen.lone, "same" if same else "differs %s %s" % (a, b))


def main():
    if sys.argv[1] == "make":
        {"ttf": make_ttf, "otf": make_otf, "ufo": make_ufo, "svg": make_svg}[sys.argv[2]](sys.argv[3])
    else:
        check(sys.argv[2], sys.argv[3])


main()
