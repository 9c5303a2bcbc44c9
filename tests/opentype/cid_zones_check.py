#!/usr/bin/python3
"""Checks the alignment zones of a CFF font converted from a CID-keyed one.

usage: cid_zones_check.py SOURCE FACE OUTPUT
Prints "blues:" and "other:" with the output's BlueValues and OtherBlues
(of its one Private DICT, or of every font DICT's when they differ),
"ordered:" yes when each array rises and no two of its zones overlap, and
"hinted:" with the Latin characters whose FreeType hinted rendering (11 to
18 pixels per em) differs from the source's, "same" when none does.
"""
import sys

import freetype
from fontTools.ttLib import TTFont

LATIN = "xzaeoHEOT"


def privates(font):
    top = font["CFF "].cff.topDictIndex[0]
    if hasattr(top, "FDArray"):
        return [fd.Private for fd in top.FDArray]
    return [top.Private]


def ordered(values):
    return all(a < b if i % 2 else a <= b for i, (a, b) in enumerate(zip(values, values[1:])))


def renderings(path, face_index):
    face = freetype.Face(path, face_index)
    seen = {}
    for ppem in range(11, 19):
        face.set_pixel_sizes(0, ppem)
        for ch in LATIN:
            face.load_char(ch, freetype.FT_LOAD_RENDER | freetype.FT_LOAD_TARGET_NORMAL)
            bitmap = face.glyph.bitmap
            seen[(ch, ppem)] = (face.glyph.bitmap_top, bitmap.rows, bytes(bitmap.buffer))
    return seen


def main():
    source, face, output = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    dicts = privates(TTFont(output, lazy=True))
    blues = {tuple(getattr(p, "BlueValues", [])) for p in dicts}
    other = {tuple(getattr(p, "OtherBlues", [])) for p in dicts}
    print("blues:", " | ".join(" ".join(str(v) for v in b) for b in sorted(blues)))
    print("other:", " | ".join(" ".join(str(v) for v in o) for o in sorted(other)))
    print("ordered:", "yes" if all(ordered(list(v)) for v in blues | other) else "no")
    want, got = renderings(source, face), renderings(output, 0)
    differ = sorted({key[0] for key in want if want[key] != got[key]})
    print("hinted:", " ".join(differ) if differ else "same")


main()
