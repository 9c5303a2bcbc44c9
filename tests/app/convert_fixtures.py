"""Fixtures and checks of the window's tests, with fontTools and ufoLib2.

  convert_fixtures.py subset SRC OUT [PSNAME]   ASCII cut of SRC, optionally renamed
  convert_fixtures.py glyphs N OUT              a TrueType font of N glyphs
  convert_fixtures.py collection OUT SRC...     a .ttc of the given fonts
  convert_fixtures.py damage-face TTC N         face N of TTC with a table directory nobody can read
  convert_fixtures.py overlapping-ufo OUT       a UFO whose glyph "huge" overlaps beyond the coordinate range
  convert_fixtures.py named OUT FAMILY FULL PS   a small font with these names (Python escapes: \\x7f)
  convert_fixtures.py colr SRC OUT              SRC with two COLR layers on each glyph that has an outline
  convert_fixtures.py names FILE                one line per name record: platform, name ID, the text escaped
  convert_fixtures.py check FILE...             one line per file: what fontTools reads in it
"""

import struct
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


def named(out, family, full, ps_name):
    """A font whose family, full and PostScript names are given, in both
    the Mac and the Windows records, the style name left empty, as in the
    web-font kit of Roboto Condensed that fonts-roboto-fontface ships."""
    order = [".notdef", "A"]
    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((100, 700))
    pen.lineTo((500, 700))
    pen.closePath()
    builder.setupGlyf({g: pen.glyph() for g in order})
    builder.setupHorizontalMetrics({g: (600, 100) for g in order})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": family, "styleName": "", "fullName": full, "psName": ps_name})
    builder.setupOS2()
    builder.setupPost()
    builder.save(out)


def colr(src, out):
    """Every glyph with an outline drawn in two colours: itself in red over
    a grey copy of the full stop, as a colour font made from a plain one."""
    from fontTools.colorLib.builder import buildCOLR, buildCPAL

    font = TTFont(src)
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    shadow = font.getBestCmap().get(0x2E, order[1])
    layers = {g: [(shadow, 1), (g, 0)] for g in order if glyf[g].numberOfContours != 0 and g != shadow}
    font["COLR"] = buildCOLR(layers, version=0)
    font["CPAL"] = buildCPAL([[(0.8, 0.1, 0.1, 1.0), (0.5, 0.5, 0.5, 1.0)]])
    font.save(out)


def names(path):
    for record in TTFont(path)["name"].names:
        text = record.toUnicode().encode("unicode_escape").decode("ascii")
        print("%d %d %s" % (record.platformID, record.nameID, text))


def collection(out, sources):
    ttc = TTCollection()
    ttc.fonts = [TTFont(s) for s in sources]
    ttc.save(out)


def damage_face(path, face):
    with open(path, "r+b") as f:
        data = f.read(12 + 4 * (face + 1))
        count = struct.unpack(">I", data[8:12])[0]
        if face >= count:
            sys.exit("%s has %d faces" % (path, count))
        offset = struct.unpack(">I", data[12 + 4 * face:16 + 4 * face])[0]
        # No sfnt version and more tables than the file can hold.
        f.seek(offset)
        f.write(struct.pack(">IH", 0xDEADBEEF, 0xFFFF))


def overlapping_ufo(out):
    import ufoLib2

    font = ufoLib2.Font()
    font.info.familyName = "Overlap"
    font.info.styleName = "Regular"
    font.info.unitsPerEm = 1000
    font.info.ascender = 800
    font.info.descender = -200

    def square(pen, x0, y0, x1, y1):
        pen.moveTo((x0, y0))
        pen.lineTo((x1, y0))
        pen.lineTo((x1, y1))
        pen.lineTo((x0, y1))
        pen.closePath()

    for name, unicode, squares in (
        ("A", 0x41, [(100, 0, 500, 700)]),
        ("huge", 0x42, [(0, 0, 2e12, 100), (100, 0, 300, 300)]),
    ):
        glyph = font.newGlyph(name)
        glyph.unicodes = [unicode]
        glyph.width = 600
        pen = glyph.getPen()
        for box in squares:
            square(pen, *box)
    font.save(out, overwrite=True)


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
    elif argv[1] == "damage-face":
        damage_face(argv[2], int(argv[3]))
    elif argv[1] == "overlapping-ufo":
        overlapping_ufo(argv[2])
    elif argv[1] == "named":
        texts = [arg.encode("utf-8").decode("unicode_escape") for arg in argv[3:6]]
        named(argv[2], *texts)
    elif argv[1] == "colr":
        colr(argv[2], argv[3])
    elif argv[1] == "names":
        names(argv[2])
    elif argv[1] == "check":
        for path in argv[2:]:
            print(check(path))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
