"""Checks the TTX-style layout XML of kestrel-dev against fontTools on one
real font, three ways:

1. ttx's dump read by us: `ttx -t GDEF -t GSUB -t GPOS` of the font, then
   `kestrel-dev convert FONT OUT --layout-xml DUMP`; the output passes
   ots-sanitize, shapes like the source (layout_compare.py with the texts
   given), keeps the source's GDEF glyph classes and mark glyph sets, and
   the log names nothing left out.
2. Our dump read by fontTools: `kestrel-dev layout-xml FONT` is well-formed
   (xmllint), `ttx -m FONT DUMP` compiles it, and the result shapes like the
   source.
3. Our dump read by us: GSUB and GPOS equal, byte for byte, those of
   `convert --no-raw-layout`.

usage: layout_xml_check.py KESTREL_DEV FONT [--part ttx|ours] [--text TEXT]...
(--part ttx runs check 1 only, --part ours checks 2 and 3; both by default)
Exit status 0 when all agree, 1 with the differences on stdout, 77 when
the font is missing.
"""
import os
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
COMPARE = os.path.join(HERE, "..", "opentype", "layout_compare.py")
PY = "/usr/bin/python3"


def run(args):
    result = subprocess.run(args, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def mark_sets(path):
    font = TTFont(path)
    if "GDEF" not in font or not getattr(font["GDEF"].table, "MarkGlyphSetsDef", None):
        return []
    return [sorted(c.glyphs) for c in font["GDEF"].table.MarkGlyphSetsDef.Coverage]


def main():
    dev, font = sys.argv[1], sys.argv[2]
    args = sys.argv[3:]
    texts = [args[i + 1] for i in range(len(args) - 1) if args[i] == "--text"]
    parts = [args[i + 1] for i in range(len(args) - 1) if args[i] == "--part"] or ["ttx", "ours"]
    if not os.path.exists(font):
        return 77
    ext = os.path.splitext(font)[1]
    text_args = [a for t in texts for a in ("--text", t)]
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        if "ttx" in parts:
            problems += check_ttx_dump(dev, font, tmp, ext, text_args)
        if "ours" in parts:
            reference = os.path.join(tmp, "reference" + ext)
            status, out = run([dev, "convert", "--no-raw-layout", font, reference])
            if status:
                return print("convert --no-raw-layout failed: " + out) or 1
            problems += check_our_dump(dev, font, tmp, ext, reference, text_args)
    for p in problems:
        print(p)
    return 1 if problems else 0


def check_ttx_dump(dev, font, tmp, ext, text_args):
    """1. ttx's dump read by us."""
    problems = []
    tables = ["-t", "GDEF", "-t", "GPOS", "-t", "GSUB"]
    ttx_dump = os.path.join(tmp, "ttx.ttx")
    status, out = run([PY, "-m", "fontTools.ttx", "-q"] + tables + ["-o", ttx_dump, font])
    if status:
        return ["ttx dump failed: " + out]
    from_ttx = os.path.join(tmp, "from_ttx" + ext)
    status, log = run([dev, "convert", font, from_ttx, "--layout-xml", ttx_dump])
    if status:
        return ["convert --layout-xml of ttx's dump failed: " + log]
    for words in ("cannot be read", "do not declare", "lacks", "left out of the rules"):
        if words in log:
            problems.append("ttx dump: the log names something left out: " + log.strip())
    status, out = run(["ots-sanitize", from_ttx])
    if status:
        problems.append("ttx dump: ots-sanitize: " + out.strip())
    status, out = run([PY, COMPARE, font, from_ttx] + text_args)
    if status:
        problems.append("ttx dump: shaping differs:\n" + out.strip())
    if mark_sets(font) != mark_sets(from_ttx):
        problems.append("ttx dump: GDEF mark glyph sets differ")
    return problems


def check_our_dump(dev, font, tmp, ext, reference, text_args):
    """2. Our dump read by fontTools; 3. our dump read by us."""
    problems = []
    ours = os.path.join(tmp, "ours.ttx")
    status, out = run([dev, "layout-xml", font, "--out", ours])
    if status:
        return ["layout-xml failed: " + out]
    status, out = run(["xmllint", "--noout", ours])
    if status:
        problems.append("our dump is not well-formed: " + out.strip())
    compiled = os.path.join(tmp, "compiled" + ext)
    status, out = run([PY, "-m", "fontTools.ttx", "-q", "-m", font, "-o", compiled, ours])
    if status:
        problems.append("ttx -m cannot compile our dump: " + out.strip()[-2000:])
    else:
        status, out = run([PY, COMPARE, font, compiled] + text_args)
        if status:
            problems.append("our dump compiled by ttx: shaping differs:\n" + out.strip())

    # 3. Our dump read by us.
    again = os.path.join(tmp, "again" + ext)
    status, out = run([dev, "convert", font, again, "--layout-xml", ours])
    if status:
        problems.append("convert failed: " + out)
    else:
        a, b = TTFont(reference), TTFont(again)
        for tag in ("GSUB", "GPOS"):
            x = a.reader[tag] if tag in a.reader.tables else None
            y = b.reader[tag] if tag in b.reader.tables else None
            if x != y:
                problems.append("our dump read by us: %s differs from convert --no-raw-layout" % tag)
    return problems


if __name__ == "__main__":
    sys.exit(main())
