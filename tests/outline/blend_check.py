#!/usr/bin/python3
"""Checks `kestrel-dev match-blend` on real fonts.

usage: blend_check.py KESTREL_DEV inter VARIABLE_FONT WORKDIR
       blend_check.py KESTREL_DEV weights1 REGULAR BOLD WORKDIR [--expect-unpaired N]

inter: makes instances of the variable font at wght 400, 600 and 500 with
fontTools' instancer (wght is linear from 400 to 900, so 500 is the
point-wise midpoint of 400 and 600), blends 400 and 600 at 0.5 and checks
every simple glyph of the 500 instance against ours: the contour count is
kept, the area is within 1 %, and every on-curve point of the instance lies
within 0.5 % of the em of our outline. At least 99 % of the glyphs must
pass; the others are named.

weights1: blends REGULAR with BOLD at weight 1, so that the result must be
BOLD's outline: the area of every simple glyph paired is within 0.5 % of
BOLD's; the glyphs whose contour counts differ are the ones left unpaired
(the log names them), and with --expect-unpaired their number is N.
Exit status 1 on failure.
"""

import os
import re
import subprocess
import sys

import numpy
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont


class Flattener(BasePen):
    """The outline as closed polylines, curves cut into 16 pieces."""

    def __init__(self, glyphSet):
        super().__init__(glyphSet)
        self.lines = []
        self.current = None

    def _moveTo(self, p):
        self.current = [p]
        self.lines.append(self.current)

    def _lineTo(self, p):
        self.current.append(p)

    def _curveToOne(self, p1, p2, p3):
        p0 = self.current[-1]
        for i in range(1, 17):
            t = i / 16
            s = 1 - t
            self.current.append(tuple(s ** 3 * a + 3 * s * s * t * b + 3 * s * t * t * c + t ** 3 * d
                                      for a, b, c, d in zip(p0, p1, p2, p3)))

    def _qCurveToOne(self, p1, p2):
        p0 = self.current[-1]
        for i in range(1, 17):
            t = i / 16
            s = 1 - t
            self.current.append(tuple(s * s * a + 2 * s * t * b + t * t * c for a, b, c in zip(p0, p1, p2)))

    def _closePath(self):
        if self.current and self.current[-1] != self.current[0]:
            self.current.append(self.current[0])


def segments(font, name):
    pen = Flattener(font.getGlyphSet())
    font.getGlyphSet()[name].draw(pen)
    segs = []
    for line in pen.lines:
        for a, b in zip(line, line[1:]):
            segs.append((a, b))
    return numpy.array(segs, dtype=float).reshape(-1, 2, 2)


def area(font, name):
    pen = AreaPen(font.getGlyphSet())
    font.getGlyphSet()[name].draw(pen)
    return abs(pen.value)


def on_curve_points(font, name):
    glyph = font["glyf"][name]
    coords, _, flags = glyph.getCoordinates(font["glyf"])
    return numpy.array([c for c, f in zip(coords, flags) if f & 1], dtype=float).reshape(-1, 2)


def farthest(points, segs):
    if len(points) == 0:
        return 0.0
    if len(segs) == 0:
        return float("inf")
    a = segs[:, 0][None, :, :]
    d = (segs[:, 1] - segs[:, 0])[None, :, :]
    p = points[:, None, :]
    len2 = (d * d).sum(-1)
    t = numpy.clip(((p - a) * d).sum(-1) / numpy.where(len2 > 0, len2, 1), 0, 1)
    nearest = numpy.sqrt((((a + d * t[..., None]) - p) ** 2).sum(-1)).min(1)
    return float(nearest.max())


def outline_contours(font, name):
    glyph = font["glyf"][name]
    _, ends, _ = glyph.getCoordinates(font["glyf"])
    starts = [0] + [e + 1 for e in ends[:-1]]
    return sum(1 for a, e in zip(starts, ends) if e - a >= 1)


def simple_glyphs(font):
    glyf = font["glyf"]
    return [n for n in font.getGlyphOrder() if glyf[n].numberOfContours > 0]


def blend(dev, a, b, out, weight):
    run = subprocess.run([dev, "match-blend", a, b, out, "--weight", str(weight), "--timing"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stderr)
        sys.exit(f"match-blend exited with {run.returncode}")
    unpaired = set(re.findall(r"the contours of (\S+) cannot be paired", run.stderr))
    timing = re.search(r"match-blend-cpu-ms-per-glyph (\S+)", run.stderr)
    if timing:
        print(f"CPU per glyph: {float(timing.group(1)):.2f} ms")
    return unpaired


def check_inter(dev, variable, work):
    from fontTools.varLib import instancer
    paths = {}
    for wght in (400, 500, 600):
        path = os.path.join(work, f"inter-{wght}.ttf")
        if not os.path.exists(path):
            instancer.instantiateVariableFont(TTFont(variable), {"wght": wght}).save(path)
        paths[wght] = path
    out = os.path.join(work, "inter-blend-500.ttf")
    blend(dev, paths[400], paths[600], out, 0.5)
    ref = TTFont(paths[500])
    ours = TTFont(out)
    upm = ref["head"].unitsPerEm
    names = simple_glyphs(ref)
    bad = []
    for name in names:
        if name not in ours.getGlyphOrder():
            bad.append((name, "missing"))
            continue
        ours_contours = ours["glyf"][name].numberOfContours
        if ours_contours != ref["glyf"][name].numberOfContours:
            bad.append((name, f"contours {ours_contours} against {ref['glyf'][name].numberOfContours}"))
            continue
        a_ref, a_ours = area(ref, name), area(ours, name)
        if abs(a_ours - a_ref) > 0.01 * a_ref:
            bad.append((name, f"area {a_ours:.0f} against {a_ref:.0f}"))
            continue
        far = farthest(on_curve_points(ref, name), segments(ours, name))
        if far > 0.005 * upm:
            bad.append((name, f"an on-curve point {far:.1f} units away"))
    print(f"{len(names) - len(bad)} of {len(names)} simple glyphs match the 500 instance")
    for name, why in bad:
        print(f"  {name}: {why}")
    return len(bad) <= 0.01 * len(names)


def check_weights1(dev, regular, bold, work, expect_unpaired):
    out = os.path.join(work, "weights1.ttf")
    unpaired = blend(dev, regular, bold, out, 1)
    r, b, ours = TTFont(regular), TTFont(bold), TTFont(out)
    names = [n for n in simple_glyphs(r) if n in b.getGlyphOrder() and b["glyf"][n].numberOfContours > 0]
    differ = {n for n in names if r["glyf"][n].numberOfContours != b["glyf"][n].numberOfContours}
    # A contour of one point draws nothing; the TrueType reader does not
    # make it a contour of the outline, so pairing does not see it.
    drawn = {n for n in differ if outline_contours(r, n) != outline_contours(b, n)}
    print(f"contour counts differ in {len(differ)} of {len(names)} simple glyphs, "
          f"{len(differ) - len(drawn)} of them only by single-point contours")
    differ = drawn
    ok = True
    if unpaired != differ:
        print(f"unpaired {len(unpaired)}, contour counts differ {len(differ)}")
        print("  unpaired only:", sorted(unpaired - differ)[:20])
        print("  differ only:", sorted(differ - unpaired)[:20])
        ok = False
    if expect_unpaired is not None and len(unpaired) != expect_unpaired:
        print(f"expected {expect_unpaired} unpaired glyphs, got {len(unpaired)}")
        ok = False
    bad = []
    missing = 0
    for name in names:
        if name in differ:
            continue
        if name not in ours["hmtx"].metrics:
            missing += 1  # renamed by the writer
            continue
        a_bold, a_ours = area(b, name), area(ours, name)
        if abs(a_ours - a_bold) > 0.005 * a_bold:
            bad.append(f"{name}: area {a_ours:.0f} against {a_bold:.0f}")
    print(f"{len(names) - len(differ) - len(bad) - missing} of {len(names) - len(differ) - missing} paired glyphs "
          f"have the bold area within 0.5 %; {len(unpaired)} of {len(names)} simple glyphs unpaired")
    for line in bad[:50]:
        print("  " + line)
    return ok and not bad


def main(argv):
    if len(argv) < 5:
        print(__doc__)
        return 2
    dev, mode = argv[1], argv[2]
    if mode == "inter":
        os.makedirs(argv[4], exist_ok=True)
        return 0 if check_inter(dev, argv[3], argv[4]) else 1
    if mode == "weights1" and len(argv) >= 6:
        os.makedirs(argv[5], exist_ok=True)
        expect = int(argv[argv.index("--expect-unpaired") + 1]) if "--expect-unpaired" in argv else None
        return 0 if check_weights1(dev, argv[3], argv[4], argv[5], expect) else 1
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
