# Counts the glyphs of a font whose Unicode name has a word starting with a
# given text (case-insensitive): the name of the glyph's lowest code point
# from the cmap, or, for an unencoded glyph, of the code point the standard
# glyph-name list gives its name. Usage: FONT STANDARD.NAM TEXT
import sys
import unicodedata

from fontTools.ttLib import TTFont

font_path, nam_path, text = sys.argv[1], sys.argv[2], sys.argv[3].upper()
by_name = {}
with open(nam_path, encoding="latin-1") as nam:
    for line in nam:
        parts = line.split()
        if len(parts) == 2 and not line.startswith("%"):
            by_name.setdefault(parts[1].lstrip("!"), int(parts[0], 16))
font = TTFont(font_path)
codes = {}
for code, name in font.getBestCmap().items():
    codes[name] = min(code, codes.get(name, code))
count = 0
for name in font.getGlyphOrder():
    code = codes.get(name, by_name.get(name))
    if code is None:
        continue
    words = unicodedata.name(chr(code), "").split(" ")
    if any(word.startswith(text) for word in words):
        count += 1
print(count)
