"""Checks a font's layout written as one feature file both ways: the text
kestrel-dev layout-fea writes is compiled by fontTools feaLib and by our
compiler into the font with its own layout removed; both results must pass
ots-sanitize and shape like the source.

usage: fea_dump_check.py KESTREL_DEV SOURCE WORKDIR [--text TEXT]... [--without FEATURE]...
Exit status 0 when everything agrees; 1 with the problems on stdout.
"""
import os
import re
import subprocess
import sys

from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
COMPARE = os.path.join(HERE, "..", "opentype", "layout_compare.py")

# Names this program gives glyphs of the standard Macintosh order where
# fontTools uses newer ones.
NEWER = {"increment": "Delta", "nbspace": "nonbreakingspace", "middot": "periodcentered",
         "overscore": "macron", "Idot": "Idotaccent", "dslash": "dcroat", "null": ".null"}


def run(args):
    result = subprocess.run(args, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main():
    dev, source, work = sys.argv[1:4]
    extra = sys.argv[4:]
    ext = os.path.splitext(source)[1].lower()
    fea = os.path.join(work, "dump.fea")
    problems = []
    status, text = run([dev, "layout-fea", source, "--out", fea])
    if status != 0:
        print("layout-fea failed: " + text)
        return 1
    if text.strip():
        print("layout-fea log: " + text.strip())

    base = os.path.join(work, "base" + ext)
    font = TTFont(source)
    for tag in ("GSUB", "GPOS", "GDEF"):
        if tag in font:
            del font[tag]
    font.save(base)

    # feaLib onto the font without layout; names this program spells
    # differently are mapped to fontTools' names.
    font = TTFont(base)
    names = set(font.getGlyphOrder())
    with open(fea, encoding="utf-8") as f:
        feature_text = f.read()

    def rename(match):
        name = match.group(1)
        if name not in names and NEWER.get(name) in names:
            name = NEWER[name]
        return "\\" + name

    feature_text = re.sub(r"\\([A-Za-z_.][A-Za-z0-9._+*:^~!\-]*)", rename, feature_text)
    fealib = os.path.join(work, "fealib" + ext)
    try:
        addOpenTypeFeaturesFromString(font, feature_text)
    except Exception as e:  # noqa: BLE001 - any feaLib failure is the finding
        print("feaLib: %s" % e)
        return 1
    font.save(fealib)

    # The outlines go through the built-in CFF encoder: the layout is what is
    # checked here, and the CFF builder would take most of the run.
    ours = os.path.join(work, "ours" + ext)
    status, text = run([dev, "convert", "--no-raw-layout", "--no-cff-builder", "--fea", fea, base, ours])
    if status != 0 or "FEA compiler error" in text:
        problems.append("our compile: " + text.strip())
    results = [("feaLib", fealib)]
    if os.path.exists(ours) and status == 0:
        results.append(("ours", ours))
    for label, path in results:
        status, text = run(["ots-sanitize", path])
        if status != 0:
            problems.append("%s: ots-sanitize: %s" % (label, text.strip()))
        status, text = run(["/usr/bin/python3", COMPARE, source, path] + extra)
        if status != 0:
            problems.append("%s: shaping differs:\n%s" % (label, text.strip()))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
