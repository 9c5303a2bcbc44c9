#!/usr/bin/python3
"""Compares a font Kestrel wrote with the font its source was made from.

usage: roundtrip_check.py SOURCE OUTPUT [--allow N] [--style-bits MASK] [--min-kerned K] [--no-ligatures]
                          [--svg FONT.svg]
       roundtrip_check.py --same-as OUTPUT OTHER

SOURCE is the Debian font a UFO, SVG font or Mac family was made from;
OUTPUT the .otf or .ttf Kestrel wrote from that. Checked:
- glyphs: every glyph name of the source is in the output (the output may
  add the standard control glyphs and .notdef, and "name.1" for a glyph
  the source file wrote twice);
- code points: the output maps what the source maps, each to a glyph of the
  same advance and outline (and may map what a glyph's name stands for,
  "uniFB01", "endash", where the source maps nothing to it);
- outlines: every point of one outline lies within 1 unit of the other's
  drawing and the other way round (both sampled densely, components drawn
  in place), so that cubic and quadratic drawings of one shape compare
  (within 1.5 units there, which the writers' approximation takes);
  TrueType to TrueType, the box of the glyph's points (one-point contours
  too) within 1 unit; with --svg, a glyph whose outline differs from the
  source's passes when it lies that close to fontTools' reading of the
  SVG font's path data (FontForge writes a straight quadratic as "l", and
  a "t" after it then draws straight, as SVG readers draw it);
- kerning: each kerned pair of the source's characters (from GPOS and
  'kern') shapes alike under hb-shape: each glyph's cluster and place
  within 1 unit; at
  least K of them (default 1) must be kerned in the source; with
  --no-ligatures pairs that the source joins into a ligature are left out
  (a Mac PostScript family has no ligatures);
- style bits: fsSelection under MASK (default bits 0, 5, 6), the bold and
  italic bits of macStyle and usWeightClass.
Prints the differences; exit status 0 when at most N glyphs differ.

--same-as: whether OTHER holds the tables of OUTPUT, byte for byte, but for
the times and checksum of 'head' (a face read again writes as it did).
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import xml.etree.ElementTree as ET

import numpy
from scipy.spatial import cKDTree
from fontTools.pens.basePen import BasePen
from fontTools.pens.boundsPen import ControlBoundsPen
from fontTools.agl import toUnicode
from fontTools.svgLib.path import parse_path
from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "opentype"))
from kern_check import gpos_kern_pairs, kern_table_pairs  # noqa: E402  the fonts' own kerning

# Glyphs a writer may add: the outline-less control characters and .notdef.
ADDED = {".notdef", ".null", "NULL", "nonmarkingreturn", "CR", "uni0000", "uni000D", "space"}
ADDED_CODES = {0x0000, 0x000D, 0x0020}


class SamplePen(BasePen):
    """Samples a glyph's drawing (components drawn in place) at points no
    more than `spacing` units apart along each segment's control polygon."""

    skipMissingComponents = True

    def __init__(self, glyphSet, spacing):
        super().__init__(glyphSet)
        self.spacing = spacing
        self.parts = []

    def _segment(self, points):
        ctrl = numpy.array([self._getCurrentPoint()] + list(points), float)
        if not self.parts or not numpy.array_equal(self.parts[-1][-1], ctrl[0]):
            self.parts.append(ctrl[:1])
        length = numpy.sqrt(((ctrl[1:] - ctrl[:-1]) ** 2).sum(1)).sum()
        t = numpy.linspace(0, 1, max(2, int(math.ceil(length / self.spacing)) + 1))[1:, None]
        u = 1 - t
        if len(ctrl) == 2:
            curve = u * ctrl[0] + t * ctrl[1]
        elif len(ctrl) == 3:
            curve = u * u * ctrl[0] + 2 * u * t * ctrl[1] + t * t * ctrl[2]
        else:
            curve = u * u * u * ctrl[0] + 3 * u * u * t * ctrl[1] + 3 * u * t * t * ctrl[2] + t * t * t * ctrl[3]
        self.parts.append(curve)

    def _moveTo(self, p):
        # A contour of one point draws nothing: only segments are sampled.
        self.start = p

    def _lineTo(self, p):
        self._segment([p])

    def _curveToOne(self, a, b, p):
        self._segment([a, b, p])

    def _qCurveToOne(self, a, p):
        self._segment([a, p])

    def _closePath(self):
        if self._getCurrentPoint() != self.start:
            self._segment([self.start])

    _endPath = _closePath


_samples = {}


def samples(glyphSet, name, spacing):
    key = (id(glyphSet), name, spacing)
    if key not in _samples:
        pen = SamplePen(glyphSet, spacing)
        glyphSet[name].draw(pen)
        _samples[key] = numpy.concatenate(pen.parts) if pen.parts else numpy.zeros((0, 2))
    return _samples[key]


_trees = {}


def farthest(points, drawing):
    """The largest distance from one of `points` to the nearest sample of
    the other drawing (at most 1/4 unit beyond the distance to its curve)."""
    if len(points) == 0:
        return 0.0
    if len(drawing) == 0:
        return math.inf
    key = id(drawing)
    if key not in _trees:
        _trees[key] = cKDTree(drawing, balanced_tree=False, compact_nodes=False)
    return float(_trees[key].query(points)[0].max())


class SegmentPen(BasePen):
    """A glyph's segments, runs of quadratics split at their implied points,
    every point rounded to the unit."""

    skipMissingComponents = True

    def __init__(self, glyphSet):
        super().__init__(glyphSet)
        self.value = []

    def _point(self, p):
        return (math.floor(p[0] + 0.5), math.floor(p[1] + 0.5))

    def _moveTo(self, p):
        self.value.append(("M", self._point(p)))

    def _lineTo(self, p):
        self.value.append(("L", self._point(p)))

    def _curveToOne(self, a, b, p):
        self.value.append(("C",) + tuple(map(self._point, (a, b, p))))

    def _qCurveToOne(self, a, p):
        self.value.append(("Q", self._point(a), self._point(p)))

    def _closePath(self):
        self.value.append(("Z",))

    _endPath = _closePath


def drawing(glyphSet, name):
    pen = SegmentPen(glyphSet)
    glyphSet[name].draw(pen)
    return pen.value


def outlineDistance(setA, nameA, setB, nameB):
    # The same drawing, point for point within rounding, needs no sampling.
    if drawing(setA, nameA) == drawing(setB, nameB):
        return 0.0
    return max(farthest(samples(setA, nameA, 4), samples(setB, nameB, 0.5)),
               farthest(samples(setB, nameB, 4), samples(setA, nameA, 0.5)))


def pathSamples(d, spacing):
    pen = SamplePen(None, spacing)
    parse_path(d, pen)
    return numpy.concatenate(pen.parts) if pen.parts else numpy.zeros((0, 2))


def svgPaths(path):
    """Each glyph's "d" of an SVG font by glyph name (the first of a name)."""
    paths = {}
    for element in ET.parse(path).iter():
        if element.tag.split("}")[-1] == "glyph" and element.get("glyph-name"):
            paths.setdefault(element.get("glyph-name"), element.get("d") or "")
    return paths


def svgDistance(d, outSet, name):
    """How far the output glyph lies from fontTools' reading of the SVG
    path data it was read from; None when fontTools cannot read it."""
    try:
        drawn = pathSamples(d, 0.5), pathSamples(d, 4)
    except Exception:
        return None
    return max(farthest(samples(outSet, name, 4), drawn[0]), farthest(drawn[1], samples(outSet, name, 0.5)))


def controlBounds(glyphSet, name):
    pen = ControlBoundsPen(glyphSet)
    glyphSet[name].draw(pen)
    return pen.bounds


def kernedPairs(font):
    """Pairs of glyph names the source kerns, in GPOS and in 'kern'."""
    pairs = {pair for pair, value in gpos_kern_pairs(font).items() if value}
    if "kern" in font:
        pairs.update(pair for pair, value in kern_table_pairs(font).items() if value)
    return pairs


def shape(path, textFile, *options):
    result = subprocess.run(["hb-shape", "--no-glyph-names", "--text-file=" + textFile, *options, path],
                            capture_output=True, text=True, check=True)
    return result.stdout.splitlines()


def placed(line):
    """Where each glyph of a shaped line is drawn (cluster, x, y) and where
    the line ends: one kerning placed as an advance (GPOS) or split over
    an advance and an offset (HarfBuzz's 'kern' table) draws alike."""
    out, x, y = [], 0, 0
    for item in line.strip("[]").split("|"):
        m = re.fullmatch(r"[^=]*=(\d+)(?:@(-?\d+),(-?\d+))?\+(-?\d+)(?:,(-?\d+))?", item)
        if not m:
            return [item]
        cluster, dx, dy, ax, ay = (int(v or 0) for v in m.groups())
        out.append((cluster, x + dx, y + dy))
        x, y = x + ax, y + ay
    return out + [(-1, x, y)]


def closeShaping(a, b):
    """Whether two shaped lines draw the same glyphs' clusters at the same
    places within 1 unit (a Mac family keeps kerning in 1/4096 em)."""
    pa, pb = placed(a), placed(b)
    return len(pa) == len(pb) and all(
        len(x) == len(y) == 3 and x[0] == y[0] and abs(x[1] - y[1]) <= 1 and abs(x[2] - y[2]) <= 1
        for x, y in zip(pa, pb))


def sameFont(path, other):
    """Whether two fonts hold the same tables, byte for byte, but for the
    times and checksum of 'head'."""
    a, b = TTFont(path), TTFont(other)
    differ = sorted(set(a.reader.keys()) ^ set(b.reader.keys()))
    for tag in sorted(set(a.reader.keys()) & set(b.reader.keys())):
        if tag == "head":
            for field in ("created", "modified", "checkSumAdjustment"):
                setattr(b["head"], field, getattr(a["head"], field))
            if a["head"].compile(a) != b["head"].compile(b):
                differ.append(tag)
        elif a.reader[tag] != b.reader[tag]:
            differ.append(tag)
    for tag in differ:
        print("table %r differs" % tag)
    return 1 if differ else 0


def main():
    args = sys.argv[1:]
    if args[:1] == ["--same-as"]:
        return sameFont(args[1], args[2])
    allow, mask, minKerned = 0, 0x61, 1
    svg = {}
    if "--svg" in args:
        i = args.index("--svg")
        svg = svgPaths(args[i + 1])
        del args[i:i + 2]
    noLigatures = "--no-ligatures" in args
    if noLigatures:
        args.remove("--no-ligatures")
    for flag in ("--allow", "--style-bits", "--min-kerned"):
        if flag in args:
            i = args.index(flag)
            value = int(args[i + 1], 0)
            del args[i:i + 2]
            if flag == "--allow":
                allow = value
            elif flag == "--style-bits":
                mask = value
            else:
                minKerned = value
    sourcePath, outputPath = args
    source, output = TTFont(sourcePath), TTFont(outputPath)
    srcSet, outSet = source.getGlyphSet(), output.getGlyphSet()
    srcMap, outMap = source.getBestCmap(), output.getBestCmap()
    problems, glyphLines, glyphFaults, notes = [], [], set(), []

    # Between cubic and quadratic outlines the writers approximate (runs of
    # quadratics join into one cubic, a cubic splits into quadratics):
    # half a unit more.
    tolerance = 1.0 if ("glyf" in source) == ("glyf" in output) else 1.5
    if source["head"].unitsPerEm != output["head"].unitsPerEm:
        problems.append("unitsPerEm %d, source %d" % (output["head"].unitsPerEm, source["head"].unitsPerEm))

    names = set(source.getGlyphOrder()) - {".notdef"}
    missing = sorted(names - set(output.getGlyphOrder()))
    # A glyph written twice under one name (FontForge's SVG fonts write a
    # glyph once per code point) comes back as "name.1", "name.2".
    extra = sorted(n for n in set(output.getGlyphOrder()) - names - ADDED
                   if not (re.fullmatch(r".+\.\d+", n) and n.rsplit(".", 1)[0] in names | ADDED))
    if missing:
        problems.append("glyphs missing: %s" % " ".join(missing[:20]))
    if extra:
        problems.append("glyphs added: %s" % " ".join(extra[:20]))

    lost = sorted(set(srcMap) - set(outMap))
    # A glyph named for a character ("uniFB01") may map it, where the
    # source had dropped its code point.
    gained = sorted(c for c in set(outMap) - set(srcMap) - ADDED_CODES
                    if not (outMap[c] in names and toUnicode(outMap[c]) == chr(c)))
    if lost:
        problems.append("code points lost: %s" % " ".join("U+%04X" % c for c in lost[:20]))
    if gained:
        problems.append("code points gained: %s" % " ".join("U+%04X" % c for c in gained[:20]))

    # Every glyph of the source by name, and every code point's glyph.
    compare = [(n, n) for n in sorted(names & set(output.getGlyphOrder()))]
    compare += [(srcMap[c], outMap[c]) for c in sorted(set(srcMap) & set(outMap))]
    done = set()
    for a, b in compare:
        if (a, b) in done:
            continue
        done.add((a, b))
        if srcSet[a].width != outSet[b].width:
            glyphLines.append("%s: advance %d, source %d" % (b, outSet[b].width, srcSet[a].width))
            glyphFaults.add(a)
        # TrueType to TrueType: the glyph's box, which its points give
        # (one-point contours too), within 1 unit.
        if "glyf" in source and "glyf" in output:
            box, theirs = controlBounds(outSet, b), controlBounds(srcSet, a)
            if (box is None) != (theirs is None) or (box and max(abs(x - y) for x, y in zip(box, theirs)) > 1):
                glyphLines.append("%s: box %s, source %s" % (b, box, theirs))
                glyphFaults.add(a)
        distance = outlineDistance(srcSet, a, outSet, b)
        if distance > tolerance and b in svg:
            # The SVG font's own drawing, where its writer's path data
            # draws otherwise than the font it came from.
            drawn = svgDistance(svg[b], outSet, b)
            if drawn is not None and drawn <= tolerance:
                notes.append("%s: drawn as the SVG font's path data draws it (%.1f units from the source's)" %
                             (b, distance))
                continue
        if distance > tolerance:
            glyphLines.append("%s: outline up to %.1f units from the source's %s" % (b, distance, a))
            glyphFaults.add(a)

    # Kerning: each kerned pair of characters, one pair a line.
    reverse = {}
    for code, name in sorted(srcMap.items()):
        if code >= 0x20:
            reverse.setdefault(name, code)
    lines = sorted(chr(reverse[a]) + chr(reverse[b]) for a, b in kernedPairs(source) if a in reverse and b in reverse)
    kerned = 0
    if lines:
        with tempfile.TemporaryDirectory() as folder:
            textFile = os.path.join(folder, "pairs.txt")
            with open(textFile, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            expected, got = shape(sourcePath, textFile), shape(outputPath, textFile)
            plain = shape(sourcePath, textFile, "--features=-kern")
            for text, e, g, p in zip(lines, expected, got, plain):
                if noLigatures and len(placed(e)) < 3:
                    continue
                if not closeShaping(e, g):
                    problems.append("pair %r shapes %s, source %s" % (text, g, e))
                kerned += not closeShaping(e, p)
    if kerned < minKerned:
        problems.append("%d kerned pairs shaped, at least %d expected" % (kerned, minKerned))

    # Style bits.
    for label, ours, theirs in (
        ("fsSelection", output["OS/2"].fsSelection & mask, source["OS/2"].fsSelection & mask),
        ("macStyle", output["head"].macStyle & 3, source["head"].macStyle & 3),
        ("usWeightClass", output["OS/2"].usWeightClass, source["OS/2"].usWeightClass),
    ):
        if ours != theirs:
            problems.append("%s %#x, source %#x" % (label, ours, theirs))

    for line in notes + glyphLines + problems:
        print(line)
    print("%d glyphs compared, %d differ; %d kerned pairs shaped; %d other differences" %
          (len(done), len(glyphFaults), kerned, len(problems)))
    return 0 if len(glyphFaults) <= allow and not problems else 1


if __name__ == "__main__":
    sys.exit(main())
