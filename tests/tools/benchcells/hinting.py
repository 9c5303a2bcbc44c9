"""Hinting: PostScript autohinting against psautohint, TrueType hints
against ttfautohint, an .otf to a hinted .ttf against FontForge."""
import os
import re
import shutil
import statistics
import subprocess
import tempfile

from .common import CJK, F, glyph_count, installed, instructions, measure
from .conversions import peer_roads_bench


HINTING_FONTS = [
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf",
    "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
    "cjk-subset",  # 3 000 glyphs of NotoSansCJK-Regular.ttc face 0, made with pyftsubset
]


def hinting_bench(args, env):
    """PostScript autohinting: convert --strip-hints with and without
    --no-autohint (.otf by the CFF builder, .otf* by the built-in CFF
    encoder, .pfb); the difference is the hinting CPU time,
    set against psautohint --all --no-flex on the same font. --hinter
    picks the PostScript autohinter (the default one without it)."""
    hinter = ["--hinter", args.hinter] if args.hinter else []
    print(f"{'font':36} {'glyphs':>6} {'out':4} {'hint ms':>8} {'us/g':>7} {'psah ms':>8} {'psah us/g':>9} "
          f"{'K/psah':>7}", flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        for src in HINTING_FONTS:
            if src == "cjk-subset":
                if not os.path.exists(CJK):
                    print("NotoSansCJK-Regular.ttc: not installed")
                    continue
                src = os.path.join(workdir, "cjk-subset.otf")
                subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", CJK, "--font-number=0",
                                "--gids=0-2999", "--output-file=" + src, "--no-layout-closure"], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not installed(src):
                continue
            glyphs = glyph_count(src, None)
            psah = []
            for _ in range(args.repeat):
                ok, _, cpu, _, err = measure(["/usr/bin/python3", "-m", "psautohint", "--all", "--no-flex", "-o",
                                              os.path.join(workdir, "ref.otf"), src])
                if ok:
                    psah.append(cpu)
            psah_s = statistics.median(psah) if psah else float("nan")
            # The hinter alone, on one thread (autohint --timing): steady
            # where the difference of two whole conversions is lost in noise.
            engine = []
            for _ in range(args.repeat):
                proc = subprocess.run([args.tool, "autohint", src, "--timing"] + hinter, env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                found = re.search(r"cpu-ms ([0-9.]+)", proc.stderr)
                if proc.returncode == 0 and found:
                    engine.append(float(found.group(1)) / 1000)
            if engine:
                eng_s = statistics.median(engine)
                print(f"{os.path.basename(src):36} {glyphs:6} {'eng':4} {eng_s * 1000:8.1f} "
                      f"{eng_s * 1e6 / glyphs:7.1f} {psah_s * 1000:8.1f} {psah_s * 1e6 / glyphs:9.1f} "
                      f"{eng_s / psah_s if psah_s == psah_s and psah_s > 0 else float('nan'):7.3f}", flush=True)
            # "otf" goes through the Type 1 writer and the CFF builder, "otf*"
            # through the built-in CFF encoder.
            for ext in ("otf", "otf*", "pfb"):
                out = os.path.join(workdir, "out." + ext.rstrip("*"))
                road = ["--no-cff-builder"] if ext.endswith("*") else []
                hinted, plain = [], []
                for _ in range(args.repeat):
                    ok1, _, cpu1, _, _ = measure([args.tool, "convert", src, out, "--strip-hints"] + road + hinter,
                                                 env)
                    ok2, _, cpu2, _, _ = measure([args.tool, "convert", src, out, "--strip-hints", "--no-autohint"] +
                                                 road, env)
                    if ok1 and ok2:
                        hinted.append(cpu1)
                        plain.append(cpu2)
                if not hinted:
                    print(f"{os.path.basename(src):36} {glyphs:6} {ext:4} failed")
                    continue
                hint_s = max(statistics.median(hinted) - statistics.median(plain), 0.0)
                print(f"{os.path.basename(src):36} {glyphs:6} {ext:4} {hint_s * 1000:8.1f} "
                      f"{hint_s * 1e6 / glyphs:7.1f} {psah_s * 1000:8.1f} {psah_s * 1e6 / glyphs:9.1f} "
                      f"{hint_s / psah_s if psah_s == psah_s and psah_s > 0 else float('nan'):7.3f}", flush=True)


TT_HINTING_FONTS = [
    ("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", None),
    ("/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf", None),
    ("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", None),
    ("cjk-half", 0),  # the first half of the glyphs of NotoSansCJK-Regular.ttc face 0 (pyftsubset)
    (CJK, 0),
]


def tt_hinting_bench(args, env):
    """TrueType hint generation: convert to .ttf with and without
    --no-tt-hinting; the difference is the hinting CPU time (and the peak
    memory it adds), set against ttfautohint on our unhinted .ttf. Half of
    the CJK face beside the whole shows whether the cost is linear in the
    glyphs. For fonts of fewer than 5 000 glyphs the same ratio is also
    taken from instruction counts (callgrind, one run each), which the load
    of a shared machine does not disturb."""
    print(f"{'font':36} {'glyphs':>6} {'hint ms':>8} {'us/g':>7} {'+peak MB':>8} {'ttfah ms':>8} {'ttfah us/g':>10} "
          f"{'K/ttfah':>7} {'K/ttfah instr':>13}", flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        for src, face in TT_HINTING_FONTS:
            if src == "cjk-half":
                if not os.path.exists(CJK):
                    print("NotoSansCJK-Regular.ttc: not installed")
                    continue
                half = (glyph_count(CJK, 0) or 2) // 2
                src = os.path.join(workdir, "cjk-half.otf")
                face = None
                subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", CJK, "--font-number=0",
                                f"--gids=0-{half - 1}", "--output-file=" + src, "--no-layout-closure",
                                "--notdef-outline", "--name-IDs=*", "--glyph-names"], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not installed(src):
                continue
            glyphs = glyph_count(src, face)
            face_args = [] if face is None else ["--face", str(face)]
            hinted_out = os.path.join(workdir, "hinted.ttf")
            plain_out = os.path.join(workdir, "plain.ttf")
            hinted, plain, peak = [], [], []
            for _ in range(args.repeat):
                ok1, _, cpu1, rss1, _ = measure([args.tool, "convert"] + face_args + [src, hinted_out], env)
                ok2, _, cpu2, rss2, _ = measure([args.tool, "convert", "--no-tt-hinting"] + face_args +
                                                [src, plain_out], env)
                if ok1 and ok2:
                    hinted.append(cpu1)
                    plain.append(cpu2)
                    peak.append(rss1 - rss2)
            label = os.path.basename(src) + ("" if face is None else f" face {face}")
            if not hinted:
                print(f"{label:36} {glyphs:6} failed")
                continue
            hint_s = max(statistics.median(hinted) - statistics.median(plain), 0.0)
            ttfah = []
            # ttfautohint works on glyph counts up to 65 535 like we do; a
            # face it refuses prints as nan.
            if shutil.which("ttfautohint"):
                for _ in range(args.repeat):
                    ok, _, cpu, _, _ = measure(["ttfautohint", plain_out, os.path.join(workdir, "ttfah.ttf")])
                    if ok:
                        ttfah.append(cpu)
            ttfah_s = statistics.median(ttfah) if ttfah else float("nan")
            ratio = hint_s / ttfah_s if ttfah_s == ttfah_s and ttfah_s > 0 else float("nan")
            by_instructions = float("nan")
            if glyphs < 5000:
                i_hinted = instructions([args.tool, "convert"] + face_args + [src, hinted_out], env)
                i_plain = instructions([args.tool, "convert", "--no-tt-hinting"] + face_args + [src, plain_out], env)
                i_peer = instructions(["ttfautohint", plain_out, os.path.join(workdir, "ttfah.ttf")])
                if i_hinted and i_plain and i_peer:
                    by_instructions = max(i_hinted - i_plain, 0) / i_peer
            print(f"{label:36} {glyphs:6} {hint_s * 1000:8.1f} {hint_s * 1e6 / glyphs:7.1f} "
                  f"{statistics.median(peak) / 1024:8.1f} {ttfah_s * 1000:8.1f} {ttfah_s * 1e6 / glyphs:10.1f} "
                  f"{ratio:7.3f} {by_instructions:13.3f}", flush=True)


# (label, source, face) of --hinted-ttf: each is made an .otf first.
HINTED_TTF_FONTS = [
    ("wqy-zenhei", F + "truetype/wqy/wqy-zenhei.ttc", 0),
    ("NotoSansCJK", CJK, 0),
    ("DejaVuSans", F + "truetype/dejavu/DejaVuSans.ttf", None),
]


def hinted_ttf_bench(args):
    """An .otf to a hinted .ttf: Kestrel against FontForge (and
    --baseline), CPU seconds taking turns, output bytes, and callgrind
    instructions on one thread for fonts of up to 5 000 glyphs; a font with
    more is also run as a subset of 2 000 glyphs from its middle (the CJK
    ideographs of the collections), whose instructions are counted."""
    with tempfile.TemporaryDirectory() as workdir:
        roads, counted = [], set()
        for label, src, face in HINTED_TTF_FONTS:
            if args.fonts and not any(f in label for f in args.fonts):
                continue
            if not os.path.exists(src):
                print(f"{label}: not installed", flush=True)
                continue
            otf = os.path.join(workdir, label + ".otf")
            face_args = [] if face is None else ["--face", str(face)]
            made = subprocess.run([args.tool, "convert"] + face_args + [src, otf], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            if made.returncode != 0:
                print(f"{label}: the .otf was not made", flush=True)
                continue
            roads.append((otf, "ttf", [], "fontforge"))
            glyphs = glyph_count(otf, None) or 0
            if glyphs <= 5000:
                counted.add(otf)
                continue
            subset = os.path.join(workdir, label + "-2000.otf")
            middle = glyphs // 2
            subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", otf, f"--gids=0,{middle}-{middle + 1998}",
                            "--output-file=" + subset, "--no-layout-closure", "--notdef-outline", "--name-IDs=*",
                            "--glyph-names"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            roads.append((subset, "ttf", [], "fontforge"))
            counted.add(subset)
        peer_roads_bench(args, roads, counted)
