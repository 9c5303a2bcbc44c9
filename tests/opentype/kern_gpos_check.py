"""Compares the kerning of a converted font with the KPX pairs of an AFM file.

usage: kern_gpos_check.py FONT AFM
Prints the number of pairs in the 'kern' table, then "gpos equal" when the
GPOS kern feature gives every AFM pair its value and no other pair a
non-zero one, else the first differences.
"""
import sys

from fontTools.ttLib import TTFont


def gpos_pairs(font):
    pairs = {}
    gpos = font["GPOS"].table
    lookups = set()
    for record in gpos.FeatureList.FeatureRecord:
        if record.FeatureTag == "kern":
            lookups.update(record.Feature.LookupListIndex)
    for index in sorted(lookups):
        lookup = gpos.LookupList.Lookup[index]
        for sub in lookup.SubTable:
            if lookup.LookupType == 9:
                sub = sub.ExtSubTable
            if sub.Format == 1:
                for i, first in enumerate(sub.Coverage.glyphs):
                    for rec in sub.PairSet[i].PairValueRecord:
                        value = getattr(rec.Value1, "XAdvance", 0) if rec.Value1 else 0
                        pairs.setdefault((first, rec.SecondGlyph), value)
            else:
                classes2 = {}
                for glyph, cls in sub.ClassDef2.classDefs.items():
                    classes2.setdefault(cls, []).append(glyph)
                for first in sub.Coverage.glyphs:
                    row = sub.Class1Record[sub.ClassDef1.classDefs.get(first, 0)]
                    for cls, seconds in classes2.items():
                        value = row.Class2Record[cls].Value1
                        value = getattr(value, "XAdvance", 0) if value else 0
                        for second in seconds:
                            if value:
                                pairs.setdefault((first, second), value)
    return {k: v for k, v in pairs.items() if v}


def main():
    font = TTFont(sys.argv[1])
    print("kern", sum(len(t.kernTable) for t in font["kern"].kernTables) if "kern" in font else 0)
    expected = {}
    for line in open(sys.argv[2], encoding="latin-1"):
        parts = line.split()
        if len(parts) == 4 and parts[0] == "KPX" and int(parts[3]):
            expected[(parts[1], parts[2])] = int(parts[3])
    ours = gpos_pairs(font) if "GPOS" in font else {}
    diff = [k for k in set(expected) | set(ours) if expected.get(k) != ours.get(k)]
    print("gpos equal" if not diff else f"gpos differs in {len(diff)} pairs: {sorted(diff)[:5]}")


main()
