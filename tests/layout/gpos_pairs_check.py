"""Reads a standalone GPOS table with fontTools and compares its pair
adjustments with the expected kerning.

usage: gpos_pairs_check.py GPOS_FILE GLYPH_COUNT EXPECTED_FILE
EXPECTED_FILE holds one "lookup first second xAdvance" line a pair (lookup
indices from 0, glyph indices). The first value that applies to a pair in
a lookup counts, as in a shaper. Prints the lookup types met (9 for an
extension lookup) on one line, then every difference. Exit status 0 when
the pairs agree, 1 otherwise.
"""
import sys

from fontTools.ttLib import TTFont, newTable


def x_advance(value):
    return getattr(value, "XAdvance", 0) if value is not None else 0


def lookup_pairs(lookup, order, index):
    pairs = {}
    for sub in lookup.SubTable:
        if lookup.LookupType == 9:
            sub = sub.ExtSubTable
        if sub.Format == 1:
            for i, first in enumerate(sub.Coverage.glyphs):
                for rec in sub.PairSet[i].PairValueRecord:
                    pairs.setdefault((index[first], index[rec.SecondGlyph]), x_advance(rec.Value1))
        else:
            classes1, classes2 = sub.ClassDef1.classDefs, sub.ClassDef2.classDefs
            for first in sub.Coverage.glyphs:
                row = sub.Class1Record[classes1.get(first, 0)].Class2Record
                for second in order:
                    value = x_advance(row[classes2.get(second, 0)].Value1)
                    if value:
                        pairs.setdefault((index[first], index[second]), value)
    return pairs


def main():
    data = open(sys.argv[1], "rb").read()
    order = ["g%d" % i for i in range(int(sys.argv[2]))]
    index = {name: i for i, name in enumerate(order)}
    font = TTFont()
    font.setGlyphOrder(order)
    gpos = newTable("GPOS")
    gpos.decompile(data, font)
    expected = {}
    for line in open(sys.argv[3]):
        lookup, first, second, value = (int(v) for v in line.split())
        expected.setdefault(lookup, {})[(first, second)] = value
    lookups = gpos.table.LookupList.Lookup
    print("types", " ".join(str(lookup.LookupType) for lookup in lookups))
    problems = 0
    for k, lookup in enumerate(lookups):
        read = lookup_pairs(lookup, order, index)
        want = expected.get(k, {})
        if read != want:
            problems += 1
            missing = [p for p in want if read.get(p) != want[p]][:5]
            extra = [p for p in read if p not in want][:5]
            print("lookup %d: %d pairs read, %d expected; differing %s, extra %s" % (k, len(read), len(want), missing, extra))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
