"""Kerning pairs of a font as fontTools reads them.

  kern_check.py drop-gpos-kern SOURCE OUT   copy SOURCE without the 'kern'
                                            feature of its GPOS (its lookups
                                            stay, no feature calls them)
  kern_check.py covers SOURCE FONT          every pair of SOURCE's 'kern'
                                            table is a GPOS 'kern' feature
                                            pair of FONT with the same value
  kern_check.py legacy OUT SCRIPTS [MANY]   a TrueType font whose 'kern'
                                            table kerns Latin, Greek, digits
                                            and Hebrew beside a GPOS that
                                            kerns Hebrew only, under the
                                            script tags SCRIPTS (comma-
                                            separated; "hebr" alone, or
                                            with "DFLT", "latn" ... whose
                                            kern feature is missing); with
                                            MANY the table has 12000 Latin
                                            pairs more, past the 10920 one
                                            'kern' subtable holds
  kern_check.py crowded OUT LANGUAGES       the font of legacy OUT
                                            "DFLT,latn,grek,hebr" with
                                            LANGUAGES language systems
                                            more under Latin, all of them
                                            one shared table of many
                                            features
  kern_check.py langsys OUT                 a TrueType font whose 'kern'
                                            table kerns Latin, Hebrew,
                                            digits, a danda (U+0964) and
                                            a stress sign (U+0951, a mark)
                                            before "!" beside a GPOS whose
                                            kern feature kerns them too but
                                            is missing from the default
                                            script's language system and
                                            from Latin's Turkish one
  kern_check.py marks OUT                   a TrueType font whose 'kern'
                                            table kerns "AV" and "To"
                                            beside a combining acute, a
                                            GDEF mark, without GPOS
  kern_check.py sums OUT                    a TrueType font whose GPOS
                                            kern feature has two lookups
                                            that both kern "TS"
  kern_check.py common OUT                  a TrueType font whose 'kern'
                                            table kerns "0!" beside a GPOS
                                            that kerns it under Latin only
  kern_check.py written SOURCE FILE CHARS    the kerning of each pair of
                                            CHARS (or of the mapped ones of
                                            a range "U+0021-U+017F") as
                                            hb-shape applies it to
                                            SOURCE (text of no language)
                                            against the pairs FILE (.svg or
                                            .afm) writes: "equal N" (N
                                            kerned pairs), else the pairs
                                            written more than once or
                                            what differs
  kern_check.py shape [--language=L] SOURCE FONT...
                                            hb-shape each pair of SOURCE's
                                            'kern' table (its two characters)
                                            in SOURCE and each FONT (.woff
                                            too): per FONT a line with the
                                            number of pairs, or the left
                                            glyphs of pairs placed apart

covers prints the number of pairs checked, or what differs (exit 1).
"""
import json
import logging
import os
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont

# Lato's head dates draw a warning that is no finding.
logging.getLogger("fontTools").setLevel(logging.ERROR)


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


# Hebrew letters are kerned by GPOS (-20), and by the 'kern' table too with
# a value shapers must not apply where GPOS kerns (-90).
LEGACY_PAIRS = [("A", "V", -80), ("T", "o", -60), ("o", "period", -30), ("one", "one", -40),
                ("alpha", "nu", -25), ("alef", "bet", -90)]
GLYPHS = {"A": 0x41, "V": 0x56, "T": 0x54, "o": 0x6F, "period": 0x2E, "one": 0x31, "alpha": 0x3B1, "nu": 0x3BD,
          "alef": 0x5D0, "bet": 0x5D1}


def square_font(order, cmap, family):
    """A TrueType font builder of those glyphs, each a square 500 units
    wide, with its tables but the layout ones."""
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    builder = FontBuilder(1000, isTTF=True)
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap(cmap)
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        pen.moveTo((50, 0))
        pen.lineTo((50, 700))
        pen.lineTo((450, 700))
        pen.lineTo((450, 0))
        pen.closePath()
        glyphs[name] = pen.glyph()
    builder.setupGlyf(glyphs)
    builder.setupHorizontalMetrics({name: (500, 50) for name in order})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": family, "styleName": "Regular"})
    builder.setupOS2()
    builder.setupPost()
    return builder


def legacy(out, scripts, many, more_features=""):
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

    cmap = dict((code, name) for name, code in GLYPHS.items())
    extra = []
    if many:
        # Latin letters of Latin-1 and Latin Extended-A: 120 x 100 pairs.
        codes = [c for c in range(0xC0, 0x180) if c not in (0xD7, 0xF7)][:120]
        extra = ["uni%04X" % c for c in codes]
        cmap.update((c, n) for c, n in zip(codes, extra))
    order = [".notdef"] + list(GLYPHS) + extra
    builder = square_font(order, cmap, "Legacy Kern")
    pairs = {(a, b): v for a, b, v in LEGACY_PAIRS}
    for i, left in enumerate(extra):
        for j, right in enumerate(extra[:100]):
            pairs[(left, right)] = -(1 + (i * 7 + j) % 50)
    kern = newTable("kern")
    kern.version = 0
    kern.kernTables = []
    items = sorted(pairs.items(), key=lambda kv: (order.index(kv[0][0]), order.index(kv[0][1])))
    for start in range(0, len(items), 10000):
        sub = KernTable_format_0()
        sub.version, sub.coverage, sub.format = 0, 1, 0
        sub.kernTable = dict(items[start:start + 10000])
        kern.kernTables.append(sub)
    builder.font["kern"] = kern
    systems = "".join("languagesystem %s dflt;\n" % tag for tag in scripts.split(","))
    # Every script has some feature; only Hebrew has a kern feature.
    addOpenTypeFeaturesFromString(builder.font, systems + "feature kern { script hebr; pos alef bet -20; } kern;\n"
                                  "feature dist { pos period 0; } dist;\n" + more_features)
    builder.save(out)


def crowded(out, languages):
    from fontTools.ttLib.tables import otTables

    # Features the shared language system lists, so that written out once
    # each the language systems pass the 64 KB a Script table's offsets
    # reach.
    legacy(out, "DFLT,latn,grek,hebr", False,
           "".join("feature ss%02d { pos period 0; } ss%02d;\n" % (n, n) for n in range(1, 21)))
    font = TTFont(out)
    table = font["GPOS"].table
    latin = next(r.Script for r in table.ScriptList.ScriptRecord if r.ScriptTag == "latn")
    shared = otTables.LangSys()
    shared.LookupOrder = None
    shared.ReqFeatureIndex = 0xFFFF
    shared.FeatureIndex = [i for i, r in enumerate(table.FeatureList.FeatureRecord) if r.FeatureTag != "kern"]
    shared.FeatureCount = len(shared.FeatureIndex)
    latin.LangSysRecord = []
    for n in range(languages):
        record = otTables.LangSysRecord()
        record.LangSysTag = "%c%c%c " % (65 + n // 676, 65 + n // 26 % 26, 65 + n % 26)
        record.LangSys = shared
        latin.LangSysRecord.append(record)
    latin.LangSysCount = len(latin.LangSysRecord)
    font.save(out)


def langsys(out):
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

    glyphs = {"A": 0x41, "V": 0x56, "T": 0x54, "o": 0x6F, "one": 0x31, "exclam": 0x21, "uni0964": 0x964,
              "uni0951": 0x951, "alef": 0x5D0, "bet": 0x5D1}
    builder = square_font([".notdef"] + list(glyphs), {code: name for name, code in glyphs.items()}, "Legacy Langsys")
    kern = newTable("kern")
    kern.version = 0
    sub = KernTable_format_0()
    sub.version, sub.coverage, sub.format = 0, 1, 0
    # An odd value: shapers split a table's pair between its two glyphs.
    sub.kernTable = {("A", "V"): -80, ("T", "o"): -60, ("one", "one"): -40, ("uni0964", "exclam"): -50,
                     ("uni0951", "exclam"): -75, ("alef", "bet"): -90}
    kern.kernTables = [sub]
    builder.font["kern"] = kern
    addOpenTypeFeaturesFromString(
        builder.font,
        "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\nlanguagesystem latn TRK;\n"
        "languagesystem hebr dflt;\nlanguagesystem deva dflt;\n"
        "feature kern { pos A V -30; pos one one -15; pos uni0964 exclam -10; pos alef bet -20; } kern;\n"
        "feature dist { pos one 0; } dist;\n"
        "table GDEF { GlyphClassDef [A V T o one exclam uni0964 alef bet], , [uni0951], ; } GDEF;\n")
    # The kern feature leaves the default script and Latin's Turkish out.
    table = builder.font["GPOS"].table
    kern_indices = {i for i, r in enumerate(table.FeatureList.FeatureRecord) if r.FeatureTag == "kern"}
    for record in table.ScriptList.ScriptRecord:
        systems = [(record.Script.DefaultLangSys, "dflt")]
        systems += [(r.LangSys, r.LangSysTag) for r in record.Script.LangSysRecord]
        for system, tag in systems:
            if record.ScriptTag == "DFLT" or tag == "TRK ":
                system.FeatureIndex = [i for i in system.FeatureIndex if i not in kern_indices]
                system.FeatureCount = len(system.FeatureIndex)
    builder.save(out)


def marks(out):
    """A TrueType font whose 'kern' table kerns "AV" and "To" beside a
    combining acute (a GDEF mark of no advance), without GPOS."""
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

    glyphs = {"A": 0x41, "V": 0x56, "T": 0x54, "o": 0x6F, "acutecomb": 0x301}
    builder = square_font([".notdef"] + list(glyphs), {code: name for name, code in glyphs.items()}, "Legacy Marks")
    builder.font["hmtx"]["acutecomb"] = (0, 50)
    kern = newTable("kern")
    kern.version = 0
    sub = KernTable_format_0()
    sub.version, sub.coverage, sub.format = 0, 1, 0
    sub.kernTable = {("A", "V"): -80, ("T", "o"): -60}
    kern.kernTables = [sub]
    builder.font["kern"] = kern
    addOpenTypeFeaturesFromString(builder.font, "table GDEF { GlyphClassDef [A V T o], , [acutecomb], ; } GDEF;\n")
    builder.save(out)


def sums(out):
    """A TrueType font without a 'kern' table whose GPOS kern feature has
    two lookups that both kern "TS": glyph pairs, then a class pair."""
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString

    glyphs = {"A": 0x41, "V": 0x56, "T": 0x54, "S": 0x53, "o": 0x6F}
    builder = square_font([".notdef"] + list(glyphs), {code: name for name, code in glyphs.items()}, "Kern Sums")
    addOpenTypeFeaturesFromString(
        builder.font,
        "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
        "lookup pairs { pos T S -41; pos A V -30; } pairs;\n"
        "lookup classes { pos [T o] [S] -51; } classes;\n"
        "feature kern { lookup pairs; lookup classes; } kern;\n")
    builder.save(out)


def common(out):
    """A TrueType font whose 'kern' table kerns "AV", "To" and the digit and
    "!" of "0!" beside a GPOS whose kern feature kerns "AV" under the
    default script and Latin, and "To" and "0!" under Latin alone."""
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    from fontTools.ttLib import newTable
    from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0

    glyphs = {"A": 0x41, "V": 0x56, "T": 0x54, "o": 0x6F, "zero": 0x30, "exclam": 0x21}
    builder = square_font([".notdef"] + list(glyphs), {code: name for name, code in glyphs.items()}, "Kern Common")
    kern = newTable("kern")
    kern.version = 0
    sub = KernTable_format_0()
    sub.version, sub.coverage, sub.format = 0, 1, 0
    sub.kernTable = {("A", "V"): -80, ("T", "o"): -60, ("zero", "exclam"): -28}
    kern.kernTables = [sub]
    builder.font["kern"] = kern
    addOpenTypeFeaturesFromString(
        builder.font,
        "languagesystem DFLT dflt;\nlanguagesystem latn dflt;\n"
        "lookup both { pos A V -30; } both;\n"
        "lookup latin { pos T o -60; pos zero exclam -28; } latin;\n"
        "feature kern { script DFLT; lookup both; script latn; lookup both; lookup latin; } kern;\n")
    builder.save(out)


def shape(path, texts, folder, language=None):
    """Where hb-shape places each glyph of each text (one run for them all,
    a text a line): a shaper may apply a pair as an advance or as an offset
    (a 'kern' table's value is split between the two glyphs), so pen
    positions are compared."""
    lines = os.path.join(folder, "texts.txt")
    with open(lines, "w", encoding="utf-8") as f:
        f.write("".join(text + "\n" for text in texts))
    options = ["--language=" + language] if language else []
    out = subprocess.run(["hb-shape", "--output-format=json", "--text-file=" + lines] + options + [path],
                         capture_output=True, text=True, check=True).stdout
    shaped = []
    for line in out.splitlines():
        x, placed = 0, []
        for glyph in json.loads(line):
            placed.append((x + glyph["dx"], glyph["dy"]))
            x += glyph["ax"]
        shaped.append(placed)
    return shaped


def applied_kerning(source, chars, folder):
    """What kerning moves the pen by in each pair: its advances with
    kerning, less those without (a mark's advance is no kerning)."""
    pairs = [a + b for a in chars for b in chars]
    total = {}
    # Ligatures off, so that each pair stays two glyphs (Lato's "fì").
    for features in ("-liga", "-liga,-kern"):
        lines = os.path.join(folder, "pairs.txt")
        with open(lines, "w", encoding="utf-8") as f:
            f.write("".join(pair + "\n" for pair in pairs))
        out = subprocess.run(["hb-shape", "--output-format=json", "--text-file=" + lines,
                              "--features=" + features, source],
                             capture_output=True, text=True, check=True).stdout
        for pair, line in zip(pairs, out.splitlines()):
            total.setdefault(pair, []).append(sum(glyph["ax"] for glyph in json.loads(line)))
    return {pair: kerned - plain for pair, (kerned, plain) in total.items() if kerned != plain}


def written_kerning(source, path, chars, matches=None):
    """The pairs of CHARS an .svg or .afm file kerns, by characters; with
    `matches`, it counts the elements (KPX lines) each pair matches."""
    got = {}
    matches = {} if matches is None else matches
    if path.lower().endswith(".afm"):
        font = TTFont(source)
        # A glyph may stand for several characters (Lato's hyphen for three).
        names = {}
        for code, name in font.getBestCmap().items():
            names.setdefault(name, []).append(chr(code))
        # An AFM counts in thousandths of the em.
        scale = font["head"].unitsPerEm / 1000
        for line in open(path, encoding="latin-1").read().replace("\r", "\n").splitlines():
            parts = line.split()
            if len(parts) == 4 and parts[0] == "KPX" and parts[1] in names and parts[2] in names:
                for a in names[parts[1]]:
                    for b in names[parts[2]]:
                        got.setdefault(a + b, round(int(parts[3]) * scale))
                        matches[a + b] = matches.get(a + b, 0) + 1
    else:
        import xml.etree.ElementTree as ET
        root = ET.parse(path).getroot()
        by_name = {g.get("glyph-name"): g.get("unicode") for g in root.iter("{http://www.w3.org/2000/svg}glyph")}

        def side(element, u, g):
            chars = [item.strip() for item in (element.get(u) or "").split(",") if item.strip()]
            chars = [chr(int(c[2:], 16)) if c.upper().startswith("U+") else c for c in chars]
            return chars + [by_name.get(item.strip()) or "" for item in (element.get(g) or "").split(",") if item]

        for element in root.iter("{http://www.w3.org/2000/svg}hkern"):
            for a in side(element, "u1", "g1"):
                for b in side(element, "u2", "g2"):
                    got.setdefault(a + b, -int(float(element.get("k"))))
                    matches[a + b] = matches.get(a + b, 0) + 1
    return {pair: value for pair, value in got.items() if value and pair[0] in chars and pair[1] in chars}


def character_range(source, chars):
    """CHARS itself, or for "U+0021-U+017F" the characters of that range
    the source maps, but for the soft hyphen (shapers hide it)."""
    if not chars.upper().startswith("U+") or "-" not in chars:
        return chars
    first, last = (int(end.strip()[2:], 16) for end in chars.split("-"))
    cmap = TTFont(source).getBestCmap()
    return "".join(chr(code) for code in range(first, last + 1) if code in cmap and code != 0xAD)


def written(source, path, chars):
    chars = character_range(source, chars)
    with tempfile.TemporaryDirectory() as folder:
        want = applied_kerning(source, chars, folder)
    matches = {}
    got = written_kerning(source, path, chars, matches)
    # A reader takes the first element that matches a pair: each is written once.
    twice = sorted(pair for pair, count in matches.items()
                   if count > 1 and len(pair) == 2 and pair[0] in chars and pair[1] in chars)
    if twice:
        print("%d pairs written more than once: %s" % (len(twice), ", ".join(twice[:10])))
        return 1
    # An AFM's thousandths of the em round the font's units.
    slack = TTFont(source)["head"].unitsPerEm / 1000 if path.lower().endswith(".afm") else 0

    def apart(pair):
        return pair not in want or pair not in got or abs(want[pair] - got[pair]) > slack

    differ = sorted(pair for pair in set(want) | set(got) if apart(pair))
    if differ:
        print("%d pairs differ: %s" % (len(differ), ", ".join("%s %s/%s" % (p, want.get(p), got.get(p))
                                                              for p in differ[:10])))
        return 1
    print("equal %d" % len(want))
    return 0


def sfnt_path(path, folder):
    """hb-shape reads no WOFF: its sfnt, written into the folder."""
    if not path.lower().endswith(".woff"):
        return path
    font = TTFont(path)
    font.flavor = None
    out = os.path.join(folder, os.path.basename(path) + ".ttf")
    font.save(out)
    return out


def shape_pairs(source, outputs, language=None):
    """Each pair of the source's 'kern' table shaped on its own, its two
    characters, in the source and in each output (as text of LANGUAGE when
    given)."""
    font = TTFont(source)
    codes = {name: code for code, name in font.getBestCmap().items()}
    pairs = [pair for pair in sorted(kern_table_pairs(font)) if pair[0] in codes and pair[1] in codes]
    texts = [chr(codes[left]) + chr(codes[right]) for left, right in pairs]
    status = 0
    with tempfile.TemporaryDirectory() as folder:
        want = shape(source, texts, folder, language)
        for out in outputs:
            got = shape(sfnt_path(out, folder), texts, folder, language)
            apart = ["%s %s" % pair for pair, a, b in zip(pairs, want, got) if a != b]
            if apart or len(got) != len(want):
                print("%s: %d of %d pairs placed apart: %s" % (out, len(apart), len(pairs), ", ".join(apart[:10])))
                status = 1
            else:
                print(len(pairs))
    return status


def main():
    if len(sys.argv) in (4, 5) and sys.argv[1] == "legacy":
        legacy(sys.argv[2], sys.argv[3], len(sys.argv) == 5)
        return 0
    if len(sys.argv) == 5 and sys.argv[1] == "written":
        return written(sys.argv[2], sys.argv[3], sys.argv[4])
    if len(sys.argv) == 4 and sys.argv[1] == "crowded":
        crowded(sys.argv[2], int(sys.argv[3]))
        return 0
    if len(sys.argv) == 3 and sys.argv[1] in ("sums", "common"):
        (sums if sys.argv[1] == "sums" else common)(sys.argv[2])
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "marks":
        marks(sys.argv[2])
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "langsys":
        langsys(sys.argv[2])
        return 0
    if len(sys.argv) >= 5 and sys.argv[1] == "shape" and sys.argv[2].startswith("--language="):
        return shape_pairs(sys.argv[3], sys.argv[4:], sys.argv[2][len("--language="):])
    if len(sys.argv) >= 4 and sys.argv[1] == "shape":
        return shape_pairs(sys.argv[2], sys.argv[3:])
    if len(sys.argv) == 4 and sys.argv[1] == "drop-gpos-kern":
        drop_gpos_kern(sys.argv[2], sys.argv[3])
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "covers":
        return covers(sys.argv[2], sys.argv[3])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
