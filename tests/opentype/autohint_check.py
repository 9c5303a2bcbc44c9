#!/usr/bin/python3
"""Checks of PostScript autohinting output, with fontTools.

autohint_check.py compare OURS.otf REFERENCE.otf [-v]
    For A-Z, a-z and 0-9 the stems (both edges, ghosts left out) each font
    declares; prints, per direction, how many of the reference's stems OURS
    has too (both edges within 2 units), the stem counts of both, how many of
    the glyphs where the reference switches hint sets OURS switches in too,
    and the glyphs of OURS (all of them) whose hint sets (stems in force
    between hintmasks) hold overlapping stems, or two stems (ghosts or not)
    with edges within BlueFuzz + 1 units.
autohint_check.py reference SOURCE.otf OUT.otf
    psautohint's hints (no flex) for the glyphs compare measures, written
    over the source's.
autohint_check.py sets OURS.otf [OTHER.otf]
    Per glyph the stem sets in force along the outline (one set without
    hintmasks): how many glyphs switch sets, how many hold overlapping stems
    in one set (all, and among those switching), and, with OTHER, how many
    glyphs of both have the same sequence of sets (and how many of the
    glyphs that differ switch sets in OURS).
autohint_check.py strip-private IN.otf OUT.otf
    The font without its Private zones and stems.
autohint_check.py huge OUT.otf
    A small CFF font whose glyph "big" has 60 000 points.
autohint_check.py digest FILE
    A hash of the output without its clock values: the 'CFF ' table of an
    OpenType font, a Type 1 program without its creation date.
autohint_check.py same-outlines A.pfb B.pfb
    How many glyphs fontTools' t1Lib draws differently in the two Type 1
    fonts (hints left out).
autohint_check.py stems FONT.otf|FONT.pfb
    The number of glyphs drawn with outlines and the stem hints over all
    glyphs: "outlined N stems M".
autohint_check.py type1 PROGRAM.txt
    From t1disasm text: letters with stems, glyphs with replacement
    subroutine calls, and whether the BlueValues pairs overlap.
"""
import string
import subprocess
import sys

from fontTools.ttLib import TTFont


def stems_and_sets(charstrings, name):
    cs = charstrings[name]
    # Run the program with subroutines expanded: the hints, and each set's
    # stem indexes from the hintmasks.
    from fontTools.misc.psCharStrings import SimpleT2Decompiler

    class D(SimpleT2Decompiler):
        def __init__(self, *a, **k):
            super().__init__(*a, **k)
            self.h = []
            self.v = []
            self.masks = []

        def stems(self, horizontal):
            args = self.popall()
            if len(args) % 2:
                args = args[1:]
            pos = 0
            for k in range(0, len(args), 2):
                pos += args[k]
                (self.h if horizontal else self.v).append((pos, args[k + 1]))
                pos += args[k + 1]

        def op_hstem(self, index):
            self.stems(True)

        op_hstemhm = op_hstem

        def op_vstem(self, index):
            self.stems(False)

        op_vstemhm = op_vstem

        def op_hintmask(self, index):
            if self.operandStack:
                self.stems(False)
            count = len(self.h) + len(self.v)
            mask, index = self.callingStack[-1].getBytes(index, (count + 7) // 8)
            bits = []
            for byte in mask:
                for b in range(8):
                    bits.append(bool(byte & (0x80 >> b)))
            self.masks.append(bits[: len(self.h) + len(self.v)])
            return mask, index

        op_cntrmask = op_hintmask

    d = D(cs.private.Subrs if hasattr(cs.private, "Subrs") else [], cs.globalSubrs, cs.private)
    d.execute(cs)
    return d.h, d.v, d.masks


def edges(stem):
    p, w = stem
    if w in (-20, -21):
        return None
    return (min(p, p + w), max(p, p + w))


def overlapping(stems):
    spans = sorted(e for e in (edges(s) for s in stems) if e)
    for a, b in zip(spans, spans[1:]):
        if b[0] <= a[1]:
            return True
    return False


def stem_edges(stem):
    # A ghost stands for one edge: a top ghost (width -20) its position, a
    # bottom ghost (width -21) its position plus its width.
    p, w = stem
    if w == -20:
        return [p]
    if w == -21:
        return [p + w]
    return [p, p + w]


def near_edges(stems, reach):
    # Whether two of the stems (ghosts or not) have edges within `reach`
    # units.
    for i, a in enumerate(stems):
        for b in stems[i + 1:]:
            if any(abs(x - y) <= reach for x in stem_edges(a) for y in stem_edges(b)):
                return True
    return False


# The glyphs whose stems compare measures.
COMPARED = list(string.ascii_uppercase + string.ascii_lowercase) + [
    "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]


def reference(argv):
    # psautohint hints each glyph on its own against the font's zones, so
    # hinting only the measured glyphs gives them the hints a whole run does.
    names = set(TTFont(argv[0]).getGlyphOrder())
    wanted = ",".join(n for n in COMPARED if n in names)
    result = subprocess.run([sys.executable, "-m", "psautohint", "--all", "--no-flex", "-g", wanted, "-o", argv[1],
                             argv[0]], capture_output=True, text=True)
    print(result.stdout + result.stderr, end="")
    sys.exit(result.returncode)


def compare(argv):
    ours, ref = TTFont(argv[0]), TTFont(argv[1])
    names = COMPARED
    co = ours["CFF "].cff.topDictIndex[0].CharStrings
    cr = ref["CFF "].cff.topDictIndex[0].CharStrings
    found = {True: 0, False: 0}
    total = {True: 0, False: 0}
    misses = []
    counts = {"ours": 0, "ref": 0}
    switching = {"ref": 0, "both": 0}
    for name in names:
        if name not in co or name not in cr:
            continue
        oh, ov, om = stems_and_sets(co, name)
        rh, rv, rm = stems_and_sets(cr, name)
        counts["ours"] += sum(1 for s in oh + ov if edges(s))
        counts["ref"] += sum(1 for s in rh + rv if edges(s))
        if len(rm) > 1:
            switching["ref"] += 1
            switching["both"] += len(om) > 1
        for horizontal, o, r in ((True, oh, rh), (False, ov, rv)):
            mine = [e for e in (edges(s) for s in o) if e]
            for e in (edges(s) for s in r):
                if not e:
                    continue
                total[horizontal] += 1
                if any(abs(m[0] - e[0]) <= 2 and abs(m[1] - e[1]) <= 2 for m in mine):
                    found[horizontal] += 1
                else:
                    misses.append((name, "h" if horizontal else "v", e))
    bad = []
    near = []
    # Two edges of one set within BlueFuzz + 1 units: the renderer pulls
    # both to one pixel edge (a ghost's to one zone edge).
    reach = getattr(ours["CFF "].cff.topDictIndex[0].Private, "BlueFuzz", 1) + 1
    for name in co.keys():
        h, v, masks = stems_and_sets(co, name)
        if not masks:
            if overlapping(h) or overlapping(v):
                bad.append(name)
            if near_edges(h, reach) or near_edges(v, reach):
                near.append(name)
            continue
        for bits in masks:
            hs = [s for s, b in zip(h, bits[: len(h)]) if b]
            vs = [s for s, b in zip(v, bits[len(h):]) if b]
            if overlapping(hs) or overlapping(vs):
                bad.append(name)
                break
        for bits in masks:
            hs = [s for s, b in zip(h, bits[: len(h)]) if b]
            vs = [s for s, b in zip(v, bits[len(h):]) if b]
            if near_edges(hs, reach) or near_edges(vs, reach):
                near.append(name)
                break
    for horizontal in (True, False):
        t = total[horizontal]
        print("%s matched %d of %d (%.1f %%)" % ("h" if horizontal else "v", found[horizontal], t,
                                                100.0 * found[horizontal] / max(t, 1)))
    allf, allt = found[True] + found[False], total[True] + total[False]
    print("all matched %d of %d (%.1f %%)" % (allf, allt, 100.0 * allf / max(allt, 1)))
    print("stems ours %d reference %d (%.1f %%)" % (counts["ours"], counts["ref"],
                                                  100.0 * counts["ours"] / max(counts["ref"], 1)))
    print("switching reference %d ours too %d (%.1f %%)" % (switching["ref"], switching["both"],
                                                            100.0 * switching["both"] / max(switching["ref"], 1)))
    print("glyphs with overlapping stems in one set: %d %s" % (len(bad), " ".join(bad[:20])))
    print("glyphs with two edges within BlueFuzz + 1 in one set: %d %s" % (len(near), " ".join(near[:20])))
    if "-v" in argv:
        for m in misses:
            print("miss", *m)


def set_sequence(charstrings, name):
    h, v, masks = stems_and_sets(charstrings, name)
    if not masks:
        return [frozenset([("h",) + s for s in h] + [("v",) + s for s in v])]
    sequence = []
    for bits in masks:
        current = frozenset([("h",) + s for s, b in zip(h, bits[: len(h)]) if b] +
                            [("v",) + s for s, b in zip(v, bits[len(h):]) if b])
        if not sequence or sequence[-1] != current:
            sequence.append(current)
    return sequence


def stems(argv):
    path = argv[0]
    outlined, count = 0, 0
    if path.lower().endswith((".pfb", ".pfa")):
        from fontTools.t1Lib import T1Font
        font = T1Font(path)
        font.parse()
        charstrings = font["CharStrings"]
        for name in charstrings.keys():
            cs = charstrings[name]
            cs.decompile()
            ops = [t for t in cs.program if isinstance(t, str)]
            count += sum(1 for op in ops if op in ("hstem", "vstem", "hstem3", "vstem3"))
            outlined += any(op in ("rlineto", "hlineto", "vlineto", "rrcurveto", "vhcurveto", "hvcurveto")
                            for op in ops)
    else:
        charstrings = TTFont(path)["CFF "].cff.topDictIndex[0].CharStrings
        for name in charstrings.keys():
            h, v, _ = stems_and_sets(charstrings, name)
            count += len(h) + len(v)
            cs = charstrings[name]
            ops = [t for t in cs.program if isinstance(t, str)]
            outlined += any(op.endswith(("lineto", "curveto", "curveline", "linecurve")) for op in ops)
    print("outlined %d stems %d" % (outlined, count))


def sets(argv):
    ours = TTFont(argv[0])["CFF "].cff.topDictIndex[0].CharStrings
    other = TTFont(argv[1])["CFF "].cff.topDictIndex[0].CharStrings if len(argv) > 1 else None
    switching, overlapping, overlapping_switching, same, both, differ_switching = 0, 0, 0, 0, 0, 0
    for name in ours.keys():
        sequence = set_sequence(ours, name)
        if len(sequence) > 1:
            switching += 1
        if any(overlapping_set(s) for s in sequence):
            overlapping += 1
            overlapping_switching += len(sequence) > 1
        if other is not None and name in other:
            both += 1
            if set_sequence(other, name) == sequence:
                same += 1
            else:
                differ_switching += len(sequence) > 1
    print("glyphs %d switching %d overlapping %d overlapping-switching %d" % (
        len(ours.keys()), switching, overlapping, overlapping_switching))
    if other is not None:
        print("same %d of %d differing-switching %d" % (same, both, differ_switching))


def overlapping_set(stems):
    return overlapping([s[1:] for s in stems if s[0] == "h"]) or overlapping([s[1:] for s in stems if s[0] == "v"])


def strip_private(argv):
    font = TTFont(argv[0])
    private = font["CFF "].cff.topDictIndex[0].Private
    for key in ("BlueValues", "OtherBlues", "FamilyBlues", "FamilyOtherBlues", "StdHW", "StdVW", "StemSnapH",
                "StemSnapV"):
        private.rawDict.pop(key, None)
        if hasattr(private, key):
            delattr(private, key)
    font.save(argv[1])


def huge(argv):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen

    def outline(points):
        pen = T2CharStringPen(600, None)
        pen.moveTo(points[0])
        for p in points[1:]:
            pen.lineTo(p)
        pen.closePath()
        return pen.getCharString()

    # A comb 30 000 units tall: every point a corner.
    zigzag = [(k % 2 * 80 + 100, k // 2) for k in range(60000)]
    fb = FontBuilder(1000, isTTF=False)
    # Enough plain glyphs that the font's average outline stays small.
    plain = ["g%d" % k for k in range(250)]
    fb.setupGlyphOrder([".notdef", "big"] + plain)
    fb.setupCharacterMap({0x42: "big"})
    charstrings = {".notdef": outline([(0, 0), (500, 0), (500, 700), (0, 700)]), "big": outline(zigzag)}
    for name in plain:
        charstrings[name] = outline([(100, 0), (180, 0), (180, 700), (100, 700)])
    fb.setupCFF("Huge-Regular", {"FullName": "Huge Regular"}, charstrings, {})
    metrics = {name: (300, 100) for name in plain}
    metrics.update({".notdef": (500, 0), "big": (600, 100)})
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Huge", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    fb.save(argv[0])


def type1(argv):
    import re
    text = open(argv[0], encoding="latin-1").read()
    charstrings = text[text.index("/CharStrings"):]
    glyphs = dict(re.findall(r"^/(\S+) \{\n(.*?)\n\s*\}", charstrings, re.S | re.M))
    letters = [g for g in string.ascii_letters if g in glyphs]
    stemmed = [g for g in letters if re.search(r"[hv]stem", glyphs[g])]
    replaced = [g for g in glyphs if "1 3 callothersubr" in glyphs[g]]
    blues = [float(v) for v in re.search(r"/BlueValues \[([^\]]*)\]", text).group(1).split()]
    pairs = sorted(zip(blues[0::2], blues[1::2]))
    overlap = any(b[0] <= a[1] for a, b in zip(pairs, pairs[1:]))
    print("letters %d stemmed %d" % (len(letters), len(stemmed)))
    print("replaced %d" % len(replaced))
    print("blues-overlap %s" % ("yes" if overlap else "no"))


def same_outlines(argv):
    from fontTools.pens.recordingPen import RecordingPen
    from fontTools.t1Lib import T1Font

    fonts = []
    for path in argv[:2]:
        font = T1Font(path)
        font.parse()
        fonts.append(font["CharStrings"])
    a, b = fonts
    differ = 0
    for name in a.keys():
        pa, pb = RecordingPen(), RecordingPen()
        a[name].draw(pa)
        if name not in b:
            differ += 1
            continue
        b[name].draw(pb)
        differ += pa.value != pb.value
    print("glyphs %d differ %d" % (len(a.keys()), differ))


def digest(argv):
    import hashlib
    import re
    data = open(argv[0], "rb").read()
    if data[:4] == b"OTTO":
        data = TTFont(argv[0]).reader["CFF "]
    else:
        data = re.sub(rb"%%CreationDate:[^\r\n]*", b"", data)
    print(hashlib.sha256(data).hexdigest())


if __name__ == "__main__":
    commands = {"digest": digest, "compare": compare, "reference": reference, "strip-private": strip_private, "sets": sets, "stems": stems, "huge": huge,
                "type1": type1, "same-outlines": same_outlines}
    commands[sys.argv[1]](sys.argv[2:])
