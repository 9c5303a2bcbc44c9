"""Work on outlines: the bitmap tracer against potrace, kestrel-dev effect
runs, auto-kerning and match-blend."""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from .common import BENCH, F, LATO, first_glyphs, measure, script_file


FONTFORGE_AUTOKERN = r"""
import fontforge, string, sys, time
font = fontforge.open(sys.argv[1])
letters = list(string.ascii_uppercase) + list(string.ascii_lowercase)
font.addLookup("autokern", "gpos_pair", (), (("kern", (("latn", ("dflt",)),)),))
font.addLookupSubtable("autokern", "autokern-1")
start = time.process_time()
font.autoKern("autokern-1", font.em // 10, letters, letters)
print("kern-cpu-s %f" % (time.process_time() - start))
"""


def outline_matching_bench(args, env):
    """Auto-kern against FontForge's autoKern; match-blend per glyph."""
    import string
    nimbus = F + "opentype/urw-base35/NimbusSans-Regular.otf"
    inter = F + "truetype/inter-vf/Inter-roman.var.ttf"
    with tempfile.TemporaryDirectory() as workdir:
        pairs = os.path.join(workdir, "letters.txt")
        letters = string.ascii_uppercase + string.ascii_lowercase
        with open(pairs, "w") as f:
            for a in letters:
                for b in letters:
                    f.write(f"KPX {a} {b}\n")
        script = script_file(workdir, "ffk.py", FONTFORGE_AUTOKERN)
        out = os.path.join(workdir, "out.otf")
        kcpu, kstep, krss, ffcpu, ffstep = [], [], [], [], []
        for _ in range(args.repeat):
            ok, _, cpu, rss, err = measure([args.tool, "auto-kern", "--timing", "--pairs", pairs, nimbus, out], env)
            m = re.search(r"auto-kern-cpu-ms ([0-9.]+)", err)
            if ok and m:
                kcpu.append(cpu)
                kstep.append(float(m.group(1)))
                krss.append(rss)
            if args.peers and shutil.which("fontforge"):
                start = time.monotonic()
                proc = subprocess.Popen(["fontforge", "-quiet", "-lang=py", "-script", script, nimbus],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                text = proc.stdout.read().decode()
                _, status, usage = os.wait4(proc.pid, 0)
                m = re.search(r"kern-cpu-s ([0-9.]+)", text)
                if m:
                    ffcpu.append(usage.ru_utime + usage.ru_stime)
                    ffstep.append(1000 * float(m.group(1)))
        med = lambda v: statistics.median(v) if v else float("nan")
        print(f"auto-kern NimbusSans, 2704 pairs: Kestrel {med(kcpu):.3f} s CPU (kerning {med(kstep):.1f} ms, "
              f"{med(krss) / 1024:.1f} MB); FontForge {med(ffcpu):.3f} s CPU (autoKern {med(ffstep):.1f} ms)",
              flush=True)

        from fontTools.ttLib import TTFont
        from fontTools.varLib import instancer
        paths = []
        for wght in (400, 600):
            path = os.path.join(workdir, f"inter-{wght}.ttf")
            instancer.instantiateVariableFont(TTFont(inter), {"wght": wght}).save(path)
            paths.append(path)
        per, rsses = [], []
        for _ in range(args.repeat):
            ok, _, _, rss, err = measure([args.tool, "match-blend", "--timing", paths[0], paths[1],
                                          os.path.join(workdir, "blend.ttf")], env)
            m = re.search(r"match-blend-cpu-ms-per-glyph ([0-9.]+)", err)
            if ok and m:
                per.append(float(m.group(1)))
                rsses.append(rss)
        print(f"match-blend Inter 400/600: {med(per):.2f} ms CPU per glyph, {med(rsses) / 1024:.1f} MB peak",
              flush=True)


def trace_bench(args, env):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(BENCH)), "outline"))
    import trace_check
    codes = list(range(0x21, 0x7F)) + list(range(0xA1, 0x100))
    emoji = F + "truetype/noto/NotoColorEmoji.ttf"
    print(f"{'pictures':34} {'tool':9} {'count':>6} {'wall s':>7} {'cpu s':>7} {'K÷potrace':>9}", flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        sets = []
        for font in trace_check.FONTS:
            folder = os.path.join(workdir, os.path.basename(font))
            os.makedirs(folder)
            glyphs = trace_check.render(font, folder, codes)
            sets.append((os.path.basename(font) + " 400 ppem", [g[0] for g in glyphs.values()]))
        if os.path.exists(emoji):
            sets.append(("NotoColorEmoji masks", emoji_masks(emoji, os.path.join(workdir, "emoji"))))
        for label, files in sets:
            runs = {"Kestrel": [], "potrace": []}
            for _ in range(args.repeat):
                ok, wall, cpu, _, err = measure([args.tool, "trace"] + files, env)
                runs["Kestrel"].append((wall, cpu) if ok else None)
                ok, wall, cpu, _, err = measure(["potrace", "-b", "geojson"] + files)
                runs["potrace"].append((wall, cpu) if ok else None)
            if label.startswith("NotoColorEmoji"):
                # The tracing inside a conversion: .ttf less .ttf untraced.
                runs["convert"] = []
                for _ in range(args.repeat):
                    out = os.path.join(workdir, "e.ttf")
                    ok1, wall1, cpu1, _, _ = measure([args.tool, "convert", emoji, out], env)
                    ok2, wall2, cpu2, _, _ = measure([args.tool, "convert", "--no-trace", emoji, out], env)
                    runs["convert"].append((wall1 - wall2, cpu1 - cpu2) if ok1 and ok2 else None)
            medians = {}
            for name, samples in runs.items():
                good = [x for x in samples if x]
                if good and len(good) == len(samples):
                    medians[name] = (statistics.median(x[0] for x in good), statistics.median(x[1] for x in good))
            for name, (wall, cpu) in medians.items():
                ratio = f"{cpu / medians['potrace'][1]:9.2f}" if name != "potrace" and "potrace" in medians else ""
                print(f"{label:34} {name:9} {len(files):6d} {wall:7.2f} {cpu:7.2f} {ratio}", flush=True)


NIMBUS_SANS = F + "opentype/urw-base35/NimbusSans-Regular.otf"


def effect_sample(args, env, effect, out):
    """Medians of `kestrel-dev effect ... --timing` over --repeat runs: a dict of
    effect CPU s, process CPU s, wall s, peak MB (process), and the resident MB
    before the fonts are read, with them and at the effect's peak; None on failure."""
    samples = []
    for _ in range(args.repeat):
        ok, wall, cpu, rss, err = measure([args.tool, "effect"] + effect + ["-o", out, "--timing"], env)
        m = re.search(r"effect-cpu-ms ([0-9.]+)", err)
        r = re.search(r"effect-rss-kb before-fonts (\d+) with-fonts (\d+) peak (\d+)", err)
        if not (ok and m and r):
            return None
        samples.append((float(m.group(1)) / 1000, cpu, wall, rss / 1024) + tuple(int(v) / 1024 for v in r.groups()))
    keys = ("effect", "cpu", "wall", "peak", "base", "fonts", "effect_peak")
    return {k: statistics.median(x[i] for x in samples) for i, k in enumerate(keys)}


def step_cpu(args, env, command, pattern):
    """Median of a kestrel-dev command's timed step (ms in its --timing line), in s."""
    values = []
    for _ in range(args.repeat):
        ok, _, _, _, err = measure([args.tool] + command, env)
        m = re.search(pattern, err)
        if not (ok and m):
            return None
        values.append(float(m.group(1)) / 1000)
    return statistics.median(values)


def effects_bench(args, env):
    """The effects' goals: blur and trace of NimbusSans; the blend of Lato
    Regular and Bold against match-blend of the pair, its time per glyph at
    a quarter, half and all of the glyphs and its memory against the two
    fonts read; Weight 50 on Inter's wght 400 instance against
    remove-overlap on it; the merge of DejaVuSans over wqy-zenhei face 0 cut
    to a quarter, half and all of its glyphs (memory per glyph)."""
    from fontTools.ttLib import TTFont
    from fontTools.varLib import instancer
    print(f"{'effect':36} {'effect cpu s':>12} {'cpu s':>7} {'wall s':>7} {'peak MB':>8} {'fonts MB':>9}"
          f" {'effect peak MB':>14}", flush=True)

    def row(label, r):
        if r is None:
            print(f"{label:36} failed", flush=True)
            return
        print(f"{label:36} {r['effect']:12.2f} {r['cpu']:7.2f} {r['wall']:7.2f} {r['peak']:8.1f}"
              f" {r['fonts'] - r['base']:9.1f} {r['effect_peak'] - r['base']:14.1f}", flush=True)

    with tempfile.TemporaryDirectory() as workdir:
        out = os.path.join(workdir, "effect.otf")
        for radius in ("50", "100"):
            row(f"blur NimbusSans r{radius} b128",
                effect_sample(args, env, ["blur", NIMBUS_SANS, "--radius", radius, "--brightness", "128"], out))

        # Blend: against match-blend of the same pair, and per glyph at three sizes.
        glyphs = len(TTFont(LATO[0]).getGlyphOrder())
        blend = None
        for share in (4, 2, 1):
            count = glyphs // share
            pair = LATO if share == 1 else tuple(first_glyphs(f, count, os.path.join(workdir, f"lato{i}-{count}.ttf"))
                                                 for i, f in enumerate(LATO))
            r = effect_sample(args, env, ["blend", pair[0], pair[1]], out)
            row(f"blend Lato Regular Bold, {count} glyphs", r)
            if r:
                print(f"{'':36} {1000 * r['effect'] / count:.3f} ms effect CPU per glyph", flush=True)
            blend = r
        match = step_cpu(args, env, ["match-blend", "--timing", LATO[0], LATO[1], os.path.join(workdir, "m.ttf")],
                         r"match-blend-cpu-ms-per-glyph ([0-9.]+)")
        if blend and match:
            paired = len(set(TTFont(LATO[0]).getGlyphOrder()) & set(TTFont(LATO[1]).getGlyphOrder()))
            match *= paired
            print(f"{'match-blend Lato Regular Bold':36} {match:12.2f}   blend / match-blend {blend['effect'] / match:.2f}"
                  f" (goal 1.1); effect peak / fonts read {(blend['effect_peak'] - blend['base']) / (blend['fonts'] - blend['base']):.2f}"
                  f" above the start, {blend['effect_peak'] / blend['fonts']:.2f} in all (goal 3)", flush=True)

        # Weight 50 against overlap removal of the same font: the goal on
        # Inter's wght 400 instance, Lato and DejaVuSans for comparison.
        inter = os.path.join(workdir, "inter-400.ttf")
        instancer.instantiateVariableFont(TTFont(F + "truetype/inter-vf/Inter-roman.var.ttf"), {"wght": 400}).save(inter)
        for label, font in (("Inter 400", inter), ("Lato Regular", LATO[0]),
                            ("DejaVuSans", F + "truetype/dejavu/DejaVuSans.ttf")):
            weight = effect_sample(args, env, ["outline", font, "--kind", "weight", "--value", "50"], out)
            row(f"outline weight 50 {label}", weight)
            overlap = step_cpu(args, env, ["remove-overlap", "--timing", font, os.path.join(workdir, "o.ttf")],
                               r"remove-overlap-cpu-ms ([0-9.]+)")
            if weight and overlap:
                goal = " (goal 2)" if font == inter else ""
                print(f"{'remove-overlap ' + label:36} {overlap:12.2f}   weight / remove-overlap"
                      f" {weight['effect'] / overlap:.2f}{goal}", flush=True)

        # Merge: memory per glyph at three sizes of the base.
        zenhei = F + "truetype/wqy/wqy-zenhei.ttc"
        total = len(TTFont(zenhei, fontNumber=0).getGlyphOrder())
        for share in (4, 2, 1):
            count = total // share
            base = zenhei if share == 1 else first_glyphs(zenhei, count, os.path.join(workdir, f"zenhei-{count}.ttf"))
            r = effect_sample(args, env, ["merge", F + "truetype/dejavu/DejaVuSans.ttf", base], out)
            row(f"merge DejaVuSans over zenhei {count}", r)
            if r:
                print(f"{'':36} {1024 * (r['effect_peak'] - r['base']) / count:.2f} kB effect peak per base glyph, "
                      f"{1024 * (r['peak'] - r['base']) / count:.2f} kB process peak per base glyph", flush=True)


def emoji_masks(font, folder):
    """The ink of every CBDT picture (the tracer's ink test) as binary PBM."""
    import io
    from fontTools.ttLib import TTFont
    from PIL import Image
    os.makedirs(folder)
    files = []
    seen = set()
    for strike in TTFont(font)["CBDT"].strikeData:
        for name, glyph in strike.items():
            if name in seen:
                continue
            seen.add(name)
            glyph.decompile()
            image = Image.open(io.BytesIO(glyph.imageData)).convert("RGBA")
            w, h = image.size
            pixels = image.load()
            rb = (w + 7) // 8
            data = bytearray(rb * h)
            for y in range(h):
                for x in range(w):
                    r, g, b, a = pixels[x, y]
                    if a / 255 >= 0.5 and 0.3 * (r / 255) + 0.59 * (g / 255) + 0.11 * (b / 255) <= 0.7:
                        data[y * rb + x // 8] |= 0x80 >> (x % 8)
            path = os.path.join(folder, f"g{len(files):05d}.pbm")
            with open(path, "wb") as f:
                f.write(b"P4\n%d %d\n" % (w, h) + bytes(data))
            files.append(path)
    return files
