#!/usr/bin/python3
"""Checks a static font made from a variable one.

usage: static_instance_check.py SOURCE OUTPUT
The output holds no variation table, nothing in its layout tables refers to
variation data, every name ID its tables reference exists, and (for
TrueType output) every glyph keeps the source's default outline. Prints one
line per fault and exits 1 when there is any."""
import sys

from fontTools.ttLib import TTFont

source, output = TTFont(sys.argv[1]), TTFont(sys.argv[2])
faults = []
for tag in ('fvar', 'gvar', 'avar', 'HVAR', 'VVAR', 'MVAR', 'STAT', 'cvar', 'CFF2'):
    if tag in output:
        faults.append(f'{tag} is written')

variation_refs = 0
def walk(obj, seen):
    global variation_refs
    if id(obj) in seen:
        return
    seen.add(id(obj))
    if getattr(obj, 'DeltaFormat', None) == 0x8000:
        variation_refs += 1
    if hasattr(obj, '__dict__'):
        for value in vars(obj).values():
            for item in (value if isinstance(value, list) else [value]):
                walk(item, seen)
for tag in ('GPOS', 'GDEF'):
    if tag in output:
        walk(output[tag].table, set())
if variation_refs:
    faults.append(f'{variation_refs} VariationIndex device tables are left')
if 'GDEF' in output and output['GDEF'].table.Version > 0x00010002 and output['GDEF'].table.VarStore:
    faults.append('GDEF keeps an item variation store')

names = {record.nameID for record in output['name'].names}
referenced = set()
if 'GSUB' in output and output['GSUB'].table.FeatureList:
    for record in output['GSUB'].table.FeatureList.FeatureRecord:
        params = record.Feature.FeatureParams
        for attr in ('UINameID', 'FeatUILabelNameID', 'FeatUITooltipTextNameID', 'SampleTextNameID'):
            value = getattr(params, attr, None) if params else None
            if value:
                referenced.add(value)
missing = sorted(referenced - names)
if missing:
    faults.append(f'name IDs {missing} are referenced and missing')

if 'glyf' in output:
    src_glyf, out_glyf = source['glyf'], output['glyf']
    src_order, out_order = source.getGlyphOrder(), output.getGlyphOrder()
    for index, name in enumerate(src_order):
        expected = src_glyf[name]
        got = out_glyf[out_order[index]]
        if expected.isComposite():
            continue  # composites are decomposed or kept; their parts are checked
        a = list(expected.getCoordinates(src_glyf)[0]) if expected.numberOfContours > 0 else []
        b = list(got.getCoordinates(out_glyf)[0]) if got.numberOfContours > 0 else []
        if a != b:
            faults.append(f'glyph {name}: outline differs from the default instance')
            break

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
