"""Small inputs that describe far more than they store, one of each shape the
budgets are measured against (bench.py --hostile-shapes).

usage: hostile_shapes.py KIND OUT
       hostile_shapes.py --list

KIND is one of:
  name-shared      5 000 'name' records that all point at one 60 000-byte string
  kern2-overlap    a 'kern' format 2 subtable of 1 100 x 1 100 classes whose rows
                   overlap in one value array
  ufo-split        a UFO (OUT is a folder) of 2 000 glyphs whose one right group
                   has each member split into a column of its own by a glyph
                   exception against the left group
  gpos-shared      a GPOS 'kern' lookup of 256 glyph-pair subtables over 1 000
                   glyphs, all of them one subtable whose first glyphs share one
                   PairSet
  kern3-gpos       a 'kern' format 3 class matrix of 1 000 glyphs beside a GPOS
                   'kern' feature
  svg-names        an SVG font of 20 000 <glyph glyph-name="x"/>
  cmap13           a format 13 'cmap' subtable of 20 000 groups, every code point
                   to one glyph
  zip-overlap      a zip whose 1 000 central-directory entries share one stored
                   font of 200 glyphs
"""
import io
import os
import struct
import subprocess
import sys
import zlib

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.DefaultTable import DefaultTable

HERE = os.path.dirname(os.path.abspath(__file__))


def classkern(*args):
    """Runs tests/opentype/classkern_check.py, whose class kerning fixtures two shapes start from."""
    subprocess.run([sys.executable, os.path.join(HERE, "..", "opentype", "classkern_check.py")] + list(args),
                   check=True)


def square(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0)); pen.closePath()
    return pen.glyph()


def plain_font(family, glyphs, codes=None):
    """A TrueType font of .notdef and `glyphs` squares, each glyph to its code point in `codes`."""
    names = [".notdef"] + ["g%05d" % i for i in range(glyphs)]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap(codes if codes is not None else {0x41 + i: names[1 + i] for i in range(min(glyphs, 26))})
    fb.setupGlyf({n: square(10 * (i % 40), 0, 10 * (i % 40) + 300, 700) for i, n in enumerate(names)})
    fb.setupHorizontalMetrics({n: (500, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return fb


def raw_table(fb, tag, data):
    table = DefaultTable(tag)
    table.data = data
    fb.font[tag] = table


def name_shared(out):
    fb = plain_font("SharedName", 26)
    # Family and style first, then 5 000 font-specific names of one string.
    family = "SharedName".encode("utf-16-be")
    style = "Regular".encode("utf-16-be")
    shared = "A".encode("utf-16-be") * 30000
    storage = family + style + shared
    records = [(3, 1, 0x409, 1, len(family), 0), (3, 1, 0x409, 2, len(style), len(family))]
    records += [(3, 1, 0x409, 256 + i, len(shared), len(family) + len(style)) for i in range(5000)]
    header = struct.pack(">HHH", 0, len(records), 6 + 12 * len(records))
    data = header + b"".join(struct.pack(">HHHHHH", *r) for r in records) + storage
    raw_table(fb, "name", data)
    fb.save(out)


def kern2_overlap(out):
    classes = 1100
    fb = plain_font("KernOverlap", classes - 1)
    # Offsets count from the subtable's start (its 6-byte header). Row r
    # starts one value after row r - 1: every row overlaps the next.
    row_width = 2 * classes
    left_at = 6 + 8
    right_at = left_at + 4 + 2 * classes
    array_at = right_at + 4 + 2 * classes
    body = struct.pack(">HHHH", row_width, left_at, right_at, array_at)
    body += struct.pack(">HH", 0, classes) + b"".join(struct.pack(">H", array_at + 2 * c) for c in range(classes))
    body += struct.pack(">HH", 0, classes) + b"".join(struct.pack(">H", 2 * c) for c in range(classes))
    body += b"".join(struct.pack(">h", -1 - v % 50) for v in range(2 * classes))
    subtable = struct.pack(">HHH", 0, (6 + len(body)) & 0xFFFF, 0x0201) + body
    raw_table(fb, "kern", struct.pack(">HH", 0, 1) + subtable)
    fb.save(out)


def ufo_split(out):
    glyphs = 2000
    names = ["g%04d" % i for i in range(glyphs)]
    os.makedirs(os.path.join(out, "glyphs"))

    def plist(body):
        return ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
                '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n' + body + "</plist>\n")

    def write(path, text):
        with open(os.path.join(out, path), "w") as f:
            f.write(text)

    write("metainfo.plist", plist("<dict><key>creator</key><string>hostile_shapes</string>"
                                  "<key>formatVersion</key><integer>3</integer></dict>\n"))
    write("fontinfo.plist", plist("<dict><key>familyName</key><string>UfoSplit</string><key>styleName</key>"
                                  "<string>Regular</string><key>unitsPerEm</key><integer>1000</integer>"
                                  "<key>ascender</key><integer>800</integer><key>descender</key>"
                                  "<integer>-200</integer></dict>\n"))
    write("layercontents.plist", plist("<array><array><string>public.default</string><string>glyphs</string>"
                                       "</array></array>\n"))
    write("glyphs/contents.plist", plist("<dict>" + "".join("<key>%s</key><string>%s.glif</string>" % (n, n)
                                                            for n in names) + "</dict>\n"))
    for i, n in enumerate(names):
        write("glyphs/%s.glif" % n,
              '<?xml version="1.0" encoding="UTF-8"?>\n<glyph name="%s" format="2"><advance width="500"/>'
              '<unicode hex="%04X"/><outline><contour><point x="0" y="0" type="line"/><point x="0" y="700" '
              'type="line"/><point x="300" y="700" type="line"/><point x="300" y="0" type="line"/></contour>'
              '</outline></glyph>\n' % (n, 0xE000 + i))
    members = "".join("<string>%s</string>" % n for n in names)
    write("groups.plist", plist("<dict><key>public.kern1.L</key><array>%s</array><key>public.kern2.R</key>"
                                "<array>%s</array></dict>\n" % (members, members)))
    # The group pair, then every right member against the left group with a
    # value of its own: each member becomes a column of its own.
    pairs = "<key>public.kern2.R</key><integer>-10</integer>" + "".join(
        "<key>%s</key><integer>%d</integer>" % (n, -11 - i % 80) for i, n in enumerate(names))
    write("kerning.plist", plist("<dict><key>public.kern1.L</key><dict>%s</dict></dict>\n" % pairs))


def gpos_shared(out):
    glyphs = 1000
    fb = plain_font("SharedPairSets", glyphs - 1)
    n = glyphs - 1
    # Header, one script (DFLT) whose default language system has the one
    # feature ('kern') of the one lookup: 256 glyph-pair subtable offsets,
    # all to one subtable whose n first glyphs all point at one PairSet of
    # n pairs.
    gpos = struct.pack(">IHHH", 0x00010000, 10, 30, 44)
    gpos += struct.pack(">H4sH", 1, b"DFLT", 8) + struct.pack(">HH", 4, 0) + struct.pack(">HHHH", 0, 0xFFFF, 1, 0)
    gpos += struct.pack(">H4sH", 1, b"kern", 8) + struct.pack(">HHH", 0, 1, 0)
    gpos += struct.pack(">HH", 1, 4)
    subtables = 256
    first = 6 + 2 * subtables
    gpos += struct.pack(">HHH", 2, 0, subtables) + struct.pack(">H", first) * subtables
    coverage = 10 + 2 * n
    pair_set = coverage + 4 + 2 * n
    gpos += struct.pack(">HHHHH", 1, coverage, 4, 0, n) + struct.pack(">H", pair_set) * n
    gpos += struct.pack(">HH", 1, n) + b"".join(struct.pack(">H", g) for g in range(1, n + 1))
    gpos += struct.pack(">H", n) + b"".join(struct.pack(">Hh", g, -1 - g % 9) for g in range(1, n + 1))
    raw_table(fb, "GPOS", gpos)
    fb.save(out)


def kern3_gpos(out):
    classkern("make-kern", out, "3", "1000")
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    from fontTools.ttLib import TTFont
    font = TTFont(out)
    addOpenTypeFeaturesFromString(font, "languagesystem DFLT dflt;\nfeature kern { pos A V -40; } kern;\n")
    font.save(out)


def svg_names(out):
    with open(out, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg"><defs><font horiz-adv-x="500">'
                '<font-face font-family="SvgNames" units-per-em="1000" ascent="800" descent="-200"/>'
                '<glyph unicode="a" d="M0 0L400 0L400 600Z"/>\n')
        f.write('<glyph glyph-name="x"/>\n' * 20000)
        f.write("</font></defs></svg>\n")


def cmap13(out):
    fb = plain_font("ManyToOne", 1, {0x61: "g00000"})
    groups, step = 20000, 0x110000 // 20000
    body = b"".join(struct.pack(">III", g * step, g * step + step - 1, 1) for g in range(groups))
    thirteen = struct.pack(">HHIII", 13, 0, 16 + len(body), 0, groups) + body
    four = fb.font["cmap"].getcmap(3, 1).compile(fb.font)
    head = struct.pack(">HH", 0, 2)
    at = len(head) + 16
    head += struct.pack(">HHI", 3, 1, at) + struct.pack(">HHI", 3, 10, at + len(four))
    raw_table(fb, "cmap", head + four + thirteen)
    fb.save(out)


def zip_overlap(out):
    fb = plain_font("SharedEntry", 200)
    buffer = io.BytesIO()
    fb.save(buffer)
    font = buffer.getvalue()
    crc = zlib.crc32(font)
    entries = 1000
    name = lambda i: b"f%04d.ttf" % i
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, crc, len(font), len(font), len(name(0)), 0)
    local += name(0) + font
    central = b"".join(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0, crc, len(font), len(font),
                                   len(name(i)), 0, 0, 0, 0, 0, 0) + name(i) for i in range(entries))
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, entries, entries, len(central), len(local), 0)
    with open(out, "wb") as f:
        f.write(local + central + end)


KINDS = {
    "name-shared": (name_shared, "ttf"),
    "kern2-overlap": (kern2_overlap, "ttf"),
    "ufo-split": (ufo_split, "ufo"),
    "gpos-shared": (gpos_shared, "ttf"),
    "kern3-gpos": (kern3_gpos, "ttf"),
    "svg-names": (svg_names, "svg"),
    "cmap13": (cmap13, "ttf"),
    "zip-overlap": (zip_overlap, "zip"),
}


def main():
    if sys.argv[1:] == ["--list"]:
        for kind, (_, ext) in KINDS.items():
            print(kind, ext)
        return
    if len(sys.argv) != 3 or sys.argv[1] not in KINDS:
        sys.exit(__doc__)
    KINDS[sys.argv[1]][0](sys.argv[2])


if __name__ == "__main__":
    main()
