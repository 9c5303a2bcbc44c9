"""Compares the outlines of a converted font with its source, using fontTools.

usage: outline_compare.py SOURCE OUTPUT TOLERANCE
Glyphs are matched by index. Checks the glyph count, every advance width and
every glyph's exact outline box (curve extrema, not control points), which
must stay within TOLERANCE font units of the source. Prints one line per
difference and exits 1 when there is any, else prints "OK".
"""
import sys

from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont


def boxes(font):
    glyph_set = font.getGlyphSet()
    result = []
    for name in font.getGlyphOrder():
        pen = BoundsPen(glyph_set)
        glyph_set[name].draw(pen)
        result.append((name, glyph_set[name].width, pen.bounds))
    return result


def main():
    source, output, tolerance = TTFont(sys.argv[1]), TTFont(sys.argv[2]), float(sys.argv[3])
    problems = []
    a, b = boxes(source), boxes(output)
    if len(a) != len(b):
        problems.append(f"glyph count {len(a)} != {len(b)}")
    for index, ((name, width_a, box_a), (_, width_b, box_b)) in enumerate(zip(a, b)):
        if width_a != width_b:
            problems.append(f"glyph {index} {name}: advance {width_a} != {width_b}")
        if (box_a is None) != (box_b is None):
            problems.append(f"glyph {index} {name}: box {box_a} != {box_b}")
        elif box_a is not None and max(abs(p - q) for p, q in zip(box_a, box_b)) > tolerance:
            problems.append(f"glyph {index} {name}: box {box_a} != {box_b}")
    for line in problems[:40]:
        print(line)
    print("OK" if not problems else f"{len(problems)} differences")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
