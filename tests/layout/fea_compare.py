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


def device(d):
    if d is None:
        return None
    return (d.StartSize, d.EndSize, tuple(d.DeltaValue))


def value(v, fmt):
    if v is None:
        return ()
    numbers = tuple((n, getattr(v, n, 0)) for n in ("XPlacement", "YPlacement", "XAdvance", "YAdvance")
                    if getattr(v, n, 0))
    devices = tuple((n, device(getattr(v, n))) for n in ("XPlaDevice", "YPlaDevice", "XAdvDevice", "YAdvDevice")
                    if getattr(v, n, None) is not None)
    return numbers + devices


def anchor(a):
    if a is None:
        return None
    return (a.XCoordinate, a.YCoordinate, getattr(a, "AnchorPoint", None),
            device(getattr(a, "XDeviceTable", None)), device(getattr(a, "YDeviceTable", None)))


def coverage_sets(rule_sets):
    return tuple(tuple(sorted(c.glyphs)) for c in rule_sets)


def context_rules(s, calls):
    """A context subtable of any format as its rules per first input glyph,
    in the order they are tried; each rule as its glyph sets and its calls,
    a called lookup named by what it does (`calls`)."""
    rules = []  # (backtrack, input, lookahead, records) with glyph sets
    def recs(r):
        records = getattr(r, "SubstLookupRecord", None) or getattr(r, "PosLookupRecord", None) or []
        return tuple((x.SequenceIndex, calls(x.LookupListIndex)) for x in records)
    chained = hasattr(s, "BacktrackCoverage") or any(n.startswith("Chain") for n in vars(s))
    if s.Format == 3:
        inp = getattr(s, "InputCoverage", None) or s.Coverage
        rules.append((coverage_sets(getattr(s, "BacktrackCoverage", [])), coverage_sets(inp),
                      coverage_sets(getattr(s, "LookAheadCoverage", [])), recs(s)))
    elif s.Format == 1:
        for g, rs in zip(s.Coverage.glyphs, getattr(s, "ChainSubRuleSet", None) or getattr(s, "ChainPosRuleSet", None)
                         or getattr(s, "SubRuleSet", None) or getattr(s, "PosRuleSet", None) or []):
            if rs is None:
                continue
            for r in (getattr(rs, "ChainSubRule", None) or getattr(rs, "ChainPosRule", None)
                      or getattr(rs, "SubRule", None) or getattr(rs, "PosRule", None) or []):
                rules.append((tuple((x,) for x in getattr(r, "Backtrack", [])),
                               ((g,),) + tuple((x,) for x in r.Input),
                               tuple((x,) for x in getattr(r, "LookAhead", [])), recs(r)))
    else:
        def members(classdef, cls, universe):
            defs = classdef.classDefs if classdef else {}
            if cls == 0:
                return tuple(sorted(g for g in universe if defs.get(g, 0) == 0))
            return tuple(sorted(g for g, c in defs.items() if c == cls))
        universe = s.Coverage.glyphs
        allglyphs = sorted(set(universe) | set((getattr(s, "InputClassDef", None) or s.ClassDef).classDefs))
        inclass = getattr(s, "InputClassDef", None) or s.ClassDef
        sets = (getattr(s, "ChainSubClassSet", None) or getattr(s, "ChainPosClassSet", None)
                or getattr(s, "SubClassSet", None) or getattr(s, "PosClassSet", None) or [])
        for c, rs in enumerate(sets):
            if rs is None:
                continue
            first = tuple(g for g in members(inclass, c, universe) if g in set(universe))
            for r in (getattr(rs, "ChainSubClassRule", None) or getattr(rs, "ChainPosClassRule", None)
                      or getattr(rs, "SubClassRule", None) or getattr(rs, "PosClassRule", None) or []):
                rules.append((tuple(members(s.BacktrackClassDef, x, allglyphs) for x in getattr(r, "Backtrack", [])),
                              (first,) + tuple(members(inclass, x, allglyphs) for x in r.Input),
                              tuple(members(s.LookAheadClassDef, x, allglyphs) for x in getattr(r, "LookAhead", [])),
                              recs(r)))
    out = {}
    for back, inp, ahead, records in rules:
        for g in inp[0]:
            out.setdefault(g, []).append((back, inp[1:], ahead, records))
    return out


def mark_pairs(s, kind):
    """Mark attachment as the offset of each mark on each base (ligature
    component): what shaping sees."""
    out = {}
    marks = s.MarkCoverage.glyphs if kind != 6 else s.Mark1Coverage.glyphs
    mark_array = s.MarkArray if kind != 6 else s.Mark1Array
    if kind == 4:
        bases, array = s.BaseCoverage.glyphs, [r.BaseAnchor for r in s.BaseArray.BaseRecord]
    elif kind == 6:
        bases, array = s.Mark2Coverage.glyphs, [r.Mark2Anchor for r in s.Mark2Array.Mark2Record]
    else:
        bases = s.LigatureCoverage.glyphs
        array = [[c.LigatureAnchor for c in a.ComponentRecord] for a in s.LigatureArray.LigatureAttach]
    for m, rec in zip(marks, mark_array.MarkRecord):
        for b, anchors in zip(bases, array):
            comps = anchors if kind == 5 else [anchors]
            for q, comp in enumerate(comps):
                base = comp[rec.Class]
                if base is not None:
                    out.setdefault((m, b, q), (anchor(base), anchor(rec.MarkAnchor)))
    return out


def unwrap(lookup):
    subs = list(lookup.SubTable)
    kind = lookup.LookupType
    if kind in (7, 9):
        kind = subs[0].ExtensionLookupType
        subs = [s.ExtSubTable for s in subs]
    return kind, subs


def effective(tag, kind, subs, glyphs, calls=lambda index: index):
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
            elif kind in (5, 6):
                for g, rules in context_rules(s, calls).items():
                    out.setdefault(g, []).extend(rules)
                items = []
            elif kind == 8:
                items = [(g, (coverage_sets(s.BacktrackCoverage), coverage_sets(s.LookAheadCoverage), sub))
                         for g, sub in zip(s.Coverage.glyphs, s.Substitute)]
            else:
                items = [("unsupported", kind)]
            for k, v in items:
                out.setdefault(k, v)
        return out
    for s in subs:
        cov = s.Coverage.glyphs if hasattr(s, "Coverage") else []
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
        elif kind == 3:
            for g, rec in zip(cov, s.EntryExitRecord):
                out.setdefault(g, (anchor(rec.EntryAnchor), anchor(rec.ExitAnchor)))
        elif kind in (4, 5, 6):
            for k, v in mark_pairs(s, kind).items():
                out.setdefault(k, v)
        elif kind in (7, 8):
            for g, rules in context_rules(s, calls).items():
                out.setdefault(g, []).extend(rules)
        else:
            out[("unsupported", kind)] = 1
    if kind == 2:
        # A pair that applies with no change is the same as one that is absent
        # once the lookup is done.
        out = {k: v for k, v in out.items() if v != ((), ())}
    return out


def params(p):
    """FeatureParams as their fields ('size', 'ssXX', 'cvXX')."""
    fields = ("DesignSize", "SubfamilyID", "SubfamilyNameID", "RangeStart", "RangeEnd", "Version", "UINameID",
              "Format", "FeatUILabelNameID", "FeatUITooltipTextNameID", "SampleTextNameID", "NumNamedParameters",
              "FirstParamUILabelNameID", "CharCount")
    out = tuple((f, getattr(p, f)) for f in fields if hasattr(p, f))
    return out + tuple(getattr(p, "Character", ()))


def names_of(font):
    """The Windows texts of font-specific names, by ID."""
    if "name" not in font:
        return {}
    return {r.nameID: r.toUnicode() for r in font["name"].names
            if r.nameID >= 256 and r.platformID == 3 and r.langID == 0x409}


def describe(font, tag):
    if tag not in font:
        return None
    table = font[tag].table
    glyphs = font.getGlyphOrder()
    gdef = font["GDEF"].table if "GDEF" in font else None
    lookups = []
    # A called lookup is named by what it does, as the two compilers number
    # lookups differently; a called context by its kind only.
    def called(index):
        kind, subs = unwrap(table.LookupList.Lookup[index])
        if (tag == "GSUB" and kind in (5, 6)) or (tag == "GPOS" and kind in (7, 8)):
            return ("context", kind)
        return (kind, table.LookupList.Lookup[index].LookupFlag,
                repr(sorted(effective(tag, kind, subs, glyphs).items(), key=repr)))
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
        lookups.append((kind, flag & 0xFF, attach, filt,
                        sorted(effective(tag, kind, subs, glyphs, called).items(), key=repr)))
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
                if rec.Feature.FeatureParams is not None:
                    feats[rec.FeatureTag + " params"] = params(rec.Feature.FeatureParams)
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
    names = os.path.join(sys.argv[3], "names.txt")
    if os.path.exists(names):
        a = {int(line.split("\t", 1)[0]): line.split("\t", 1)[1]
             for line in open(names, encoding="utf-8").read().splitlines() if line}
        b = names_of(theirs)
        if a != b:
            ok = False
            print("names differ:\n ours:   %s\n feaLib: %s" % (a, b))
    a, b = describe_gdef(ours), describe_gdef(theirs)
    if a != b:
        ok = False
        print("GDEF differs:\n ours:   %s\n feaLib: %s" % (a, b))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
