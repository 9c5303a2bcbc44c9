#!/usr/bin/python3
"""Checks `kestrel-dev auto-kern` on a real font against the font's own kerning.

usage: autokern_check.py KESTREL_DEV FONT OUT [--pairs FILE] [--fontforge] [--min-caught F]
                         [--rank-margin M]

Runs auto-kern with --print over the pair list (default: the resources'
kpairs.txt), reads the font's own GPOS kerning of the same pairs with
fontTools (pair adjustment lookups of the 'kern' feature, formats 1 and 2)
and checks:
- no value is positive; no raster part is below -1.8 x its reference nor a
  zone part below -1.35 x; "H H", "n n", "o o" and "H O" stay at 0;
- at least two thirds (or F) of the listed pairs the font kerns by 5 % of
  the em or more (in magnitude, negative) get a negative value;
- OUT passes ots-sanitize, and hb-shape applies the printed values of
  "A V", "L T" and "T o" (when they are not 0);
- with --fontforge, the rank correlation of our values with the font's is
  not below FontForge autoKern's on the same pairs, minus 0.1 (or M); the
  comparison is left out, with a line saying so, when python3-fontforge is
  not installed.
Prints the measures and one line per failure; exit status 1 on failure.
"""

import os
import subprocess
import sys

from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
RESOURCES = os.path.join(HERE, "..", "..", "resources")
sys.path.insert(0, os.path.join(HERE, "..", "opentype"))
from kern_check import gpos_kern_pairs  # noqa: E402  the font's own kerning, as a shaper applies it


def ranks(values):
    order = sorted(range(len(values)), key=lambda i: values[i])
    result = [0.0] * len(values)
    i = 0
    while i < len(order):
        j = i
        while j + 1 < len(order) and values[order[j + 1]] == values[order[i]]:
            j += 1
        for k in range(i, j + 1):
            result[order[k]] = (i + j) / 2.0
        i = j + 1
    return result


def spearman(a, b):
    ra, rb = ranks(a), ranks(b)
    n = len(a)
    ma, mb = sum(ra) / n, sum(rb) / n
    cov = sum((x - ma) * (y - mb) for x, y in zip(ra, rb))
    va = sum((x - ma) ** 2 for x in ra)
    vb = sum((y - mb) ** 2 for y in rb)
    return cov / (va * vb) ** 0.5 if va and vb else 0.0


def fontforge_installed():
    import importlib.util
    return importlib.util.find_spec("fontforge") is not None


def fontforge_values(path, pairs):
    import fontforge  # noqa: only with --fontforge

    font = fontforge.open(path)
    font.addLookup("autokern", "gpos_pair", (), (("kern", (("latn", ("dflt",)),)),))
    font.addLookupSubtable("autokern", "autokern-1")
    names = set(font.__iter__())
    lefts = sorted({l for l, r in pairs if l in names})
    rights = sorted({r for l, r in pairs if r in names})
    font.autoKern("autokern-1", font.em // 10, lefts, rights)
    values = {}
    for left in lefts:
        for entry in font[left].getPosSub("autokern-1"):
            if entry[1] == "Pair":
                values[(left, entry[2])] = entry[5]
    font.close()
    return values


def hb_advances(path, text):
    out = subprocess.run(["hb-shape", "--no-glyph-names", "--output-format=json", path, text],
                         capture_output=True, text=True, check=True).stdout
    import json
    return [g["ax"] for g in json.loads(out)]


def main(argv):
    if len(argv) < 4:
        print(__doc__)
        return 2
    dev, font_path, out_path = argv[1:4]
    pairs_path = os.path.join(RESOURCES, "kpairs.txt")
    use_fontforge = "--fontforge" in argv
    if "--pairs" in argv:
        pairs_path = argv[argv.index("--pairs") + 1]
    run = subprocess.run([dev, "auto-kern", font_path, out_path, "--pairs", pairs_path, "--print"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stderr)
        print("FAIL: auto-kern exited with", run.returncode)
        return 1
    ours = {}
    parts = {}
    for line in run.stdout.splitlines():
        left, right, value, raster, zones, reference = line.split()
        ours[(left, right)] = float(value)
        parts[(left, right)] = (float(raster), float(zones), float(reference))

    source = TTFont(font_path, lazy=True)
    upm = source["head"].unitsPerEm
    glyphs = set(source.getGlyphOrder())
    theirs = gpos_kern_pairs(source)
    failures = []

    for key, value in ours.items():
        raster, zones, reference = parts[key]
        if value > 0:
            failures.append(f"{key}: positive value {value}")
        if raster < -1.8 * reference - 0.01 or zones < -1.35 * reference - 0.01:
            failures.append(f"{key}: raster {raster} or zones {zones} beyond the bounds of reference {reference}")
    for key in [("H", "H"), ("n", "n"), ("o", "o"), ("H", "O")]:
        if ours.get(key, 0) != 0:
            failures.append(f"{key}: {ours[key]} instead of 0")

    listed = [k for k in ours if k[0] in glyphs and k[1] in glyphs]
    strong = [k for k in listed if theirs.get(k, 0) <= -0.05 * upm]
    caught = [k for k in strong if ours[k] < 0]
    letters = [k for k in strong if k[0].isalpha() and len(k[0]) == 1 and k[1].isalpha() and len(k[1]) == 1]
    print(f"font kerns {len(strong)} listed pairs by 5 % of the em or more ({len(letters)} letter pairs); "
          f"we kern {len(caught)} of them")
    min_caught = float(argv[argv.index("--min-caught") + 1]) if "--min-caught" in argv else 2 / 3
    if strong and len(caught) < min_caught * len(strong) - 1e-9:
        failures.append(f"only {len(caught)} of {len(strong)} strongly kerned pairs get a negative value")
    for key in [("A", "V"), ("L", "T"), ("T", "o")]:
        print(f"{key[0]}{key[1]}: ours {ours.get(key)} font {theirs.get(key, 0)}")

    ours_list = [ours[k] for k in listed]
    theirs_list = [theirs.get(k, 0) for k in listed]
    rho = spearman(ours_list, theirs_list)
    print(f"rank correlation with the font: {rho:.3f}")
    rank_margin = float(argv[argv.index("--rank-margin") + 1]) if "--rank-margin" in argv else 0.1
    if use_fontforge and not fontforge_installed():
        print("python3-fontforge is not installed: no comparison with FontForge's autoKern")
    elif use_fontforge:
        ff = fontforge_values(font_path, listed)
        rho_ff = spearman([ff.get(k, 0) for k in listed], theirs_list)
        print(f"FontForge autoKern rank correlation: {rho_ff:.3f}")
        if rho < rho_ff - rank_margin:
            failures.append(f"rank correlation {rho:.3f} below FontForge's {rho_ff:.3f} - {rank_margin}")

    sanitize = subprocess.run(["ots-sanitize", out_path], capture_output=True, text=True)
    if sanitize.returncode != 0:
        failures.append("ots-sanitize: " + (sanitize.stdout + sanitize.stderr).strip())
    cmap = TTFont(out_path, lazy=True).getBestCmap()
    by_name = {name: code for code, name in sorted(cmap.items(), reverse=True)}
    written = TTFont(out_path, lazy=True)
    hmtx = written["hmtx"]
    for left, right in [("A", "V"), ("L", "T"), ("T", "o")]:
        value = ours.get((left, right), 0)
        if not value or left not in by_name or right not in by_name:
            continue
        advances = hb_advances(out_path, chr(by_name[left]) + chr(by_name[right]))
        expected = hmtx[left][0] + value
        if advances[0] != expected:
            failures.append(f"hb-shape: {left}{right} advance {advances[0]}, expected {expected}")

    for failure in failures:
        print("FAIL:", failure)
    print("ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
