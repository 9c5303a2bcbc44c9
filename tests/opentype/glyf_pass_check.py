"""Checks a TrueType -> .ttf -> .ttf road: the second output's glyf, loca
and hmtx tables equal the first's byte for byte and, unless --changed-source,
every glyph of the first output keeps the source's points, stored box,
component offsets and horizontal metrics (glyphs compared by index).

usage: glyf_pass_check.py SOURCE FIRST SECOND [--changed-source]
"""
import sys

from fontTools.ttLib import TTFont


def outline_changes(x, y):
    """What of source glyph x the written glyph y does not keep."""
    what = []
    if x.numberOfContours != y.numberOfContours:
        what.append("contours")
    elif x.numberOfContours > 0:
        if list(x.coordinates) != list(y.coordinates) or list(x.endPtsOfContours) != list(y.endPtsOfContours):
            what.append("points")
    elif x.isComposite():
        if [(c.x, c.y, getattr(c, "transform", None)) for c in x.components] != \
                [(c.x, c.y, getattr(c, "transform", None)) for c in y.components]:
            what.append("components")
    if x.numberOfContours and (x.xMin, x.yMin, x.xMax, x.yMax) != (y.xMin, y.yMin, y.xMax, y.yMax):
        what.append("box")
    return what


def main(argv):
    source_path, first_path, second_path = argv[1:4]
    first, second = TTFont(first_path, lazy=True), TTFont(second_path, lazy=True)
    problems = []
    for tag in ("glyf", "loca", "hmtx"):
        if first.reader[tag] != second.reader[tag]:
            problems.append("%s differs between the first and the second output" % tag)
    if "--changed-source" not in argv:
        source = TTFont(source_path, fontNumber=0)
        first = TTFont(first_path)
        # A colour-bitmap font has no glyf: the written outlines are traced
        # from its pictures, so only its advances have something to keep (a
        # side bearing follows the traced outline's left edge).
        sg = source["glyf"] if "glyf" in source else None
        fg = first["glyf"]
        sm, fm = source["hmtx"], first["hmtx"]
        kept = (lambda m: m) if sg is not None else (lambda m: m[0])
        for k, (a, b) in enumerate(zip(source.getGlyphOrder(), first.getGlyphOrder())):
            what = outline_changes(sg[a], fg[b]) if sg is not None else []
            if kept(sm[a]) != kept(fm[b]):
                what.append("metrics %s -> %s" % (sm[a], fm[b]))
            if what:
                problems.append("glyph %d (%s): %s" % (k, a, ", ".join(what)))
    for p in problems[:20]:
        print(p)
    print("problems", len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
