#!/usr/bin/python3
"""Bitmap font pages drawn from a real font, and their traced outlines
checked against that font's own.

usage: bmfont_check.py make FOLDER FONT PIXELS PAGE [TEXT]
       bmfont_check.py check FOLDER OUTPUT [TOLERANCE]

make: FreeType (unhinted, anti-aliased) draws each character of TEXT
(default: printable ASCII) at PIXELS per em into FOLDER/page.png, packed
in rows as a bitmap font writer packs them, and writes the descriptor
FOLDER/font.txt with each character's cell, offsets and advance, and
FOLDER/expected.json with each character's outline from FONT in pixels.
PAGE says how the page holds its glyphs and what the descriptor says:
  white    white glyphs, coverage in alpha (alphaChnl=0, colours set to
           one), as a bitmap font writer makes them for tinting
  fringe   white glyphs whose anti-aliased edge is grey (the colour
           premultiplied by the coverage), no channel keys
  rgb      white glyphs on an opaque black page, the coverage in the
           colours (alphaChnl=4, colours 0)
  packed   four characters on one cell, one per channel (chnl 1, 2, 4, 8)
  dark     black glyphs on an opaque white page, no channel keys
  grey     the white page saved in 8-bit grey without alpha (white
           glyphs on black) with the white page's keys, as bitmap font
           writers save their 8-bit pages

check: OUTPUT (.ttf, .otf, .svg, .pfb or .pfa) converted from the
descriptor. Every character whose cell has a pixel of at least half
coverage has contours there, and their box lies within TOLERANCE pixels
(default 1.5) of the drawing font's outline box on each side. At a
tolerance of 2 pixels or less (large sizes) the contours are as many as the
outline's and their area is 60 % to 115 % of the outline's: the trace runs
through the centres of the edge pixels, half a pixel inside a thin stroke,
and its curves may bow out by the fitting tolerance. Above it (small sizes)
only the box is compared: a stroke one pixel thin may trace as a flat
contour on an em of as many units as pixels.

Prints one line per failure and a summary; exit status 1 on failure.
"""

import json
import os
import re
import sys

import freetype
from fontTools.agl import toUnicode
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont
from PIL import Image

PADDING = 2


def outline_in_pixels(font_path, code, pixels):
    """Area and box of the glyph's outline scaled to `pixels` per em."""
    font = TTFont(font_path)
    name = font.getBestCmap().get(code)
    if name is None:
        return None
    scale = pixels / font["head"].unitsPerEm
    glyphs = font.getGlyphSet()
    area, bounds, recording = AreaPen(glyphs), BoundsPen(glyphs), RecordingPen()
    glyphs[name].draw(TransformPen(area, (scale, 0, 0, scale, 0, 0)))
    glyphs[name].draw(TransformPen(bounds, (scale, 0, 0, scale, 0, 0)))
    glyphs[name].draw(recording)
    return {"area": abs(area.value), "box": bounds.bounds, "contours": contour_count(recording)}


def contour_count(recording):
    return sum(1 for op, _ in recording.value if op in ("closePath", "endPath"))


def make(folder, font_path, pixels, page, text):
    face = freetype.Face(font_path)
    face.set_pixel_sizes(0, pixels)
    ascender = round(face.size.ascender / 64)
    line_height = round(face.size.height / 64)
    cells = []
    for ch in text:
        face.load_char(ch, freetype.FT_LOAD_RENDER | freetype.FT_LOAD_NO_HINTING)
        g = face.glyph
        b = g.bitmap
        coverage = [[b.buffer[y * b.pitch + x] for x in range(b.width)] for y in range(b.rows)]
        cells.append({"code": ord(ch), "w": b.width, "h": b.rows, "left": g.bitmap_left, "top": g.bitmap_top,
                      "advance": round(g.advance.x / 64), "coverage": coverage})
    width = 256
    while True:
        # Shelves left to right; packed pages put four characters on a cell.
        x = y = shelf = 0
        groups = [cells[i:i + 4] for i in range(0, len(cells), 4)] if page == "packed" else [[c] for c in cells]
        for group in groups:
            w = max(c["w"] for c in group) + PADDING
            h = max(c["h"] for c in group) + PADDING
            if x + w > width:
                x, y, shelf = 0, y + shelf, 0
            for c in group:
                c["x"], c["y"] = x, y
            x += w
            shelf = max(shelf, h)
        height = y + shelf
        if height <= width:
            break
        width *= 2
    if page in ("white", "packed"):
        background = (255, 255, 255, 0) if page == "white" else (0, 0, 0, 0)
    elif page == "fringe":
        background = (0, 0, 0, 0)
    elif page in ("rgb", "grey"):
        background = (0, 0, 0, 255)
    else:
        background = (255, 255, 255, 255)
    image = Image.new("RGBA", (width, width), background)
    pixels_out = image.load()
    for i, c in enumerate(cells):
        for yy in range(c["h"]):
            for xx in range(c["w"]):
                v = c["coverage"][yy][xx]
                at = (c["x"] + xx, c["y"] + yy)
                if page == "white":
                    pixels_out[at] = (255, 255, 255, v)
                elif page == "fringe":
                    pixels_out[at] = (v, v, v, v)
                elif page in ("rgb", "grey"):
                    pixels_out[at] = (v, v, v, 255)
                elif page == "dark":
                    pixels_out[at] = (255 - v, 255 - v, 255 - v, 255)
                elif page == "packed":
                    channel = (2, 1, 0, 3)[i % 4]  # blue, green, red, alpha
                    p = list(pixels_out[at])
                    p[channel] = v
                    pixels_out[at] = tuple(p)
    if page == "grey":
        image = image.convert("L")
    image.save(os.path.join(folder, "page.png"))
    channels = {
        "white": " alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4",
        "grey": " alphaChnl=0 redChnl=4 greenChnl=4 blueChnl=4",
        "rgb": " alphaChnl=4 redChnl=0 greenChnl=0 blueChnl=0",
        "packed": " alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0",
    }.get(page, "")
    lines = [
        'info face="Drawn" size=%d bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0'
        % pixels,
        "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1 packed=%d%s"
        % (line_height, ascender, width, width, page == "packed", channels),
        'page id=0 file="page.png"',
        "chars count=%d" % len(cells),
    ]
    expected = {}
    for i, c in enumerate(cells):
        chnl = (1, 2, 4, 8)[i % 4] if page == "packed" else 15
        lines.append("char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 chnl=%d"
                     % (c["code"], c["x"], c["y"], c["w"], c["h"], c["left"], ascender - c["top"], c["advance"],
                        chnl))
        ink = any(v >= 128 for row in c["coverage"] for v in row)
        expected[str(c["code"])] = {"ink": ink, "outline": outline_in_pixels(font_path, c["code"], pixels)}
    with open(os.path.join(folder, "font.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "expected.json"), "w") as out:
        json.dump({"pixels": pixels, "glyphs": expected}, out)


def output_glyphs(path):
    """Per code point a function drawing the glyph in pixels into a pen,
    and the number of pixels per output unit's em."""
    lower = path.lower()
    if lower.endswith((".ttf", ".otf")):
        font = TTFont(path)
        glyphs = font.getGlyphSet()
        upem = font["head"].unitsPerEm
        return {code: (lambda pen, n=name: glyphs[n].draw(pen)) for code, name in font.getBestCmap().items()}, upem
    if lower.endswith((".pfb", ".pfa")):
        from fontTools import t1Lib
        font = t1Lib.T1Font(path)
        font.parse()
        upem = 1 / font["FontMatrix"][0]
        strings = font["CharStrings"]
        drawers = {}
        for name in strings.keys():
            text = toUnicode(name)
            if len(text) == 1:
                drawers[ord(text)] = lambda pen, n=name: strings[n].draw(pen)
        return drawers, upem
    from fontTools.svgLib.path import parse_path
    text = open(path, encoding="utf-8").read()
    upem = float(re.search(r'units-per-em="([^"]*)"', text).group(1))
    drawers = {}
    for element in re.findall(r"<glyph\b[^>]*>", text):
        code = re.search(r'unicode="([^"]*)"', element)
        d = re.search(r'\sd="([^"]*)"', element)
        if not code:
            continue
        value = code.group(1)
        m = re.fullmatch(r"&#x([0-9A-Fa-f]+);", value) or re.fullmatch(r"&#([0-9]+);", value)
        if m:
            value = chr(int(m.group(1), 16 if value.startswith("&#x") else 10))
        value = value.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"')
        if len(value) == 1 and d:
            drawers[ord(value)] = lambda pen, data=d.group(1): parse_path(data, pen)
    return drawers, upem


def check(folder, output, tolerance):
    with open(os.path.join(folder, "expected.json")) as f:
        expected = json.load(f)
    pixels = expected["pixels"]
    drawers, upem = output_glyphs(output)
    scale = pixels / upem
    failures = 0
    checked = 0
    for key, want in sorted(expected["glyphs"].items(), key=lambda kv: int(kv[0])):
        if not want["ink"]:
            continue
        code = int(key)
        label = "U+%04X %r" % (code, chr(code))
        draw = drawers.get(code)
        area, bounds, recording = AreaPen(), BoundsPen(None), RecordingPen()
        if draw:
            draw(TransformPen(area, (scale, 0, 0, scale, 0, 0)))
            draw(TransformPen(bounds, (scale, 0, 0, scale, 0, 0)))
            draw(recording)
        checked += 1
        if not draw or not bounds.bounds:
            print("%s: has ink but no outline" % label)
            failures += 1
            continue
        source = want["outline"]
        if not source:
            continue
        off = max(abs(a - b) for a, b in zip(bounds.bounds, source["box"]))
        if off > tolerance:
            print("%s: box %s is %.2f pixels from the outline's %s" % (
                label, [round(v, 2) for v in bounds.bounds], off, [round(v, 2) for v in source["box"]]))
            failures += 1
        if tolerance > 2:
            continue
        ratio = abs(area.value) / source["area"] if source["area"] else 1
        if not 0.60 <= ratio <= 1.15:
            print("%s: area %.1f is %.0f %% of the outline's %.1f" % (label, abs(area.value), 100 * ratio,
                                                                   source["area"]))
            failures += 1
        contours = contour_count(recording)
        if contours != source["contours"]:
            print("%s: %d contours for the outline's %d" % (label, contours, source["contours"]))
            failures += 1
    print("%d glyphs with ink checked, %d failures" % (checked, failures))
    return 1 if failures or checked == 0 else 0


def main():
    if len(sys.argv) >= 6 and sys.argv[1] == "make":
        text = sys.argv[6] if len(sys.argv) > 6 else "".join(chr(c) for c in range(33, 127))
        make(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5], text)
        return 0
    if len(sys.argv) >= 4 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3], float(sys.argv[4]) if len(sys.argv) > 4 else 1.5)
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
