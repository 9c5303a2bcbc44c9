"""Small fonts whose SVG and AFM outputs would repeat what they state once.

usage: repeats_fixture.py many-codes OUT CODES POINTS
       repeats_fixture.py class-lists OUT CLASSES MEMBERS

many-codes: a TrueType font whose one drawn glyph (a contour of POINTS
points) is what a format 13 'cmap' subtable maps CODES code points to,
from U+4E00 on: a few hundred bytes of input for every code point.
class-lists: a TrueType font of CLASSES x MEMBERS encoded glyphs (from
U+4E00 on), whose GPOS 'kern' is one class subtable kerning each of its
CLASSES classes against each (the same classes on both sides), every cell
a value of its own.
"""
import math
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

FIRST = 0x4E00


def star(points):
    pen = TTGlyphPen(None)
    for i in range(points):
        angle = 2 * math.pi * i / points
        radius = 450 if i % 2 else 250
        point = (500 + round(radius * math.cos(angle)), 350 + round(radius * math.sin(angle)))
        if i == 0:
            pen.moveTo(point)
        else:
            pen.lineTo(point)
    pen.closePath()
    return pen.glyph()


def build(order, cmap, glyphs):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (1000, 0) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Repeats", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost(keepGlyphNames=False)
    return fb


def many_codes(out, codes, points):
    empty = TTGlyphPen(None).glyph()
    fb = build([".notdef", "shape"], {FIRST: "shape"}, {".notdef": empty, "shape": star(points)})
    # One format 13 subtable: every code point of the range to the glyph.
    many = CmapSubtable.newSubtable(13)
    many.platformID, many.platEncID, many.language = 3, 10, 0
    many.cmap = {FIRST + i: "shape" for i in range(codes)}
    fb.font["cmap"].tables = [many]
    fb.save(out)


def class_lists(out, classes, members):
    names = ["g%05d" % i for i in range(1, classes * members + 1)]
    empty = TTGlyphPen(None).glyph()
    glyphs = {name: empty for name in names}
    glyphs[".notdef"] = empty
    fb = build([".notdef"] + names, {FIRST + i: name for i, name in enumerate(names)}, glyphs)
    groups = ["@C%d = [%s];" % (c, " ".join(names[c * members:(c + 1) * members])) for c in range(classes)]
    rules = ["pos @C%d @C%d %d;" % (l, r, -(1 + l * classes + r)) for l in range(classes) for r in range(classes)]
    addOpenTypeFeaturesFromString(fb.font, """
        languagesystem DFLT dflt;
        %s
        feature kern { %s } kern;
    """ % ("\n".join(groups), "\n".join(rules)))
    fb.save(out)


def main():
    command = sys.argv[1]
    if command == "many-codes":
        many_codes(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "class-lists":
        class_lists(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
