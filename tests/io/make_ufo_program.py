#!/usr/bin/python3
"""Writes, with ufoLib2, a small quadratic UFO whose libs carry TrueType
hinting: the font's zones and stems ("com.marwick.tthinting") and a glyph
program ("com.marwick.ttprogram") for the glyph "o" naming its points.
"plain" has the same outline and no program. Lib data is written as
ufoLib2 writes bytes: base64 in a "data" element.

usage: make_ufo_program.py OUT.ufo
"""
import os
import shutil
import sys

import ufoLib2
from ufoLib2.objects import Contour, Point

FONT_HINTING = (
    '<tthinting stemsnaplimit="68" codeppm="0" zoneppm="48"><zones>'
    '<zone location="bottom" position="0" width="-12" name="base"/>'
    '<zone position="700" width="12" name="cap"/></zones><stems>'
    '<stem orientation="vertical" width="80" name="v"/>'
    '<stem width="60" name="h"/></stems></tthinting>')

PROGRAM = (
    '<ttProgram>'
    '<ttc code="alignb" point="bottom" zone="base"/>'
    '<ttc code="alignt" point="top" zone="cap"/>'
    '<ttc code="doublev" point1="innerBottom" point2="bottom" stem="h"/>'
    '<ttc code="singlev" point1="top" point2="innerTop" stem="h" align="round"/>'
    '<ttc code="alignh" point="left" align="round"/>'
    '<ttc code="singleh" point1="left" point2="innerLeft" stem="v" align="round"/>'
    '<ttc code="singleh" point1="left" point2="right" round="true"/>'
    '<ttc code="singleh" point1="right" point2="innerRight" stem="v" align="round"/>'
    '<ttc code="mdeltav" point="innerTop" delta="-1" ppm1="12" ppm2="14"/>'
    '</ttProgram>')


def ring(outer):
    """A quadratic ring, outer clockwise and inner counter-clockwise as
    TrueType outlines run, with named extreme points."""
    if outer:
        x0, y0, x1, y1, names = 40, 0, 560, 700, ("bottom", "left", "top", "right")
    else:
        x0, y0, x1, y1, names = 120, 60, 480, 640, ("innerBottom", "innerLeft", "innerTop", "innerRight")
    mx, my = (x0 + x1) // 2, (y0 + y1) // 2
    on = [(mx, y0), (x0, my), (mx, y1), (x1, my)]
    off = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    if not outer:
        on = [on[0], on[3], on[2], on[1]]
        off = [(x1, y0), (x1, y1), (x0, y1), (x0, y0)]
        names = (names[0], names[3], names[2], names[1])
    points = []
    for i in range(4):
        points.append(Point(*on[i], type="qcurve", name=names[i]))
        points.append(Point(*off[i]))
    return Contour(points=points)


def main():
    out = sys.argv[1]
    if os.path.exists(out):
        shutil.rmtree(out)
    font = ufoLib2.Font()
    font.info.familyName = "Program Test"
    font.info.styleName = "Regular"
    font.info.unitsPerEm = 1000
    font.info.ascender = 750
    font.info.descender = -250
    font.info.capHeight = 700
    font.info.xHeight = 500
    font.lib["com.marwick.tthinting"] = FONT_HINTING.encode()
    notdef = font.newGlyph(".notdef")
    notdef.width = 500
    for name, code, program in (("o", 0x6F, True), ("plain", 0x70, False)):
        glyph = font.newGlyph(name)
        glyph.width = 600
        glyph.unicodes = [code]
        glyph.contours.append(ring(True))
        glyph.contours.append(ring(False))
        if program:
            glyph.lib["com.marwick.ttprogram"] = PROGRAM.encode()
    font.save(out)


if __name__ == "__main__":
    main()
