"""Kerning pairs of a font as fontTools reads them.

  kern_check.py drop-gpos-kern SOURCE OUT   copy SOURCE without the 'kern'
                                            feature of its GPOS (its lookups
                                            stay, no feature calls them)
  kern_check.py covers SOURCE FONT          every pair of SOURCE's 'kern'
                                            table is a GPOS 'kern' feature
                                            pair of FONT with the same value

covers prints the number of pairs checked, or what differs (exit 1).
"""
import sys

from fontTools.ttLib import TTFont


def kern_table_pairs(font):
    pairs = {}
    for sub in font["kern"].kernTables:
        for pair, value in sub.kernTable.items():
            pairs.setdefault(pair, value)
    return pairs


def gpos_kern_pairs(font):
    """First pair wins, as a shaper applies the first subtable that matches."""
    pairs = {}
    if "GPOS" not in font:
        return pairs
    table = font["GPOS"].table
    indices = set()
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag == "kern":
            indices.update(record.Feature.LookupListIndex)
    for index in sorted(indices):
        lookup = table.LookupList.Lookup[index]
        for sub in lookup.SubTable:
            if lookup.LookupType == 9:
                sub = sub.ExtSubTable
            if getattr(sub, "LookupType", 2) != 2:
                continue
            if sub.Format == 1:
                for first, pair_set in zip(sub.Coverage.glyphs, sub.PairSet):
                    for record in pair_set.PairValueRecord:
                        value = getattr(record.Value1, "XAdvance", 0) if record.Value1 else 0
                        pairs.setdefault((first, record.SecondGlyph), value)
            else:
                classes1, classes2 = sub.ClassDef1.classDefs, sub.ClassDef2.classDefs
                seconds = {}
                for glyph, cls in classes2.items():
                    seconds.setdefault(cls, []).append(glyph)
                for first in sub.Coverage.glyphs:
                    row = sub.Class1Record[classes1.get(first, 0)]
                    for cls, record in enumerate(row.Class2Record):
                        value = getattr(record.Value1, "XAdvance", 0) if record.Value1 else 0
                        if value and cls:
                            for second in seconds.get(cls, []):
                                pairs.setdefault((first, second), value)
    return pairs


def drop_gpos_kern(source, out):
    font = TTFont(source)
    table = font["GPOS"].table
    kept = [i for i, r in enumerate(table.FeatureList.FeatureRecord) if r.FeatureTag != "kern"]
    renumber = {old: new for new, old in enumerate(kept)}
    table.FeatureList.FeatureRecord = [table.FeatureList.FeatureRecord[i] for i in kept]
    table.FeatureList.FeatureCount = len(kept)
    for script in table.ScriptList.ScriptRecord:
        systems = [script.Script.DefaultLangSys] + [r.LangSys for r in script.Script.LangSysRecord]
        for system in systems:
            if system is None:
                continue
            system.FeatureIndex = [renumber[i] for i in system.FeatureIndex if i in renumber]
            system.FeatureCount = len(system.FeatureIndex)
            if system.ReqFeatureIndex != 0xFFFF:
                system.ReqFeatureIndex = renumber.get(system.ReqFeatureIndex, 0xFFFF)
    font.save(out)


def by_id(font, pairs):
    # Glyph names may change on the way; glyph ids do not.
    return {(font.getGlyphID(a), font.getGlyphID(b)): v for (a, b), v in pairs.items()}


def covers(source, out):
    source_font, out_font = TTFont(source), TTFont(out)
    wanted = by_id(source_font, kern_table_pairs(source_font))
    got = by_id(out_font, gpos_kern_pairs(out_font))
    wrong = [(pair, value, got.get(pair)) for pair, value in sorted(wanted.items()) if got.get(pair) != value]
    for pair, value, found in wrong[:10]:
        print("pair %d %d: %d in the source, %s in the output" % (pair[0], pair[1], value, found))
    if wrong:
        return 1
    print(len(wanted))
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "drop-gpos-kern":
        drop_gpos_kern(sys.argv[2], sys.argv[3])
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "covers":
        return covers(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
