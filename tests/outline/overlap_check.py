#!/usr/bin/python3
"""Checks a font written by `kestrel-dev remove-overlap` against its source.

usage: overlap_check.py SOURCE RESULT [--glyph NAME]... [--expect NAME=COUNT]...
                        [--every N] [--touching NAME]...

For every simple glyph of the source (its default outline):
- on a 64 x 64 grid over the glyph's box the result's non-zero winding
  number (counted as fontTools' PointInsidePen counts it, over the outline
  flattened finely, so that a whole font takes seconds) is 0 or +-1
  everywhere, and its insideness equals the source's non-zero insideness at
  99.8 % of the points or more (points within one unit of the source
  outline left out: the writers round coordinates to whole units);
- its area is within 0.5 % of booleanOperations' union of the source
  outline (quadratic segments raised to cubics first: booleanOperations
  takes none), and its contour count equals that union's;
- a glyph the union leaves as it is keeps its points exactly (when both
  fonts have TrueType outlines).
--expect NAME=COUNT checks a glyph's contour count in the result.
--every N checks every N-th glyph only (and those named by --glyph or
--expect), for a quick run.
--touching NAME: a glyph whose filled parts meet at single points (Karla's
.notdef: the cross meets the frame's inner corners). Such an outline can be
drawn with more or fewer contours meeting at those points; booleanOperations
joins them, the engine keeps them apart, so only the contour count may
differ.
Prints one line per failing glyph and a summary; exit status 1 on failure.
"""

import sys

import booleanOperations
import numpy
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.areaPen import AreaPen
from fontTools.pens.basePen import BasePen
from fontTools.pens.pointPen import PointToSegmentPen, SegmentToPointPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.ttLib import TTFont

GRID = 64


class CubicRecorder(BasePen):
    """Records a glyph with its quadratic segments raised to cubics."""

    def __init__(self, glyphSet):
        super().__init__(glyphSet)
        self.contours = []

    def _moveTo(self, p):
        self.contours.append([("moveTo", (p,))])

    def _lineTo(self, p):
        self.contours[-1].append(("lineTo", (p,)))

    def _curveToOne(self, p1, p2, p3):
        self.contours[-1].append(("curveTo", (p1, p2, p3)))

    def _qCurveToOne(self, p1, p2):
        p0 = self._getCurrentPoint()
        c1 = (p0[0] + 2 * (p1[0] - p0[0]) / 3, p0[1] + 2 * (p1[1] - p0[1]) / 3)
        c2 = (p2[0] + 2 * (p1[0] - p2[0]) / 3, p2[1] + 2 * (p1[1] - p2[1]) / 3)
        self.contours[-1].append(("curveTo", (c1, c2, p2)))

    def _closePath(self):
        self.contours[-1].append(("closePath", ()))

    def _endPath(self):
        self.contours[-1].append(("endPath", ()))


class RecordedContour:
    """One contour that booleanOperations can draw with a point pen."""

    def __init__(self, operations):
        self.operations = operations

    def __len__(self):
        return len(self.operations)

    def drawPoints(self, pointPen):
        pen = SegmentToPointPen(pointPen)
        for op, args in self.operations:
            getattr(pen, op)(*args)


def union(glyphSet, name):
    rec = CubicRecorder(glyphSet)
    glyphSet[name].draw(rec)
    contours = [RecordedContour(c) for c in rec.contours if c and c[-1][0] == "closePath"]
    out = RecordingPen()
    booleanOperations.union(contours, PointToSegmentPen(out))
    count = sum(1 for op, _ in out.value if op == "moveTo")
    area = AreaPen()
    out.replay(area)
    return count, abs(area.value), len(contours)


def contourCount(glyphSet, name):
    rec = RecordingPen()
    glyphSet[name].draw(rec)
    return sum(1 for op, _ in rec.value if op == "moveTo")


def area(glyphSet, name):
    pen = AreaPen(glyphSet)
    glyphSet[name].draw(pen)
    return abs(pen.value)


class FlatPen(BasePen):
    """The glyph as closed polygons, curves cut in 24 steps each."""

    STEPS = 24

    def __init__(self, glyphSet):
        super().__init__(glyphSet)
        self.edges = []
        self.start = None

    def _moveTo(self, p):
        self.start = p

    def _lineTo(self, p):
        self.edges.append((self._getCurrentPoint(), p))

    def _curveToOne(self, p1, p2, p3):
        p0 = self._getCurrentPoint()
        last = p0
        for i in range(1, self.STEPS + 1):
            t = i / self.STEPS
            u = 1 - t
            q = (u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                 u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1])
            self.edges.append((last, q))
            last = q

    def _qCurveToOne(self, p1, p2):
        p0 = self._getCurrentPoint()
        last = p0
        for i in range(1, self.STEPS + 1):
            t = i / self.STEPS
            u = 1 - t
            q = (u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0], u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1])
            self.edges.append((last, q))
            last = q

    def _closePath(self):
        current = self._getCurrentPoint()
        if current != self.start:
            self.edges.append((current, self.start))

    def _endPath(self):
        self._closePath()


def windings(glyphSet, name, xs, ys):
    """Non-zero winding numbers at the points (numpy arrays), as
    fontTools' PointInsidePen counts them, over the flattened outline."""
    pen = FlatPen(glyphSet)
    glyphSet[name].draw(pen)
    w = numpy.zeros(xs.shape, dtype=int)
    if not pen.edges:
        return w
    e = numpy.array(pen.edges, dtype=float)
    x0, y0, x1, y1 = e[:, 0, 0], e[:, 0, 1], e[:, 1, 0], e[:, 1, 1]
    px = xs.reshape(-1, 1)
    py = ys.reshape(-1, 1)
    up = (y0 <= py) & (y1 > py)
    down = (y1 <= py) & (y0 > py)
    with numpy.errstate(divide="ignore", invalid="ignore"):
        cross = (x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)
    w = (up & (cross > 0)).sum(axis=1) - (down & (cross < 0)).sum(axis=1)
    return w.reshape(xs.shape)


def nearEdges(glyphSet, name, xs, ys, distance):
    """Whether each point lies within `distance` of the flattened outline."""
    pen = FlatPen(glyphSet)
    glyphSet[name].draw(pen)
    near = numpy.zeros(xs.size, dtype=bool)
    if not pen.edges:
        return near.reshape(xs.shape)
    e = numpy.array(pen.edges, dtype=float)
    a, b = e[:, 0, :], e[:, 1, :]
    d = b - a
    length2 = (d * d).sum(axis=1)
    length2[length2 == 0] = 1
    px = xs.reshape(-1, 1)
    py = ys.reshape(-1, 1)
    t = numpy.clip(((px - a[:, 0]) * d[:, 0] + (py - a[:, 1]) * d[:, 1]) / length2, 0, 1)
    dx = a[:, 0] + t * d[:, 0] - px
    dy = a[:, 1] + t * d[:, 1] - py
    near = ((dx * dx + dy * dy) <= distance * distance).any(axis=1)
    return near.reshape(xs.shape)


def points(font, name):
    """The glyph's points, flags and contour ends. The points are taken
    relative to the first one: the writers move an outline whose xMin
    disagrees with its left side bearing (wqy-zenhei has such glyphs)."""
    g = font["glyf"][name]
    if g.numberOfContours <= 0:
        return None
    coords = list(g.coordinates)
    x0, y0 = coords[0] if coords else (0, 0)
    return ([(x - x0, y - y0) for x, y in coords], list(g.flags), list(g.endPtsOfContours))


def resolve(font, name):
    """A glyph of the font by its name, or by the character an AGL name
    stands for (the Debian Inter names its glyphs uniXXXX)."""
    if name in font.getGlyphOrder():
        return name
    from fontTools.agl import AGL2UV

    code = AGL2UV.get(name)
    cmap = font.getBestCmap()
    return cmap.get(code, name) if code is not None else name


def main(argv):
    only = []
    expect = {}
    every = 1
    touching = set()
    args = []
    i = 0
    while i < len(argv):
        if argv[i] == "--glyph":
            only.append(argv[i + 1])
            i += 2
        elif argv[i] == "--every":
            every = int(argv[i + 1])
            i += 2
        elif argv[i] == "--touching":
            touching.add(argv[i + 1])
            i += 2
        elif argv[i] == "--expect":
            name, count = argv[i + 1].split("=")
            expect[name] = int(count)
            i += 2
        else:
            args.append(argv[i])
            i += 1
    if len(args) != 2:
        print(__doc__)
        return 2
    src = TTFont(args[0], fontNumber=0)
    res = TTFont(args[1])
    srcSet = src.getGlyphSet(location={}) if "fvar" in src else src.getGlyphSet()
    resSet = res.getGlyphSet()
    bothTrueType = "glyf" in src and "glyf" in res
    only = [resolve(src, n) for n in only]
    expect = {resolve(src, n): c for n, c in expect.items()}
    names = only or [n for k, n in enumerate(src.getGlyphOrder()) if k % every == 0 or n in expect]
    failures = 0
    checked = changed = 0
    srcCodes = {}
    for code, glyph in src.getBestCmap().items():
        srcCodes.setdefault(glyph, code)
    resCmap = res.getBestCmap()
    srcOrder = src.getGlyphOrder()
    resOrder = res.getGlyphOrder()
    for name in names:
        if "glyf" in src and src["glyf"][name].numberOfContours <= 0:
            continue
        # The writer may name a glyph by its character instead.
        resName = name if name in resSet else resCmap.get(srcCodes.get(name))
        if resName is None and len(resOrder) == len(srcOrder):
            resName = resOrder[srcOrder.index(name)]  # the same glyph order, other names
        if resName is None:
            print(f"{name}: missing from the result")
            failures += 1
            continue
        checked += 1
        ucount, uarea, incount = union(srcSet, name)
        rcount = contourCount(resSet, resName)
        rarea = area(resSet, resName)
        problems = []
        if rcount != ucount and name not in touching:
            problems.append(f"contours {rcount}, union {ucount}")
        if uarea > 0 and abs(rarea - uarea) > 0.005 * uarea:
            problems.append(f"area {rarea:.1f}, union {uarea:.1f}")
        bp = BoundsPen(srcSet)
        srcSet[name].draw(bp)
        if bp.bounds:
            x0, y0, x1, y1 = bp.bounds
            # Off the half-unit lattice: diagonal edges through grid points
            # would make the test of points on an edge decide.
            steps = (numpy.arange(GRID) + 0.5 + 0.0123457) / GRID
            xs, ys = numpy.meshgrid(x0 + (x1 - x0) * steps, y0 + (y1 - y0) * steps)
            wr = windings(resSet, resName, xs, ys)
            ws = windings(srcSet, name, xs, ys)
            # The writers round to whole units: points that close to the
            # source outline may fall either way.
            onEdge = nearEdges(srcSet, name, xs, ys, 1.0)
            bad = int((numpy.abs(wr) > 1).sum())
            agree = int((((wr != 0) == (ws != 0)) & ~onEdge).sum())
            total = GRID * GRID - int(onEdge.sum())
            if bad:
                problems.append(f"winding beyond 1 at {bad} points")
            if agree < 0.998 * total:
                problems.append(f"insideness agrees at {agree}/{total}")
        unchanged = ucount == incount and abs(uarea - area(srcSet, name)) < 1e-6 * max(1, uarea)
        if not unchanged:
            changed += 1
        if unchanged and bothTrueType and points(src, name) != points(res, resName):
            problems.append("points changed although nothing overlaps")
        if name in expect and rcount != expect[name]:
            problems.append(f"expected {expect[name]} contours, has {rcount}")
        if problems:
            failures += 1
            print(f"{name}: " + "; ".join(problems))
    print(f"checked {checked} glyphs, {changed} with overlaps, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
