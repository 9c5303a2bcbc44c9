#!/usr/bin/python3
"""Outlines and seac components of a Type 1 font as fontTools' t1Lib reads
them, in the "contour" and "component" line format of kestrel-dev dump-model
--detail (glyph index left out): an independent reading to compare with."""
import sys

from fontTools.pens.recordingPen import RecordingPen
from fontTools.t1Lib import T1Font


def number(v):
    text = "%.10g" % v
    return "0" if text == "-0" else text


def main(path):
    font = T1Font(path)
    glyphs = font.getGlyphSet()
    out = []
    for name in font["CharStrings"].keys():
        pen = RecordingPen()
        glyphs[name].draw(pen)
        nodes = []
        for op, args in pen.value:
            if op == "moveTo":
                nodes = ["M %s %s" % tuple(map(number, args[0]))]
            elif op == "lineTo":
                nodes.append("L %s %s" % tuple(map(number, args[0])))
            elif op == "curveTo":
                c1, c2, p = args
                nodes += ["C %s %s" % tuple(map(number, c1)), "C %s %s" % tuple(map(number, c2)),
                          "L %s %s" % tuple(map(number, p))]
            elif op in ("closePath", "endPath"):
                if op == "closePath" and nodes:
                    out.append("contour\t%s\t%s" % (name, " ".join(nodes)))
                nodes = []
            elif op == "addComponent":
                base, matrix = args
                out.append("component\t%s\t%s %s %s" % (name, base, number(matrix[4]), number(matrix[5])))
    for line in sorted(out):
        print(line)


if __name__ == "__main__":
    main(sys.argv[1])
