"""Compares `kestrel-dev dump-sfnt FONT` with what fontTools reads from FONT.

Usage: dump_sfnt_check.py KESTREL_DEV FONT

Every line of the dump is checked against the same field taken with
fontTools, and every field fontTools has must be in the dump. Values the
engine keeps in a normalised form (weight classes 1-10, the embedding level
of fsType, flag words without their undefined bits) are normalised the same
way here. Prints the differences and exits 1 when there are any.
"""

import json
import os
import re
import subprocess
import sys

from fontTools.ttLib import TTFont


def fixed(value):
    """16.16 word of a fontTools float or int field."""
    if isinstance(value, float):
        value = round(value * 65536)
    return "0x%08X" % (value & 0xFFFFFFFF)


def hex32(value):
    return "0x%08X" % (value & 0xFFFFFFFF)


def fs_type(raw):
    # Most restrictive permission wins; bits 8 and 9 are kept.
    low = raw & 0xFF
    level = 0
    if low:
        if raw & 0x2:
            level = 2
        elif raw & 0x4:
            level = 4
        elif raw & 0x8:
            level = 8
    return level | (raw & 0x300)


def name_text(rec):
    if rec.platformID == 1:
        # Byte 0xBD is the ohm sign in the engine's Mac Roman table.
        return "".join("\u2126" if b == 0xBD else bytes([b]).decode("mac_roman") for b in rec.string)
    data = rec.string[: len(rec.string) // 2 * 2]
    return data.decode("utf_16_be", "surrogatepass")


def expected(path):
    font = TTFont(path, lazy=True)
    reader = font.reader
    version = reader.sfntVersion
    if isinstance(version, str):
        version = version.encode("latin-1")
    fields = [("sfntVersion", "0x" + version.hex().upper()), ("numTables", str(len(reader.tables)))]
    for tag, entry in reader.tables.items():
        fields.append(("table '%s'" % tag, "offset %d length %d checksum %s" % (entry.offset, entry.length, hex32(entry.checkSum))))

    def add(table, name, value):
        fields.append(("%s.%s" % (table, name), value if isinstance(value, str) else str(int(value))))

    if "head" in font:
        h = font["head"]
        add("head", "version", fixed(h.tableVersion))
        add("head", "fontRevision", fixed(h.fontRevision))
        add("head", "checkSumAdjustment", hex32(h.checkSumAdjustment))
        add("head", "magicNumber", hex32(h.magicNumber))
        add("head", "flags", h.flags & 0x3FBF)  # bits 6, 14 and 15 are not kept
        add("head", "unitsPerEm", h.unitsPerEm)
        add("head", "created", h.created)
        for key in ("xMin", "yMin", "xMax", "yMax"):
            add("head", key, getattr(h, key))
        add("head", "macStyle", h.macStyle & 0x7F)
        for key in ("lowestRecPPEM", "fontDirectionHint", "indexToLocFormat", "glyphDataFormat"):
            add("head", key, getattr(h, key))
    if "hhea" in font:
        h = font["hhea"]
        add("hhea", "version", fixed(h.tableVersion))
        add("hhea", "ascender", h.ascent)
        add("hhea", "descender", h.descent)
        for key in ("lineGap", "advanceWidthMax", "minLeftSideBearing", "minRightSideBearing",
                    "xMaxExtent", "caretSlopeRise", "caretSlopeRun", "caretOffset",
                    "metricDataFormat", "numberOfHMetrics"):
            add("hhea", key, getattr(h, key))
    if "maxp" in font:
        m = font["maxp"]
        add("maxp", "version", fixed(m.tableVersion))
        add("maxp", "numGlyphs", m.numGlyphs)
        if m.tableVersion == 0x00010000:
            for key in ("maxPoints", "maxContours", "maxCompositePoints", "maxCompositeContours",
                        "maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs",
                        "maxInstructionDefs", "maxStackElements", "maxSizeOfInstructions",
                        "maxComponentElements", "maxComponentDepth"):
                add("maxp", key, getattr(m, key))
    if "OS/2" in font:
        o = font["OS/2"]
        add("OS/2", "version", o.version)
        add("OS/2", "xAvgCharWidth", o.xAvgCharWidth)
        weight = o.usWeightClass
        add("OS/2", "usWeightClass", weight * 100 if 1 <= weight <= 10 else weight)
        add("OS/2", "usWidthClass", o.usWidthClass)
        add("OS/2", "fsType", fs_type(o.fsType))
        for key in ("ySubscriptXSize", "ySubscriptYSize", "ySubscriptXOffset", "ySubscriptYOffset",
                    "ySuperscriptXSize", "ySuperscriptYSize", "ySuperscriptXOffset",
                    "ySuperscriptYOffset", "yStrikeoutSize", "yStrikeoutPosition", "sFamilyClass"):
            add("OS/2", key, getattr(o, key))
        p = o.panose
        add("OS/2", "panose", " ".join(str(getattr(p, k)) for k in (
            "bFamilyType", "bSerifStyle", "bWeight", "bProportion", "bContrast",
            "bStrokeVariation", "bArmStyle", "bLetterForm", "bMidline", "bXHeight")))
        for i in range(1, 5):
            add("OS/2", "ulUnicodeRange%d" % i, hex32(getattr(o, "ulUnicodeRange%d" % i)))
        vendor = o.achVendID
        if isinstance(vendor, bytes):
            vendor = vendor.decode("latin-1")
        add("OS/2", "achVendID", vendor.split("\0")[0])
        add("OS/2", "fsSelection", o.fsSelection & 0x3FF)
        for key in ("usFirstCharIndex", "usLastCharIndex", "sTypoAscender", "sTypoDescender",
                    "sTypoLineGap", "usWinAscent", "usWinDescent"):
            add("OS/2", key, getattr(o, key))
        if o.version >= 1:
            add("OS/2", "ulCodePageRange1", hex32(o.ulCodePageRange1))
            add("OS/2", "ulCodePageRange2", hex32(o.ulCodePageRange2))
        if o.version >= 2:
            for key in ("sxHeight", "sCapHeight", "usDefaultChar", "usBreakChar", "usMaxContext"):
                add("OS/2", key, getattr(o, key))
    if "name" in font:
        for rec in font["name"].names:
            key = "name %d.%d.%d.%d" % (min(rec.platformID, 4), rec.platEncID, rec.langID, rec.nameID)
            fields.append((key, name_text(rec)))
    if "post" in font:
        p = font["post"]
        add("post", "version", fixed(p.formatType))
        add("post", "italicAngle", fixed(p.italicAngle))
        add("post", "underlinePosition", p.underlinePosition)
        add("post", "underlineThickness", p.underlineThickness)
        add("post", "isFixedPitch", 1 if p.isFixedPitch else 0)
        for key in ("minMemType42", "maxMemType42", "minMemType1", "maxMemType1"):
            add("post", key, getattr(p, key))
    return fields


LINE = re.compile(r"^(table '.{4}'|name \S+|nameLangTag \S+|\S+) (.*)$")


def actual(dev, path):
    env = dict(os.environ, TZ="UTC")
    result = subprocess.run([dev, "dump-sfnt", path], capture_output=True, env=env)
    if result.returncode != 0:
        sys.exit("kestrel-dev failed (%d): %s" % (result.returncode, result.stderr.decode(errors="replace")))
    fields = []
    for line in result.stdout.decode("utf-8", errors="surrogateescape").splitlines():
        m = LINE.match(line)
        if not m:
            sys.exit("unparsed dump line: %r" % line)
        key, value = m.group(1), m.group(2)
        if key.startswith("name ") or key == "OS/2.achVendID":
            value = json.loads(value)  # texts are printed as JSON strings
        fields.append((key, value))
    return fields


def main():
    dev, path = sys.argv[1], sys.argv[2]
    want = expected(path)
    got = actual(dev, path)
    # Name records may repeat their keys: compare them as ordered lists.
    want_names = [f for f in want if f[0].startswith("name ")]
    got_names = [f for f in got if f[0].startswith("name ")]
    want_rest = dict(f for f in want if not f[0].startswith("name "))
    got_rest = dict(f for f in got if not f[0].startswith("name "))
    problems = []
    for key, value in want_rest.items():
        if key not in got_rest:
            problems.append("missing %s (fontTools %s)" % (key, value))
        elif got_rest[key] != value:
            problems.append("%s: kestrel %s, fontTools %s" % (key, got_rest[key], value))
    for key in got_rest:
        if key not in want_rest:
            problems.append("unexpected %s %s" % (key, got_rest[key]))
    if len(want_names) != len(got_names):
        problems.append("name records: kestrel %d, fontTools %d" % (len(got_names), len(want_names)))
    for w, g in zip(want_names, got_names):
        if w != g:
            problems.append("%s %r: fontTools %s %r" % (g[0], g[1][:80], w[0], w[1][:80]))
    if problems:
        print("\n".join(problems))
        return 1
    print("agree: %d fields, %d name records" % (len(want_rest), len(want_names)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
