#!/usr/bin/python3
"""Checks the 'SVG ' table kestrel-dev writes for a COLR font.

usage: svgtable_check.py KESTREL_DEV SOURCE.ttf WORK_FOLDER [--every N]

Converts SOURCE with `convert --svg`, then checks with independent tools:
- fontTools reads one entry per COLR base glyph, sorted, each for one glyph;
- every document passes `xmllint --noout`;
- rsvg-convert draws each document's glyph element (--export-id glyphN), and
  through a viewBox in font units it covers what FreeType draws of the
  outlines of the glyph's COLR layers (intersection over union at least
  0.97), upright;
- its colours are the CPAL colours of the glyph's COLR layers painted in
  order (FreeType masks of the layer glyphs), within 2 % on average;
- ots-sanitize accepts the font.
Prints a summary; exits 1 on failures.
"""

import io
import math
import os
import subprocess
import sys

import freetype
from fontTools.ttLib import TTFont
from PIL import Image

SCALE = 0.5  # pixels per font unit
MIN_IOU = 0.97
MAX_COLOUR = 0.02


def ft_mask(face, gid, box):
    """FreeType's coverage of glyph gid in the frame of box (font units)."""
    x0, y0, x1, y1 = box
    width, height = int((x1 - x0) * SCALE) + 1, int((y1 - y0) * SCALE) + 1
    canvas = Image.new("L", (width, height), 0)
    face.load_glyph(gid, freetype.FT_LOAD_NO_HINTING | freetype.FT_LOAD_NO_BITMAP | freetype.FT_LOAD_RENDER)
    slot = face.glyph
    bm = slot.bitmap
    if bm.width and bm.rows:
        img = Image.frombytes("L", (bm.width, bm.rows), bytes(bm.buffer))
        left = slot.bitmap_left - int(round(x0 * SCALE))
        top = int(round(y1 * SCALE)) - slot.bitmap_top
        canvas.paste(img, (left, top))
    return canvas


def rsvg(doc, gid, box, work):
    x0, y0, x1, y1 = box
    width, height = int((x1 - x0) * SCALE) + 1, int((y1 - y0) * SCALE) + 1
    framed = doc.replace('id="glyph%d"' % gid,
                         'id="glyph%d" viewBox="%g %g %g %g" width="%d" height="%d"' %
                         (gid, x0, -y1, width / SCALE, height / SCALE, width, height), 1)
    path = os.path.join(work, "doc%d.svg" % gid)
    with open(path, "w", encoding="utf-8") as f:
        f.write(framed)
    png = subprocess.run(["rsvg-convert", path], check=True, capture_output=True).stdout
    # The glyph element alone, as a renderer asked for one glyph draws it
    # (to standard output: rsvg-convert refuses to open /dev/null).
    subprocess.run(["rsvg-convert", "--export-id", "glyph%d" % gid, path], check=True, capture_output=True)
    return Image.open(io.BytesIO(png)).convert("RGBA")


def main():
    argv = sys.argv[1:]
    every = 1
    if "--every" in argv:
        i = argv.index("--every")
        every = int(argv[i + 1])
        del argv[i:i + 2]
    dev, source, work = argv
    os.makedirs(work, exist_ok=True)
    out = os.path.join(work, "out-SVG.ttf")
    subprocess.run([dev, "convert", "--svg", source, out], check=True, capture_output=True)
    failures = []

    src = TTFont(source)
    font = TTFont(out)
    order = font.getGlyphOrder()
    layers = src["COLR"].ColorLayers
    palette = src["CPAL"].palettes[0]
    coloured = sorted(font.getGlyphID(name) for name in layers if name in order)
    docs = font["SVG "].docList
    starts = [d.startGlyphID if hasattr(d, "startGlyphID") else d[1] for d in docs]
    ends = [d.endGlyphID if hasattr(d, "endGlyphID") else d[2] for d in docs]
    texts = [d.data if hasattr(d, "data") else d[0] for d in docs]
    if starts != ends:
        failures.append("entries cover more than one glyph")
    if starts != sorted(starts):
        failures.append("entries are not sorted")
    if starts != coloured:
        failures.append("entries for %d glyphs, %d coloured" % (len(starts), len(coloured)))

    paths = []
    for gid, text in zip(starts, texts):
        path = os.path.join(work, "plain%d.svg" % gid)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        paths.append(path)
    lint = subprocess.run(["xmllint", "--noout"] + paths, capture_output=True, text=True)
    if lint.returncode != 0:
        failures.append("xmllint: " + lint.stderr.strip()[:300])

    layer_face = freetype.Face(source)
    layer_face.set_char_size(int(src["head"].unitsPerEm * SCALE * 64))
    glyf = src["glyf"]
    worst_iou, worst_colour, checked = 1.0, 0.0, 0
    for gid, text in list(zip(starts, texts))[::every]:
        name = order[gid]
        # The frame: the bounds of the layer glyphs.
        bounds = []
        for layer in layers.get(name, []):
            g = glyf[layer.name]
            if g.numberOfContours != 0:
                g.recalcBounds(glyf)
                bounds.append((g.xMin, g.yMin, g.xMax, g.yMax))
        if not bounds:
            continue
        # On whole pixels, so that both renderers share the grid.
        box = (math.floor(min(b[0] for b in bounds) * SCALE) / SCALE, math.floor(min(b[1] for b in bounds) * SCALE) / SCALE,
               math.ceil(max(b[2] for b in bounds) * SCALE) / SCALE, math.ceil(max(b[3] for b in bounds) * SCALE) / SCALE)
        try:
            drawn = rsvg(text, gid, box, work)
        except subprocess.CalledProcessError as e:
            failures.append("%s: rsvg-convert failed: %s" % (name, e.stderr.decode(errors="replace")[:200]))
            continue
        # The colours the COLR layers paint, in order, over FreeType's
        # masks of the layer glyphs' outlines.
        expected = Image.new("RGBA", drawn.size, (0, 0, 0, 0))
        for layer in layers.get(name, []):
            # 0xFFFF paints in the text colour, black here.
            rgba = (0, 0, 0, 255)
            if layer.colorID < len(palette):
                c = palette[layer.colorID]
                rgba = (c.red, c.green, c.blue, c.alpha)
            mask = ft_mask(layer_face, src.getGlyphID(layer.name), box)
            colour = Image.new("RGBA", drawn.size, rgba[:3] + (255,))
            alpha = mask.point(lambda v, k=rgba[3]: v * k // 255)
            expected.paste(colour, (0, 0), alpha)
        a, b = drawn.getchannel("A").load(), expected.getchannel("A").load()
        inter = union = 0
        for y in range(drawn.height):
            for x in range(drawn.width):
                ca, cb = a[x, y] >= 128, b[x, y] >= 128
                union += ca or cb
                inter += ca and cb
        iou = inter / union if union else 1.0
        e, d = expected.load(), drawn.load()
        diff = covered = 0
        for y in range(drawn.height):
            for x in range(drawn.width):
                if a[x, y] >= 250 and e[x, y][3] >= 250:
                    covered += 1
                    diff += sum(abs(d[x, y][k] - e[x, y][k]) for k in range(3)) / 765
        colour_diff = diff / covered if covered else 0.0
        worst_iou, worst_colour = min(worst_iou, iou), max(worst_colour, colour_diff)
        checked += 1
        if iou < MIN_IOU or colour_diff > MAX_COLOUR:
            failures.append("%s: IoU %.4f, colour difference %.2f %%" % (name, iou, 100 * colour_diff))

    ots = subprocess.run(["ots-sanitize", out], capture_output=True, text=True)
    if ots.returncode != 0:
        failures.append("ots-sanitize: " + (ots.stdout + ots.stderr).strip()[:300])
    for f in failures:
        print("FAIL " + f)
    print("documents %d, coloured glyphs %d, drawn %d, lowest IoU %.4f, largest colour difference %.2f %%" %
          (len(starts), len(coloured), checked, worst_iou, 100 * worst_colour))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
