"""Compares GSUB/GPOS/GDEF bytes compiled by Kestrel with what fontTools
feaLib compiles from the same feature file against the same glyph set.

usage: fea_compare.py GLYPHS FEA OURS_DIR
  GLYPHS    file with one glyph name a line (glyph order)
  FEA       the feature file
  OURS_DIR  holds GSUB.bin, GPOS.bin, GDEF.bin (absent or empty: no table)

Both sides are reduced to what shaping sees: per script and language the
features with their lookups, each lookup as its type, flags and the effective
mapping of its subtables (the first subtable that applies wins).
Exit 0 when equal; otherwise the differences are printed."""
import os
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.ttLib import TTFont, newTable


def make_font(glyphs):
    font = TTFont()
    font.setGlyphOrder(glyphs)
    return font


def value(v, fmt):
    if v is None:
        return ()
    return tuple((n, getattr(v, n, 0)) for n in ("XPlacement", "YPlacement", "XAdvance", "YAdvance")
                 if getattr(v, n, 0))


def unwrap(lookup):
    subs = list(lookup.SubTable)
    kind = lookup.LookupType
    if kind in (7, 9):
        kind = subs[0].ExtensionLookupType
        subs = [s.ExtSubTable for s in subs]
    return kind, subs


def effective(tag, kind, subs, glyphs):
    out = {}
    if tag == "GSUB":
        for s in subs:
            if kind == 1:
                items = s.mapping.items()
            elif kind == 2:
                items = ((g, tuple(seq)) for g, seq in s.mapping.items())
            elif kind == 3:
                items = ((g, tuple(alts)) for g, alts in s.alternates.items())
            elif kind == 4:
                items = (((first,) + tuple(l.Component), l.LigGlyph)
                         for first, ligs in s.ligatures.items() for l in ligs)
            else:
                items = [("unsupported", kind)]
            for k, v in items:
                out.setdefault(k, v)
        return out
    for s in subs:
        cov = s.Coverage.glyphs
        if kind == 1:
            for i, g in enumerate(cov):
                v = s.Value if s.Format == 1 else s.Value[i]
                out.setdefault(g, value(v, s.ValueFormat))
        elif kind == 2 and s.Format == 1:
            for i, g in enumerate(cov):
                for rec in s.PairSet[i].PairValueRecord:
                    out.setdefault((g, rec.SecondGlyph),
                                   (value(rec.Value1, 0), value(rec.Value2, 0)))
        elif kind == 2:
            c1 = s.ClassDef1.classDefs
            c2 = s.ClassDef2.classDefs
            for g in cov:
                for h in glyphs:
                    rec = s.Class1Record[c1.get(g, 0)].Class2Record[c2.get(h, 0)]
                    out.setdefault((g, h), (value(rec.Value1, 0), value(rec.Value2, 0)))
        else:
            out[("unsupported", kind)] = 1
    if kind == 2:
        # A pair that applies with no change is the same as one that is absent
        # once the lookup is done.
        out = {k: v for k, v in out.items() if v != ((), ())}
    return out


def describe(font, tag):
    if tag not in font:
        return None
    table = font[tag].table
    glyphs = font.getGlyphOrder()
    gdef = font["GDEF"].table if "GDEF" in font else None
    lookups = []
    for lookup in table.LookupList.Lookup:
        kind, subs = unwrap(lookup)
        flag = lookup.LookupFlag
        attach = None
        if flag & 0xFF00 and gdef is not None and gdef.MarkAttachClassDef:
            cls = flag >> 8
            attach = tuple(sorted(g for g, c in gdef.MarkAttachClassDef.classDefs.items() if c == cls))
        filt = None
        if flag & 0x10 and gdef is not None:
            filt = tuple(sorted(gdef.MarkGlyphSetsDef.Coverage[lookup.MarkFilteringSet].glyphs))
        lookups.append((kind, flag & 0xFF, attach, filt, sorted(effective(tag, kind, subs, glyphs).items())))
    result = {}
    features = table.FeatureList.FeatureRecord
    for sr in table.ScriptList.ScriptRecord:
        systems = [("dflt", sr.Script.DefaultLangSys)] if sr.Script.DefaultLangSys else []
        systems += [(r.LangSysTag, r.LangSys) for r in sr.Script.LangSysRecord]
        for lang, ls in systems:
            feats = {}
            for fi in ls.FeatureIndex:
                rec = features[fi]
                feats.setdefault(rec.FeatureTag, []).extend(lookups[i] for i in rec.Feature.LookupListIndex)
            if ls.ReqFeatureIndex != 0xFFFF:
                # Listed or not among the language system's features, a
                # required feature is applied.
                rec = features[ls.ReqFeatureIndex]
                feats["required"] = rec.FeatureTag
                if ls.ReqFeatureIndex not in ls.FeatureIndex:
                    feats.setdefault(rec.FeatureTag, []).extend(lookups[i] for i in rec.Feature.LookupListIndex)
            result[(sr.ScriptTag, lang)] = feats
    return result


def describe_gdef(font):
    if "GDEF" not in font:
        return None
    t = font["GDEF"].table
    out = {}
    if t.GlyphClassDef:
        out["classes"] = sorted(t.GlyphClassDef.classDefs.items())
    if t.AttachList:
        out["attach"] = sorted((g, tuple(p.PointIndex)) for g, p in zip(t.AttachList.Coverage.glyphs, t.AttachList.AttachPoint))
    if t.LigCaretList:
        out["carets"] = sorted((g, tuple((c.Format, getattr(c, "Coordinate", None), getattr(c, "CaretValuePoint", None))
                                         for c in lg.CaretValue))
                               for g, lg in zip(t.LigCaretList.Coverage.glyphs, t.LigCaretList.LigGlyph))
    return out


def main():
    glyphs = open(sys.argv[1]).read().split()
    fea = open(sys.argv[2]).read()
    theirs = make_font(glyphs)
    addOpenTypeFeaturesFromString(theirs, fea)
    ours = make_font(glyphs)
    for tag in ("GDEF", "GSUB", "GPOS"):
        path = os.path.join(sys.argv[3], tag + ".bin")
        if os.path.exists(path) and os.path.getsize(path):
            table = newTable(tag)
            table.decompile(open(path, "rb").read(), ours)
            ours[tag] = table
    ok = True
    for tag in ("GSUB", "GPOS"):
        a, b = describe(ours, tag), describe(theirs, tag)
        if a != b:
            ok = False
            print("%s differs:\n ours:   %s\n feaLib: %s" % (tag, a, b))
    a, b = describe_gdef(ours), describe_gdef(theirs)
    if a != b:
        ok = False
        print("GDEF differs:\n ours:   %s\n feaLib: %s" % (a, b))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
