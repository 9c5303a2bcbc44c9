#!/usr/bin/python3
"""Makes a source of another format from Debian fonts, as other tools write
it (test fixtures for the round trips).

usage: make_roundtrip_source.py KIND OUT_FOLDER FONT... [--unicodes RANGES]

Each FONT is first cut down with fontTools' subsetter to RANGES (default
printable ASCII and Latin-1), keeping its names, layout and 'kern' table,
and given stored glyph names where it had none:
OUT_FOLDER/ref0.<ext>, ref1.<ext> ... are the fonts the source must read as.
KIND:
  ufo    ref0 extracted by ufo-extractor and saved by ufoLib2: Font.ufo
  svg    ref0 written by FontForge as an SVG font: Font.svg
  dfont  ref0 written by FontForge as a Mac data-fork suitcase: Font.dfont
  macbin ref0 written by FontForge as a MacBinary resource-fork suitcase:
         Font.ttf.bin
  lwfn   every ref written by FontForge as one Mac PostScript family: a
         suitcase Font.bin and an outline file per face (their names as
         FontForge makes them from the PostScript names)
Prints the files of the source, one a line (the folder for a UFO).
"""
import logging
import os
import subprocess
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

LATIN = "U+0020-007E,U+00A0-00FF"


def cut(source, out, unicodes):
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.legacy_kern = True
    options.glyph_names = True
    options.notdef_outline = True
    options.drop_tables = [t for t in options.drop_tables if t != "kern"]
    font = TTFont(source)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=subset.parse_unicodes(unicodes))
    subsetter.subset(font)
    # Glyph names stored, so that every tool names the glyphs alike.
    if "glyf" in font and font["post"].formatType == 3.0:
        font["post"].formatType = 2.0
        font["post"].extraNames = []
        font["post"].mapping = {}
    font.save(out)


def fontforge(script, *args):
    subprocess.run(["fontforge", "-lang=py", "-c", script, *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def main():
    # fontTools' notes on the fonts (old timestamps, tables it drops) are
    # no concern here.
    logging.disable(logging.WARNING)
    args = sys.argv[1:]
    unicodes = LATIN
    if "--unicodes" in args:
        i = args.index("--unicodes")
        unicodes = args[i + 1]
        del args[i:i + 2]
    kind, folder, fonts = args[0], args[1], args[2:]
    os.makedirs(folder, exist_ok=True)
    refs = []
    for i, font in enumerate(fonts):
        refs.append(os.path.join(folder, "ref%d%s" % (i, os.path.splitext(font)[1])))
        cut(font, refs[-1], unicodes)
    generate = "import fontforge, sys; fontforge.open(sys.argv[1]).generate(sys.argv[2])"
    if kind == "ufo":
        import extractor
        import ufoLib2
        out = os.path.join(folder, "Font.ufo")
        ufo = ufoLib2.Font()
        extractor.extractUFO(refs[0], ufo)
        # ufo-extractor leaves the fsSelection bits beyond bold, italic and
        # regular out; fontmake's sources carry them.
        selection = TTFont(refs[0])["OS/2"].fsSelection
        ufo.info.openTypeOS2Selection = [b for b in (1, 2, 3, 4, 7, 8, 9) if selection & (1 << b)]
        ufo.save(out, overwrite=True)
        print(out)
    elif kind in ("svg", "dfont", "macbin"):
        out = os.path.join(folder, {"svg": "Font.svg", "dfont": "Font.dfont", "macbin": "Font.ttf.bin"}[kind])
        fontforge(generate, refs[0], out)
        print(out)
    elif kind == "lwfn":
        # The first face is opened last, so that it is the current font;
        # the family names its members by their PostScript names.
        before = set(os.listdir(folder))
        names = ", ".join('"%s"' % TTFont(ref)["name"].getDebugName(6) for ref in refs)
        script = "".join('Open("%s")\n' % os.path.abspath(ref) for ref in reversed(refs))
        script += 'GenerateFamily("%s", "lwfn", 0x50001, [%s])\n' % (os.path.abspath(folder) + "/Font.bin", names)
        subprocess.run(["fontforge", "-lang=ff", "-c", script], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        for name in sorted(set(os.listdir(folder)) - before):
            print(os.path.join(folder, name))
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main()
