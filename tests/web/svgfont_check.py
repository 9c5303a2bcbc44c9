#!/usr/bin/python3
"""Checks an SVG font as Kestrel reads it against the font's .ttf sibling.

usage: svgfont_check.py KESTREL_DEV FONT.svg SIBLING.ttf [--allow N] [--allow-fonttools M]

The SVG font is converted to .otf by kestrel-dev; then, for every glyph the
sibling encodes, the converted glyph must have the sibling's advance, its
bounds within 1 unit and its area within 0.5 %. Independently, the bounds
must lie within 1 unit of fontTools.svgLib's reading of the glyph's "d".
Exit status 0 when at most N glyphs (default 0) differ from the sibling
and at most M from fontTools' reading (fontTools reflects the previous
control point for a "T" after a line, where SVG uses the current point:
fontawesome's "leaf").
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

from fontTools.pens.areaPen import AreaPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.svgLib.path import parse_path
from fontTools.ttLib import TTFont


def bounds(glyphset, name):
    pen = BoundsPen(glyphset)
    glyphset[name].draw(pen)
    b = pen.bounds
    return None if b is None or (b[0] == b[2] and b[1] == b[3]) else b


def area(glyphset, name):
    pen = AreaPen(glyphset)
    glyphset[name].draw(pen)
    return abs(pen.value)


def near(a, b, tolerance):
    if a is None or b is None:
        return a is None and b is None
    return max(abs(x - y) for x, y in zip(a, b)) <= tolerance


def main():
    args = sys.argv[1:]
    allow, allowFontTools = 0, 0
    if "--allow-fonttools" in args:
        i = args.index("--allow-fonttools")
        allowFontTools = int(args[i + 1])
        del args[i:i + 2]
    if "--allow" in args:
        i = args.index("--allow")
        allow = int(args[i + 1])
        del args[i:i + 2]
    dev, svg, sibling = args
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "read.otf")
        subprocess.run([dev, "convert", svg, out], check=True, stdout=subprocess.DEVNULL)
        ours = TTFont(out)
        theirs = TTFont(sibling)
        ourMap, theirMap = ours.getBestCmap(), theirs.getBestCmap()
        ourSet, theirSet = ours.getGlyphSet(), theirs.getGlyphSet()

        # The "d" of each encoded SVG glyph, as fontTools reads it.
        paths = {}
        for element in ET.parse(svg).iter():
            if element.tag.split("}")[-1] != "glyph":
                continue
            text = element.get("unicode")
            if text and len(text) == 1:
                paths.setdefault(ord(text), element.get("d") or "")

        differ, svgDiffer, compared = [], [], 0
        for code, theirName in sorted(theirMap.items()):
            if code not in paths:
                continue
            compared += 1
            name = ourMap.get(code)
            if name is None:
                differ.append("U+%04X missing" % code)
                continue
            if ourSet[name].width != theirSet[theirName].width:
                differ.append("U+%04X advance %s, sibling %s" % (code, ourSet[name].width, theirSet[theirName].width))
            b, tb = bounds(ourSet, name), bounds(theirSet, theirName)
            if not near(b, tb, 1):
                differ.append("U+%04X bounds %s, sibling %s" % (code, b, tb))
            a, ta = area(ourSet, name), area(theirSet, theirName)
            if abs(a - ta) > 0.005 * ta + 1:
                differ.append("U+%04X area %.1f, sibling %.1f" % (code, a, ta))
            pen = BoundsPen(None)
            parse_path(paths[code], pen)
            fb = pen.bounds
            if fb is not None and fb[0] == fb[2] and fb[1] == fb[3]:
                fb = None
            if not near(b, fb, 1):
                svgDiffer.append("U+%04X bounds %s, fontTools %s" % (code, b, fb))
    for line in differ + svgDiffer:
        print(line)
    print("%d glyphs compared, %d differ from the sibling, %d from fontTools" % (compared, len(differ), len(svgDiffer)))
    return 0 if compared > 0 and len(differ) <= allow and len(svgDiffer) <= allowFontTools else 1


if __name__ == "__main__":
    sys.exit(main())
