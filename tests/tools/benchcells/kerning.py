"""Class kerning on every road against the bound of a small input."""
import os
import statistics
import subprocess
import tempfile

from .common import BENCH, input_bytes, measure


JUNICODE = "/usr/share/fonts/opentype/junicode/JunicodeTwoBeta-CondensedLightItalic.otf"
CLASS_KERNING_CHECK = os.path.join(os.path.dirname(os.path.dirname(BENCH)), "opentype",
                                   "classkern_check.py")
REPEATS_FIXTURE = os.path.join(os.path.dirname(os.path.dirname(BENCH)), "opentype",
                               "repeats_fixture.py")


def class_kerning_bench(args):
    print(f"{'input':34} {'road':5} {'wall s':>7} {'cpu s':>6} {'peak MB':>8} {'bound MB':>8} {'output KB':>10}",
          flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        cells = []
        for name, make, ext in (("all pairs, 10001 glyphs", ["make-all-pairs", "10001"], "ttf"),
                                ("3 glyphs, ranges past them", ["make-ranges", "1"], "ttf"),
                                ("the same, subtable listed x200", ["make-ranges", "200"], "ttf"),
                                ("4000 class subtables", ["make-subtables", "4000"], "ttf"),
                                ("UFO, 8 exceptions a glyph", ["make-exceptions", "2000", "8"], "ufo"),
                                ("UFO, class matrix too wide", ["make-wide"], "ufo"),
                                ("'kern' format 3, 1000 glyphs", ["make-kern", "3", "1000"], "ttf"),
                                ("'kern' format 2, 1000 glyphs", ["make-kern", "2", "1000"], "ttf"),
                                ("shared PairSet, 1000 glyphs", ["make-shared-pairset", "1000"], "ttf"),
                                ("1000 scripts x 4000 langsys shared", ["make-shared-langsys", "1000", "4000"],
                                 "ttf"),
                                ("svg hkern lists, 2000 glyphs x20", ["make-svg-lists", "2000", "20"], "svg"),
                                ("UFO, glyphs against groups", ["make-ufo-glyph-group", "2000"], "ufo")):
            font = os.path.join(workdir, f"classkern{len(cells)}.{ext}")
            subprocess.run(["/usr/bin/python3", CLASS_KERNING_CHECK, make[0], font] + make[1:], check=True)
            cells += [(name, font, road) for road in ("ttf", "otf", "woff", "eot", "svg", "pfb", "pfa")]
        # Fonts whose .svg or .afm repeats what they state once.
        for name, script, make in (("all pairs, 400 glyphs", CLASS_KERNING_CHECK, ["make-all-pairs", "400"]),
                                   ("one outline, 10000 code points", REPEATS_FIXTURE, ["many-codes", "10000", "64"]),
                                   ("100 classes of 100 glyphs", REPEATS_FIXTURE, ["class-lists", "100", "100"])):
            font = os.path.join(workdir, f"repeats{len(cells)}.ttf")
            subprocess.run(["/usr/bin/python3", script, make[0], font] + make[1:], check=True)
            cells += [(name, font, road) for road in ("svg", "pfb")]
        if os.path.exists(JUNICODE):
            cells += [("Junicode CondensedLightItalic", JUNICODE, road) for road in ("otf", "pfb", "svg")]
        else:
            print(f"{JUNICODE}: not installed")
        # The window's read of the fixtures: the conversion list as it is
        # filled when they are added (the road "list").
        gui = os.path.join(os.path.dirname(args.tool), "kestrel-gui-dev")
        if os.path.exists(gui):
            cells += [(name, font, "list") for name, font, road in list(cells) if road == "ttf"]
        for name, font, road in cells:
            out = os.path.join(workdir, "out." + road)
            if road == "list":
                out = os.path.join(workdir, "list.png")
            runs = []
            for _ in range(args.repeat):
                command = ([gui, "list", font, "-o", out] if road == "list" else [args.tool, "convert", font, out])
                ok, wall, cpu, peak, err = measure(command)
                if not ok:
                    print(f"{name:34} {road:5} failed: {err.strip()[-200:]}", flush=True)
                    break
                size = os.path.getsize(out) + (os.path.getsize(out[:-4] + ".afm")
                                               if road in ("pfb", "pfa") and os.path.exists(out[:-4] + ".afm") else 0)
                runs.append((wall, cpu, peak, size))
            if not runs:
                continue
            bound = 64 + 200 * input_bytes(font) / 1e6
            print(f"{name:34} {road:5} {statistics.median(r[0] for r in runs):7.2f} "
                  f"{statistics.median(r[1] for r in runs):6.2f} {statistics.median(r[2] for r in runs) / 1024:8.1f} "
                  f"{bound:8.1f} {runs[-1][3] / 1024:10.1f}", flush=True)
