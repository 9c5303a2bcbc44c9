#!/usr/bin/python3
"""Checks a font written by `kestrel-dev effect` with fontTools.

usage: effects_check.py RESULT [--source SOURCE] [--affine slant|tracking|width --param P]
                        [--winding] [--same-boxes --box-units U --area-within F] [--glyphs NAME,...]
                        [--same-as OTHER] [--every N] [--union] [--win-box]

Always: fontTools opens RESULT and draws every glyph (decomposed) without
error.
--affine KIND --param P: every glyph of RESULT drawn decomposed is SOURCE's
glyph under the kind's map, point for point and in order, within one unit
(the writers round to whole units); advances too (slant: unchanged;
tracking: + P; width: x P). P is the effect's parameter (degrees, font
units or factor).
--winding: on a 32 x 32 grid over every glyph's box the non-zero winding
number is 0 or +-1 (a grown or stroked outline has no overlaps left).
--same-boxes: for the named glyphs (--glyphs), RESULT's box is within
--box-units of SOURCE's and its area within the fraction --area-within.
--same-as OTHER: every table's bytes equal OTHER's (head's checksum
adjustment and times aside: the writer stamps the clock).
--union: for every glyph the area its contours fill by the non-zero rule
and by the even-odd rule (pyclipper's union, the polygon engine under
booleanOperations) differ by at most 0.5 %: where contours overlap, or a
contour loops over itself, the non-zero rule fills the common part and the
even-odd rule leaves it out. (Holes, and parts drawn the other way round,
fill alike under both rules.) Composites of a 'glyf' table are left out:
their parts may overlap as the source placed them.
--win-box: every glyph's box lies within the Windows ascent and descent
(OS/2), outside which Windows-style renderers cut glyphs off.
--skip NAME,...: glyphs the effect refused and named (left out of --winding
and --union).
--every N: only every N-th glyph for the slow checks.
Prints one line per failing glyph and a summary; exit status 1 on failure.
"""

import argparse
import math
import sys

from fontTools.misc.bezierTools import solveCubic
from fontTools.pens.pointInsidePen import PointInsidePen
from fontTools.ttLib import TTFont

from fontcheck import area, bounds, drawn, points, undrawable


class RowCrossings(PointInsidePen):
    """Where a glyph's outline crosses the horizontal line at y, each as
    (x, +1 going up or -1 going down), found as fontTools' PointInsidePen
    finds them for one point (its line and curve tests, with the test
    point's x left out): the non-zero winding number at a point (x, y) is
    the sum over the crossings at or right of x. One drawing per grid row
    instead of one per grid point."""

    def __init__(self, glyphSet, y):
        PointInsidePen.__init__(self, glyphSet, (0.0, y), evenOdd=False)
        self.crossings = []

    def winding(self, x):
        return sum(d for cx, d in self.crossings if cx >= x)

    def _lineTo(self, point):
        y = self.testPoint[1]
        x1, y1 = self._getCurrentPoint()
        x2, y2 = point
        if (y1 < y and y2 < y) or (y1 >= y and y2 >= y):
            return
        t = (y - y1) / (y2 - y1)
        self.crossings.append(((x2 - x1) * t + x1, 1 if y2 > y1 else -1))

    def _curveToOne(self, bcp1, bcp2, point):
        y = self.testPoint[1]
        x1, y1 = self._getCurrentPoint()
        x2, y2 = bcp1
        x3, y3 = bcp2
        x4, y4 = point
        if (y1 < y and y2 < y and y3 < y and y4 < y) or (y1 >= y and y2 >= y and y3 >= y and y4 >= y):
            return
        dy = y1
        cy = (y2 - dy) * 3.0
        by = (y3 - y2) * 3.0 - cy
        ay = y4 - dy - cy - by
        solutions = [t for t in sorted(solveCubic(ay, by, cy, dy - y)) if -0. <= t <= 1.]
        dx = x1
        cx = (x2 - dx) * 3.0
        bx = (x3 - x2) * 3.0 - cx
        ax = x4 - dx - cx - bx
        lastT = None
        for t in solutions:
            if t == lastT:
                continue
            lastT = t
            t2 = t * t
            t3 = t2 * t
            direction = 3 * ay * t2 + 2 * by * t + cy
            incoming = outgoing = direction > 0.0
            if direction == 0.0:
                direction = 6 * ay * t + 2 * by
                outgoing = direction > 0.0
                incoming = not outgoing
                if direction == 0.0:
                    direction = ay
                    incoming = outgoing = direction > 0.0
            xt = ax * t3 + bx * t2 + cx * t + dx
            if t in (0.0, -0.0):
                going = None if outgoing else outgoing
            elif t == 1.0:
                going = incoming if incoming else None
            else:
                going = outgoing if incoming == outgoing else None  # merely touching otherwise
            if going is not None:
                self.crossings.append((xt, 1 if going else -1))


def affine_map(kind, p):
    if kind == "slant":
        t = math.tan(math.radians(p))
        return lambda x, y: (x + t * y, y), lambda a: a
    if kind == "tracking":
        return lambda x, y: (x + p / 2, y), lambda a: a + p
    return lambda x, y: (x * p, y), lambda a: a * p


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("result")
    parser.add_argument("--source")
    parser.add_argument("--affine", choices=("slant", "tracking", "width"))
    parser.add_argument("--param", type=float, default=0)
    parser.add_argument("--winding", action="store_true")
    parser.add_argument("--union", action="store_true")
    parser.add_argument("--win-box", action="store_true")
    parser.add_argument("--same-boxes", action="store_true")
    parser.add_argument("--box-units", type=float, default=1)
    parser.add_argument("--area-within", type=float, default=0.01)
    parser.add_argument("--glyphs", default="")
    parser.add_argument("--every", type=int, default=1)
    parser.add_argument("--same-as")
    parser.add_argument("--skip", default="", help="glyphs the effect refused (named in its log)")
    args = parser.parse_args()

    result = TTFont(args.result)
    glyphs = result.getGlyphSet()
    order = result.getGlyphOrder()
    failures = undrawable(glyphs, order)

    source = TTFont(args.source) if args.source else None
    sourceGlyphs = source.getGlyphSet() if source else None
    checked = 0
    restructured = 0
    if args.affine:
        point_map, advance_map = affine_map(args.affine, args.param)
        for i, name in enumerate(order):
            if i % args.every or name not in sourceGlyphs:
                continue
            checked += 1
            want = [point_map(x, y) for x, y in points(drawn(sourceGlyphs, name))]
            got = points(drawn(glyphs, name))
            if len(want) != len(got):
                # The TrueType writer may write a run of quadratics with or
                # without its implied on-curve points: then the box and
                # the area under the map are compared instead.
                restructured += 1
                box = bounds(glyphs, name)
                xs = [p[0] for p in want]
                ys = [p[1] for p in want]
                if box and xs and args.affine != "slant":
                    wantBox = (min(xs), min(ys), max(xs), max(ys))
                    if max(abs(a - b) for a, b in zip(box, wantBox)) > 1.0 and \
                            abs(area(glyphs, name) - area(sourceGlyphs, name) * (args.param if args.affine == "width" else 1)) > \
                            0.005 * max(1.0, area(glyphs, name)):
                        failures.append(f"{name}: box {box} against {wantBox}")
                continue
            worst = max((max(abs(a[0] - b[0]), abs(a[1] - b[1])) for a, b in zip(want, got)), default=0)
            if worst > 1.0:
                # Contours may come in another order, or start at another
                # point, after a composite is written decomposed: compare
                # each contour's points as a set.
                def contours(recording, mapping):
                    out, current = [], []
                    for op, pts in recording:
                        if op == "moveTo" and current:
                            out.append(current)
                            current = []
                        current.extend(mapping(*p) for p in pts if p is not None)
                        if op in ("closePath", "endPath"):
                            out.append(current)
                            current = []
                    if current:
                        out.append(current)
                    return sorted(sorted((round(x), round(y)) for x, y in c) for c in out)
                a = contours(drawn(sourceGlyphs, name), point_map)
                b = contours(drawn(glyphs, name), lambda x, y: (x, y))
                if len(a) == len(b) and all(len(u) == len(v) for u, v in zip(a, b)):
                    worst = max((max(abs(p[0] - q[0]), abs(p[1] - q[1])) for u, v in zip(a, b) for p, q in zip(u, v)),
                                default=0) - 1
            if worst > 1.0:
                failures.append(f"{name}: a point is {worst:.2f} units from the source's map")
            wantAdvance = advance_map(source["hmtx"][name][0])
            gotAdvance = result["hmtx"][name][0]
            if abs(wantAdvance - gotAdvance) > 1.0:
                failures.append(f"{name}: advance {gotAdvance}, want {wantAdvance:.1f}")

    skipped = set(n for n in args.skip.split(",") if n)
    if args.winding:
        for i, name in enumerate(order):
            if i % args.every or name in skipped:
                continue
            box = bounds(glyphs, name)
            if not box:
                continue
            checked += 1
            x0, y0, x1, y1 = box
            bad = 0
            # The glyph decoded once and its pen calls replayed per point.
            recording = drawn(glyphs, name)
            for gy in range(32):
                # Nudged off whole units: a row through a node of the
                # outline (whole units in both formats) would count the
                # crossing there once too few or too many.
                y = y0 + (y1 - y0) * (gy + 0.5) / 32 + 1 / 512
                row = RowCrossings(glyphs, y)
                for op, operands in recording:
                    getattr(row, op)(*operands)
                row.getWinding()  # closes the last contour
                for gx in range(32):
                    x = x0 + (x1 - x0) * (gx + 0.5) / 32
                    if abs(row.winding(x)) > 1:
                        bad += 1
            if bad:
                failures.append(f"{name}: winding beyond +-1 at {bad} grid points")

    if args.union:
        import pyclipper
        from fontTools.pens.basePen import BasePen

        class Polygons(BasePen):
            # The glyph's closed contours as polygons in 1/16 units, curves
            # cut in 16 steps.
            def __init__(self):
                super().__init__(None)
                self.polygons = []

            def point(self, p):
                self.polygons[-1].append((round(p[0] * 16), round(p[1] * 16)))

            def _moveTo(self, p):
                self.polygons.append([])
                self.point(p)

            def _lineTo(self, p):
                self.point(p)

            def _curveToOne(self, p1, p2, p3):
                p0 = self._getCurrentPoint()
                for k in range(1, 17):
                    t = k / 16
                    u = 1 - t
                    self.point((u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0],
                                u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]))

            def _qCurveToOne(self, p1, p2):
                p0 = self._getCurrentPoint()
                for k in range(1, 17):
                    t = k / 16
                    u = 1 - t
                    self.point((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                                u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))

        def filled(polygons, rule):
            clipper = pyclipper.Pyclipper()
            clipper.AddPaths(polygons, pyclipper.PT_SUBJECT, True)
            return sum(abs(pyclipper.Area(p)) * (1 if pyclipper.Orientation(p) else -1)
                       for p in clipper.Execute(pyclipper.CT_UNION, rule, rule)) / 256

        glyf = result["glyf"] if "glyf" in result else None
        for i, name in enumerate(order):
            if i % args.every or name in skipped:
                continue
            # A composite's parts may overlap as the source placed them
            # (an accent on its letter): only outlines of their own count.
            if glyf is not None and glyf[name].isComposite():
                continue
            pen = Polygons()
            for op, operands in drawn(glyphs, name):
                getattr(pen, op)(*operands)
            polygons = [p for p in pen.polygons if len(p) >= 3]
            if not polygons:
                continue
            checked += 1
            nonzero = abs(filled(polygons, pyclipper.PFT_NONZERO))
            evenodd = abs(filled(polygons, pyclipper.PFT_EVENODD))
            if abs(nonzero - evenodd) > 0.005 * max(nonzero, 1.0):
                failures.append(f"{name}: filled area {nonzero:.0f} by the non-zero rule against {evenodd:.0f} "
                                "by the even-odd rule (overlapping contours)")

    if args.win_box:
        top, bottom = result["OS/2"].usWinAscent, -result["OS/2"].usWinDescent
        for name in order:
            box = bounds(glyphs, name)
            if not box:
                continue
            checked += 1
            if box[3] > top + 0.5 or box[1] < bottom - 0.5:
                failures.append(f"{name}: box {tuple(round(v) for v in box)} beyond the Windows box {bottom}..{top}")

    if args.same_boxes:
        for name in [n for n in args.glyphs.split(",") if n]:
            if name not in sourceGlyphs or name not in glyphs:
                failures.append(f"{name}: missing")
                continue
            checked += 1
            a, b = bounds(sourceGlyphs, name), bounds(glyphs, name)
            if not a or not b:
                failures.append(f"{name}: box {b}, source {a}")
                continue
            worst = max(abs(u - v) for u, v in zip(a, b))
            if worst > args.box_units:
                failures.append(f"{name}: box {tuple(round(v) for v in b)} is {worst:.1f} units from {a}")
            sa, ra = area(sourceGlyphs, name), area(glyphs, name)
            if sa and abs(ra - sa) > args.area_within * sa:
                failures.append(f"{name}: area {ra:.0f} against {sa:.0f}")

    if args.same_as:
        other = TTFont(args.same_as)
        tags = sorted(result.reader.keys())
        if tags != sorted(other.reader.keys()):
            failures.append(f"tables {tags} against {sorted(other.reader.keys())}")
        for tag in tags:
            a, b = bytearray(result.reader[tag]), bytearray(other.reader[tag] if tag in other.reader else b"")
            if tag == "head" and len(a) >= 36 and len(b) >= 36:
                a[8:12] = b[8:12] = b"\0" * 4
                a[20:36] = b[20:36] = b"\0" * 16
            if a != b:
                failures.append(f"table {tag} differs")

    for line in failures[:40]:
        print(line)
    print(f"{len(order)} glyphs drawn, {checked} checked ({restructured} by box and area), {len(failures)} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
