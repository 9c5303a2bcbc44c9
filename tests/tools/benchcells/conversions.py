"""Conversions against the peers (FontForge, fontTools, tx): the reference
fonts, CJK subsets, overlap removal, pinned CPUs, the roads a peer wins."""
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from .common import (
    CJK, F, Tool, balloon_takes_freed_pages, face_file, find_tx, glyph_count, installed, instructions, load_text,
    measure, script_file)


# (font, face, output extension)
REFERENCE = [
    (F + "truetype/liberation/LiberationSans-Regular.ttf", None, "otf"),
    (F + "truetype/dejavu/DejaVuSans.ttf", None, "otf"),
    (F + "truetype/freefont/FreeSerif.ttf", None, "otf"),
    (F + "truetype/wqy/wqy-zenhei.ttc", 0, "otf"),
    (F + "opentype/noto/NotoSansCJK-Regular.ttc", 0, "ttf"),
]

# Latin fonts to .otf (--latin-otf).
LATIN_OTF = [
    (F + "truetype/croscore/Tinos-Regular.ttf", None, "otf"),
    (F + "truetype/freefont/FreeSans.ttf", None, "otf"),
]

OVERLAP_REFERENCE = [
    (F + "truetype/inter-vf/Inter-roman.var.ttf", None, "ttf"),
    (F + "truetype/karla-variable/Karla-Italic[wght].ttf", None, "ttf"),
    (F + "truetype/wqy/wqy-zenhei.ttc", 0, "ttf"),
]

# FontForge's overlap removal over every glyph; prints the CPU seconds of
# that step alone.
FONTFORGE_OVERLAP_SCRIPT = r"""
import fontforge, sys, time
src, face = sys.argv[1], sys.argv[2]
if face != "-":
    names = fontforge.fontsInFile(src)
    src = "%s(%s)" % (src, names[int(face)])
font = fontforge.open(src)
font.selection.all()
start = time.process_time()
font.removeOverlap()
print("removal-cpu-s %f" % (time.process_time() - start))
"""

# FontForge opens a collection's face by its name.
FONTFORGE_SCRIPT = r"""
import fontforge, sys
src, face, out = sys.argv[1], sys.argv[2], sys.argv[3]
if face != "-":
    names = fontforge.fontsInFile(src)
    src = "%s(%s)" % (src, names[int(face)])
font = fontforge.open(src)
font.generate(out)
"""

# fontTools has no one-call converter: outlines go through its pens (the
# T2 charstring pen for CFF, cu2qu for TrueType), as its own snippets do.
FONTTOOLS_SCRIPT = r"""
import sys
from fontTools.ttLib import TTFont, newTable
src, face, out = sys.argv[1], sys.argv[2], sys.argv[3]
font = TTFont(src, fontNumber=(-1 if face == "-" else int(face)), lazy=False)
order = font.getGlyphOrder()
glyphs = font.getGlyphSet()
if out.endswith(".otf"):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.t2CharStringPen import T2CharStringPen
    charStrings = {}
    for name in order:
        pen = T2CharStringPen(glyphs[name].width, glyphs)
        glyphs[name].draw(pen)
        charStrings[name] = pen.getCharString()
    for tag in ("glyf", "loca", "fpgm", "prep", "cvt ", "gasp", "hdmx", "LTSH", "VDMX"):
        if tag in font:
            del font[tag]
    psName = font["name"].getDebugName(6) or "Font"
    FontBuilder(font=font, isTTF=False).setupCFF(psName, {"FullName": psName}, charStrings, {})
    font["maxp"].tableVersion = 0x00005000
    font.sfntVersion = "OTTO"
else:
    from fontTools.pens.cu2quPen import Cu2QuPen
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        glyphs[name].draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
        glyf.glyphs[name] = pen.glyph()
    for tag in ("CFF ", "CFF2", "VORG"):
        if tag in font:
            del font[tag]
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    for field in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements", "maxPoints",
                  "maxContours", "maxCompositePoints", "maxCompositeContours", "maxComponentDepth"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    font["head"].glyphDataFormat = 0
    font.sfntVersion = "\x00\x01\x00\x00"
font.save(out)
"""


def tools(args, workdir, ext):
    result = [Tool("Kestrel", lambda src, face, out: [args.tool, "convert", "--timing"] +
                   ([] if face is None else ["--face", str(face)]) + [src, out])]
    if args.peers and shutil.which("fontforge"):
        ff_script = script_file(workdir, "ff.py", FONTFORGE_SCRIPT)
        # Each peer's script is bound by its own name: a lambda reads its
        # variables when it runs, after the loop below has moved on.
        result.append(Tool("FontForge", lambda src, face, out: ["fontforge", "-quiet", "-lang=py", "-script",
                                                               ff_script, src, "-" if face is None else str(face),
                                                               out]))
    if args.peers:
        ft_script = script_file(workdir, "ft.py", FONTTOOLS_SCRIPT)
        ok = subprocess.run(["/usr/bin/python3", "-c", "import fontTools"], capture_output=True).returncode == 0
        if ok:
            result.append(Tool("fontTools", lambda src, face, out: ["/usr/bin/python3", ft_script, src,
                                                                   "-" if face is None else str(face), out]))
    tx = find_tx()
    if args.peers and tx and ext == "otf":
        # tx writes a bare subroutinized CFF: the CFF part of an .otf
        # conversion only, no sfnt tables around it.
        result.append(Tool("tx", lambda src, face, out: [tx, "-cff", "+S"] +
                           ([] if face is None else ["-i", str(face)]) + [src, out + ".cff"],
                           output=lambda out: out + ".cff"))
    return result


PEERS = ("FontForge", "fontTools", "tx")
PEER_LABEL = {"FontForge": "K÷FF", "fontTools": "K÷fT", "tx": "K÷tx"}


def conversion_rounds(args, runners, src, face, ext, glyphs, env, workdir):
    """The tools take turns, args.repeat rounds; per tool a list of
    (wall, cpu, peak kB) or None for a failed run, and the glyph count."""
    runs = {tool.name: [] for tool in runners}
    for _ in range(args.repeat):
        for tool in runners:  # taking turns, so load changes hit them alike
            out = os.path.join(workdir, tool.name + "." + ext)
            written = tool.output(out)
            if os.path.exists(written):
                os.remove(written)
            # GNU time gives the peak of the program itself (a forked child
            # starts with this script's peak).
            ok, wall, cpu, _, err = measure(["/usr/bin/time", "-f", "maxrss %M"] + tool.command(src, face, out),
                                            env if tool.name == "Kestrel" else None)
            found = re.findall(r"maxrss (\d+)", err)
            ok = ok and bool(found) and os.path.exists(written) and os.path.getsize(written) > 0
            if tool.name == "Kestrel" and not glyphs:
                m = re.search(r"^glyphs (\d+)", err, re.M)
                glyphs = int(m.group(1)) if m else None
            runs[tool.name].append((wall, cpu, int(found[-1])) if ok else None)
    return runs, glyphs


def conversion_bench(args, conversions, env):
    """Kestrel against FontForge, fontTools and tx, taking turns; returns
    Kestrel's medians per conversion label: (glyphs, wall, cpu, peak kB)."""
    print(f"load average at start: {load_text()}", flush=True)
    if balloon_takes_freed_pages():
        if os.path.isdir("/sys/module/pvm"):
            print("free page reporting is on, in a PVM guest (4 KB faults go to the hypervisor): "
                  "Kestrel runs on 2 MB pages", flush=True)
        else:
            print("free page reporting is on (a virtual machine's balloon): Kestrel runs on 4 KB pages", flush=True)
    if args.peers and find_tx():
        print("tx runs `tx -cff +S`: it writes the subroutinized CFF only, so its row is the CFF part of an .otf "
              "conversion, not a whole font (no tx row for .ttf)", flush=True)
    print(f"{'conversion':44} {'tool':9} {'glyphs':>6} {'wall s':>7} {'cpu s':>7} {'cpu us/g':>8} "
          f"{'peak MB':>8} {'KB/g':>6} {'K÷FF':>5} {'K÷fT':>5} {'K÷tx':>5}", flush=True)
    kestrel = {}
    with tempfile.TemporaryDirectory() as workdir:
        for src, face, ext in conversions:
            if not installed(src):
                continue
            runners = tools(args, workdir, ext)
            label = os.path.basename(src) + ("" if face is None else f" face {face}") + " → ." + ext
            glyphs = glyph_count(src, face)
            # A busy machine stretches wall times and, through shared caches,
            # CPU times: rounds measured above the load limit are run again.
            for attempt in range(args.load_retries + 1):
                before = os.getloadavg()[0]
                runs, glyphs = conversion_rounds(args, runners, src, face, ext, glyphs, env, workdir)
                after = os.getloadavg()[0]
                busy = args.max_load > 0 and max(before, after) > args.max_load
                if not busy or attempt == args.load_retries:
                    break
                print(f"{label}: load {before:.2f} → {after:.2f} above {args.max_load:g}, repeating", flush=True)
                time.sleep(args.load_wait)
            medians = {}
            for name, samples in runs.items():
                good = [s for s in samples if s]
                if len(good) == len(samples) and good:
                    medians[name] = tuple(statistics.median(s[i] for s in good) for i in range(3))
            for name in runs:
                if name not in medians:
                    print(f"{label:52} {name:9} {'wrote nothing':>20}")
                    continue
                wall, cpu, rss = medians[name]
                per = f"{1e6 * cpu / glyphs:8.1f}" if glyphs else f"{'?':>8}"
                kbg = f"{rss / glyphs:6.1f}" if glyphs else f"{'?':>6}"
                ratios = ""
                if name == "Kestrel":
                    kestrel[label] = (glyphs, wall, cpu, rss)
                    for peer in PEERS:
                        ratios += f" {cpu / medians[peer][1]:5.2f}" if peer in medians else f" {'-':>5}"
                print(f"{label:52} {name:9} {glyphs or 0:6d} {wall:7.2f} {cpu:7.2f} {per} {rss / 1024:8.1f} {kbg}{ratios}",
                      flush=True)
            for peer in PEERS:
                pairs = list(zip(runs["Kestrel"], runs.get(peer, [])))
                if peer in medians and "Kestrel" in medians and pairs:
                    print(f"{label:44} {PEER_LABEL[peer]} CPU per round: " +
                          " ".join(f"{k[1] / p[1]:.2f}" for k, p in pairs) +
                          "; wall: " + " ".join(f"{k[0] / p[0]:.2f}" for k, p in pairs), flush=True)
            note = f" (above {args.max_load:g} after {args.load_retries + 1} tries)" if busy else ""
            print(f"{label:44} load {before:.2f} → {after:.2f}{note}", flush=True)
    print(f"load average at end: {load_text()}", flush=True)
    return kestrel


CJK_SUBSET_GLYPHS = (1000, 4000, 16000, 65535)


def cjk_subsets_bench(args, env):
    """Linearity in glyphs: the first 1k, 4k, 16k and all 64k glyphs of
    NotoSansCJK-Regular.ttc face 0 (pyftsubset --gids), converted to
    --format; Kestrel's CPU and peak memory per glyph across the sizes."""
    if not os.path.exists(CJK):
        sys.exit("NotoSansCJK-Regular.ttc: not installed")
    with tempfile.TemporaryDirectory() as subsets:
        conversions = []
        for count in CJK_SUBSET_GLYPHS:
            path = os.path.join(subsets, f"cjk-{count}.otf")
            subprocess.run(["/usr/bin/python3", "-m", "fontTools.subset", CJK, "--font-number=0",
                            f"--gids=0-{count - 1}", "--output-file=" + path, "--no-layout-closure",
                            "--notdef-outline", "--name-IDs=*", "--glyph-names"], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            conversions.append((path, None, args.format))
        kestrel = conversion_bench(args, conversions, env)
    per_glyph = [(1e6 * cpu / g, rss / g) for g, _, cpu, rss in kestrel.values() if g]
    if len(per_glyph) > 1:
        us = [p[0] for p in per_glyph]
        kb = [p[1] for p in per_glyph]
        print(f"Kestrel per glyph across the subsets: cpu us {min(us):.1f}–{max(us):.1f} "
              f"(spread {max(us) / min(us) - 1:.0%}), KB {min(kb):.1f}–{max(kb):.1f} "
              f"(spread {max(kb) / min(kb) - 1:.0%})", flush=True)


def overlap_bench(args, conversions, env):
    """Overlap removal: Kestrel against FontForge, the removal step's CPU
    time (medians of alternate runs) and Kestrel's peak memory against a
    plain convert of the same font."""
    print(f"{'font':40} {'glyphs':>6} {'K ms':>8} {'K us/g':>7} {'FF ms':>8} {'K÷FF':>5} "
          f"{'K MB':>7} {'convert MB':>10}", flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        script = script_file(workdir, "ffo.py", FONTFORGE_OVERLAP_SCRIPT)
        fontforge = args.peers and shutil.which("fontforge")
        for src, face, ext in conversions:
            if not installed(src):
                continue
            faceArgs = [] if face is None else ["--face", str(face)]
            out = os.path.join(workdir, "out." + ext)
            kms, ffms, krss, crss = [], [], [], []
            for _ in range(args.repeat):
                ok, _, _, rss, err = measure([args.tool, "remove-overlap", "--timing"] + faceArgs + [src, out], env)
                m = re.search(r"remove-overlap-cpu-ms ([0-9.]+)", err)
                if ok and m:
                    kms.append(float(m.group(1)))
                    krss.append(rss)
                ok, _, _, rss, _ = measure([args.tool, "convert"] + faceArgs + [src, out], env)
                if ok:
                    crss.append(rss)
                if fontforge:
                    proc = subprocess.run(["fontforge", "-quiet", "-lang=py", "-script", script, src,
                                           "-" if face is None else str(face)], capture_output=True, text=True)
                    m = re.search(r"removal-cpu-s ([0-9.]+)", proc.stdout)
                    if m:
                        ffms.append(1000 * float(m.group(1)))
            glyphs = glyph_count(src, face) or 0
            label = os.path.basename(src) + ("" if face is None else f" face {face}")
            k = statistics.median(kms) if kms else float("nan")
            ff = statistics.median(ffms) if ffms else float("nan")
            per = 1000 * k / glyphs if glyphs else float("nan")
            ratio = k / ff if ffms and ff > 0 else float("nan")
            kmb = statistics.median(krss) / 1024 if krss else float("nan")
            cmb = statistics.median(crss) / 1024 if crss else float("nan")
            print(f"{label:40} {glyphs:6d} {k:8.1f} {per:7.2f} {ff:8.1f} {ratio:5.2f} {kmb:7.1f} {cmb:10.1f}",
                  flush=True)


PINNED_FONTS = [
    (F + "truetype/freefont/FreeSerif.ttf", None),
    (F + "truetype/dejavu/DejaVuSans.ttf", None),
    (CJK, 0),
]


def pinned_bench(args, conversions):
    if not shutil.which("taskset"):
        sys.exit("taskset (util-linux) is needed for --pinned")
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 2:
        sys.exit("--pinned needs two CPUs")
    print(f"{'font':30} {'CPUs':>4} {'own cpu s':>9} {'fixed cpu s':>11} {'cpu':>6} {'own wall':>8} {'fixed wall':>10} "
          f"{'wall':>6}", flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        for font, face in conversions:
            if not installed(font):
                continue
            out = os.path.join(workdir, "out.otf")
            for count in (1, 2):
                pin = ["taskset", "-c", ",".join(str(c) for c in cpus[-count:])]
                command = pin + [args.tool, "convert"] + ([] if face is None else ["--face", str(face)]) + [font, out]
                own, fixed = [], []
                for _ in range(args.repeat):
                    env = dict(os.environ)
                    env.pop("KESTREL_THREADS", None)
                    ok, wall, cpu, _, err = measure(command, env)
                    if not ok:
                        sys.exit(f"{font} failed: {err}")
                    own.append((cpu, wall))
                    env["KESTREL_THREADS"] = str(count)
                    ok, wall, cpu, _, err = measure(command, env)
                    fixed.append((cpu, wall))
                oc, ow = (statistics.median(r[i] for r in own) for i in (0, 1))
                fc, fw = (statistics.median(r[i] for r in fixed) for i in (0, 1))
                print(f"{os.path.basename(font):30} {count:4} {oc:9.2f} {fc:11.2f} {oc / fc:6.2f} {ow:8.2f} {fw:10.2f} "
                      f"{ow / fw:6.2f}", flush=True)


PEER_ROADS_TERMES = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf"
# (source, ext, Kestrel's options, peer)
PEER_ROADS = [
    (PEER_ROADS_TERMES, "pfb", [], "tx"),
    (F + "opentype/urw-base35/NimbusSans-Regular.otf", "pfb", [], "tx"),
    (F + "truetype/dejavu/DejaVuSans.ttf", "pfb", ["--no-autohint"], "tx"),
    (F + "truetype/liberation2/LiberationSans-Regular.ttf", "pfb", ["--no-autohint"], "tx"),
    (F + "truetype/dejavu/DejaVuSans.ttf", "pfb", [], "tx"),
    (PEER_ROADS_TERMES, "pfb", ["--no-autohint"], "tx"),
    (F + "opentype/urw-base35/NimbusSans-Regular.otf", "pfb", ["--no-autohint"], "tx"),
    (F + "truetype/croscore/Tinos-Regular.ttf", "pfb", ["--no-autohint"], "tx"),
    (F + "truetype/freefont/FreeSerif.ttf", "pfb", ["--no-autohint"], "tx"),
    (F + "truetype/gentium-basic/GenBasR.ttf", "pfb", ["--no-autohint"], "tx"),
    (F + "truetype/liberation/LiberationSans-Regular.ttf", "eot", [], "mkeot"),
    (F + "truetype/dejavu/DejaVuSans.ttf", "eot", [], "mkeot"),
    (F + "truetype/gentium-basic/GenBasR.ttf", "eot", [], "mkeot"),
    (F + "truetype/wqy/wqy-zenhei.ttc:0", "eot", [], "mkeot"),
    (F + "truetype/liberation2/LiberationSans-Regular.ttf", "otf", [], "fontforge"),
    (F + "truetype/dejavu/DejaVuSans.ttf", "otf", [], "fontforge"),
    (F + "truetype/gentium-basic/GenBasR.ttf", "otf", [], "fontforge"),
    (F + "truetype/freefont/FreeSerif.ttf", "otf", [], "fontforge"),
    # SVG fonts: the outline walk and the path data's number text.
    (F + "truetype/dejavu/DejaVuSans.ttf", "svg", [], "fontforge"),
    (F + "truetype/liberation2/LiberationSans-Regular.ttf", "svg", [], "fontforge"),
    (F + "truetype/freefont/FreeSerif.ttf", "svg", [], "fontforge"),
    # WOFF packs the tables an unchanged font already has: sfnt2woff and
    # fontTools (which copies the tables it is not asked to open) take the
    # source's bytes as they stand. A collection's face is taken out first,
    # its tables as they are, and every runner converts that file.
    (F + "truetype/croscore/Tinos-Regular.ttf", "woff", [], ("sfnt2woff", "fonttools")),
    (F + "truetype/dejavu/DejaVuSans.ttf", "woff", [], ("sfnt2woff", "fonttools")),
    (F + "opentype/cantarell/Cantarell-Regular.otf", "woff", ["--cff"], ("sfnt2woff", "fonttools")),
    (F + "opentype/urw-base35/NimbusSans-Regular.otf", "woff", ["--cff", "--no-autohint"], ("sfnt2woff", "fonttools")),
    (CJK + ":0", "woff", ["--cff"], ("sfnt2woff", "fonttools")),
]


def peer_command(peer, src, out, workdir):
    """The peer's conversion of src to out, or None when it is missing."""
    if peer == "tx":
        tx = find_tx()
        return [tx, "-t1", "-pfb", src, out] if tx else None
    if peer == "mkeot":
        if not shutil.which("mkeot"):
            return None
        return ["sh", "-c", 'exec mkeot "$1" > "$2"', "mkeot", src, out]
    if peer == "sfnt2woff":
        # It writes NAME.woff beside its input NAME.otf: a link of that
        # name to the source goes beside the output first.
        if not shutil.which("sfnt2woff"):
            return None
        stem = os.path.splitext(out)[0]
        return ["sh", "-c", 'ln -sf "$1" "$2.otf" && sfnt2woff "$2.otf" && mv "$2.woff" "$3"', "sfnt2woff",
                src, stem + "-in", out]
    if peer == "fonttools":
        return ["/usr/bin/python3", "-c", "import sys; from fontTools.ttLib import TTFont; "
                "f = TTFont(sys.argv[1]); f.flavor = 'woff'; f.save(sys.argv[2])", src, out]
    if peer == "fontforge":
        if not shutil.which("fontforge"):
            return None
        script = os.path.join(workdir, "ff-generate.py")
        with open(script, "w") as f:
            f.write("import fontforge, sys\nfontforge.open(sys.argv[1]).generate(sys.argv[2])\n")
        return ["fontforge", "-quiet", "-script", script, src, out]
    return None


def peer_roads_bench(args, roads=None, counted=None):
    """Kestrel against the peer of each road (and --baseline), CPU seconds
    taking turns, callgrind instructions on one thread, output bytes."""
    runners = [("kestrel", args.tool)] + ([("base", args.baseline)] if args.baseline else [])
    one_thread = dict(os.environ, KESTREL_THREADS="1")
    print(f"{'road':52} {'runner':9} {'cpu s':>7} {'instr. M':>9} {'bytes':>9} {'K/this':>14}", flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        for src, ext, options, peers in roads if roads is not None else PEER_ROADS:
            label = f"{os.path.basename(src)} -> .{ext}{' ' + ' '.join(options) if options else ''}"
            # A font's name picks its roads, a road's label (".pfb", or
            # "DejaVuSans.ttf -> .pfb --no-autohint") the one road.
            if roads is None and args.fonts and not any(f in label for f in args.fonts):
                continue
            if not os.path.exists(src.partition(":")[0]):
                print(f"{label}: not installed", flush=True)
                continue
            src = face_file(src, workdir)
            commands = {name: [tool, "convert"] + options + [src, os.path.join(workdir, f"{name}.{ext}")]
                        for name, tool in runners}
            peers = (peers,) if isinstance(peers, str) else peers
            for peer in peers:
                command = peer_command(peer, src, os.path.join(workdir, f"{peer}.{ext}"), workdir) if args.peers else None
                if command:
                    commands[peer] = command
            cpu = {name: [] for name in commands}
            for _ in range(args.repeat):
                for name, command in commands.items():
                    ok, _, seconds, _, err = measure(command)
                    if not ok:
                        print(f"{label}: {name} failed: {err.strip()[-200:]}", flush=True)
                    cpu[name].append(seconds)
            # Instructions of Kestrel's runs only (the peers' CPU seconds
            # are the comparison), the runs side by side.
            counts = {name: None for name in commands}
            if counted is None or src in counted:
                with concurrent.futures.ThreadPoolExecutor(max_workers=len(runners)) as pool:
                    runs = {name: pool.submit(instructions, commands[name], one_thread) for name, _ in runners}
                    counts.update({name: run.result() for name, run in runs.items()})
            own = statistics.median(cpu["kestrel"])
            for name in commands:
                out = os.path.join(workdir, f"{name}.{ext}")
                median = statistics.median(cpu[name])
                count = counts[name]
                ratio = "" if name == "kestrel" else f"{own / median:6.2f}" if median else "-"
                if count and counts["kestrel"] and name != "kestrel":
                    ratio += f" ({counts['kestrel'] / count:.3f})"
                print(f"{label:52} {name:9} {median:7.3f} {count / 1e6 if count else float('nan'):9.1f} "
                      f"{os.path.getsize(out) if os.path.exists(out) else -1:9} {ratio:>14}", flush=True)


# Type 1 from TrueType sources: the eexec and charstring encryption, the
# unpacking of a big font's outlines, the path writer, the curve fitting and
# the metrics files.
TYPE1_TT = ("encrypt", "putBytes", "CompactOutline::unpack", "writeType1Path", "ToCurve::", "writeAfm", "pfmBytes")

# (source, ext, Kestrel's options, functions whose share is shown) of
# --profile: the .eot writer's push lists, and Type 1 with and without
# autohinting, where a flat profile led by memcmp and a map walk was seen.
PROFILE_ROADS = [
    (F + "truetype/liberation/LiberationSans-Regular.ttf", "eot", [],
     ("appendPushInstructions", "pushInstructionsSize", "rebuiltSize")),
    (F + "truetype/dejavu/DejaVuSans.ttf", "eot", [], ("appendPushInstructions", "pushInstructionsSize", "rebuiltSize")),
    (F + "truetype/gentium-basic/GenBasR.ttf", "eot", [], ("appendPushInstructions", "pushInstructionsSize", "rebuiltSize")),
    (F + "truetype/dejavu/DejaVuSans.ttf", "pfb", ["--no-autohint"], ("memcmp", "_Rb_tree") + TYPE1_TT),
    (F + "truetype/dejavu/DejaVuSans.ttf", "pfb", [], ("memcmp", "_Rb_tree")),
    (PEER_ROADS_TERMES, "pfb", ["--no-autohint"], ("memcmp", "_Rb_tree")),
    (F + "opentype/urw-base35/NimbusSans-Regular.otf", "pfb", ["--no-autohint"], ("memcmp", "_Rb_tree")),
    (F + "truetype/freefont/FreeSerif.ttf", "pfb", ["--no-autohint"], ("memcmp", "_Rb_tree") + TYPE1_TT),
    (F + "truetype/gentium-basic/GenBasR.ttf", "pfb", ["--no-autohint"], TYPE1_TT),
]

def profile_bench(args, top=12):
    """Where Kestrel's instructions go on one thread (callgrind), against
    --baseline: per road the total, the named functions' share (their own
    instructions summed, and the inclusive share of the costliest), the
    allocator's share (malloc, free, new and delete, their own
    instructions), the flat profile's top entries and who calls the named
    functions."""
    # The allocator's own functions (glibc's malloc and libstdc++'s new and delete).
    allocator_function = re.compile(r"^(malloc|free|cfree|realloc|calloc|sysmalloc|malloc_consolidate|unlink_chunk|"
                                    r"_int_malloc|_int_free\w*|_int_realloc|tcache_\w+|__libc_\w+|"
                                    r"operator new\b.*|operator delete\b.*)$")
    annotated = r"^\s*([\d,]+) \(\s*[\d.]+%\)\s+"

    def function_name(entry):
        # "file:function (Nx) [object]" as the function alone, a compiler
        # clone (.isra.0, .part.1) as its function.
        entry = re.sub(r"( \([\d,]+x\))?( \[[^\]]*\])?$", "", entry.strip())
        name = entry.split(":", 1)[1] if ":" in entry else entry
        return re.sub(r" \[clone [^\]]*\]|\.(isra|constprop|part|cold)\.\d+", "", name)

    def shortened(name, width=110):
        # Template arguments collapsed from the innermost out until it fits.
        while len(name.replace("\0", "<…>")) > width and re.search(r"<[^<>]*>", name):
            name = re.sub(r"<[^<>]*>", "\0", name)
        return name.replace("\0", "<…>")[:width]

    def annotate(out_file, *options):
        return subprocess.run(["callgrind_annotate", "--threshold=100", "--auto=no", *options, out_file],
                              capture_output=True, text=True).stdout.splitlines()

    def costs(out_file, inclusive):
        # The program's total and the cost per function, own or inclusive.
        total, result = 0, {}
        for line in annotate(out_file, f"--inclusive={'yes' if inclusive else 'no'}"):
            m = re.match(annotated + r"(.*)$", line)
            if m and m.group(2).startswith("PROGRAM TOTALS"):
                total = int(m.group(1).replace(",", ""))
            elif m:
                name = function_name(m.group(2))
                result[name] = result.get(name, 0) + int(m.group(1).replace(",", ""))
        return total, result

    def caller_tree(out_file):
        # Per function its callers with the cost of their calls.
        tree, block = {}, []
        for line in annotate(out_file, "--tree=caller"):
            m = re.match(annotated + r"([<*])\s+(.*)$", line)
            if not m:
                block = []
                continue
            cost, name = int(m.group(1).replace(",", "")), function_name(m.group(3))
            if m.group(2) == "<":
                block.append((name, cost))
                continue
            callers = tree.setdefault(name, {})
            for caller, calls in block:
                callers[caller] = callers.get(caller, 0) + calls
            block = []
        return tree

    def callers_of(tree, pattern):
        # The callers of the functions whose name holds pattern, calls
        # inside that group left out, costliest first.
        result = {}
        for name, callers in tree.items():
            if pattern in name:
                for caller, calls in callers.items():
                    if pattern not in caller:
                        result[caller] = result.get(caller, 0) + calls
        return sorted(result.items(), key=lambda c: -c[1])

    runners = [("kestrel", args.tool)] + ([("base", args.baseline)] if args.baseline else [])
    one_thread = dict(os.environ, KESTREL_THREADS="1")
    print(f"load average at start: {load_text()}", flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        for src, ext, options, named in PROFILE_ROADS:
            label = f"{os.path.basename(src)} -> .{ext}{' ' + ' '.join(options) if options else ''}"
            if args.fonts and not any(f in label for f in args.fonts):
                continue
            if not os.path.exists(src):
                print(f"{label}: not installed", flush=True)
                continue

            def profile(name, tool):
                out_file = os.path.join(workdir, f"{name}.callgrind")
                proc = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}", tool,
                                       "convert"] + options + [src, os.path.join(workdir, f"{name}.{ext}")],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=one_thread)
                return out_file if proc.returncode == 0 else None

            with concurrent.futures.ThreadPoolExecutor(max_workers=len(runners)) as pool:
                files = dict(zip((name for name, _ in runners), pool.map(lambda r: profile(*r), runners)))
            totals = {}
            for name, out_file in files.items():
                if not out_file:
                    print(f"{label}: {name} failed", flush=True)
                    continue
                total, own = costs(out_file, False)
                _, inclusive = costs(out_file, True)
                tree = caller_tree(out_file) if named else {}
                totals[name] = total
                allocator = sum(cost for function, cost in own.items() if allocator_function.match(function))
                print(f"{label}  {name}: {total / 1e6:.1f} M instructions, allocator {100 * allocator / total:.1f} %",
                      flush=True)
                for pattern in named:
                    costliest = max((f for f in inclusive if pattern in f), key=inclusive.get, default=None)
                    if not costliest:
                        print(f"    {pattern}: not in the profile", flush=True)
                        continue
                    self_cost = sum(cost for f, cost in own.items() if pattern in f)
                    print(f"    {pattern}: self {100 * self_cost / total:.2f} %, inclusive "
                          f"{100 * inclusive[costliest] / total:.2f} % ({shortened(costliest, 90)})", flush=True)
                    # A sort or a container's member says little alone: the
                    # first of our own functions above it (costliest callers
                    # up) stands beside it.
                    for caller, calls in callers_of(tree, pattern)[:3]:
                        above = caller
                        for _ in range(8):
                            if not re.match(r"^(\w+ )?(std|__gnu_cxx)::", above):
                                break
                            up = callers_of(tree, above)[:1]
                            if not up:
                                break
                            above = up[0][0]
                        print(f"      {100 * calls / total:5.2f} % from {shortened(caller, 100)}"
                              + (f"\n              in {shortened(above, 100)}" if above != caller else ""), flush=True)
                print(f"    top {top} by own instructions:", flush=True)
                for function, cost in sorted(own.items(), key=lambda c: -c[1])[:top]:
                    print(f"      {100 * cost / total:5.2f} %  {shortened(function)}", flush=True)
            if "kestrel" in totals and "base" in totals:
                print(f"{label}  kestrel / base instructions: {totals['kestrel'] / totals['base']:.3f}", flush=True)
    print(f"load average at end: {load_text()}", flush=True)
