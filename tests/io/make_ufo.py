#!/usr/bin/python3
"""Writes a UFO from a font with ufo-extractor and ufoLib2 (test fixtures).

usage: make_ufo.py FONT OUT.ufo [--format 2|3] [--features]

--format 2 writes the older format through fontTools' UFOWriter (glyph
files of format 1, without identifiers).
--features adds, for the peer check against fontmake: a features.fea with a
"liga" (f i -> fi) taken from an included file beside the .ufo, and kerning
groups O/Q and V/W with the glyph exception "O V" (ufoLib writes keys
sorted, so the exception comes before its group pair).
"""
import glob
import os
import re
import shutil
import sys

import extractor
import ufoLib2
from fontTools.ufoLib import UFOWriter


def main():
    args = sys.argv[1:]
    fmt = 3
    if "--format" in args:
        i = args.index("--format")
        fmt = int(args[i + 1])
        del args[i:i + 2]
    features = "--features" in args
    if features:
        args.remove("--features")
    source, out = args
    font = ufoLib2.Font()
    extractor.extractUFO(source, font)
    if features:
        font.groups["public.kern1.O"] = ["O", "Q"]
        font.groups["public.kern2.V"] = ["V", "W"]
        font.kerning.clear()
        font.kerning[("O", "V")] = -120
        font.kerning[("public.kern1.O", "public.kern2.V")] = -40
        with open(os.path.join(os.path.dirname(os.path.abspath(out)), "liga.fea"), "w") as f:
            f.write("feature liga { sub f i by fi; } liga;\n")
        font.features.text = "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\ninclude(liga.fea);\n"
    if os.path.exists(out):
        shutil.rmtree(out)
    if fmt == 3:
        font.save(out)
        return
    writer = UFOWriter(out, formatVersion=2)
    writer.writeInfo(font.info)
    writer.writeGroups(dict(font.groups))
    writer.writeKerning(dict(font.kerning))
    writer.writeLib(dict(font.lib))
    if font.features.text:
        writer.writeFeatures(font.features.text)
    glyphs = writer.getGlyphSet()
    for glyph in font:
        glyphs.writeGlyph(glyph.name, glyph, glyph.drawPoints)
    glyphs.writeContents()
    writer.close()
    # Glyph files of format 1 carry no identifiers.
    for path in glob.glob(os.path.join(out, "glyphs", "*.glif")):
        with open(path) as f:
            text = f.read()
        stripped = re.sub(r' identifier="[^"]*"', "", text)
        if stripped != text:
            with open(path, "w") as f:
                f.write(stripped)


if __name__ == "__main__":
    main()
