#!/usr/bin/python3
"""Writes a sample of a real font: every N-th glyph and the named ones.

usage: sample_font.py SOURCE OUT [--every N] [--glyphs NAME,...] [--text TEXT] [--face N]

Tests that run a whole real font through the sanitizer build take this
sample instead (KESTREL_LONG_TESTS=1 gives them the whole font back): the
glyphs known to show something (named) and an even spread of the others.
Glyph names, .notdef's outline, hinting and every table fontTools keeps
through a subset stay; components pull in their base glyphs. --text adds
the glyphs its characters map to and those the layout lookups reach from
them, so that the text shapes on the sample as on the font.
"""

import argparse
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("out")
    parser.add_argument("--every", type=int, default=10)
    parser.add_argument("--glyphs", default="")
    parser.add_argument("--text", default="")
    parser.add_argument("--face", type=int, default=0)
    args = parser.parse_args()

    font = TTFont(args.source, fontNumber=args.face, lazy=False)
    order = font.getGlyphOrder()
    wanted = set(order[:: max(1, args.every)])
    missing = []
    for name in (n for n in args.glyphs.split(",") if n):
        if name in font.getReverseGlyphMap():
            wanted.add(name)
        else:
            missing.append(name)
    if missing:
        print(f"{args.source}: no glyph {', '.join(missing)}", file=sys.stderr)
        return 1

    options = subset.Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.layout_features = ["*"]
    options.drop_tables = []
    options.passthrough_tables = True
    options.legacy_kern = True
    options.symbol_cmap = True
    options.prune_unicode_ranges = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=sorted(wanted), text=args.text)
    subsetter.subset(font)
    font.save(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
