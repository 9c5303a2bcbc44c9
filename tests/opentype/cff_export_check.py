"""Compares an .otf written by kestrel-dev with its source font, through fontTools.

usage: cff_export_check.py SOURCE OUTPUT [--boxes] [--names]
       cff_export_check.py make-font OUT COUNT   a TrueType font of COUNT
                                                 glyphs (a bar each, of its
                                                 own width), for fonts past
                                                 the CID-keyed threshold

Prints one "key: value" line per fact; the C++ test reads them.
  sfnt            the output's sfnt version tag
  keyed           "cid" or "name"
  glyphs          glyph counts of source and output
  charstrings     how many CFF charstrings fontTools decompiled and drew
  advances        how many advance widths differ from the source
  boxes           (--boxes) how many glyph boxes (in whole units) differ by more
                  than 1 unit
  names           (--names) "same" when the glyph orders carry the same names
  private         the Private DICT keys, sorted
"""
import math
import sys

from fontTools.pens.basePen import NullPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont


def outline_bounds(glyph_set, name):
    """Bounds of what the glyph draws: a contour of a lone point draws
    nothing (TrueType fonts keep such points for their instructions)."""
    rec = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(rec)
    pen = BoundsPen(None)
    contour = []
    for op, args in rec.value + [("moveTo", None)]:
        if op == "moveTo" and contour:
            if any(o not in ("moveTo", "closePath", "endPath") for o, _ in contour):
                for o, a in contour:
                    getattr(pen, o)(*a)
            contour = []
        if args is not None:
            contour.append((op, args))
    return pen.bounds


def font_box(bounds):
    """The box as a font stores it: whole units around the outline."""
    if bounds is None:
        return None
    x0, y0, x1, y1 = bounds
    return (math.floor(x0), math.floor(y0), math.ceil(x1), math.ceil(y1))


def make_font(out, count):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    names = [".notdef"] + ["g%05d" % i for i in range(1, count)]
    glyphs, metrics = {}, {}
    for i, name in enumerate(names):
        pen = TTGlyphPen(None)
        width = 200 + i % 300
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((width - 50, 700))
        pen.lineTo((width - 50, 0))
        pen.closePath()
        glyphs[name] = pen.glyph()
        metrics[name] = (width, 50)
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({0x4E00 + i: name for i, name in enumerate(names[1:])})
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Many", "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    builder.save(out)


def main():
    if sys.argv[1] == "make-font":
        make_font(sys.argv[2], int(sys.argv[3]))
        return
    source, output = TTFont(sys.argv[1]), TTFont(sys.argv[2])
    flags = set(sys.argv[3:])
    print("sfnt:", output.sfntVersion)
    cff = output["CFF "].cff
    top = cff[cff.fontNames[0]]
    cid = hasattr(top, "ROS")
    print("keyed:", "cid" if cid else "name")
    src_order, out_order = source.getGlyphOrder(), output.getGlyphOrder()
    print("glyphs:", len(src_order), len(out_order))

    drawn = 0
    charstrings = top.CharStrings
    for name in top.charset:
        charstrings[name].draw(NullPen())
        drawn += 1
    print("charstrings:", drawn)

    src_hmtx, out_hmtx = source["hmtx"], output["hmtx"]
    print("advances:", sum(1 for a, b in zip(src_order, out_order) if src_hmtx[a][0] != out_hmtx[b][0]))

    if "--boxes" in flags:
        src_set, out_set = source.getGlyphSet(), output.getGlyphSet()
        differ = 0
        for a, b in zip(src_order, out_order):
            b1, b2 = font_box(outline_bounds(src_set, a)), font_box(outline_bounds(out_set, b))
            if (b1 is None) != (b2 is None) or (b1 and max(abs(x - y) for x, y in zip(b1, b2)) > 1):
                differ += 1
                if differ <= 3:
                    print("box-differs:", a, b1, b2)
        print("boxes:", differ)
    if "--names" in flags:
        print("names:", "same" if src_order == out_order else "different")

    private = top.FDArray[0].Private if cid else top.Private
    print("private:", " ".join(sorted(private.rawDict)))


if __name__ == "__main__":
    main()
