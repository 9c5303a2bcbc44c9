"""Compares the 'CFF ' table of an .otf written by the CFF builder with the
same font written by the built-in encoder, through fontTools.

usage: cff_builder_check.py BUILDER_OTF ENCODER_OTF

Prints one "key: value" line per fact; the C++ test reads them.
  decompiled   charstrings fontTools decompiled and drew, of all
  outlines     glyphs whose drawn outline differs by more than 1 unit
  advances     glyphs whose advance widths differ
  hintmask     charstrings (subroutines included) that use hintmask
  subrs        local and global subroutine counts
  midlist      subroutines that end inside an operand list (their last
               numbers serve the operator after the call), after drawing
  cffsize      the two 'CFF ' table sizes
"""
import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont


def contours(glyph_set, name):
    """The drawn outline as a list of point lists, one per contour."""
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(pen)
    result, current = [], []
    for op, args in pen.value:
        if op == "moveTo":
            if current:
                result.append(current)
            current = [args[0]]
        elif op in ("lineTo", "curveTo", "qCurveTo"):
            current.extend(args)
        elif op in ("closePath", "endPath") and current:
            result.append(current)
            current = []
    if current:
        result.append(current)
    # A contour that ends on its start point draws the same without it.
    return [c[:-1] if len(c) > 1 and c[-1] == c[0] else c for c in result]


def same(a, b):
    if len(a) != len(b):
        return False
    for ca, cb in zip(a, b):
        if len(ca) != len(cb):
            return False
        for (x0, y0), (x1, y1) in zip(ca, cb):
            if abs(x0 - x1) > 1 or abs(y0 - y1) > 1:
                return False
    return True


def uses_hintmask(charstring):
    charstring.decompile()
    return any(token == "hintmask" for token in charstring.program)


def ends_with_operand(subroutine):
    """Whether a subroutine the glyphs ran ends with a number."""
    program = subroutine.program or []
    if program and program[-1] == "return":
        program = program[:-1]
    return bool(program) and isinstance(program[-1], (int, float))


def main():
    built, native = TTFont(sys.argv[1]), TTFont(sys.argv[2])
    bset, nset = built.getGlyphSet(), native.getGlyphSet()
    border, norder = built.getGlyphOrder(), native.getGlyphOrder()
    cff = built["CFF "].cff
    top = cff[cff.fontNames[0]]
    strings = top.CharStrings
    decompiled = 0
    for name in border:
        cs = strings[name]
        cs.decompile()
        cs.draw(DecomposingRecordingPen(bset))
        decompiled += 1
    print("decompiled:", decompiled, len(border))
    outlines = [n for i, n in enumerate(border) if i >= len(norder) or not same(contours(bset, n), contours(nset, norder[i]))]
    print("outlines:", len(outlines), " ".join(outlines[:10]))
    bm, nm = built["hmtx"].metrics, native["hmtx"].metrics
    print("advances:", sum(1 for i, n in enumerate(border) if i < len(norder) and bm[n][0] != nm[norder[i]][0]))
    masks = sum(1 for n in border if uses_hintmask(strings[n]))
    private = top.Private if hasattr(top, "Private") else top.FDArray[0].Private
    local = private.Subrs if hasattr(private, "Subrs") else []
    masks += sum(1 for s in local if uses_hintmask(s))
    print("hintmask:", masks)
    print("subrs:", len(local), len(cff.GlobalSubrs))
    print("midlist:", sum(1 for s in list(local) + list(cff.GlobalSubrs) if ends_with_operand(s)))
    print("cffsize:", len(built.reader["CFF "]), len(native.reader["CFF "]))


main()
