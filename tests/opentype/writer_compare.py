"""Compares a font converted by kestrel-dev with its source, using fontTools.

usage: writer_compare.py SOURCE OUTPUT
Prints one line per difference and exits 1 when there is any, else prints
"OK". Checks what a TrueType-to-TrueType conversion must keep: glyph count,
advances, the character map, kern pairs, the hinting programs and every
glyph's instructions, the names, and post 2.0 glyph names.
"""
import re
import sys

from fontTools.ttLib import TTFont

TOOL_ID = "KS4-4.0.1.5099"

def kern_pairs(font):
    """Kern pairs by glyph index: {(left, right): value}."""
    if "kern" not in font:
        return {}
    pairs = {}
    for sub in font["kern"].kernTables:
        for (left, right), value in sub.kernTable.items():
            pairs.setdefault((font.getGlyphID(left), font.getGlyphID(right)), value)
    return pairs


def windows_name(font, name_id):
    record = font["name"].getName(name_id, 3, 1, 0x409)
    return None if record is None else record.toUnicode()


def mac_name(font, name_id):
    record = font["name"].getName(name_id, 1, 0, 0)
    return None if record is None else record.toUnicode()


def instructions(font, name):
    glyph = font["glyf"][name]
    program = getattr(glyph, "program", None)
    return b"" if program is None else bytes(program.getBytecode())


def table_bytes(font, tag):
    return font.reader[tag] if tag in font.reader.tables else b""


def compare(source_path, output_path):
    src = TTFont(source_path, lazy=False)
    out = TTFont(output_path, lazy=False)
    problems = []

    def check(ok, text):
        if not ok:
            problems.append(text)

    src_order = src.getGlyphOrder()
    out_order = out.getGlyphOrder()
    check(len(src_order) == len(out_order), f"glyph count {len(src_order)} -> {len(out_order)}")
    count = min(len(src_order), len(out_order))

    bad = [i for i in range(count) if src["hmtx"][src_order[i]][0] != out["hmtx"][out_order[i]][0]]
    check(not bad, f"advances differ for {len(bad)} glyphs, first index {bad[:1]}")

    src_cmap = {c: src.getGlyphID(g) for c, g in src.getBestCmap().items()}
    out_cmap = {c: out.getGlyphID(g) for c, g in out.getBestCmap().items()}
    check(src_cmap == out_cmap, f"cmap differs: {len(src_cmap)} codes -> {len(out_cmap)}, "
          f"{len(set(src_cmap.items()) ^ set(out_cmap.items()))} entries differ")

    src_kern, out_kern = kern_pairs(src), kern_pairs(out)
    check(src_kern == out_kern, f"kern pairs differ: {len(src_kern)} -> {len(out_kern)}")

    for tag in ("fpgm", "prep", "cvt "):
        check(table_bytes(src, tag) == table_bytes(out, tag), f"'{tag}' bytes differ")
    bad = [i for i in range(count) if instructions(src, src_order[i]) != instructions(out, out_order[i])]
    check(not bad, f"instructions differ for {len(bad)} glyphs, first index {bad[:1]}")

    # Names: legacy family and style, full and PostScript names on both
    # platforms; the unique identifier ends with the tool identifier.
    for name_id in (1, 2, 4, 6):
        want = windows_name(src, name_id)
        check(windows_name(out, name_id) == want, f"name {name_id}: {want!r} -> {windows_name(out, name_id)!r}")
        check(mac_name(out, name_id) == want, f"Mac name {name_id}: {mac_name(out, name_id)!r}, want {want!r}")
    # 16 and 17 are written when they differ from 1 and 2, and where the
    # source stored them.
    for name_id in (16, 17):
        if windows_name(out, name_id) is not None and windows_name(src, name_id) is None:
            check(windows_name(out, name_id) != windows_name(out, name_id - 15),
                  f"name {name_id} repeats name {name_id - 15}")
        if windows_name(src, name_id) is not None:
            check(windows_name(out, name_id) == windows_name(src, name_id), f"name {name_id} not kept")
    unique = windows_name(out, 3) or ""
    pattern = r"[^;]*;[^;]*;" + re.escape(windows_name(src, 6) or "") + r";\d{4};" + re.escape(TOOL_ID)
    check(re.fullmatch(pattern, unique) is not None, f"name 3 {unique!r}")
    check(mac_name(out, 3) == unique, "Mac name 3 differs from the Windows one")

    # post: version 2.0 up to 5000 glyphs (names kept from a 2.0 source),
    # 3.0 above.
    want_version = 2.0 if len(out_order) <= 5000 else 3.0
    check(out["post"].formatType == want_version, f"post version {out['post'].formatType}")
    if want_version == 2.0 and src["post"].formatType == 2.0:
        bad = [i for i in range(count) if src_order[i] != out_order[i]]
        check(not bad, f"post glyph names differ for {len(bad)} glyphs, first {bad[:1]}")
    return problems


def main():
    problems = compare(sys.argv[1], sys.argv[2])
    for line in problems:
        print(line)
    if problems:
        sys.exit(1)
    print("OK")


if __name__ == "__main__":
    main()
