#!/usr/bin/python3
"""Our generated TrueType hinting against ttfautohint's, both run by
FreeType's bytecode interpreter (version 35, which moves points on both
axes).

  tthinting_peer.py OURS THEIRS HINTS FROM TO

OURS is our hinted .ttf, THEIRS ttfautohint's hinting of our unhinted .ttf,
HINTS the output of `kestrel-dev tt-hints SOURCE --glyph l|H --ppem FROM-TO
--programs` joined (commands of 'l' and 'H' and the stem widths per size).
For every size from FROM to TO it prints the bottom and top of 'x', 'o', 'H'
and 'O' in both fonts (1/64 pixel), and one line per fault:

  far GLYPH PPEM ...   a bottom or top more than a pixel from ttfautohint's
  o-x PPEM ...         from FROM to 47 ppem our 'o' does not span our 'x'
  stem GLYPH PPEM ...  a stem-linked pair of 'l' or 'H' is not its stem's width
                       (plus the middle deltas the autohinter put on its points)
  nostem GLYPH         no stem-linked pair in that glyph's commands

then "faults N" and "checked N" (the stem pairs measured).
"""
import ctypes
import sys

import freetype

HEIGHT_GLYPHS = ("x", "o", "H", "O")
STEM_GLYPHS = ("l", "H")


def use_interpreter_35():
    version = ctypes.c_uint(35)
    freetype.raw.FT_Property_Set(freetype.get_handle(), b"truetype", b"interpreter-version", ctypes.byref(version))


def hinted_points(face, name):
    index = face.get_name_index(name.encode())
    face.load_glyph(index, freetype.FT_LOAD_NO_AUTOHINT | freetype.FT_LOAD_PEDANTIC)
    return face.glyph.outline.points


def read_hints(path):
    """The stem-linked point pairs per glyph (direction, p1, p2, stem), the
    middle deltas per glyph (direction, point, eighths, ppm1, ppm2) and the
    stems' widths in pixels per size."""
    links, deltas, widths, glyph = {}, {}, {}, None
    for line in open(path, encoding="utf-8"):
        words = line.split()
        if not words:
            continue
        if words[0] == "glyph":
            glyph = words[1]
            links.setdefault(glyph, [])
            deltas.setdefault(glyph, [])
        elif words[0] == "stems":
            ppem = int(words[1])
            split = words.index("v")
            widths[ppem] = {"h": [int(w) for w in words[3:split]], "v": [int(w) for w in words[split + 1:]]}
        elif glyph and words[0] in ("singleh", "doubleh", "singlev", "doublev"):
            p1, p2, stem = int(words[1]), int(words[2]), int(words[3])
            if stem >= 0:
                links[glyph].append((words[0][-1], p1, p2, stem))
        elif glyph and words[0] in ("mdeltah", "mdeltav"):
            deltas[glyph].append((words[0][-1], int(words[1]), int(words[2]), int(words[3]), int(words[4])))
    return links, deltas, widths


def shift(deltas, direction, point, ppem):
    """What the glyph's middle deltas add to a point at a size (1/64 pixel)."""
    return sum(8 * d for axis, p, d, low, high in deltas if axis == direction and p == point and low <= ppem <= high)


def main(ours_path, theirs_path, hints_path, first, last):
    use_interpreter_35()
    ours, theirs = freetype.Face(ours_path), freetype.Face(theirs_path)
    links, deltas, widths = read_hints(hints_path)
    faults, stems = 0, 0
    for glyph in STEM_GLYPHS:
        if not links.get(glyph):
            print(f"nostem {glyph}")
            faults += 1
    for ppem in range(first, last + 1):
        ours.set_pixel_sizes(0, ppem)
        theirs.set_pixel_sizes(0, ppem)
        for glyph in HEIGHT_GLYPHS:
            a = [y for _, y in hinted_points(ours, glyph)]
            b = [y for _, y in hinted_points(theirs, glyph)]
            print(f"ppem {ppem} {glyph} ours {min(a)} {max(a)} ttfautohint {min(b)} {max(b)}")
            if abs(min(a) - min(b)) > 64 or abs(max(a) - max(b)) > 64:
                print(f"far {glyph} {ppem} ours {min(a)} {max(a)} ttfautohint {min(b)} {max(b)}")
                faults += 1
        for glyph in STEM_GLYPHS:
            points = hinted_points(ours, glyph)
            for direction, p1, p2, stem in links.get(glyph, []):
                axis = 0 if direction == "h" else 1
                # x links measure with the vertical stems, y links with the
                # horizontal ones; the autohinter's middle deltas on either
                # point count as part of the width it chose.
                table = widths[ppem]["v" if direction == "h" else "h"]
                signed = points[p2][axis] - points[p1][axis]
                stems += 1
                expected = None
                if stem < len(table):
                    width = 64 * table[stem] if signed >= 0 else -64 * table[stem]
                    expected = abs(width + shift(deltas[glyph], direction, p2, ppem) -
                                   shift(deltas[glyph], direction, p1, ppem))
                if abs(signed) != expected:
                    print(f"stem {glyph} {ppem} points {p1} {p2} width {abs(signed)} stem {stem} expected {expected}")
                    faults += 1
    # Overshoots stay out below 48 ppem, beyond the sizes compared above.
    for ppem in range(first, 48):
        ours.set_pixel_sizes(0, ppem)
        o = [y for _, y in hinted_points(ours, "o")]
        x = [y for _, y in hinted_points(ours, "x")]
        if (min(o), max(o)) != (min(x), max(x)):
            print(f"o-x {ppem} o {min(o)} {max(o)} x {min(x)} {max(x)}")
            faults += 1
    print(f"faults {faults}")
    print(f"checked {stems}")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
