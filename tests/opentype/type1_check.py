"""Checks a Type 1 font written by kestrel-dev convert against its source.

  type1_check.py add-kern SOURCE OUT      copy SOURCE with a 'kern' table made
                                          from its GPOS glyph-pair kerning
  type1_check.py check SOURCE FONT        FONT is .pfb or .pfa; the metrics
                                          files are looked for beside it
  type1_check.py encoding SOURCE FONT     both Type 1: FONT has the glyph names
                                          and the encoding of SOURCE, and its
                                          .afm says FontSpecific with the same
                                          codes

check: fontTools t1Lib reads the program and every outline and advance equals
the source's; afmLib reads the .afm, whose glyphs, widths and kerning pairs
are the source's ('kern' table pairs); for .pfb the .pfm has its stated size,
first code 32 and pairs sorted by right code * 256 + left code, and the .inf
names the font. Prints what differs and exits 1.
"""
import os
import struct
import sys

from fontTools.afmLib import AFM
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.t1Lib import T1Font
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0


def gpos_pairs(font):
    pairs = {}
    for lookup in font["GPOS"].table.LookupList.Lookup:
        for sub in lookup.SubTable:
            if lookup.LookupType == 9:
                sub = sub.ExtSubTable
            if getattr(sub, "LookupType", 2) != 2 or sub.Format != 1:
                continue
            for first, pair_set in zip(sub.Coverage.glyphs, sub.PairSet):
                for record in pair_set.PairValueRecord:
                    value = getattr(record.Value1, "XAdvance", 0) if record.Value1 else 0
                    if value:
                        pairs.setdefault((first, record.SecondGlyph), value)
    return pairs


def add_kern(source, out):
    font = TTFont(source)
    pairs = gpos_pairs(font)
    kern = newTable("kern")
    kern.version = 0
    sub = KernTable_format_0()
    sub.version, sub.coverage, sub.tupleIndex = 0, 1, 0
    sub.kernTable = pairs
    kern.kernTables = [sub]
    font["kern"] = kern
    font.save(out)
    print(len(pairs))


def contours(glyph_set, name):
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(pen)
    out, start, segments = [], None, []
    for op, args in pen.value:
        if op == "moveTo":
            start, segments = tuple(map(round, args[0])), []
        elif op in ("lineTo", "curveTo", "qCurveTo"):
            segments.append((op, tuple(tuple(map(round, p)) for p in args)))
        elif op in ("closePath", "endPath"):
            # Type 1 closes a contour with closepath; a final line back to
            # the start point is the same outline.
            if segments and segments[-1][0] == "lineTo" and segments[-1][1][-1] == start:
                segments.pop()
            out.append((start, tuple(segments)))
    return sorted(out)


def check(source_path, font_path):
    faults = []
    source = TTFont(source_path)
    source_set = source.getGlyphSet()
    t1 = T1Font(font_path)
    t1.parse()
    t1_set = t1.getGlyphSet()
    names = source.getGlyphOrder()
    if t1.font["CharStrings"].keys().__contains__(".notdef") is False:
        faults.append("no .notdef")
    for name in names:
        if name not in t1_set:
            faults.append("missing glyph " + name)
            continue
        if contours(source_set, name) != contours(t1_set, name):
            faults.append("outline differs: " + name)
        if round(source_set[name].width) != round(t1_set[name].width):
            faults.append("advance differs: " + name)

    base = os.path.splitext(font_path)[0]
    afm = AFM(base + ".afm")
    for name in names:
        if name == ".notdef":
            continue
        if not afm.has_char(name):
            faults.append("AFM lacks " + name)
        elif afm[name][1] != round(source_set[name].width):
            faults.append("AFM width differs: " + name)
    expected = {}
    if "kern" in source:
        for sub in source["kern"].kernTables:
            expected.update({k: round(v) for k, v in sub.kernTable.items()})
    got = dict(afm._kerning)
    if got != expected:
        faults.append("AFM kerning: %d pairs, source %d" % (len(got), len(expected)))

    if font_path.lower().endswith(".pfb"):
        pfm = open(base + ".pfm", "rb").read()
        size = struct.unpack_from("<I", pfm, 2)[0]
        if size != len(pfm):
            faults.append("PFM size %d, file %d" % (size, len(pfm)))
        if pfm[95] != 32:
            faults.append("PFM first code %d" % pfm[95])
        kern_offset = struct.unpack_from("<I", pfm, 131)[0]
        count = struct.unpack_from("<H", pfm, kern_offset)[0]
        keys = [pfm[kern_offset + 2 + 4 * i + 1] * 256 + pfm[kern_offset + 2 + 4 * i] for i in range(count)]
        if keys != sorted(keys):
            faults.append("PFM kerning not sorted")
        if expected and count == 0:
            faults.append("PFM has no kerning")
        inf = open(base + ".inf", "rb").read().decode("ascii")
        if "FontName (%s)" % t1.font["FontName"] not in inf.split("\r"):
            faults.append("INF lacks the font name")
    for fault in faults[:20]:
        print(fault)
    print("glyphs %d faults %d" % (len(names), len(faults)))
    return 1 if faults else 0


def check_encoding(source_path, font_path):
    faults = []
    fonts = []
    for path in (source_path, font_path):
        t1 = T1Font(path)
        t1.parse()
        fonts.append(t1.font)
    source, font = fonts
    names = set(source["CharStrings"].keys())
    if set(font["CharStrings"].keys()) != names:
        faults.append("glyph names differ: %s" % sorted(set(font["CharStrings"].keys()) ^ names)[:10])
    expected = [n if n in names else ".notdef" for n in source["Encoding"]]
    if list(font["Encoding"]) != expected:
        faults.append("encoding differs at %s" % [c for c in range(256) if font["Encoding"][c] != expected[c]][:10])
    afm = AFM(os.path.splitext(font_path)[0] + ".afm")
    if afm.EncodingScheme != "FontSpecific":
        faults.append("AFM EncodingScheme " + afm.EncodingScheme)
    coded = {name: afm[name][0] for name in afm.chars()}
    for code, name in enumerate(expected):
        if name != ".notdef" and coded.get(name) not in [c for c, n in enumerate(expected) if n == name]:
            faults.append("AFM code of %s: %s, encoding %d" % (name, coded.get(name), code))
    for name, code in coded.items():
        if code >= 0 and expected[code] != name:
            faults.append("AFM places %s at %d" % (name, code))
    for fault in faults[:20]:
        print(fault)
    print("glyphs %d encoded %d faults %d" % (len(names), sum(n != ".notdef" for n in expected), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "add-kern":
        add_kern(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "encoding":
        sys.exit(check_encoding(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)
