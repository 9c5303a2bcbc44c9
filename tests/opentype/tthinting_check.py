#!/usr/bin/python3
"""fontTools checks of the TrueType hinting a .ttf export carries.

  programs FONT     disassembles fpgm, prep and every glyph program and prints
                    their sizes, the maxp hinting values and head.flags
  same A B          whether two fonts carry the same cvt, fpgm, prep and
                    glyph programs (glyph by glyph in glyph order)
  oracle SIM FT     holds the points our command simulation gives
                    (kestrel-dev tt-hints FONT --ppem A-B) against FreeType's
                    bytecode interpreter running the compiled programs
                    (kestrel-dev ft-check --points '*' A-B) and sorts each
                    glyph and size into a class (see ORACLE_CLASSES)
  many-points OUT N writes a CFF .otf whose glyph "A" is one closed contour
                    of N corner points (a saw-toothed band), and "H" a
                    plain glyph beside it
"""
import sys

from fontTools.ttLib import TTFont


def program_bytes(table):
    return bytes(table.program.getBytecode()) if table is not None and hasattr(table, "program") else b""


def programs(path):
    font = TTFont(path)
    for tag in ("fpgm", "prep"):
        if tag in font:
            assembly = font[tag].program.getAssembly()
            print(f"{tag} {len(program_bytes(font[tag]))} bytes {len(assembly)} lines")
        else:
            print(f"{tag} none")
    print(f"cvt {len(font['cvt '].values) if 'cvt ' in font else 0}")
    maxp = font["maxp"]
    print(f"maxFunctionDefs {maxp.maxFunctionDefs}")
    print(f"maxSizeOfInstructions {maxp.maxSizeOfInstructions}")
    print(f"maxStackElements {maxp.maxStackElements}")
    glyf = font["glyf"]
    largest = 0
    hinted = 0
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if not hasattr(glyph, "program"):
            continue
        code = glyph.program.getBytecode()
        if code:
            glyph.program.getAssembly()
            hinted += 1
            largest = max(largest, len(code))
    print(f"largest {largest}")
    print(f"hinted {hinted}")
    print(f"flags {font['head'].flags}")


def same(a, b):
    fa, fb = TTFont(a), TTFont(b)
    differences = 0
    for tag in ("fpgm", "prep"):
        if program_bytes(fa.get(tag)) != program_bytes(fb.get(tag)):
            print(f"{tag} differs")
            differences += 1
    cvt_a = list(fa["cvt "].values) if "cvt " in fa else []
    cvt_b = list(fb["cvt "].values) if "cvt " in fb else []
    if cvt_a != cvt_b:
        print("cvt differs")
        differences += 1
    # The writer keeps the glyph order but may name glyphs anew, so glyphs
    # are matched by index.
    order_a, order_b = fa.getGlyphOrder(), fb.getGlyphOrder()
    if len(order_a) != len(order_b):
        print(f"glyph counts {len(order_a)} and {len(order_b)}")
        differences += 1
    for name_a, name_b in zip(order_a, order_b):
        ga, gb = fa["glyf"][name_a], fb["glyf"][name_b]
        pa = ga.program.getBytecode() if hasattr(ga, "program") else b""
        pb = gb.program.getBytecode() if hasattr(gb, "program") else b""
        if bytes(pa) != bytes(pb):
            print(f"glyph {name_a} differs")
            differences += 1
    print(f"differences {differences}")


# Why the simulation and the rasteriser may disagree, by class. The
# simulation's arithmetic is its own (doubles rounded half away from zero,
# zone positions rounded to 1/64 and then to the pixel, an untouched-point
# pass of its own); the rasteriser keeps 16.16 fixed point and follows the
# TrueType rules.
ORACLE_CLASSES = {
    "identical": "every point the same",
    "subpixel": "no point more than 1/64 pixel apart: coordinates scaled and interpolated in doubles rounded "
                "half away from zero against FreeType's 16.16 fixed point",
    "half-pixel": "the first commanded point that differs is placed by a rounding command and lies exactly one "
                  "pixel off: its value sat at half a pixel after rounding to 1/64 (zone positions are rounded "
                  "to 1/64 and then to the pixel) and rounded the other way; the points that depend on it follow",
    "untouched": "the commanded points agree within 1/64 pixel, untouched points do not: the simulation's "
                 "untouched-point pass tests the current coordinate against the references and interpolates "
                 "from their truncated unhinted coordinates, IUP uses the original outline",
    "interpolation": "an unrounded interpolation differs by less than 1/8 pixel: the command interpolates the "
                     "point's own current coordinate between truncated references, IP projects the original "
                     "outline; the references' 1/64 differences grow when the point lies far beyond them",
}

# Which params are the points a command places.
PLACED = {"alignt": [0], "alignb": [0], "alignh": [0], "alignv": [0], "singleh": [1], "singlev": [1],
          "doubleh": [0, 1], "doublev": [0, 1], "interpolateh": [0], "interpolatev": [0],
          "mdeltah": [0], "mdeltav": [0], "fdeltah": [0], "fdeltav": [0]}


def rounds(name, params):
    if name.startswith(("alignt", "alignb", "double")):
        return True
    if name in ("alignh", "alignv"):
        return params[1] >= 0
    if name.startswith("single"):
        return params[2] >= 0 or params[2] == -2 or params[3] >= 0
    if name.startswith("interpolate"):
        return params[3] >= 0
    return False


def read_simulation(path):
    points, commands, glyph, ppem = {}, {}, None, None
    for line in open(path, encoding="utf-8"):
        words = line.split()
        if not words:
            continue
        if line.startswith("glyph "):
            glyph = words[1]
            commands[glyph] = []
        elif words[0] == "ppem":
            ppem = int(words[1])
            points[(glyph, ppem)] = []
        elif words[0] == "point":
            if len(words) == 4:  # the phantoms are left out: FreeType rounds them its own way
                points[(glyph, ppem)].append((int(words[2]), int(words[3])))
        elif words[0] in PLACED:
            commands[glyph].append((words[0], [int(w) for w in words[1:]]))
    return points, commands


def read_freetype(path):
    points, key = {}, None
    for line in open(path, encoding="utf-8"):
        words = line.split()
        if words[0] == "glyph" and len(words) == 4:
            key = (words[1], int(words[3]))
            points[key] = []
        elif words[0] != "advance" and key:
            points[key].append((int(words[1]), int(words[2])))
    return points


def classify(ours, theirs, commands):
    if theirs is None or len(ours) != len(theirs):
        return None
    apart = [(abs(a[0] - b[0]), abs(a[1] - b[1])) for a, b in zip(ours, theirs)]
    largest = max((max(d) for d in apart), default=0)
    if largest == 0:
        return "identical"
    if largest <= 1:
        return "subpixel"
    for name, params in commands:
        axis = 0 if name.endswith("h") else 1
        off = max((apart[params[i]][axis] for i in PLACED[name] if 0 <= params[i] < len(apart)), default=0)
        if off <= 1:
            continue
        if off == 64 and rounds(name, params):
            return "half-pixel"
        if off < 8 and name.startswith("interpolate") and params[3] < 0:
            return "interpolation"
        return None
    return "untouched"


def oracle(simulation, freetype_points):
    ours, commands = read_simulation(simulation)
    theirs = read_freetype(freetype_points)
    counts = {name: 0 for name in ORACLE_CLASSES}
    unexplained = []
    for key in sorted(ours):
        kind = classify(ours[key], theirs.get(key), commands.get(key[0], []))
        if kind is None:
            unexplained.append(key)
        else:
            counts[kind] += 1
    print(f"compared {len(ours)}")
    for name, count in counts.items():
        print(f"class {name} {count}")
    print(f"unexplained {len(unexplained)}")
    for glyph, ppem in unexplained[:50]:
        print(f"  {glyph} at {ppem} ppem")


def many_points(out, count):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen

    def saw(pen):
        # A saw-toothed band: every point distinct and a corner.
        half = count // 2
        band = [(i, 690 + 10 * (i % 2)) for i in range(half)]
        band += [(i, 10 * (i % 2)) for i in reversed(range(count - half))]
        pen.moveTo(band[0])
        for point in band[1:]:
            pen.lineTo(point)
        pen.closePath()

    def stems(pen):
        for x0, x1 in ((80, 160), (440, 520)):
            pen.moveTo((x0, 0))
            pen.lineTo((x1, 0))
            pen.lineTo((x1, 700))
            pen.lineTo((x0, 700))
            pen.closePath()
        pen.moveTo((160, 320))
        pen.lineTo((440, 320))
        pen.lineTo((440, 390))
        pen.lineTo((160, 390))
        pen.closePath()

    builder = FontBuilder(1000, isTTF=False)
    order = [".notdef", "A", "H"]
    builder.setupGlyphOrder(order)
    builder.setupCharacterMap({0x41: "A", 0x48: "H"})
    charstrings = {}
    for name, draw in ((".notdef", None), ("A", saw), ("H", stems)):
        pen = T2CharStringPen(700, None)
        if draw:
            draw(pen)
        charstrings[name] = pen.getCharString()
    builder.setupCFF("ManyPoints", {"FullName": "Many Points"}, charstrings, {})
    builder.setupHorizontalMetrics({name: (700, 0) for name in order})
    builder.setupHorizontalHeader(ascent=800, descent=-200)
    builder.setupNameTable({"familyName": "Many Points", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    builder.setupPost()
    builder.save(out)


if __name__ == "__main__":
    if sys.argv[1] == "programs":
        programs(sys.argv[2])
    elif sys.argv[1] == "same":
        same(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "oracle":
        oracle(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "many-points":
        many_points(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(2)
