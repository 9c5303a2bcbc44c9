"""Checks the character map of a font converted from Type 1, with fontTools.

usage: t1_cmap_check.py OUTPUT [SHIPPED]
Prints the name of glyph 0, then with SHIPPED (the OpenType build of the same
font) "equal" or the code points that differ; without it "mapped" when
every glyph whose name the Adobe Glyph List (or its "uniXXXX"/"uXXXXX"
forms) gives one character has that character in the map, else the names
that do not.
"""
import sys

from fontTools import agl
from fontTools.ttLib import TTFont


def main():
    out = TTFont(sys.argv[1])
    print(out.getGlyphOrder()[0])
    ours = out.getBestCmap()
    if len(sys.argv) > 2:
        theirs = TTFont(sys.argv[2]).getBestCmap()
        diff = sorted(c for c in set(ours) | set(theirs) if ours.get(c) != theirs.get(c))
        print("equal" if not diff else "differ " + " ".join(
            f"U+{c:04X}:{ours.get(c)}/{theirs.get(c)}" for c in diff[:10]))
        return
    unmapped = []
    for name in out.getGlyphOrder():
        text = agl.toUnicode(name)
        # Suffixed variants and ligatures stand for no character of their own.
        if len(text) == 1 and "." not in name and "_" not in name and ord(text) not in ours:
            unmapped.append(name)
    print("mapped" if not unmapped else "unmapped " + " ".join(unmapped[:10]))


main()
