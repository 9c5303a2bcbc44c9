"""Independent checks of a WOFF file Kestrel wrote, with fontTools and the
WOFF 1.0 layout read by hand.

usage: woff_check.py WOFF [SFNT [--same-file]]

Always: fontTools opens the file and decodes every table; the header's
length is the file size; every table offset is a multiple of 4; the
directory is sorted by tag; totalSfntSize is the size of the sfnt the
tables make. With SFNT: the WOFF holds the same tables as SFNT, byte for
byte. With --same-file also: the sfnt rebuilt from the WOFF (directory
sorted by tag, data in the WOFF's order, each table padded to 4) is SFNT
byte for byte.
"""

import struct
import sys
import zlib

from fontTools.ttLib import TTFont


def fail(message):
    print(message)
    sys.exit(1)


def main():
    woff_path = sys.argv[1]
    sfnt_path = sys.argv[2] if len(sys.argv) > 2 else None
    same_file = "--same-file" in sys.argv[3:]
    data = open(woff_path, "rb").read()
    (signature, flavor, length, num_tables, reserved, total_sfnt_size, major, minor,
     meta_offset, meta_length, meta_orig_length, priv_offset, priv_length) = struct.unpack(
        ">4sLLHHLHHLLLLL", data[:44])
    if signature != b"wOFF":
        fail("no wOFF signature")
    if length != len(data):
        fail("length %d, file size %d" % (length, len(data)))
    if (major, minor) != (1, 0):
        fail("version %d.%d" % (major, minor))
    entries = []
    for i in range(num_tables):
        entries.append(struct.unpack(">4sLLLL", data[44 + 20 * i:64 + 20 * i]))
    tags = [e[0] for e in entries]
    if tags != sorted(tags):
        fail("directory not sorted by tag: %s" % tags)
    tables = {}
    for tag, offset, comp_length, orig_length, checksum in entries:
        if offset % 4:
            fail("table %s at offset %d, not a multiple of 4" % (tag, offset))
        stored = data[offset:offset + comp_length]
        tables[tag] = stored if comp_length == orig_length else zlib.decompress(stored)
        if len(tables[tag]) != orig_length:
            fail("table %s inflates to %d bytes, not %d" % (tag, len(tables[tag]), orig_length))
    expected_total = 12 + 16 * num_tables + sum((e[3] + 3) & ~3 for e in entries)
    if total_sfnt_size != expected_total:
        fail("totalSfntSize %d, the tables make %d" % (total_sfnt_size, expected_total))

    font = TTFont(woff_path)
    for tag in font.keys():
        if tag != "GlyphOrder":
            font[tag]  # decodes the table
    if font.flavor != "woff":
        fail("fontTools reads flavor %r" % font.flavor)

    if sfnt_path:
        source = TTFont(sfnt_path)
        source_tags = sorted(source.reader.keys())
        woff_tags = sorted(font.reader.keys())
        if source_tags != woff_tags:
            fail("tables %s, source %s" % (woff_tags, source_tags))
        for tag in source_tags:
            if source.reader[tag] != font.reader[tag]:
                fail("table %s differs from the source's" % tag)
    if same_file:
        order = sorted(entries, key=lambda e: e[1])
        sfnt = bytearray(struct.pack(">L", flavor))
        entry_selector = max(n for n in range(16) if (1 << n) <= num_tables)
        search_range = 16 << entry_selector
        sfnt += struct.pack(">HHHH", num_tables, search_range, entry_selector, num_tables * 16 - search_range)
        position = 12 + 16 * num_tables
        offsets = {}
        for tag, _, _, orig_length, _ in order:
            offsets[tag] = position
            position += (orig_length + 3) & ~3
        for tag, _, _, orig_length, checksum in entries:
            sfnt += struct.pack(">4sLLL", tag, checksum, offsets[tag], orig_length)
        for tag, _, _, orig_length, _ in order:
            sfnt += tables[tag] + b"\0" * (((orig_length + 3) & ~3) - orig_length)
        if bytes(sfnt) != open(sfnt_path, "rb").read():
            fail("the sfnt rebuilt from the WOFF is not the source file")


main()
