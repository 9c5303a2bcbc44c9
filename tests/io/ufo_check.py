#!/usr/bin/python3
"""Checks a UFO as Kestrel reads it.

usage: ufo_check.py KESTREL_DEV X.ufo [--source FONT] [--allow N] [--env NAME=VALUE ...]

Without --source, `kestrel-dev dump-model --detail X.ufo` is compared with
ufoLib2's reading of the folder: glyph names, advances, code points, every
contour (as segments: the controls and end point of each line, quadratic
and cubic segment, the way fontTools' pens split runs of controls), the
components with their offsets, the kerning pairs (groups expanded, a pair
written for glyphs winning over one reached through a group) and the
vertical metrics of the font info.

With --source, the UFO's dump is compared with the dump of FONT read
directly (the font the UFO was made from): glyphs, advances, code points,
contours, components, kerning pairs, names and vertical metrics.

--allow N accepts N differences (printed as allowed). --env sets variables for kestrel-dev's run (LC_ALL=de_DE.UTF-8).
Prints the differences; exit status 0 when there are none.
"""
import os
import subprocess
import sys

from fontTools.pens.basePen import BasePen


def rounded(p):
    return (round(float(p[0]), 2), round(float(p[1]), 2))


class SegmentPen(BasePen):
    """Collects contours as segments; runs of controls split as fontTools does."""

    def __init__(self):
        super().__init__(None)
        self.contours = []

    def _moveTo(self, p):
        self.contours.append([rounded(p)])

    def _lineTo(self, p):
        self.contours[-1].append(("L", rounded(p)))

    def _curveToOne(self, a, b, p):
        self.contours[-1].append(("C", rounded(a), rounded(b), rounded(p)))

    def _qCurveToOne(self, a, p):
        self.contours[-1].append(("Q", rounded(a), rounded(p)))

    def _closePath(self):
        pass

    def _endPath(self):
        pass


def canonical(contour):
    """Segments of a contour without zero-length lines and closed by a line
    where it does not end at its start, started at their smallest segment."""
    start, segments = contour[0], contour[1:]
    out, current = [], start
    for s in segments:
        if s[0] == "L" and s[1] == current:
            continue
        out.append(s)
        current = s[-1]
    if not out:
        return (("P", start),)
    if current != start:
        out.append(("L", start))
    rotations = [tuple(out[i:] + out[:i]) for i in range(len(out))]
    return min(rotations)


def ourContour(tokens):
    """A dumped contour ("M x y L x y C x y ...") drawn through SegmentPen."""
    nodes = [(tokens[i], (float(tokens[i + 1]), float(tokens[i + 2]))) for i in range(0, len(tokens), 3)]
    pen = SegmentPen()
    start = nodes[0][1]
    pen.moveTo(start)
    pending, kind = [], None
    for k, p in nodes[1:]:
        if k in "CQ":
            pending.append(p)
            kind = k
            continue
        if not pending:
            pen.lineTo(p)
        elif kind == "C":
            pen.curveTo(*pending, p)
        else:
            pen.qCurveTo(*pending, p)
        pending = []
    if pending:
        (pen.curveTo if kind == "C" else pen.qCurveTo)(*pending, start)
    pen.closePath()
    return canonical(pen.contours[0])


def dump(dev, path, env):
    run = subprocess.run([dev, "dump-model", "--detail", path], capture_output=True, text=True,
                         env={**os.environ, **env})
    if run.returncode != 0:
        sys.exit("kestrel-dev failed on %s:\n%s" % (path, run.stderr))
    font = {"glyphs": {}, "contours": {}, "components": {}, "kern": {}, "name": {}, "metric": {}}
    for line in run.stdout.splitlines():
        f = line.split("\t")
        if f[0] == "glyph":
            codes = [] if f[3] == "-" else [int(c, 16) for c in f[3].split(",")]
            font["glyphs"][f[2]] = (codes, round(float(f[4]), 2))
        elif f[0] == "contour":
            tokens = f[3].split()
            # A one-point contour is an anchor in a UFO, not outline.
            if len(tokens) > 3:
                font["contours"].setdefault(f[2], []).append(ourContour(tokens))
        elif f[0] == "component":
            base, x, y = f[3].split()
            font["components"].setdefault(f[2], []).append((base, round(float(x), 2), round(float(y), 2)))
        elif f[0] == "kern":
            font["kern"][tuple(f[1].split(" "))] = round(float(f[2]), 2)
        elif f[0] in ("name", "metric"):
            font[f[0]][f[1]] = f[2]
    for name in font["contours"]:
        font["contours"][name].sort(key=repr)
    return font


def ufoLib2Reading(path):
    import ufoLib2
    ufo = ufoLib2.Font.open(path, lazy=False)
    font = {"glyphs": {}, "contours": {}, "components": {}, "kern": {}, "metric": {}}
    for glyph in ufo:
        codes = []
        for c in glyph.unicodes:
            if c not in codes and c <= 0x10FFFF:
                codes.append(c)
        font["glyphs"][glyph.name] = (codes, round(float(glyph.width), 2))
        pen = SegmentPen()
        for contour in glyph.contours:
            # A lone "move" point is an anchor, not outline.
            if len(contour.points) == 1:
                continue
            contour.draw(pen)
        if pen.contours:
            font["contours"][glyph.name] = sorted((canonical(c) for c in pen.contours), key=repr)
        if glyph.components:
            font["components"][glyph.name] = [
                (c.baseGlyph, round(float(c.transformation[4]), 2), round(float(c.transformation[5]), 2))
                for c in glyph.components]
    # Kerning through groups: glyph-glyph over glyph-group over group-glyph
    # over group-group; within a rank the later entry.
    pairs = {}
    for (left, right), value in ufo.kerning.items():
        lefts = ufo.groups.get(left, [left])
        rights = ufo.groups.get(right, [right])
        rank = (2 if left in ufo.groups else 0) + (1 if right in ufo.groups else 0)
        for l in lefts:
            for r in rights:
                if (l, r) not in pairs or rank <= pairs[(l, r)][0]:
                    pairs[(l, r)] = (rank, value)
    font["kern"] = {k: round(float(v[1]), 2) for k, v in pairs.items() if v[1] != 0}
    info = ufo.info
    for ours, key in (("unitsPerEm", "unitsPerEm"), ("ascender", "ascender"), ("descender", "descender"),
                      ("capHeight", "capHeight"), ("xHeight", "xHeight"), ("italicAngle", "italicAngle")):
        value = getattr(info, key)
        if value is not None:
            font["metric"][ours] = value
    return font


def compare(label, ours, theirs, problems, limit=20):
    if ours == theirs:
        return
    for key in sorted(set(ours) | set(theirs), key=str):
        a, b = ours.get(key), theirs.get(key)
        if a != b:
            problems.append("%s %s: Kestrel %r, expected %r" % (label, key, a, b))
            limit -= 1
            if limit == 0:
                problems.append("%s: more differences left out" % label)
                return


def main():
    args = sys.argv[1:]
    env, source = {}, None
    while "--env" in args:
        i = args.index("--env")
        name, value = args[i + 1].split("=", 1)
        env[name] = value
        del args[i:i + 2]
    allow = 0
    if "--allow" in args:
        i = args.index("--allow")
        allow = int(args[i + 1])
        del args[i:i + 2]
    if "--source" in args:
        i = args.index("--source")
        source = args[i + 1]
        del args[i:i + 2]
    dev, ufo = args
    ours = dump(dev, ufo, env)
    ours["kern"] = {k: v for k, v in ours["kern"].items() if v != 0}
    problems = []
    if source:
        theirs = dump(dev, source, {})
        theirs["kern"] = {k: v for k, v in theirs["kern"].items() if v != 0}
        for key in ("family", "style", "fullName", "postScriptName", "legacyFamily", "legacyStyle"):
            if ours["name"].get(key) != theirs["name"].get(key):
                problems.append("name %s: Kestrel %r, source %r" % (key, ours["name"].get(key), theirs["name"].get(key)))
        for key in ("unitsPerEm", "ascender", "descender", "lineGap", "safeTop", "safeBottom", "capHeight",
                    "xHeight", "hhea_ascender", "hhea_descender", "hhea_line_gap"):
            if ours["metric"].get(key) != theirs["metric"].get(key):
                problems.append("metric %s: Kestrel %r, source %r" % (key, ours["metric"].get(key),
                                                                      theirs["metric"].get(key)))
    else:
        theirs = ufoLib2Reading(ufo)
        for key, value in theirs["metric"].items():
            if float(ours["metric"].get(key, "nan")) != float(value):
                problems.append("metric %s: Kestrel %r, ufoLib2 %r" % (key, ours["metric"].get(key), value))
    if source:
        # A font's cmap gives no order among a glyph's code points.
        for font in (ours, theirs):
            font["glyphs"] = {k: (sorted(v[0]), v[1]) for k, v in font["glyphs"].items()}
    for part in ("glyphs", "contours", "components", "kern"):
        compare(part, ours[part], theirs[part], problems)
    allowed = problems[:allow]
    problems = problems[allow:]
    for p in allowed:
        print("allowed:", p)
    print("%s: %d glyphs, %d contours, %d kerning pairs compared" %
          (os.path.basename(ufo.rstrip("/")), len(theirs["glyphs"]), sum(len(c) for c in theirs["contours"].values()),
           len(theirs["kern"])))
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
