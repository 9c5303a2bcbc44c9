"""What fontTools reads from a TrueType font, in the line format of
`kestrel-dev dump-model`, for the import comparison tests.

usage: model_reference.py FONT [FACE]

Lines: "post<TAB>format<TAB>N", "glyphs<TAB>count<TAB>N", then per glyph
"glyph<TAB>index<TAB>name<TAB>codes<TAB>advance<TAB>box<TAB>outline<TAB>
components": the code points in ascending hex joined by ",", "-" for none;
the box the glyph record stores and the box of a simple glyph's outline
as the import builds it, each as "xMin yMin xMax yMax" or "-" for none; the component glyph names
joined by ",", "-" for none.
"""

import sys

from fontTools.ttLib import TTFont


def outline_box(glyph, lsb):
    """The import's native outline keeps contours of three or more points
    (one- and two-point contours are hinting anchors, not shapes) and
    places the outline at the hmtx side bearing: x moves by lsb - xMin."""
    shift = lsb - glyph.xMin
    points = []
    start = 0
    for end in glyph.endPtsOfContours:
        if end - start >= 2:
            points.extend(glyph.coordinates[start:end + 1])
        start = end + 1
    if not points:
        return "-"
    xs = [p[0] + shift for p in points]
    ys = [p[1] for p in points]
    return "%d %d %d %d" % (min(xs), min(ys), max(xs), max(ys))


def write_style(font, out):
    """Style names, metrics and hinting data that the import takes over
    unchanged, as dump-model prints them."""
    name = font["name"]

    def text(*ids):
        for i in ids:
            value = name.getDebugName(i)
            if value:
                return value.lstrip(" \t\r\n")
        return None

    names = {"family": text(16, 1), "style": text(17, 2), "legacyFamily": text(1), "legacyStyle": text(2),
             "fullName": text(4), "postScriptName": text(6)}
    for key, value in names.items():
        if value is not None:
            out.write("name\t%s\t%s\n" % (key, value))

    os2, post, head = font["OS/2"], font["post"], font["head"]
    metrics = {"unitsPerEm": head.unitsPerEm, "ascender": os2.sTypoAscender, "descender": os2.sTypoDescender,
               "lineGap": os2.sTypoLineGap, "safeTop": os2.usWinAscent, "safeBottom": os2.usWinDescent,
               "weightClass": os2.usWeightClass, "widthClass": os2.usWidthClass,
               "italicAngle": post.italicAngle, "underlinePosition": post.underlinePosition,
               "underlineThickness": post.underlineThickness}
    for key, value in metrics.items():
        out.write("metric\t%s\t%s\n" % (key, "%.10g" % value))

    for tag, key in (("cvt ", "cvt"), ("fpgm", "fpgm"), ("prep", "prep")):
        out.write("hinting\t%s\t%d\n" % (key, len(font.getTableData(tag)) if tag in font else 0))
    maxp = font["maxp"]
    out.write("hinting\tmaxp\t%d %d %d %d %d %d\n" % (
        maxp.maxZones, maxp.maxTwilightPoints, maxp.maxStorage, maxp.maxFunctionDefs,
        maxp.maxInstructionDefs, maxp.maxStackElements))

    pairs = set()
    if "kern" in font:
        for subtable in font["kern"].kernTables:
            if getattr(subtable, "format", None) == 0:
                pairs.update(subtable.kernTable.keys())
    out.write("kerning\tpairs\t%d\n" % len(pairs))


def main():
    path = sys.argv[1]
    face = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    font = TTFont(path, fontNumber=face, lazy=False)
    order = font.getGlyphOrder()
    glyf = font["glyf"]
    hmtx = font["hmtx"]

    codes = {}
    for code, name in font.getBestCmap().items():
        codes.setdefault(name, []).append(code)

    out = sys.stdout
    out.write("post\tformat\t%s\n" % font["post"].formatType)
    write_style(font, out)
    out.write("glyphs\tcount\t%d\n" % len(order))
    for index, name in enumerate(order):
        glyph = glyf[name]
        box = outline = components = "-"
        if glyph.numberOfContours != 0:
            box = "%d %d %d %d" % (glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax)
        if glyph.isComposite():
            components = ",".join(c.glyphName for c in glyph.components)
        elif glyph.numberOfContours > 0:
            outline = outline_box(glyph, hmtx[name][1])
        text = ",".join("%04X" % c for c in sorted(codes.get(name, []))) or "-"
        out.write("glyph\t%d\t%s\t%s\t%d\t%s\t%s\t%s\n"
                  % (index, name, text, hmtx[name][0], box, outline, components))


if __name__ == "__main__":
    main()
