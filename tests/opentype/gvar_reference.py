#!/usr/bin/python3
"""Compares the variation layers Kestrel built from a gvar table with
fontTools.

usage: gvar_reference.py FONT LAYERS
LAYERS holds lines "glyph-index tuple-index point-index x y" for every point
of every variation layer (the tuple index counts the glyph's tuples in
order). Two checks:
  1. every layer equals the default outline moved by its tuple's deltas,
     unreferenced points inferred as the gvar format defines (fontTools'
     iup_delta), within 1 unit;
  2. at the upper end of the first axis, the instance fontTools' instancer
     makes equals the layer of the one tuple that applies there, for every
     glyph where exactly one tuple applies (within 1 unit).
Prints "checked N layers, M instance glyphs" and one line per difference."""
import sys
from collections import defaultdict

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer
from fontTools.varLib.iup import iup_delta
from fontTools.varLib.models import supportScalar

font_path, layers_path = sys.argv[1], sys.argv[2]
ours = defaultdict(dict)
for line in open(layers_path):
    index, k, i, x, y = line.split()
    ours[(int(index), int(k))][int(i)] = (int(x), int(y))

font = TTFont(font_path)
order = {name: i for i, name in enumerate(font.getGlyphOrder())}
glyf = font['glyf']
axes = font['fvar'].axes
first = axes[0]
location = {first.axisTag: first.maxValue}
normalized = {first.axisTag: 1.0}
static = instancer.instantiateVariableFont(TTFont(font_path), location)

bad = 0
layers = 0
instance_glyphs = 0
for name, variations in font['gvar'].variations.items():
    glyph = glyf[name]
    if glyph.isComposite() or glyph.numberOfContours <= 0:
        continue
    coords, ends, _ = glyph.getCoordinates(glyf)
    coords = list(coords)
    phantoms = [(0, 0)] * 4  # deltas of the metrics points play no part here
    for k, var in enumerate(variations):
        deltas = var.coordinates
        if any(d is None for d in deltas):
            deltas = iup_delta(deltas, coords + phantoms, ends)
        deltas = deltas[:len(coords)]
        got = ours.get((order[name], k))
        if got is None:
            print(f'{name} tuple {k}: no layer')
            bad += 1
            continue
        layers += 1
        for i, ((x, y), (dx, dy)) in enumerate(zip(coords, deltas)):
            gx, gy = got.get(i, (None, None))
            if gx is None:
                continue  # points of one- and two-point contours make no nodes
            if abs(gx - (x + dx)) > 1 or abs(gy - (y + dy)) > 1:
                print(f'{name} tuple {k} point {i}: ours {gx},{gy} expected {x + dx:.1f},{y + dy:.1f}')
                bad += 1
                break
    scalars = [supportScalar(normalized, var.axes) for var in variations]
    active = [k for k, s in enumerate(scalars) if s != 0]
    if len(active) == 1 and scalars[active[0]] == 1 and (order[name], active[0]) in ours:
        instance_glyphs += 1
        expected, _, _ = static['glyf'][name].getCoordinates(static['glyf'])
        got = ours[(order[name], active[0])]
        for i, (x, y) in enumerate(expected):
            if i in got and (abs(got[i][0] - x) > 1 or abs(got[i][1] - y) > 1):
                print(f'{name} instance point {i}: ours {got[i]} instancer {x},{y}')
                bad += 1
                break
print(f'checked {layers} layers, {instance_glyphs} instance glyphs')
sys.exit(1 if bad else 0)
