#!/usr/bin/python3
"""fontTools checks of the TrueType hinting a .ttf export carries.

  programs FONT     disassembles fpgm, prep and every glyph program and prints
                    their sizes, the maxp hinting values and head.flags
  same A B          whether two fonts carry the same cvt, fpgm, prep and
                    glyph programs (by glyph name)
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
    glyf_b = fb["glyf"]
    names_b = set(fb.getGlyphOrder())
    for name in fa.getGlyphOrder():
        if name not in names_b:
            continue
        ga, gb = fa["glyf"][name], glyf_b[name]
        pa = ga.program.getBytecode() if hasattr(ga, "program") else b""
        pb = gb.program.getBytecode() if hasattr(gb, "program") else b""
        if bytes(pa) != bytes(pb):
            print(f"glyph {name} differs")
            differences += 1
    print(f"differences {differences}")


if __name__ == "__main__":
    if sys.argv[1] == "programs":
        programs(sys.argv[2])
    elif sys.argv[1] == "same":
        same(sys.argv[2], sys.argv[3])
    else:
        sys.exit(2)
