"""Compares the GSUB behaviour and GDEF glyph classes of a converted font
with its source: hb-shape glyph names for strings that exercise common
features, and the GDEF glyph class of every glyph name.

usage: layout_compare.py SOURCE OUTPUT [--without FEATURE]... [--text TEXT]...
(--without leaves out the cases of a feature the output cannot carry yet;
--text adds a string whose glyphs, clusters and positions must agree)
Exit status 0 when they agree, 1 (with the differences on stdout) otherwise.
"""
import subprocess
import sys

from fontTools.ttLib import TTFont

CASES = [
    ("office affluent fjord fi fl ffi", ""),
    ("office affluent fjord fi fl ffi", "-liga"),
    ("Small Caps 123", "+smcp"),
    ("Small Caps 123", "+c2sc,+smcp"),
    ("0123456789 1984", "+onum"),
    ("1/2 3/4 7/8 10/16", "+frac"),
    ("0123456789", "+lnum,+tnum"),
    ("Quick zero 0", "+zero,+salt"),
    ("\u0628\u0633\u0645 \u0627\u0644\u0644\u0647 \u0645\u0631\u062d\u0628\u0627 \u0644\u0627 \u0625\u0644\u0647", ""),
]


def shaped(path, names, text, features):
    args = ["hb-shape", "--no-glyph-names", "--no-positions", "--no-clusters", path, text]
    if features:
        args.insert(1, "--features=" + features)
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout.strip()
    return [names[int(g)] for g in out.strip("[]").split("|") if g]


def shaped_positions(path, names, text):
    """hb-shape's glyph names, clusters, offsets and advances of a text."""
    out = subprocess.run(["hb-shape", "--no-glyph-names", path, text],
                         capture_output=True, text=True, check=True).stdout.strip()
    glyphs = []
    for item in out.strip("[]").split("|"):
        if item:
            gid, rest = item.split("=", 1)
            glyphs.append(names[int(gid)] + "=" + rest)
    return glyphs


def glyph_classes(font, names):
    if "GDEF" not in font or not font["GDEF"].table.GlyphClassDef:
        return {}
    classes = font["GDEF"].table.GlyphClassDef.classDefs
    return {names[font.getGlyphID(g)]: c for g, c in classes.items() if c}


def output_glyph_names(source, output):
    """The output's glyph names. A TrueType output with a version 3 post
    table has none of its own; its glyph order must then be the source's
    (checked through the cmap) and takes the source's names."""
    names = output.getGlyphOrder()
    if "CFF " in output or output["post"].formatType != 3.0:
        return names
    source_names = source.getGlyphOrder()
    source_ids = {c: source.getGlyphID(g) for c, g in source.getBestCmap().items()}
    output_ids = {c: output.getGlyphID(g) for c, g in output.getBestCmap().items()}
    if len(names) != len(source_names) or source_ids != output_ids:
        raise SystemExit("the output's glyph order differs from the source's and it has no glyph names")
    return source_names


def main():
    source_path, output_path = sys.argv[1], sys.argv[2]
    args = sys.argv[3:]
    without = {args[i + 1] for i in range(0, len(args) - 1, 2) if args[i] == "--without"}
    texts = [args[i + 1] for i in range(0, len(args) - 1, 2) if args[i] == "--text"]
    source, output = TTFont(source_path), TTFont(output_path)
    source_names, output_names = source.getGlyphOrder(), output_glyph_names(source, output)
    problems = []
    for text, features in CASES:
        if any(f.lstrip("+-") in without for f in features.split(",")):
            continue
        before = shaped(source_path, source_names, text, features)
        after = shaped(output_path, output_names, text, features)
        if before != after:
            problems.append("%r %s: %s != %s" % (text, features or "default", " ".join(before), " ".join(after)))
    for text in texts:
        before = shaped_positions(source_path, source_names, text)
        after = shaped_positions(output_path, output_names, text)
        if before != after:
            problems.append("%r positioned: %s != %s" % (text, " ".join(before), " ".join(after)))
    if glyph_classes(source, source_names) != glyph_classes(output, output_names):
        problems.append("GDEF glyph classes differ")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
