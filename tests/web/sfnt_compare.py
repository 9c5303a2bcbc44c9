#!/usr/bin/python3
"""Compares TrueType fonts glyph by glyph and table by table.

usage: sfnt_compare.py A.ttf B.ttf [C.ttf ...] [--tables T,T,...] [--boxes] [--push-normalised]

Every font after the first is compared with the first (read once).

Glyphs: contour ends, points, on-curve flags, components and instructions
must be equal (instructions after merging the values of adjacent push
instructions when --push-normalised is given). --boxes compares the glyph boxes
too. --tables names tables whose bytes must be equal. Prints every
difference (at most 20) and exits 1 when there is one.
"""
import sys

from fontTools.ttLib import TTFont

PUSH_BYTES = {0x40: None, **{0xB0 + k: k + 1 for k in range(8)}}
PUSH_WORDS = {0x41: None, **{0xB8 + k: k + 1 for k in range(8)}}


def tokens(program):
    """The program as a list of opcodes, with the values of adjacent push
    instructions merged into one tuple."""
    out, i, n = [], 0, len(program)
    while i < n:
        op = program[i]
        if op in PUSH_BYTES or op in PUSH_WORDS:
            words = op in PUSH_WORDS
            count = (PUSH_WORDS if words else PUSH_BYTES)[op]
            i += 1
            if count is None:
                count = program[i]
                i += 1
            values = []
            for _ in range(count):
                if words:
                    v = (program[i] << 8) | program[i + 1]
                    values.append(v - 65536 if v >= 32768 else v)
                    i += 2
                else:
                    values.append(program[i])
                    i += 1
            if out and isinstance(out[-1], tuple):
                out[-1] = out[-1] + tuple(values)
            else:
                out.append(tuple(values))
        else:
            out.append(op)
            i += 1
    return out


def program_bytes(glyph):
    return bytes(glyph.program.getBytecode()) if hasattr(glyph, "program") else b""


def same_program(a, b, normalise):
    return tokens(a) == tokens(b) if normalise else a == b


def main():
    args = sys.argv[1:]
    paths = [a for a in args if not a.startswith("--")]
    tables = []
    for a in args:
        if a.startswith("--tables="):
            tables = [t.ljust(4) for t in a.split("=", 1)[1].split(",") if t]
    boxes = "--boxes" in args
    normalise = "--push-normalised" in args
    a = TTFont(paths[0])
    failed = 0
    for other in paths[1:]:
        diffs = compare(a, TTFont(other), tables, boxes, normalise)
        prefix = other + ": " if len(paths) > 2 else ""
        for d in diffs[:20]:
            print(prefix + d)
        if len(diffs) > 20:
            print(prefix + "... %d differences in all" % len(diffs))
        failed |= bool(diffs)
    return 1 if failed else 0


def compare(a, b, tables, boxes, normalise):
    """The differences of b from a."""
    diffs = []
    order_a, order_b = a.getGlyphOrder(), b.getGlyphOrder()
    index_a = {name: i for i, name in enumerate(order_a)}
    index_b = {name: i for i, name in enumerate(order_b)}
    if len(order_a) != len(order_b):
        diffs.append("glyph counts %d and %d" % (len(order_a), len(order_b)))
    ga, gb = a["glyf"], b["glyf"]
    for index, (na, nb) in enumerate(zip(order_a, order_b)):
        x, y = ga[na], gb[nb]
        where = "glyph %d (%s)" % (index, na)
        if x.isComposite() != y.isComposite():
            diffs.append(where + ": composite in one font only")
            continue
        if x.isComposite():
            ca = [(index_a[c.glyphName], c.x, c.y, c.flags & 0x0006, getattr(c, "transform", None))
                  for c in x.components]
            cb = [(index_b[c.glyphName], c.x, c.y, c.flags & 0x0006, getattr(c, "transform", None))
                  for c in y.components]
            if ca != cb:
                diffs.append(where + ": components %s and %s" % (ca, cb))
            if not same_program(program_bytes(x), program_bytes(y), normalise):
                diffs.append(where + ": composite instructions differ")
        else:
            ca, fa = x.getCoordinates(ga)[0:3:2]
            cb, fb = y.getCoordinates(gb)[0:3:2]
            if list(ca) != list(cb):
                diffs.append(where + ": points differ")
            if [f & 1 for f in fa] != [f & 1 for f in fb]:
                diffs.append(where + ": on-curve flags differ")
            if list(getattr(x, "endPtsOfContours", [])) != list(getattr(y, "endPtsOfContours", [])):
                diffs.append(where + ": contour ends differ")
            if not same_program(program_bytes(x), program_bytes(y), normalise):
                diffs.append(where + ": instructions differ")
        if boxes and getattr(x, "numberOfContours", 0) != 0:
            box_a = (x.xMin, x.yMin, x.xMax, x.yMax)
            box_b = (y.xMin, y.yMin, y.xMax, y.yMax)
            if box_a != box_b:
                diffs.append(where + ": boxes %s and %s" % (box_a, box_b))
    for tag in tables:
        in_a, in_b = tag in a, tag in b
        if in_a != in_b:
            diffs.append("table %s in one font only" % tag)
        elif in_a and a.reader[tag] != b.reader[tag]:
            diffs.append("table %s differs" % tag)
    return diffs


if __name__ == "__main__":
    sys.exit(main())
