#!/usr/bin/python3
"""Compares the stem hints of two CFF-flavoured fonts glyph by glyph.

compare_hints.py OURS.otf REFERENCE.otf [--glyphs A-Za-z0-9]

For every glyph named in the set, the stems (both edges, ghosts left out)
that each font declares are decoded with fontTools. Prints, per direction,
how many of the reference's stems OURS has too (both edges within 2 units),
and the glyphs of OURS whose hint sets (stems in force between hintmasks)
hold overlapping stems.
"""
import string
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


def main():
    ours, ref = TTFont(sys.argv[1]), TTFont(sys.argv[2])
    names = list(string.ascii_uppercase + string.ascii_lowercase) + [
        "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
    co = ours["CFF "].cff.topDictIndex[0].CharStrings
    cr = ref["CFF "].cff.topDictIndex[0].CharStrings
    found = {True: 0, False: 0}
    total = {True: 0, False: 0}
    misses = []
    for name in names:
        if name not in co or name not in cr:
            continue
        oh, ov, _ = stems_and_sets(co, name)
        rh, rv, _ = stems_and_sets(cr, name)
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
    for name in co.keys():
        h, v, masks = stems_and_sets(co, name)
        if not masks:
            if overlapping(h) or overlapping(v):
                bad.append(name)
            continue
        for bits in masks:
            hs = [s for s, b in zip(h, bits[: len(h)]) if b]
            vs = [s for s, b in zip(v, bits[len(h):]) if b]
            if overlapping(hs) or overlapping(vs):
                bad.append(name)
                break
    for horizontal in (True, False):
        t = total[horizontal]
        print("%s matched %d of %d (%.1f %%)" % ("h" if horizontal else "v", found[horizontal], t,
                                                100.0 * found[horizontal] / max(t, 1)))
    allf, allt = found[True] + found[False], total[True] + total[False]
    print("all matched %d of %d (%.1f %%)" % (allf, allt, 100.0 * allf / max(allt, 1)))
    print("glyphs with overlapping stems in one set: %d %s" % (len(bad), " ".join(bad[:20])))
    if "-v" in sys.argv:
        for m in misses:
            print("miss", *m)


if __name__ == "__main__":
    main()
