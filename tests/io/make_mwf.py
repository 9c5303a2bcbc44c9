#!/usr/bin/python3
"""Writes an MWF font source from a real font, for the reader's tests.

usage: make_mwf.py FONT OUT.mwf [--face N] [--masters 2] [--axes weight,width,opticalsize]
                   [--limit N] [--expect FILE]

Every glyph of FONT becomes a glyph record with its name, advance, outline
(quadratic or cubic as the font has it), components and code points; the
kerning pairs of its 'kern' table or GPOS pair adjustments (format 1) go to
the kerning section. With --masters 2 the second master is a transformed copy
of the first (x scaled by 1.25, advances likewise), at weight 700 on the first
axis against 400 for the first master. --limit N keeps the first N glyphs and
the glyphs their components name.
"""
import argparse
import struct
import sys

from fontTools.ttLib import TTFont
from fontTools.pens.recordingPen import DecomposingRecordingPen, RecordingPen


def number(v):
    v = int(round(v))
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([v // 256 + 247, v % 256])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([v // 256 + 251, v % 256])
    return b"\xff" + struct.pack(">i", v)


def string(text):
    data = text.encode("utf-8") if isinstance(text, str) else text
    return number(len(data)) + data


def record(key, body=b""):
    if len(body) > 0xFFFF:
        return struct.pack("<HHH", key | 0x8000, len(body) & 0xFFFF, len(body) >> 16) + body
    return struct.pack("<HH", key, len(body)) + body


def u16(v):
    return struct.pack("<H", v)


def s16(v):
    return struct.pack("<h", int(v))


def header():
    return b"\x1aKVZ10\x03\x00" + struct.pack("<I", 12)


def contours_of(glyph_set, name, quadratic):
    """[(open, [(kind, [points])...])] with kind 'move', 'line', 'curve', 'off'."""
    pen = RecordingPen()
    glyph_set[name].draw(pen)
    contours = []
    current = None
    for op, args in pen.value:
        if op == "moveTo":
            current = [("move", [args[0]])]
            contours.append(current)
        elif op == "lineTo":
            current.append(("line", [args[0]]))
        elif op == "curveTo":
            pts = list(args)
            # A poly-bezier: consecutive cubics of three points each.
            for i in range(0, len(pts), 3):
                current.append(("curve", pts[i:i + 3]))
        elif op == "qCurveTo":
            pts = list(args)
            if pts[-1] is None:
                # A contour of off-curve points only: start at an implied
                # on-curve point between the last and the first.
                offs = pts[:-1]
                first = ((offs[-1][0] + offs[0][0]) / 2, (offs[-1][1] + offs[0][1]) / 2)
                current = [("move", [first])] + [("off", [p]) for p in offs]
                contours.append(current)
                continue
            for p in pts[:-1]:
                current.append(("off", [p]))
            current.append(("line", [pts[-1]]))
        elif op in ("closePath", "endPath"):
            if current and len(current) > 1:
                kind, pts = current[-1]
                # The closing point equals the start: the contour joins it.
                if pts[-1] == current[0][1][0] and op == "closePath" and kind == "line":
                    current.pop()
            if op == "endPath" and current is not None:
                current.insert(0, "open")
            current = None
        elif op == "addComponent":
            pass
    return contours


def components_of(font, name):
    if "glyf" in font:
        g = font["glyf"][name]
        if g.isComposite():
            out = []
            for c in g.components:
                xx, yy = 1.0, 1.0
                if hasattr(c, "transform"):
                    xx, yy = c.transform[0][0], c.transform[1][1]
                out.append((c.glyphName, c.x, c.y, xx, yy))
            return out
    return []


def outline_item(contours_by_master, masters):
    """Item 8: M, a number not used, N, then nodes with per-master deltas."""
    nodes = []  # per node: (byte, [per-master list of points])
    first = contours_by_master[0]
    for ci, contour in enumerate(first):
        is_open = contour and contour[0] == "open"
        segments = contour[1:] if is_open else contour
        for si, (kind, pts) in enumerate(segments):
            per = []
            for m in range(masters):
                c = contours_by_master[m][ci]
                s = (c[1:] if is_open else c)[si]
                per.append(s[1])
            if kind == "move":
                nodes.append((0x80 if is_open else 0x00, per, "move"))
            elif kind == "line":
                nodes.append((0x01, per, "line"))
            elif kind == "off":
                nodes.append((0x04, per, "off"))
            elif kind == "curve":
                # Stored as end point, first control, second control.
                nodes.append((0x03, [[p[2], p[0], p[1]] for p in per], "curve"))
    body = number(masters) + number(0) + number(len(nodes))
    running = [(0, 0)] * masters
    for byte, per, _ in nodes:
        body += bytes([byte])
        count = len(per[0])
        for k in range(count):
            for m in range(masters):
                x, y = per[m][k]
                rx, ry = running[m]
                body += number(round(x) - rx) + number(round(y) - ry)
                running[m] = (round(x), round(y))
    return b"\x08" + body


def transform_contours(contours, sx):
    out = []
    for contour in contours:
        c = []
        for seg in contour:
            if seg == "open":
                c.append(seg)
                continue
            kind, pts = seg
            c.append((kind, [(p[0] * sx, p[1]) for p in pts]))
        out.append(c)
    return out


def kerning_pairs(font, order):
    index = {n: i for i, n in enumerate(order)}
    pairs = {}
    if "kern" in font:
        for table in font["kern"].kernTables:
            if getattr(table, "format", 0) == 0:
                for (l, r), v in table.kernTable.items():
                    if l in index and r in index:
                        pairs[(index[l], index[r])] = v
    if "GPOS" in font and not pairs:
        gpos = font["GPOS"].table
        for lookup in gpos.LookupList.Lookup if gpos.LookupList else []:
            for st in lookup.SubTable:
                if lookup.LookupType == 9:
                    st = st.ExtSubTable
                if getattr(st, "LookupType", lookup.LookupType) != 2 or st.Format != 1:
                    continue
                firsts = st.Coverage.glyphs
                for l, ps in zip(firsts, st.PairSet):
                    for pvr in ps.PairValueRecord:
                        v = getattr(pvr.Value1, "XAdvance", 0) if pvr.Value1 else 0
                        if v and l in index and pvr.SecondGlyph in index:
                            pairs.setdefault((index[l], index[pvr.SecondGlyph]), v)
    return pairs


def write_expectation(path, font, glyph_set, order, cmap, quadratic):
    """One line per glyph: name, advance, code points, components, nodes in
    the reader's order (a cubic's two controls before its end point); then
    the kerning pairs by name."""
    lines = []
    for gname in order:
        comps = components_of(font, gname)
        contours = [] if comps else contours_of(glyph_set, gname, quadratic)
        nodes = []
        for contour in contours:
            segs = contour[1:] if contour and contour[0] == "open" else contour
            for kind, pts in segs:
                r = [(int(round(x)), int(round(y))) for x, y in pts]
                if kind == "move":
                    nodes.append("M%d,%d" % r[0])
                elif kind == "line":
                    nodes.append("L%d,%d" % r[0])
                elif kind == "off":
                    nodes.append("Q%d,%d" % r[0])
                else:
                    nodes += ["C%d,%d" % r[0], "C%d,%d" % r[1], "L%d,%d" % r[2]]
        comp_text = " ".join("%s@%d,%d" % (b, x, y) for b, x, y, _, _ in comps)
        codes = ",".join("%04X" % c for c in sorted(cmap.get(gname, [])))
        lines.append("\t".join([gname, str(int(round(glyph_set[gname].width))), codes, comp_text, " ".join(nodes)]))
    for (l, r), v in sorted(kerning_pairs(font, order).items(), key=lambda p: (order[p[0][0]], order[p[0][1]])):
        lines.append("kern\t%s\t%s\t%d" % (order[l], order[r], v))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("font")
    ap.add_argument("out")
    ap.add_argument("--face", type=int, default=0)
    ap.add_argument("--masters", type=int, default=1)
    ap.add_argument("--axes", default="weight")
    ap.add_argument("--limit", type=int, default=0)
    ap.add_argument("--expect", help="writes what fontTools reads, as the reader's test compares it")
    args = ap.parse_args()

    font = TTFont(args.font, fontNumber=args.face, lazy=True)
    order = font.getGlyphOrder()
    if args.limit:
        # The first glyphs, and the glyphs their components name.
        kept = order[:args.limit]
        named = set(kept)
        for glyph in kept:
            for component in components_of(font, glyph):
                if component[0] not in named:
                    named.add(component[0])
                    kept.append(component[0])
        order = kept
    quadratic = "glyf" in font
    glyph_set = font.getGlyphSet()
    upm = font["head"].unitsPerEm
    masters = args.masters
    axes = [a for a in args.axes.split(",") if a] if masters > 1 else []
    cmap = {}
    for code, name in font.getBestCmap().items():
        cmap.setdefault(name, []).append(code)
    name = font["name"]
    family = name.getDebugName(1) or "Untitled"
    style_name = name.getDebugName(2) or "Regular"
    ps = name.getDebugName(6) or family.replace(" ", "")
    os2 = font["OS/2"]
    hhea = font["hhea"]

    out = bytearray(header())
    out += record(4)
    info = record(257)
    info += record(1024, family.encode())
    info += record(1137, style_name.encode())
    info += record(1026, ps.encode())
    info += record(1135, u16(upm))
    info += record(1040, s16(hhea.ascent))
    info += record(1041, s16(hhea.descent))
    info += record(1270, s16(hhea.lineGap))
    info += record(1048, s16(os2.usWeightClass))
    if masters > 1:
        info += record(1503, u16(masters))
    info += record(513)
    out += info

    if masters > 1:
        metrics = record(271)
        metrics += record(1513, u16(len(axes)))
        for a in axes:
            metrics += record(1514, a.encode())
        for m in range(masters):
            metrics += record(1504, ("Master %d" % m).encode())
            coords = []
            for ai, a in enumerate(axes):
                if a == "weight":
                    coords.append(400.0 if m == 0 else 700.0)
                elif a == "width":
                    coords.append(5000.0 if m == 0 else 3000.0)
                else:
                    coords.append(12.0 if m == 0 else 72.0)
            coords += [0.0] * (4 - len(coords))
            metrics += record(1505, struct.pack("<i4d", m + 1, *coords[:4]))
        metrics += record(1254, number(1) + string("Middle") + number(5500000))
        metrics += record(527)
        out += metrics

    for gi, gname in enumerate(order):
        contours = [] if components_of(font, gname) else contours_of(glyph_set, gname, quadratic)
        per_master = [contours] + [transform_contours(contours, 1.25) for _ in range(masters - 1)]
        adv = glyph_set[gname].width
        body = bytes([1, 9, 7, 1])
        if contours or masters > 1:
            body += outline_item(per_master, masters)
        body += b"\x01" + string(gname)
        body += b"\x02"
        for m in range(masters):
            body += number(adv * (1.25 if m else 1)) + number(0)
        comps = components_of(font, gname)
        if comps:
            body += b"\x05" + number(len(comps))
            for base, x, y, sx, sy in comps:
                body += number(order.index(base) if base in order else 0xFFFF)
                for m in range(masters):
                    body += number(x * (1.25 if m else 1)) + number(y) + struct.pack("<dd", sx, sy)
        body += b"\x07"
        out += record(2001, body)
        codes = cmap.get(gname, [])
        if codes:
            if all(c <= 0xFFFF for c in codes):
                out += record(1250, b"".join(u16(c) for c in codes))
            else:
                out += record(1253, b"".join(struct.pack("<I", c) for c in codes))
        out += record(2006)

    if args.expect:
        write_expectation(args.expect, font, glyph_set, order, cmap, quadratic)

    pairs = kerning_pairs(font, order)
    if pairs:
        kern = bytearray(record(272))
        for (l, r), v in sorted(pairs.items()):
            kern += record(1410, struct.pack("<ii", l, r) + b"".join(s16(v) for _ in range(masters)))
        kern += record(528)
        out += kern
    out += record(5)
    with open(args.out, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
