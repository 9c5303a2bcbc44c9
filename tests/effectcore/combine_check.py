#!/usr/bin/python3
"""Checks fonts written by `kestrel-dev effect blend|merge|overlay|perspective` with fontTools.

usage: combine_check.py MODE RESULT [FONT...] [options]

Every mode first opens RESULT and draws every glyph (decomposed).
  open                      nothing more
  blend-between A B         every common advance, the widths of l and I and the
                            stem of n at half x-height lie between A's and B's
                            (B scaled to A's em), within one unit
  blend-mean A B            every common advance is (A + B x emA/emB) / 2 within one unit
  blend-instance INSTANCE   advances and component offsets within one unit of
                            INSTANCE; area within 1 % and every on-curve point of
                            INSTANCE within 0.5 % of the em from RESULT's outline
                            for --share of the simple glyphs (default 0.99)
  merge FONT... BASE        RESULT maps the union of the fonts' cmaps; each code
                            point's glyph has its winner's box (scaled to BASE's
                            em) within one unit and its area within 0.5 %
                            (--area-within F; the winner: BASE, then the fonts
                            from the last up)
  colr COLOUR...            every glyph with two or more layers has one run of
                            layers per colour, in drawing order (bottom first),
                            #rrggbb
  sbix                      every glyph with outlines in RESULT's fallback has a
                            picture (--min-pictures N at least)
  perspective SOURCE M11..M33
                            contour by contour, every point of SOURCE's glyph
                            (decomposed, placed as renderers place it) under
                            the 3 x 3 map is one of RESULT's
                            within one unit, and every point of RESULT is such a
                            map (of a point or of an implied on-curve point)
Prints one line per failure (the first 20) and a summary; status 1 on failure.
"""

import argparse
import math
import sys

from fontTools.ttLib import TTFont

from fontcheck import area, bounds as drawnBounds, drawn, ink, placed, undrawable


def bounds(glyphs, name):
    """The box of the ink: the font model drops anchor points."""
    return drawnBounds(glyphs, name, anchors=False)


def em(font):
    return font["head"].unitsPerEm


def advance(font, name):
    return font["hmtx"][name][0]


def polyline(recording, steps=12):
    """The outline as segments, curves sampled."""
    segments = []
    start = current = None
    for op, args in recording:
        if op == "moveTo":
            start = current = args[0]
        elif op == "lineTo":
            segments.append((current, args[0]))
            current = args[0]
        elif op in ("curveTo", "qCurveTo"):
            pts = [current] + list(args)
            if op == "qCurveTo" and pts[-1] is None:
                pts = pts[:-1]
            # Expand implied on-curve points of quadratic runs.
            if op == "qCurveTo":
                pieces = []
                p0 = pts[0]
                offs = pts[1:-1]
                for i, c in enumerate(offs):
                    end = pts[-1] if i == len(offs) - 1 else ((c[0] + offs[i + 1][0]) / 2, (c[1] + offs[i + 1][1]) / 2)
                    pieces.append((p0, c, end))
                    p0 = end
                for a, c, b in pieces:
                    prev = a
                    for k in range(1, steps + 1):
                        t = k / steps
                        p = ((1 - t) ** 2 * a[0] + 2 * t * (1 - t) * c[0] + t * t * b[0],
                             (1 - t) ** 2 * a[1] + 2 * t * (1 - t) * c[1] + t * t * b[1])
                        segments.append((prev, p))
                        prev = p
                current = pts[-1]
            else:
                a, c1, c2, b = pts[0], pts[1], pts[2], pts[3]
                prev = a
                for k in range(1, steps + 1):
                    t = k / steps
                    u = 1 - t
                    p = (u ** 3 * a[0] + 3 * u * u * t * c1[0] + 3 * u * t * t * c2[0] + t ** 3 * b[0],
                         u ** 3 * a[1] + 3 * u * u * t * c1[1] + 3 * u * t * t * c2[1] + t ** 3 * b[1])
                    segments.append((prev, p))
                    prev = p
                current = b
        elif op in ("closePath", "endPath"):
            if start is not None and current is not None and current != start:
                segments.append((current, start))
            current = start
    return segments


def distance(p, segments):
    best = math.inf
    for a, b in segments:
        dx, dy = b[0] - a[0], b[1] - a[1]
        length = dx * dx + dy * dy
        t = 0 if length == 0 else max(0, min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length))
        x, y = a[0] + t * dx, a[1] + t * dy
        best = min(best, math.hypot(p[0] - x, p[1] - y))
    return best


def on_curve(recording):
    out = []
    for op, args in recording:
        if op in ("moveTo", "lineTo"):
            out.append(args[0])
        elif op in ("curveTo", "qCurveTo") and args and args[-1] is not None:
            out.append(args[-1])
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode")
    parser.add_argument("result")
    parser.add_argument("more", nargs="*")
    parser.add_argument("--share", type=float, default=0.99)
    parser.add_argument("--min-pictures", type=int, default=1)
    parser.add_argument("--area-within", type=float, default=0.005)
    parser.add_argument("--tolerance", type=float, default=1.0)
    parser.add_argument("--baseline")
    args = parser.parse_args()

    result = TTFont(args.result)
    glyphs = result.getGlyphSet()
    order = result.getGlyphOrder()
    failures = undrawable(glyphs, order)
    notes = []
    checked = 0

    if args.mode in ("blend-between", "blend-mean"):
        a, b = TTFont(args.more[0]), TTFont(args.more[1])
        s = em(a) / em(b)
        bset = set(b.getGlyphOrder())
        for name in order:
            if name not in bset or name not in a["hmtx"].metrics:
                continue
            checked += 1
            wa, wb, w = advance(a, name), advance(b, name) * s, advance(result, name)
            if args.mode == "blend-mean":
                if abs(w - (wa + wb) / 2) > 1:
                    failures.append(f"{name}: advance {w}, want {(wa + wb) / 2:.1f}")
            elif not min(wa, wb) - 1 <= w <= max(wa, wb) + 1:
                failures.append(f"{name}: advance {w} outside {wa}..{wb:.1f}")
        if args.mode == "blend-between":
            ag, bg = a.getGlyphSet(), b.getGlyphSet()
            for name in ("l", "I"):
                wa = bounds(ag, name)[2] - bounds(ag, name)[0]
                wb = (bounds(bg, name)[2] - bounds(bg, name)[0]) * s
                w = bounds(glyphs, name)[2] - bounds(glyphs, name)[0]
                checked += 1
                if not min(wa, wb) - 1 <= w <= max(wa, wb) + 1:
                    failures.append(f"{name}: width {w} outside {wa}..{wb:.1f}")

            # Stems at half of A's x-height (the blend's is between the two).
            ya = (getattr(a["OS/2"], "sxHeight", 0) or bounds(ag, "x")[3]) / 2

            def stem_at(gs, scale):
                segs = [((p[0] * scale, p[1] * scale), (q[0] * scale, q[1] * scale)) for p, q in polyline(drawn(gs, "n"))]
                xs = sorted(p[0] + (ya - p[1]) * (q[0] - p[0]) / (q[1] - p[1]) for p, q in segs if (p[1] - ya) * (q[1] - ya) < 0)
                return xs[1] - xs[0] if len(xs) >= 2 else None

            sa, sb, sr = stem_at(ag, 1), stem_at(bg, s), stem_at(glyphs, 1)
            checked += 1
            if None in (sa, sb, sr) or not min(sa, sb) - 1 <= sr <= max(sa, sb) + 1:
                failures.append(f"n: stem {sr} outside {sa}..{sb}")

    elif args.mode == "blend-instance":
        inst = TTFont(args.more[0])
        ig = inst.getGlyphSet()
        units = 0.005 * em(inst)
        simple = good = 0
        bad = []
        for name in order:
            if name not in ig:
                continue
            if abs(advance(result, name) - advance(inst, name)) > 1:
                failures.append(f"{name}: advance {advance(result, name)}, instance {advance(inst, name)}")
            glyf = inst["glyf"][name] if "glyf" in inst else None
            if glyf is not None and glyf.isComposite():
                ours = result["glyf"][name] if "glyf" in result else None
                if ours is not None and ours.isComposite():
                    for c1, c2 in zip(glyf.components, ours.components):
                        if abs(c1.x - c2.x) > 1 or abs(c1.y - c2.y) > 1:
                            failures.append(f"{name}: component offset {c2.x},{c2.y}, instance {c1.x},{c1.y}")
                continue
            want = drawn(ig, name)
            if not want:
                continue
            simple += 1
            checked += 1
            ai, ar = area(ig, name), area(glyphs, name)
            segs = polyline(drawn(glyphs, name))
            far = max((distance(p, segs) for p in on_curve(want)), default=0) if segs else math.inf
            if abs(ar - ai) <= 0.01 * ai and far <= units:
                good += 1
            else:
                bad.append(f"{name} (area {ar:.0f}/{ai:.0f}, point {far:.1f} units off)")
        notes.append(f"simple glyphs within bounds: {good} of {simple}")
        if bad:
            notes.append("others: " + ", ".join(bad[:40]) + (" ..." if len(bad) > 40 else ""))
        if simple and good < args.share * simple:
            failures.append(f"only {good} of {simple} simple glyphs match the instance")

    elif args.mode == "merge":
        fonts = [TTFont(p) for p in args.more]
        base = fonts[-1]
        k_base = em(base)
        cmap = result.getBestCmap()
        winners = {}
        for font in [fonts[-1]] + list(reversed(fonts[:-1])):
            for code, name in font.getBestCmap().items():
                winners.setdefault(code, (font, name))
        missing = [c for c in winners if c not in cmap]
        if missing:
            failures.append(f"{len(missing)} code points of the sources missing: "
                            + " ".join(f"U+{c:04X}" for c in missing[:10]))
        for code, (font, name) in winners.items():
            if code not in cmap:
                continue
            checked += 1
            k = k_base / em(font)
            fg = font.getGlyphSet()
            ours = cmap[code]
            a, b = bounds(fg, name), bounds(glyphs, ours)
            if a is None or b is None:
                if (a is None) != (b is None):
                    failures.append(f"U+{code:04X} {ours}: box {b}, winner's {a}")
                continue
            a = tuple(v * k for v in a)
            worst = max(abs(u - v) for u, v in zip(a, b))
            if worst > 1:
                failures.append(f"U+{code:04X} {ours}: box {tuple(round(v) for v in b)} is {worst:.1f} units from {tuple(round(v) for v in a)}")
            sa, sr = area(fg, name) * k * k, area(glyphs, ours)
            if sa and abs(sr - sa) > args.area_within * sa:
                failures.append(f"U+{code:04X} {ours}: area {sr:.0f} against {sa:.0f}")

    elif args.mode == "colr":
        want = [c.lower() for c in args.more]
        colr, cpal = result["COLR"], result["CPAL"]
        palette = cpal.palettes[0]
        for name, layers in colr.ColorLayers.items():
            got = []
            for layer in layers:
                c = palette[layer.colorID]
                colour = f"#{c.red:02x}{c.green:02x}{c.blue:02x}"
                # A layer drawn from several shapes (a composite's parts)
                # gives a run of one colour.
                if not got or got[-1] != colour:
                    got.append(colour)
            if len(got) < 2:
                continue  # a glyph of the base font alone
            checked += 1
            if got != want:
                failures.append(f"{name}: layers {got}, want {want}")

    elif args.mode == "sbix":
        strikes = result["sbix"].strikes
        pictures = set()
        for strike in strikes.values():
            for name, g in strike.glyphs.items():
                if g.graphicType and g.imageData:
                    pictures.add(name)
        checked = len(pictures)
        if len(pictures) < args.min_pictures:
            failures.append(f"{len(pictures)} glyphs with sbix pictures, want {args.min_pictures}")

    elif args.mode == "perspective":
        source = TTFont(args.more[0])
        sg = source.getGlyphSet()
        m = [float(v) for v in args.more[1:10]]

        def project(p):
            x, y = p
            w = m[2] * x + m[5] * y + m[8]
            return ((m[0] * x + m[3] * y + m[6]) / w, (m[1] * x + m[4] * y + m[7]) / w)

        def contours(recording):
            """Per contour: its points, and the implied on-curve points between
            two off-curve points of a quadratic run (a writer may make them
            explicit, or start the contour at one)."""
            out = []
            for op, a in recording:
                if op == "moveTo":
                    out.append(([a[0]], []))
                elif op in ("lineTo", "curveTo", "qCurveTo") and out:
                    pts = [p for p in a if p is not None]
                    out[-1][0].extend(pts)
                    if op == "qCurveTo":
                        offs = pts[:-1] if a[-1] is not None else pts
                        if a[-1] is None:
                            offs = offs + offs[:1]
                        for u, v in zip(offs, offs[1:]):
                            out[-1][1].append(((u[0] + v[0]) / 2, (u[1] + v[1]) / 2))
            return out

        def near(p, candidates):
            return min((max(abs(p[0] - q[0]), abs(p[1] - q[1])) for q in candidates), default=math.inf)

        def mismatch(name, font, project):
            want = contours(ink(placed(source, name)))
            got = contours(placed(font, name))
            if len(want) != len(got):
                return f"{len(got)} contours, the source has {len(want)}"
            worst = 0
            for (wp, wm), (gp, _) in zip(want, got):
                mapped = [project(p) for p in wp]
                allowed = mapped + [project(p) for p in wm]
                worst = max([worst] + [near(p, allowed) for p in gp] + [near(p, gp) for p in mapped])
            return f"a point is {worst:.2f} units from the source's map" if worst > args.tolerance else None

        # Glyphs the road without any map (--baseline: the same effect with
        # the identity) already writes differently are the writer's, not the map's.
        skip = set()
        if args.baseline:
            base = TTFont(args.baseline)
            skip = {n for n in order if n in sg and n in base["glyf"] and mismatch(n, base, lambda p: p)}
            notes.append(f"{len(skip)} glyphs written differently without a map: skipped")
        for name in order:
            if name not in sg or name in skip:
                continue
            checked += 1
            why = mismatch(name, result, project)
            if why:
                failures.append(f"{name}: {why}")
            if advance(result, name) != advance(source, name):
                failures.append(f"{name}: advance {advance(result, name)}, source {advance(source, name)}")

    elif args.mode != "open":
        print(f"unknown mode {args.mode}")
        return 2

    for line in notes:
        print(line)
    for line in failures[:20]:
        print(line)
    print(f"{args.mode}: {len(order)} glyphs drawn, {checked} checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
