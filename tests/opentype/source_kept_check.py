#!/usr/bin/python3
"""Checks that a converted font keeps what its source says about itself.

usage: source_kept_check.py SOURCE FACE OUTPUT LOGFILE
Every table of the source is in the output or named in the log (outline
tables of the other kind count as kept), and so is every cmap subtable (by
platform and encoding; a Unicode one by its characters); OS/2 fsType grants the source's
right and fsSelection bits 7 (USE_TYPO_METRICS) and 8 (WWS) equal the
source's; every name ID that the
output's GSUB or GPOS references exists; carried vertical metrics, MATH and
variation sequences equal the source's. Prints one line per fault and exits 1
when there is any."""
import sys

from fontTools.ttLib import TTFont

source = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]), lazy=True)
output = TTFont(sys.argv[3])
log = open(sys.argv[4], encoding='utf-8', errors='replace').read()
faults = []

outline = {'glyf', 'loca', 'CFF '}
for tag in source.reader.tables.keys():
    if tag in output.reader.tables:
        continue
    if tag in outline and outline & set(output.reader.tables.keys()):
        continue
    if f"'{tag}'" not in log:
        faults.append(f"table '{tag}' is neither written nor named in the log")

written = {(t.platformID, t.platEncID) for t in output['cmap'].tables if t.format != 14}
unicode_written = output['cmap'].getBestCmap() or {}
maps_line = next((line for line in log.splitlines() if 'cmap subtables of the source not written' in line), '')
for t in source['cmap'].tables:
    if t.format == 14 or (t.platformID, t.platEncID) in written:
        continue
    if t.platformID == 0 or (t.platformID == 3 and t.platEncID in (1, 10)):
        # A Unicode map is carried by the Unicode maps written.
        if all(code in unicode_written for code in t.cmap if code <= 0x10FFFF):
            continue
    if f'({t.platformID}, {t.platEncID}) format {t.format}' not in maps_line:
        faults.append(f'cmap subtable ({t.platformID}, {t.platEncID}) format {t.format} is neither written nor named '
                      'in the log')

if 'OS/2' in source:
    a, b = source['OS/2'], output['OS/2']
    # Where a source sets several usage bits the least restrictive governs,
    # and OS/2 version 3 and later hold that one alone.
    def rights(fs_type):
        usage = next((bit for bit in (8, 4, 2) if fs_type & bit), 0)
        return usage | (fs_type & 0x300)
    if rights(a.fsType) != b.fsType:
        faults.append(f'fsType {b.fsType} instead of {rights(a.fsType)} (source {a.fsType})')
    for bit in (7, 8):
        if (a.fsSelection >> bit & 1) != (b.fsSelection >> bit & 1):
            faults.append(f'fsSelection bit {bit} differs')

names = {record.nameID for record in output['name'].names}
referenced = set()
for tag in ('GSUB', 'GPOS'):
    if tag not in output or not output[tag].table.FeatureList:
        continue
    for record in output[tag].table.FeatureList.FeatureRecord:
        params = record.Feature.FeatureParams
        if not params:
            continue
        for attr in ('UINameID', 'FeatUILabelNameID', 'FeatUITooltipTextNameID', 'SampleTextNameID',
                     'SubfamilyNameID'):
            value = getattr(params, attr, None)
            if value:
                referenced.add(value)
        first = getattr(params, 'FirstParamUILabelNameID', 0)
        for i in range(getattr(params, 'NumNamedParameters', 0) if first else 0):
            referenced.add(first + i)
missing = sorted(referenced - names)
if missing:
    faults.append(f'name IDs {missing} are referenced and missing')

for tag in ('vhea', 'vmtx', 'VORG', 'MATH', 'EBDT', 'EBLC', 'EBSC'):
    if tag in output.reader.tables and tag in source.reader.tables:
        if output.reader[tag] != source.reader[tag]:
            faults.append(f"'{tag}' differs from the source's")

def sequences(font):
    for table in font['cmap'].tables:
        if table.format == 14:
            # By glyph index: the two fonts may name their glyphs differently.
            return {selector: sorted((uv, font.getGlyphID(name) if name else -1) for uv, name in pairs)
                    for selector, pairs in table.uvsDict.items()}
    return None
if sequences(source) is not None and "'cmap' format 14" not in log and sequences(source) != sequences(output):
    faults.append('variation sequences differ from the source\'s')

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
