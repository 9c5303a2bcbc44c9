"""Builds an OpenType font from an SVG font's glyph paths, so that FreeType
can render what an SVG renderer fills (the non-zero rule, the d attribute of
each <glyph> element, in the font's own units with y up).

usage: svg_font_to_otf.py IN.svg OUT.otf
"""
import re
import sys
import xml.etree.ElementTree as ET

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.svgLib.path import parse_path

SVG = "{http://www.w3.org/2000/svg}"


def main(source, target):
    root = ET.parse(source).getroot()
    font = root.find(f".//{SVG}font")
    face = font.find(f"{SVG}font-face")
    upm = int(float(face.get("units-per-em", "1000")))
    default_advance = float(font.get("horiz-adv-x", "0"))
    order, charstrings, advances, cmap = [".notdef"], {}, {}, {}

    def draw(element, name):
        advance = float(element.get("horiz-adv-x", default_advance))
        pen = T2CharStringPen(advance, None)
        d = element.get("d")
        if d:
            parse_path(d, pen)
        charstrings[name] = pen.getCharString()
        advances[name] = (round(advance), 0)

    missing = font.find(f"{SVG}missing-glyph")
    if missing is not None:
        draw(missing, ".notdef")
    else:
        charstrings[".notdef"] = T2CharStringPen(0, None).getCharString()
        advances[".notdef"] = (0, 0)
    for k, glyph in enumerate(font.findall(f"{SVG}glyph")):
        unicode = glyph.get("unicode")
        name = "g%d" % k
        order.append(name)
        draw(glyph, name)
        if unicode and len(unicode) == 1:
            cmap.setdefault(ord(unicode), name)
    builder = FontBuilder(upm, isTTF=False)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(cmap)
    builder.setupCFF("SvgCheck", {"FullName": "SvgCheck"}, charstrings, {})
    builder.setupHorizontalMetrics(advances)
    builder.setupHorizontalHeader(ascent=upm, descent=0)
    builder.setupNameTable({"familyName": "SvgCheck", "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    builder.save(target)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
