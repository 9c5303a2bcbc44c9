"""Fixtures and checks of the conversion tests, with fontTools.

  convert_fixtures.py subset SRC OUT [PSNAME]   ASCII cut of SRC, optionally renamed
  convert_fixtures.py glyphs N OUT              a TrueType font of N glyphs
  convert_fixtures.py collection OUT SRC...     a .ttc of the given fonts
  convert_fixtures.py check FILE...             one line per file: what fontTools reads in it
"""

import sys

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection


def cut(src, out, ps_name=None):
    font = TTFont(src)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.layout_features = []
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=range(0x20, 0x7F))
    subsetter.subset(font)
    if ps_name is not None:
        name = font["name"]
        for record in list(name.names):
            if record.nameID == 6:
                name.names.remove(record)
        name.setName(ps_name, 6, 3, 1, 0x409)
    font.save(out)


def glyphs(count, out):
    order = [".notdef"] + ["g%05d" % i for i in range(1, count)]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({0x41: order[1]})
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.lineTo((500, 0))
    pen.closePath()
    box = pen.glyph()
    builder.setupGlyf({g: box for g in order})
    builder.setupHorizontalMetrics({g: (600, 100) for g in order})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Many", "styleName": "Regular", "psName": "Many-%d" % count})
    builder.setupOS2()
    builder.setupPost()
    builder.save(out)


def collection(out, sources):
    ttc = TTCollection()
    ttc.fonts = [TTFont(s) for s in sources]
    ttc.save(out)


def check(path):
    lower = path.lower()
    if lower.endswith((".ttf", ".otf")):
        font = TTFont(path)
        unique = font["name"].getDebugName(3)
        return "%s tables=%s id=%s" % (path, ",".join(sorted(font.keys())), unique)
    if lower.endswith((".pfb", ".pfa")):
        from fontTools import t1Lib

        font = t1Lib.T1Font(path)
        font.parse()
        return "%s FontName=%s glyphs=%d" % (path, font["FontName"], len(font["CharStrings"]))
    if lower.endswith(".afm"):
        from fontTools import afmLib

        afm = afmLib.AFM(path)
        return "%s FontName=%s chars=%d" % (path, afm.FontName, len(afm.chars()))
    return "%s unread" % path


def main(argv):
    if argv[1] == "subset":
        cut(argv[2], argv[3], argv[4] if len(argv) > 4 else None)
    elif argv[1] == "glyphs":
        glyphs(int(argv[2]), argv[3])
    elif argv[1] == "collection":
        collection(argv[2], argv[3:])
    elif argv[1] == "check":
        for path in argv[2:]:
            print(check(path))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
