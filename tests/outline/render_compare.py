#!/usr/bin/python3
"""Renders the glyphs of a source font and of fonts made from it by overlap
removal with FreeType, and compares the pictures (not run by the tests).

usage: render_compare.py SOURCE RESULT [RESULT ...] [--ppem N]

Overlapping contours fill with the non-zero rule, so a correct removal
renders like its source. Glyphs are matched by name, else by character.
For each result: the glyphs whose grey pictures differ from the source's by
more than 1 % and by more than 5 % of the source's ink, and the worst ones.
Needs python3-freetype.
"""

import sys

import freetype
import numpy
from fontTools.ttLib import TTFont


def render(face, index, ppem):
    face.set_pixel_sizes(0, ppem)
    face.load_glyph(index, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_RENDER)
    bitmap = face.glyph.bitmap
    image = numpy.array(bitmap.buffer, dtype=float).reshape(bitmap.rows, bitmap.width) if bitmap.rows else None
    return image, face.glyph.bitmap_left, face.glyph.bitmap_top


def place(image, left, top, size, origin):
    canvas = numpy.zeros((size, size))
    if image is None:
        return canvas
    y0 = origin - top
    x0 = origin + left
    rows, cols = image.shape
    ys, xs = max(0, y0), max(0, x0)
    ye, xe = min(size, y0 + rows), min(size, x0 + cols)
    if ye > ys and xe > xs:
        canvas[ys:ye, xs:xe] = image[ys - y0:ye - y0, xs - x0:xe - x0]
    return canvas


def main(argv):
    ppem = 64
    paths = []
    i = 0
    while i < len(argv):
        if argv[i] == "--ppem":
            ppem = int(argv[i + 1])
            i += 2
        else:
            paths.append(argv[i])
            i += 1
    if len(paths) < 2:
        print(__doc__)
        return 2
    src = TTFont(paths[0])
    srcOrder = src.getGlyphOrder()
    codes = {}
    for code, name in src.getBestCmap().items():
        codes.setdefault(name, code)
    srcFace = freetype.Face(paths[0])
    size, origin = 4 * ppem, 2 * ppem
    for path in paths[1:]:
        res = TTFont(path)
        resIndex = {n: k for k, n in enumerate(res.getGlyphOrder())}
        resCmap = res.getBestCmap()
        face = freetype.Face(path)
        over1 = over5 = compared = 0
        worst = []
        for k, name in enumerate(srcOrder):
            other = name if name in resIndex else resCmap.get(codes.get(name))
            if other is None or other not in resIndex:
                continue
            a = place(*render(srcFace, k, ppem), size, origin)
            b = place(*render(face, resIndex[other], ppem), size, origin)
            ink = a.sum()
            if ink == 0:
                continue
            compared += 1
            diff = numpy.abs(a - b).sum() / ink
            over1 += diff > 0.01
            over5 += diff > 0.05
            worst.append((diff, name))
        worst.sort(reverse=True)
        print(f"{path}: {compared} glyphs compared at {ppem} ppem; differing by more than 1 %: {over1}, "
              f"by more than 5 %: {over5}; worst: " + ", ".join(f"{n} {d:.1%}" for d, n in worst[:5]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
