#!/usr/bin/python3
"""Writes a Vellum photo-font (.vlm) from a colour font's CBDT PNG pictures.

usage: make_vlm.py FONT OUT.vlm [--limit N] [--files N] [--expect FILE] [--single]
                   [--png-folder DIR]

Each glyph with a picture gets two image records: the first ("v0") with the
picture at the strike's size and at twice that size (a second shape), the
second with the same picture again at the strike's size. Pictures are
embedded as base64 text, every other one with indented lines of different
lengths; the first N (--files) are written as PNG files in a folder
"pictures" beside the font and referenced by file name instead. --expect
writes, per glyph, what python3-pil decodes from the same PNG: name, width,
height, FNV-1a (64-bit) of the RGBA pixels, the advance in font units and the code
points. --single writes one image record with one shape per glyph (the
benchmark's file) and --png-folder the PNGs as files (its baseline).
"""
import argparse
import base64
import io
import os
from xml.sax.saxutils import escape, quoteattr

from fontTools.ttLib import TTFont
from PIL import Image


def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return "%016x" % h


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("font")
    ap.add_argument("out")
    ap.add_argument("--limit", type=int, default=0)
    ap.add_argument("--files", type=int, default=0)
    ap.add_argument("--expect")
    ap.add_argument("--single", action="store_true")
    ap.add_argument("--png-folder")
    args = ap.parse_args()

    font = TTFont(args.font)
    upm = font["head"].unitsPerEm
    strike = font["CBLC"].strikes[0]
    ppem = strike.bitmapSizeTable.ppemX
    data = font["CBDT"].strikeData[0]
    cmap = {}
    for code, name in font.getBestCmap().items():
        cmap.setdefault(name, []).append(code)

    names = [n for n in font.getGlyphOrder() if n in data]
    if args.limit:
        names = names[:args.limit]
    folder = os.path.dirname(os.path.abspath(args.out))
    if args.files:
        os.makedirs(os.path.join(folder, "pictures"), exist_ok=True)

    out = ['<?xml version="1.0" encoding="UTF-8"?>', "<vellum>", "<header>",
           "<family>Photo Emoji</family>", "<style>Regular</style>",
           "<upm>%d</upm>" % upm, "<ascender>%d</ascender>" % font["hhea"].ascent,
           "<descender>%d</descender>" % -font["hhea"].descent, "</header>", "<data>"]
    glyphs = []
    expect = []
    for i, name in enumerate(names):
        bitmap = data[name]
        bitmap.decompile()
        png = bitmap.imageData
        m = bitmap.metrics
        image = Image.open(io.BytesIO(png))
        w, h = image.size
        if args.png_folder:
            with open(os.path.join(args.png_folder, "%d.png" % i), "wb") as f:
                f.write(png)
        as_file = i < args.files
        ref = "p%d" % i
        if as_file:
            ref = "pictures/%s.png" % name
            with open(os.path.join(folder, ref), "wb") as f:
                f.write(png)
        else:
            text = base64.b64encode(png).decode()
            out.append('<image id=%s type="photo">' % quoteattr(ref))
            if i % 2:
                # Indented lines of uneven length.
                pos, k = 0, 0
                while pos < len(text):
                    n = 60 + 17 * (k % 5)
                    out.append("    " + text[pos:pos + n])
                    pos += n
                    k += 1
            else:
                out.append(text)
            out.append("</image>")
        bx, by = m.BearingX, m.BearingY
        source = "file" if as_file else "embedded"

        def shape(size):
            return ('<shape %s=%s><ppm v="%d"/><bbox x="%d" y="%d" width="%d" height="%d"/>'
                    '<base x="%d" y="%d"/><delta x="%d" y="0"/></shape>'
                    % (source, quoteattr(ref), size, bx, by - h, w, h, -bx, by, m.Advance))
        if args.single:
            glyphs.append('<glyph id=%s><image id="v0" type="photo">%s</image></glyph>'
                          % (quoteattr(name), shape(ppem)))
        else:
            glyphs.append('<glyph id=%s><image id="v0" type="photo">%s%s</image>'
                          '<image id="v0" type="photo">%s</image></glyph>'
                          % (quoteattr(name), shape(ppem), shape(2 * ppem), shape(ppem)))
        for code in cmap.get(name, []):
            glyphs.append('<map id=%s unc="0x%X"/>' % (quoteattr(name), code))
        digest = fnv1a(image.convert("RGBA").tobytes()) if args.expect else "-"
        advance = m.Advance * upm / ppem
        codes = ",".join("%04X" % c for c in sorted(cmap.get(name, [])))
        expect.append("%s\t%d\t%d\t%s\t%d\t%s" % (name, w, h, digest, round(advance), codes))
    out.append("</data>")
    out += glyphs
    if len(names) > 1:
        out.append('<pair left=%s right=%s x="-20"/>' % (quoteattr(names[0]), quoteattr(names[1])))
    out.append("</vellum>")
    with open(args.out, "w") as f:
        f.write("\n".join(out) + "\n")
    if args.expect:
        with open(args.expect, "w") as f:
            f.write("\n".join(expect) + "\n")


if __name__ == "__main__":
    main()
