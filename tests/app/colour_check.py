"""Checks a colour companion against its source with fontTools.

colour_check.py colr SOURCE OUTPUT
    Every colour glyph of SOURCE's COLR has layers in OUTPUT's COLR with the
    same colours (RGBA from CPAL), in the same order.
colour_check.py sbix OUTPUT PPEM
    OUTPUT has one sbix strike of PPEM pixels per em with at least one PNG.
colour_check.py svg OUTPUT
    OUTPUT has an 'SVG ' table with at least one document.
colour_check.py layers OUTPUT GLYPH X0 Y0 X1 Y1
    Prints the glyph's COLR layer colours as "r,g,b,a" lines, then
    "contours N" for its own outline in glyf, then "box ok" when that
    outline's box is within 5 units of the one given (else the box).
"""
import sys

from fontTools.ttLib import TTFont


# The foreground colour (palette index 0xFFFF): the model keeps shapes in
# colours of their own, so it comes back as opaque black.
FOREGROUND = (0, 0, 0, 255)


def layer_colours(font, glyph):
    colr = font["COLR"]
    palette = font["CPAL"].palettes[0]
    colours = []
    for layer in colr.ColorLayers.get(glyph, []):
        c = palette[layer.colorID] if layer.colorID != 0xFFFF else None
        colours.append(FOREGROUND if c is None else (c.red, c.green, c.blue, c.alpha))
    return colours


def check_colr(source_path, output_path):
    source = TTFont(source_path)
    output = TTFont(output_path)
    if "COLR" not in output or "CPAL" not in output:
        print("no COLR/CPAL in output")
        return 1
    # By glyph index: the source's glyphs keep their places, not always
    # their made-up names.
    expected = {source.getGlyphID(g): layer_colours(source, g) for g in source["COLR"].ColorLayers}
    got = {output.getGlyphID(g): layer_colours(output, g) for g in output["COLR"].ColorLayers}
    if not expected:
        print("the source has no colour glyphs")
        return 1
    bad = [g for g in expected if got.get(g) != expected[g]]
    if bad:
        for g in bad[:5]:
            print(g, "expected", expected[g], "got", got.get(g))
        return 1
    print("colour glyphs", len(expected))
    return 0


def check_sbix(output_path, ppem):
    font = TTFont(output_path)
    if "sbix" not in font:
        print("no sbix")
        return 1
    strikes = font["sbix"].strikes
    if list(strikes) != [ppem]:
        print("strikes", list(strikes))
        return 1
    pngs = [g for g in strikes[ppem].glyphs.values() if g.graphicType == "png "]
    if not pngs:
        print("no PNG pictures")
        return 1
    print("pictures", len(pngs))
    return 0


def check_svg(output_path):
    font = TTFont(output_path)
    if "SVG " not in font or not font["SVG "].docList:
        print("no SVG documents")
        return 1
    print("documents", len(font["SVG "].docList))
    return 0


def print_layers(output_path, glyph, box):
    font = TTFont(output_path)
    for c in layer_colours(font, glyph):
        print(",".join(str(v) for v in c))
    outline = font["glyf"][glyph]
    print("contours", outline.numberOfContours)
    got = (outline.xMin, outline.yMin, outline.xMax, outline.yMax)
    print("box ok" if all(abs(a - b) <= 5 for a, b in zip(got, box)) else "box %d %d %d %d" % got)
    return 0


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "colr":
        sys.exit(check_colr(sys.argv[2], sys.argv[3]))
    if mode == "sbix":
        sys.exit(check_sbix(sys.argv[2], int(sys.argv[3])))
    if mode == "svg":
        sys.exit(check_svg(sys.argv[2]))
    if mode == "layers":
        sys.exit(print_layers(sys.argv[2], sys.argv[3], [int(v) for v in sys.argv[4:8]]))
    sys.exit(2)
