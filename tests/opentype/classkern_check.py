"""Class kerning fixtures, and their kerning checked with hb-shape.

usage: classkern_check.py make-latin OUT
       classkern_check.py make-all-pairs OUT GLYPHS [REPEATS]
       classkern_check.py make-ranges OUT [REPEATS]
       classkern_check.py make-exceptions OUT.ufo GLYPHS EXCEPTIONS
       classkern_check.py make-wide OUT.ufo
       classkern_check.py make-subtables OUT COUNT
       classkern_check.py ufo-shape UFO OUTPUT STEP [EOT-SFNT-COMMAND]
       classkern_check.py make-kern OUT FORMAT GLYPHS
       classkern_check.py make-shared-pairset OUT GLYPHS
       classkern_check.py pair-sets FONT
       classkern_check.py make-shared-langsys OUT SCRIPTS LANGUAGES
       classkern_check.py make-header-offset OUT
       classkern_check.py make-svg-lists OUT GLYPHS ELEMENTS
       classkern_check.py make-ufo-glyph-group OUT GLYPHS
       classkern_check.py make-kern-overlap OUT CLASSES
       classkern_check.py make-ufo-split-columns OUT GROUPS MEMBERS
       classkern_check.py make-shared-subtables OUT BLOCKS SIZE
       classkern_check.py make-kern-beside-gpos OUT GLYPHS
       classkern_check.py shape SOURCE OUTPUT TEXT [EOT-SFNT-COMMAND]
       classkern_check.py kerning SOURCE OUTPUT TEXT [EOT-SFNT-COMMAND]
       classkern_check.py afm SOURCE AFM TEXT [gpos]
       classkern_check.py svg SOURCE SVG TEXT [gpos]
       classkern_check.py gpos-pairs SOURCE OUTPUT TEXT [EOT-SFNT-COMMAND]

kerning: the same as shape for what each pair's two advances add up to
(a legacy 'kern' table and GPOS place a pair's glyphs differently); prints
"equal N" for N kerned pairs, else the differences.
make-latin: a TrueType font of a few Latin letters whose GPOS 'kern' holds
glyph pairs and two class subtables (the first glyph pair, then the first
class table to kern a pair counts), with a second class 0 standing for
every glyph the classes do not list.
make-all-pairs: a TrueType font of GLYPHS glyphs (.notdef and g00001 on)
whose GPOS 'kern' is one class pair, every glyph against every glyph, in a
subtable that the lookup lists REPEATS times (1 by default).
afm: compares the KPX lines of AFM with the kerning hb-shape finds in
SOURCE for every two-letter pair of TEXT (each letter's glyph named as the
letter); prints "equal N" for N kerned pairs, else the differences.
make-ranges: the same with 3 glyphs whose class ranges and coverage run
on to glyph 65535, past the glyphs the font has.
make-exceptions: a UFO of GLYPHS glyphs (g0001 on, code points from
U+E001) whose kerning is two left and two right groups, every glyph in
one of each, plus EXCEPTIONS glyph pairs for every left glyph.
make-wide: a UFO of 4000 glyphs whose 2000 first glyphs are each a left
group of its own, against 20 right groups of 200 glyphs: a class matrix
too wide for one subtable.
make-subtables: a TrueType font of 300 glyphs whose GPOS 'kern' feature
has COUNT lookups of one class subtable each, every glyph against every
glyph with a value of its own: COUNT class tables alike but for their
values.
ufo-shape: shapes with hb-shape every pair of every STEP-th glyph of UFO
in OUTPUT (unpacked as for shape) and compares each pair's kerning with
the UFO's (a glyph pair, else its groups' pair); prints "equal N, K
kerned" or the first differences.
svg: the same for the <hkern> elements of an SVG font (lists of code
points and glyph names, the first element to name a pair counting).
make-kern: a TrueType font of the Latin letters and glyphs up to GLYPHS
whose legacy 'kern' table is one class subtable: FORMAT 2 (OpenType class
arrays) or 3 (Apple's class matrix). The letters kern as make-latin's
classes do; every other glyph kerns every other glyph (-5).
make-shared-pairset: a TrueType font of the Latin letters and glyphs up
to GLYPHS whose GPOS 'kern' is one glyph-pair subtable: every glyph but
.notdef a first glyph, all of them pointing at one PairSet that kerns
every such glyph (-1 to -9 by the second glyph's place).
gpos-pairs: the x advances of the glyph-pair subtables of the GPOS of
SOURCE and OUTPUT (unpacked as for shape) for every two-letter pair of
TEXT, read with fontTools (the first subtable to list a pair counting);
prints "equal N" for N kerned pairs, else the differences. With "gpos",
afm and svg compare with these values of SOURCE in place of hb-shape's:
HarfBuzz's sanitizer stops at a table whose offsets visit the same bytes
too often (make-shared-pairset's) and applies none of it.
pair-sets: the first glyphs of the first glyph-pair subtable of FONT's
GPOS and the PairSets their offsets point at ("1000 first glyphs, 1
PairSet").
make-shared-langsys: the Latin font whose GPOS lists SCRIPTS scripts (DFLT
first) that share one Script table of LANGUAGES language systems and a
default, all sharing one LangSys.
make-header-offset: a font whose GSUB's lookup list offset points inside
the GSUB header (a table sanitizers refuse).
make-svg-lists: an SVG font of GLYPHS glyphs (the first named and mapped
A to Z) with ELEMENTS <hkern> elements: each a block of the glyphs against
all of them.
make-ufo-glyph-group: a UFO of GLYPHS glyphs (g0001 on, as make-exceptions)
whose kerning has every rank: two left and two right groups kerning each
other, most glyphs against a right group (some with 0, cancelling their
group's pair), the left groups against every 40th glyph, and glyph pairs.
make-kern-overlap: a TrueType font of the Latin letters and glyphs whose
legacy 'kern' table is one format 2 subtable of CLASSES left and CLASSES
right classes, every glyph a class of its own on either side, whose rows
overlap in one value array (row l starts l values into it): the cell of
left class l and right class r is value l + r of the array, -1 - (l + r) % 50.
make-ufo-split-columns: a UFO of GROUPS left groups of one glyph each and a
right group of MEMBERS glyphs; every left group kerns the right group, and
the first also kerns each member of it on its own: each member is a column
of its own that every row repeats.
make-shared-subtables: a TrueType font of BLOCKS x SIZE glyphs (f00000 on,
A B C mapped to the first two and the last) whose GPOS 'kern' lookup has
BLOCKS x BLOCKS glyph-pair subtables: subtable k takes the glyphs of block
k % BLOCKS as first glyphs, all pointing at one PairSet of the glyphs of
block k / BLOCKS (-1 to -9): every glyph pair once.
make-kern-beside-gpos: make-kern's format 3 font of GLYPHS glyphs whose
GPOS also has a 'kern' feature (A V -80) for the default and Latin
scripts, and whose glyphs f00000 and f00001 are mapped to U+0416 and
U+0417 (Cyrillic, which the feature does not reach).
shape: shapes every two-letter pair of TEXT with hb-shape in both fonts
(a .woff is unpacked with fontTools, a .eot with the command given) and
prints "equal N" for N pairs that move alike, else the first differences.
"""
import json
import os
import subprocess
import sys
import tempfile

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def square(width):
    pen = TTGlyphPen(None)
    pen.moveTo((50, 0))
    pen.lineTo((50, 700))
    pen.lineTo((width - 50, 700))
    pen.lineTo((width - 50, 0))
    pen.closePath()
    return pen.glyph()


def build(glyph_order, cmap, family, drawn=True, keep_names=True):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(glyph_order)
    fb.setupCharacterMap(cmap)
    empty = TTGlyphPen(None).glyph()
    fb.setupGlyf({name: square(500) if drawn or i < 4 else empty for i, name in enumerate(glyph_order)})
    fb.setupHorizontalMetrics({name: (500, 50 if drawn else 0) for name in glyph_order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost(keepGlyphNames=keep_names)
    return fb


LATIN = "AVTWYoeacsv"


def make_latin(out):
    order = [".notdef"] + list(LATIN)
    fb = build(order, {ord(c): c for c in LATIN}, "ClassKernLatin")
    # Glyph pairs first; then classes whose cells overlap a later table's;
    # "s" is in no second class of the first table: class 0 kerns it.
    addOpenTypeFeaturesFromString(fb.font, """
        languagesystem DFLT dflt;
        languagesystem latn dflt;
        @L1 = [A V W];
        @L2 = [T Y];
        @R1 = [o e];
        @R2 = [a c];
        @R3 = [v];
        lookup kerning {
            pos A o -15;
            pos T v 0;
            enum pos [V W] c -33;
            subtable;
            pos @L1 @R1 -40;
            pos @L2 @R1 -70;
            pos @L2 @R2 -60;
            pos @L1 @R3 -25;
            subtable;
            pos @L2 [o e s] -90;
            pos [c] [A] 20;
        } kerning;
        feature kern { lookup kerning; } kern;
    """)
    # Class 0 of a class table's second classes: every glyph it does not list.
    from fontTools.ttLib.tables.otBase import ValueRecord
    for sub in fb.font["GPOS"].table.LookupList.Lookup[0].SubTable:
        if sub.Format == 2 and "T" in sub.ClassDef1.classDefs:
            record = sub.Class1Record[sub.ClassDef1.classDefs["T"]].Class2Record[0]
            record.Value1 = ValueRecord(sub.ValueFormat1)
            record.Value1.XAdvance = -11
    fb.save(out)


def make_all_pairs(out, glyphs, repeats):
    names = ["g%05d" % i for i in range(1, glyphs)]
    fb = build([".notdef"] + names, {0x41: names[0], 0x42: names[1], 0x43: names[-1]}, "ClassKernAll", drawn=False,
               keep_names=False)
    addOpenTypeFeaturesFromString(fb.font, """
        languagesystem DFLT dflt;
        @ALL = [%s];
        feature kern { pos @ALL @ALL -50; } kern;
    """ % " ".join(names))
    lookup = fb.font["GPOS"].table.LookupList.Lookup[0]
    lookup.SubTable = lookup.SubTable * repeats
    lookup.SubTableCount = len(lookup.SubTable)
    fb.save(out)


def make_ranges(out, repeats):
    make_all_pairs(out, 3, repeats)
    from fontTools.ttLib import TTFont
    font = TTFont(out)
    sub = font["GPOS"].table.LookupList.Lookup[0].SubTable[0]  # the one every entry lists
    beyond = ["glyph%d" % i for i in range(1, 65536)]
    # The first glyphs are the coverage's, all of class 0.
    sub.Coverage.glyphs = beyond
    sub.ClassDef2.classDefs = {name: 1 for name in beyond}
    font.save(out)


def write_ufo(path, glyphs, groups, kerning):
    """A UFO 3 of glyphs g0001... (GLYPHS of them, 500 units wide, code
    points from U+E001, the first a square, the others empty), with the
    groups and kerning given."""
    import plistlib
    os.makedirs(os.path.join(path, "glyphs"), exist_ok=True)

    def put(name, value):
        # Without the indentation, which would be most of the bytes.
        text = b"".join(line.lstrip() for line in plistlib.dumps(value).splitlines(keepends=True))
        with open(os.path.join(path, name), "wb") as f:
            f.write(text)

    put("metainfo.plist", {"creator": "org.kestrel.tests", "formatVersion": 3})
    put("fontinfo.plist", {"familyName": "Class Kern UFO", "styleName": "Regular", "unitsPerEm": 1000,
                           "ascender": 800, "descender": -200})
    put("layercontents.plist", [["public.default", "glyphs"]])
    contents = {}
    # One glyph draws a square, so that every road has an outline to write.
    square = ('<outline><contour><point x="50" y="0" type="line"/><point x="50" y="700" type="line"/>'
              '<point x="450" y="700" type="line"/><point x="450" y="0" type="line"/></contour></outline>')
    for i in range(1, glyphs + 1):
        name = "g%04d" % i
        contents[name] = name + ".glif"
        with open(os.path.join(path, "glyphs", name + ".glif"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<glyph name="%s" format="2"><advance width="500"/>'
                    '<unicode hex="%04X"/>%s</glyph>\n' % (name, 0xE000 + i, square if i == 1 else ""))
    put("glyphs/contents.plist", contents)
    put("groups.plist", groups)
    put("kerning.plist", kerning)


def make_exceptions(out, glyphs, exceptions):
    names = ["g%04d" % i for i in range(1, glyphs + 1)]
    groups = {"public.kern1.EVEN": names[1::2], "public.kern1.ODD": names[0::2],
              "public.kern2.LOW": names[:glyphs // 2], "public.kern2.HIGH": names[glyphs // 2:]}
    kerning = {"public.kern1.EVEN": {"public.kern2.LOW": -50, "public.kern2.HIGH": -30},
               "public.kern1.ODD": {"public.kern2.LOW": -20}}
    # Exceptions of a glyph name glyphs 20, 40, ... after it (wrapping round),
    # so that every 20th glyph kerns every 20th glyph.
    for i in range(1, glyphs + 1):
        kerning["g%04d" % i] = {"g%04d" % ((i + 20 * (k + 1) - 1) % glyphs + 1): -(5 + k + i % 7)
                                for k in range(exceptions)}
    write_ufo(out, glyphs, groups, kerning)


def make_wide(out):
    glyphs = 4000
    names = ["g%04d" % i for i in range(1, glyphs + 1)]
    groups = {"public.kern1.L%04d" % i: [names[i]] for i in range(2000)}
    groups.update({"public.kern2.R%02d" % j: names[j::20] for j in range(20)})
    kerning = {"public.kern1.L%04d" % i: {"public.kern2.R%02d" % ((i + 4 * t) % 20): -(1 + (i * 7 + t) % 60)
                                          for t in range(5)} for i in range(2000)}
    write_ufo(out, glyphs, groups, kerning)


def ufo_kerning(path):
    """The UFO's pair value by glyph names, as its kerning and groups say."""
    import plistlib
    with open(os.path.join(path, "groups.plist"), "rb") as f:
        groups = plistlib.load(f)
    with open(os.path.join(path, "kerning.plist"), "rb") as f:
        kerning = plistlib.load(f)
    first = {g: name for name, members in groups.items() if name.startswith("public.kern1.") for g in members}
    second = {g: name for name, members in groups.items() if name.startswith("public.kern2.") for g in members}

    def value(a, b):
        for left, right in ((a, b), (a, second.get(b)), (first.get(a), b), (first.get(a), second.get(b))):
            if left in kerning and right in kerning[left]:
                return kerning[left][right]
        return 0
    return value


def ufo_shape(ufo, output, step, eot_command):
    import plistlib
    with open(os.path.join(ufo, "glyphs", "contents.plist"), "rb") as f:
        names = sorted(plistlib.load(f))
    chosen = names[step - 1::step]
    value = ufo_kerning(ufo)
    chars = {name: chr(0xE000 + int(name[1:])) for name in chosen}
    pairs = [(a, b) for a in chosen for b in chosen]
    with tempfile.TemporaryDirectory() as folder:
        got = positions(sfnt(output, eot_command, folder), [chars[a] + chars[b] for a, b in pairs], folder)
    diff = [(a, b, value(a, b), p[0][0] - 500) for (a, b), p in zip(pairs, got) if p[0][0] - 500 != value(a, b)]
    kerned = sum(1 for a, b in pairs if value(a, b))
    print(f"{len(diff)} pairs differ: {diff[:5]}" if diff else f"equal {len(pairs)}, {kerned} kerned")


def make_subtables(out, count):
    import copy
    from fontTools.ttLib.tables import otTables
    names = ["g%03d" % i for i in range(1, 301)]
    fb = build([".notdef"] + names, {0x41: names[0], 0x42: names[1], 0x43: names[2]}, "ClassKernSubtables",
               drawn=False, keep_names=False)
    addOpenTypeFeaturesFromString(fb.font, """
        languagesystem DFLT dflt;
        @ALL = [%s];
        lookup k0 { pos @ALL @ALL -1; } k0;
        feature kern { lookup k0; } kern;
    """ % " ".join(names))
    gpos = fb.font["GPOS"].table
    sub = gpos.LookupList.Lookup[0].SubTable[0]
    # The first glyphs in a first class 1 (the compiler leaves a single
    # first class as class 0, which also stands for unlisted glyphs).
    sub.ClassDef1.classDefs = {glyph: 1 for glyph in sub.Coverage.glyphs}
    empty = otTables.Class1Record()
    empty.Class2Record = []
    for _ in range(sub.Class2Count):
        record = otTables.Class2Record()
        record.Value1 = None
        empty.Class2Record.append(record)
    sub.Class1Record.insert(0, empty)
    sub.Class1Count = 2
    # COUNT lookups of that one class subtable, each with a value of its
    # own: class tables alike but for their values.
    for n in range(1, count):
        lookup = copy.deepcopy(gpos.LookupList.Lookup[0])
        for record in lookup.SubTable[0].Class1Record[1].Class2Record:
            if record.Value1 is not None:
                record.Value1.XAdvance = -1 - n
        gpos.LookupList.Lookup.append(lookup)
    gpos.LookupList.LookupCount = count
    for feature in gpos.FeatureList.FeatureRecord:
        feature.Feature.LookupListIndex = list(range(count))
        feature.Feature.LookupCount = count
    fb.save(out)


def kern_classes(glyph_order):
    """Left and right class of every glyph (the Latin letters as make-latin
    sets them, the fillers in class 1 of either side) and the value of each
    class pair, by class."""
    left = {"A": 2, "V": 2, "W": 2, "T": 3, "Y": 3}
    right = {"o": 2, "e": 2, "a": 3, "c": 3, "v": 4}
    values = {(1, 1): -5, (2, 2): -40, (2, 4): -25, (3, 2): -70, (3, 3): -60}
    lefts = [left.get(n, 1 if n.startswith("f") else 0) for n in glyph_order]
    rights = [right.get(n, 1 if n.startswith("f") else 0) for n in glyph_order]
    return lefts, rights, values, 4, 5


def make_kern(out, form, glyphs, gpos=False):
    import struct
    from fontTools.ttLib.tables.DefaultTable import DefaultTable
    order = [".notdef"] + list(LATIN) + ["f%05d" % i for i in range(glyphs - 1 - len(LATIN))]
    fb = build(order, {ord(c): c for c in LATIN}, "ClassKernLegacy", drawn=False, keep_names=False)
    lefts, rights, values, nleft, nright = kern_classes(order)
    if form == 3:
        kern_values = [0] + sorted(set(values.values()))
        index = [kern_values.index(values.get((l, r), 0)) for l in range(nleft) for r in range(nright)]
        body = struct.pack(">HBBBB", len(order), len(kern_values), nleft, nright, 0)
        body += struct.pack(">%dh" % len(kern_values), *kern_values)
        body += bytes(lefts) + bytes(rights) + bytes(index)
        subtable = struct.pack(">IHH", 8 + len(body), 0x0003, 0) + body
        data = struct.pack(">IIl", 0x00010000, 1, 0)[:8] + subtable
    else:
        # Offsets count from the subtable's start (its 6-byte header).
        row_width = 2 * nright
        left_at = 6 + 8
        right_at = left_at + 4 + 2 * len(order)
        array_at = right_at + 4 + 2 * len(order)
        body = struct.pack(">HHHH", row_width, left_at, right_at, array_at)
        body += struct.pack(">HH", 0, len(order)) + b"".join(struct.pack(">H", array_at + row_width * c)
                                                             for c in lefts)
        body += struct.pack(">HH", 0, len(order)) + b"".join(struct.pack(">H", 2 * c) for c in rights)
        body += b"".join(struct.pack(">h", values.get((l, r), 0)) for l in range(nleft) for r in range(nright))
        subtable = struct.pack(">HHH", 0, (6 + len(body)) & 0xFFFF, 0x0201) + body
        data = struct.pack(">HH", 0, 1) + subtable
    table = DefaultTable("kern")
    table.data = data
    fb.font["kern"] = table
    if gpos:
        cmap = {ord(c): c for c in LATIN}
        cmap.update({0x416: order[1 + len(LATIN)], 0x417: order[2 + len(LATIN)]})
        fb.setupCharacterMap(cmap)
        addOpenTypeFeaturesFromString(fb.font, """
            languagesystem DFLT dflt;
            languagesystem latn dflt;
            feature kern { pos A V -80; } kern;
        """)
    fb.save(out)


def make_shared_pairset(out, glyphs):
    from fontTools.ttLib.tables import otTables
    from fontTools.ttLib.tables.otBase import ValueRecord
    order = [".notdef"] + list(LATIN) + ["f%05d" % i for i in range(glyphs - 1 - len(LATIN))]
    fb = build(order, {ord(c): c for c in LATIN}, "SharedPairSet", drawn=False, keep_names=False)
    addOpenTypeFeaturesFromString(fb.font, """
        languagesystem DFLT dflt;
        languagesystem latn dflt;
        feature kern { pos A V -1; } kern;
    """)
    sub = fb.font["GPOS"].table.LookupList.Lookup[0].SubTable[0]
    one = otTables.PairSet()
    one.PairValueRecord = []
    for i, name in enumerate(order[1:]):
        record = otTables.PairValueRecord()
        record.SecondGlyph = name
        record.Value1 = ValueRecord(4)
        record.Value1.XAdvance = -1 - i % 9
        one.PairValueRecord.append(record)
    one.PairValueCount = len(one.PairValueRecord)
    sub.Coverage.glyphs = order[1:]
    # One object for every first glyph: the compiler writes it once.
    sub.PairSet = [one] * len(order[1:])
    sub.PairSetCount = len(sub.PairSet)
    sub.ValueFormat1, sub.ValueFormat2 = 4, 0
    fb.save(out)


def pair_subtables(font):
    """The GPOS bytes of FONT, the reader of 16-bit numbers in them and the
    start of each glyph-pair (format 1) subtable, in lookup order with
    extension lookups looked into; read by hand, as fontTools takes long
    to unfold a PairSet that a thousand offsets share."""
    import struct
    from fontTools.ttLib import TTFont
    data = TTFont(font).reader["GPOS"]
    u16 = lambda at: struct.unpack(">H", data[at:at + 2])[0]
    lookups, subtables = u16(8), []
    for i in range(u16(lookups)):
        lookup = lookups + u16(lookups + 2 + 2 * i)
        lookup_kind = u16(lookup)
        for k in range(u16(lookup + 4)):
            sub, kind = lookup + u16(lookup + 6 + 2 * k), lookup_kind
            if kind == 9:
                kind, sub = u16(sub + 2), sub + struct.unpack(">I", data[sub + 4:sub + 8])[0]
            if kind == 2 and u16(sub) == 1:
                subtables.append(sub)
    return data, u16, subtables


def pair_sets(font):
    data, u16, subtables = pair_subtables(font)
    if not subtables:
        print("no glyph-pair subtable")
        return
    offsets = [u16(subtables[0] + 10 + 2 * j) for j in range(u16(subtables[0] + 8))]
    print("%d first glyphs, %d PairSet%s" % (len(offsets), len(set(offsets)), "" if len(set(offsets)) == 1 else "s"))


def gpos_pairs(font, text):
    from fontTools.ttLib import TTFont
    names = TTFont(font).getGlyphOrder()
    data, u16, subtables = pair_subtables(font)
    values = {}
    for sub in subtables:
        coverage = sub + u16(sub + 2)
        if u16(coverage) == 1:
            firsts = [u16(coverage + 4 + 2 * i) for i in range(u16(coverage + 2))]
        else:
            firsts = []
            for r in range(u16(coverage + 2)):
                start, end = u16(coverage + 4 + 6 * r), u16(coverage + 6 + 6 * r)
                firsts += range(start, end + 1)
        format1, format2 = u16(sub + 4), u16(sub + 6)
        size = 2 + 2 * bin(format1).count("1") + 2 * bin(format2).count("1")
        advance = 2 + 2 * bin(format1 & 3).count("1")  # the x advance's place in a record
        for i, first in enumerate(firsts[:u16(sub + 8)]):
            if names[first] not in text:
                continue
            pair_set = sub + u16(sub + 10 + 2 * i)
            for r in range(u16(pair_set)):
                record = pair_set + 2 + size * r
                pair = names[first] + names[u16(record)]
                if names[u16(record)] in text and format1 & 4:
                    values.setdefault(pair, (u16(record + advance) ^ 0x8000) - 0x8000)
    return {k: v for k, v in values.items() if v}


def make_shared_langsys(out, scripts, languages):
    import struct
    order = [".notdef"] + list(LATIN)
    fb = build(order, {ord(c): c for c in LATIN}, "SharedLangSys")
    addOpenTypeFeaturesFromString(fb.font, """
        languagesystem DFLT dflt;
        feature kern { pos A V -80; pos T o -60; } kern;
    """)
    data = bytearray(fb.font["GPOS"].compile(fb.font))
    start = len(data)
    # Every script record (DFLT first) points at one Script table, its
    # default and every language system record at one LangSys table
    # (feature 0, kern).
    script_at = 2 + 6 * scripts
    lists = struct.pack(">H", scripts) + b"".join(
        struct.pack(">4sH", (b"DFLT" if i == 0 else ("s%03d" % i).encode()), script_at) for i in range(scripts))
    langsys_at = 4 + 6 * languages
    lists += struct.pack(">HH", langsys_at, languages) + b"".join(
        struct.pack(">4sH", ("%04d" % i).encode(), langsys_at) for i in range(languages))
    lists += struct.pack(">HHHH", 0, 0xFFFF, 1, 0)
    data += lists
    struct.pack_into(">H", data, 4, start)
    from fontTools.ttLib.tables.DefaultTable import DefaultTable
    table = DefaultTable("GPOS")
    table.data = bytes(data)
    fb.font["GPOS"] = table
    fb.save(out)


def make_header_offset(out):
    import struct
    from fontTools.ttLib.tables.DefaultTable import DefaultTable
    fb = build([".notdef"] + list(LATIN), {ord(c): c for c in LATIN}, "HeaderOffset")
    # Version 1.0; the script and feature lists empty; the lookup list at
    # offset 2, inside the header (its count reads as 0).
    table = DefaultTable("GSUB")
    table.data = struct.pack(">HHHHHHH", 1, 0, 10, 12, 2, 0, 0)
    fb.font["GSUB"] = table
    fb.save(out)


def glyph_names(glyphs):
    return [chr(ord("A") + i) if i < 26 else "g%05d" % i for i in range(glyphs)]


def make_svg_lists(out, glyphs, elements):
    names = glyph_names(glyphs)
    lines = ['<svg xmlns="http://www.w3.org/2000/svg"><defs><font id="lists" horiz-adv-x="500">',
             '<font-face font-family="SvgLists" units-per-em="1000" ascent="800" descent="-200"/>']
    for i, name in enumerate(names):
        code = name if i < 26 else "&#x%X;" % (0xE000 + i)
        lines.append('<glyph glyph-name="%s" unicode="%s" d="M50 0L50 700L450 700L450 0Z"/>' % (name, code))
    everything = ",".join(names)
    block = (glyphs + elements - 1) // elements
    for e in range(elements):
        lines.append('<hkern g1="%s" g2="%s" k="%d"/>' % (",".join(names[e * block:(e + 1) * block]), everything,
                                                         10 + e))
    lines.append("</font></defs></svg>")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def make_ufo_glyph_group(out, glyphs):
    names = ["g%04d" % i for i in range(1, glyphs + 1)]
    groups = {"public.kern1.EVEN": names[1::2], "public.kern1.ODD": names[0::2],
              "public.kern2.LOW": names[:glyphs // 2], "public.kern2.HIGH": names[glyphs // 2:]}
    kerning = {"public.kern1.EVEN": {"public.kern2.LOW": -50, "public.kern2.HIGH": -30},
               "public.kern1.ODD": {"public.kern2.LOW": -20}}
    # Groups against glyphs every 40th (a 0 cancels the group pair).
    kerning["public.kern1.EVEN"].update({name: -70 for name in names[39::40]})
    kerning["public.kern1.ODD"].update({name: -60 for name in names[19::40]})
    kerning["public.kern1.ODD"].update({name: 0 for name in names[39::80]})
    for i, name in enumerate(names, 1):
        h = (i * 7 + i // 20) % 12
        if h % 4 == 3:
            continue
        kerning[name] = {"public.kern2.LOW": -(1 + h % 5)}
        if h % 3 == 0:
            kerning[name]["public.kern2.HIGH"] = 0
        elif h % 3 == 1:
            kerning[name]["public.kern2.HIGH"] = -(10 + h % 4)
    # Glyph pairs every 20th glyph.
    for i in range(20, glyphs + 1, 20):
        kerning.setdefault(names[i - 1], {})[names[(i + 19) % glyphs]] = -(90 + i % 3)
    write_ufo(out, glyphs, groups, kerning)


def make_kern_overlap(out, classes):
    import struct
    from fontTools.ttLib.tables.DefaultTable import DefaultTable
    order = [".notdef"] + list(LATIN) + ["f%05d" % i for i in range(classes - len(LATIN))]
    fb = build(order, {ord(c): c for c in LATIN}, "KernOverlap", drawn=False, keep_names=False)
    glyphs = len(order)
    left_at = 6 + 8
    right_at = left_at + 4 + 2 * (glyphs - 1)
    array_at = right_at + 4 + 2 * (glyphs - 1)
    # Glyph g (from 1) is left and right class g - 1; row l starts l values
    # into the array.
    body = struct.pack(">HHHH", 2 * classes, left_at, right_at, array_at)
    body += struct.pack(">HH", 1, glyphs - 1) + b"".join(struct.pack(">H", array_at + 2 * c) for c in range(classes))
    body += struct.pack(">HH", 1, glyphs - 1) + b"".join(struct.pack(">H", 2 * c) for c in range(classes))
    body += b"".join(struct.pack(">h", -1 - i % 50) for i in range(2 * classes - 1))
    subtable = struct.pack(">HHH", 0, (6 + len(body)) & 0xFFFF, 0x0201) + body
    table = DefaultTable("kern")
    table.data = struct.pack(">HH", 0, 1) + subtable
    fb.font["kern"] = table
    fb.save(out)


def make_ufo_split_columns(out, groups, members):
    names = ["g%04d" % i for i in range(1, groups + members + 1)]
    right = names[groups:]
    ufo_groups = {"public.kern1.L%05d" % i: [names[i]] for i in range(groups)}
    ufo_groups["public.kern2.R"] = right
    kerning = {"public.kern1.L%05d" % i: {"public.kern2.R": -(1 + i % 60)} for i in range(groups)}
    kerning["public.kern1.L00000"].update({name: -(61 + j % 30) for j, name in enumerate(right)})
    write_ufo(out, len(names), ufo_groups, kerning)


def make_shared_subtables(out, blocks, size):
    """Written byte by byte: fontTools compiles a PairSet once for every
    offset to it and takes minutes over 65 536 of them."""
    import struct
    from fontTools.ttLib.tables.DefaultTable import DefaultTable
    names = ["f%05d" % i for i in range(blocks * size)]
    fb = build([".notdef"] + names, {0x41: names[0], 0x42: names[1], 0x43: names[-1]}, "SharedSubtables",
               drawn=False, keep_names=False)
    count = blocks * blocks
    # Header, one script (DFLT, its default language system), one 'kern'
    # feature, one extension lookup of COUNT pair subtables.
    scripts = struct.pack(">H4sH", 1, b"DFLT", 8) + struct.pack(">HH", 4, 0) + struct.pack(">HHHH", 0, 0xFFFF, 1, 0)
    features = struct.pack(">H4sH", 1, b"kern", 8) + struct.pack(">HHH", 0, 1, 0)
    lookup = struct.pack(">HHHH", 9, 0, count, 0)[:6]
    lookups_at = 10 + len(scripts) + len(features)
    lookup_at = 4  # from the lookup list
    extensions_at = 6 + 2 * count  # from the lookup
    lookup += b"".join(struct.pack(">H", extensions_at + 8 * k) for k in range(count))
    bodies = b""
    for k in range(count):
        first, second = k % blocks, k // blocks
        body = struct.pack(">HHHHH", 1, 10 + 2 * size + 2 + 4 * size, 4, 0, size)
        body += struct.pack(">H", 10 + 2 * size) * size
        body += struct.pack(">H", size) + b"".join(
            struct.pack(">Hh", 1 + second * size + j, -1 - (j + k) % 9) for j in range(size))
        body += struct.pack(">HHHHH", 2, 1, 1 + first * size, first * size + size, 0)
        # Each extension's offset counts from the extension itself.
        lookup += struct.pack(">HHI", 1, 2, (8 * count - 8 * k) + len(bodies))
        bodies += body
    lookup_list = struct.pack(">HH", 1, lookup_at) + lookup + bodies
    data = struct.pack(">HHHHH", 1, 0, 10, 10 + len(scripts), lookups_at) + scripts + features + lookup_list
    table = DefaultTable("GPOS")
    table.data = data
    fb.font["GPOS"] = table
    fb.save(out)


def sfnt(path, eot_command, folder):
    if path.endswith(".woff"):
        from fontTools.ttLib import TTFont
        font = TTFont(path)
        font.flavor = None
        plain = os.path.join(folder, "unpacked.ttf")
        font.save(plain)
        return plain
    if path.endswith(".eot"):
        plain = os.path.join(folder, "unpacked.ttf")
        subprocess.run(eot_command.split() + [path, plain], check=True, capture_output=True)
        return plain
    return path


def positions(font, lines, folder):
    text = os.path.join(folder, "pairs.txt")
    with open(text, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    run = subprocess.run(["hb-shape", "--output-format=json", "--text-file", text, font],
                         check=True, capture_output=True, text=True)
    shaped = [json.loads(line) for line in run.stdout.splitlines() if line.strip()]
    return [[(g["ax"], g["dx"], g["dy"]) for g in glyphs] for glyphs in shaped]


def shape(source, output, text, eot_command):
    lines = [a + b for a in text for b in text]
    with tempfile.TemporaryDirectory() as folder:
        expected = positions(source, lines, folder)
        got = positions(sfnt(output, eot_command, folder), lines, folder)
    moved = sum(1 for p in expected if p[0][0] != 500)
    diff = [(line, e, g) for line, e, g in zip(lines, expected, got) if e != g]
    if len(expected) != len(got):
        print(f"{len(expected)} pairs shaped in the source, {len(got)} in the output")
    elif diff:
        print(f"{len(diff)} pairs differ: {diff[:5]}")
    else:
        print(f"equal {len(lines)}, {moved} kerned")


def kerned(source, text, eot_command=""):
    """The kerning of every two-letter pair of TEXT (each glyph's advance
    500): what the pair's two advances add up to beyond 1000, as a legacy
    'kern' table splits its value between the two glyphs."""
    lines = [a + b for a in text for b in text]
    with tempfile.TemporaryDirectory() as folder:
        shaped = positions(sfnt(source, eot_command, folder), lines, folder)
    return {line: p[0][0] + p[1][0] - 1000 for line, p in zip(lines, shaped) if p[0][0] + p[1][0] != 1000}


def compare(expected, got):
    diff = sorted(k for k in set(expected) | set(got) if expected.get(k) != got.get(k))
    print(f"equal {len(expected)}" if not diff else
          f"{len(diff)} pairs differ: {[(k, expected.get(k), got.get(k)) for k in diff[:5]]}")


def expected_kerning(source, text, how):
    return gpos_pairs(source, text) if how == "gpos" else kerned(source, text)


def afm(source, path, text, how=""):
    got = {}
    for line in open(path, encoding="latin-1"):
        parts = line.split()
        if len(parts) == 4 and parts[0] == "KPX" and parts[1] in text and parts[2] in text:
            got[parts[1] + parts[2]] = int(parts[3])
    compare(expected_kerning(source, text, how), got)


def svg(source, path, text, how=""):
    import xml.etree.ElementTree as ET
    root = ET.parse(path).getroot()
    names = {}
    for glyph in root.iter("{http://www.w3.org/2000/svg}glyph"):
        if glyph.get("glyph-name") and glyph.get("unicode"):
            names[glyph.get("glyph-name")] = glyph.get("unicode")

    def side(element, u, g):
        chars = set()
        for item in (element.get(u) or "").split(",") if element.get(u) else []:
            item = item.strip()
            chars.add(chr(int(item[2:], 16)) if item.upper().startswith("U+") else item)
        for item in (element.get(g) or "").split(",") if element.get(g) else []:
            chars.add(names.get(item.strip(), ""))
        return chars

    got = {}
    for element in root.iter("{http://www.w3.org/2000/svg}hkern"):
        for a in side(element, "u1", "g1"):
            for b in side(element, "u2", "g2"):
                if a in text and b in text and a and b:
                    got.setdefault(a + b, -int(float(element.get("k"))))
    compare(expected_kerning(source, text, how), {k: v for k, v in got.items() if v})


def main():
    command = sys.argv[1]
    if command == "make-latin":
        make_latin(sys.argv[2])
    elif command == "make-all-pairs":
        make_all_pairs(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    elif command == "make-ranges":
        make_ranges(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    elif command == "make-exceptions":
        make_exceptions(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "make-wide":
        make_wide(sys.argv[2])
    elif command == "make-subtables":
        make_subtables(sys.argv[2], int(sys.argv[3]))
    elif command == "ufo-shape":
        ufo_shape(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else "")
    elif command == "make-kern":
        make_kern(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "make-shared-pairset":
        make_shared_pairset(sys.argv[2], int(sys.argv[3]))
    elif command == "pair-sets":
        pair_sets(sys.argv[2])
    elif command == "make-shared-langsys":
        make_shared_langsys(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "make-header-offset":
        make_header_offset(sys.argv[2])
    elif command == "make-svg-lists":
        make_svg_lists(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "make-ufo-glyph-group":
        make_ufo_glyph_group(sys.argv[2], int(sys.argv[3]))
    elif command == "make-kern-overlap":
        make_kern_overlap(sys.argv[2], int(sys.argv[3]))
    elif command == "make-ufo-split-columns":
        make_ufo_split_columns(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "make-shared-subtables":
        make_shared_subtables(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "make-kern-beside-gpos":
        make_kern(sys.argv[2], 3, int(sys.argv[3]), gpos=True)
    elif command == "shape":
        shape(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else "")
    elif command == "kerning":
        compare(kerned(sys.argv[2], sys.argv[4]), kerned(sys.argv[3], sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else ""))
    elif command == "afm":
        afm(*sys.argv[2:6])
    elif command == "svg":
        svg(*sys.argv[2:6])
    elif command == "gpos-pairs":
        with tempfile.TemporaryDirectory() as folder:
            compare(gpos_pairs(sys.argv[2], sys.argv[4]),
                    gpos_pairs(sfnt(sys.argv[3], sys.argv[5] if len(sys.argv) > 5 else "", folder), sys.argv[4]))
    else:
        sys.exit(__doc__)


main()
