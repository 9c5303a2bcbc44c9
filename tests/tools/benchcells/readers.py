"""Readers, writers and their budgets: layout XML, feature files, Mac
files, UFO, MWF and Vellum sources, SVG fonts, the EOT compressor,
composites and small inputs that draw far more than they store."""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

from .common import BENCH, CJK, F, glyph_count, installed, measure, script_file


# (font, whether ttx's dump holds GPOS only: the font's GSUB does not fit
# 16-bit offsets in Kestrel's output, so only GPOS is read back)
LAYOUT_XML = [
    F + "opentype/fonts-hosny-amiri/Amiri-Regular.ttf",
    F + "truetype/noto/NotoNastaliqUrdu-Regular.ttf",
    # 234 GSUB lookups and a GPOS whose class kerning stands for 3.4 million
    # glyph pairs.
    F + "opentype/junicode/JunicodeTwoBeta-Regular.otf",
]


def doubled_document(path, out):
    """The document with every Lookup of each LookupList twice (the copies
    numbered after the originals)."""
    text = open(path, encoding="utf-8").read()
    parts = re.split(r"(<LookupList>.*?</LookupList>)", text, flags=re.S)
    for i, part in enumerate(parts):
        if not part.startswith("<LookupList>"):
            continue
        lookups = re.findall(r"<Lookup index=\"\d+\">.*?</Lookup>", part, flags=re.S)
        copies = [re.sub(r"^<Lookup index=\"\d+\">", '<Lookup index="%d">' % (len(lookups) + k), l)
                  for k, l in enumerate(lookups)]
        parts[i] = "<LookupList>" + "".join(lookups + copies) + "</LookupList>"
    with open(out, "w", encoding="utf-8") as f:
        f.write("".join(parts))


def layout_xml_bench(args):
    ttx = ["/usr/bin/python3", "-m", "fontTools.ttx", "-q"]
    print(f"{'font':30} {'step':22} {'XML MB':>7} {'K cpu s':>8} {'ttx cpu s':>9} {'K÷ttx':>6} {'K peak MB':>9}",
          flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        for font in filter(installed, LAYOUT_XML):
            name = os.path.basename(font)
            ext = os.path.splitext(font)[1]
            dump = os.path.join(workdir, "ttx.ttx")
            ours = os.path.join(workdir, "ours.ttx")
            read_dump = os.path.join(workdir, "read.ttx")
            double = os.path.join(workdir, "double.ttx")
            out = os.path.join(workdir, "out" + ext)
            subprocess.run(ttx + ["-t", "GSUB", "-t", "GPOS", "-t", "GDEF", "-o", read_dump, font], check=True)
            doubled_document(read_dump, double)
            empty = os.path.join(workdir, "empty.ttx")
            with open(empty, "w") as f:
                f.write("<ttFont/>\n")
            steps = [
                ("dump", [args.tool, "layout-xml", font, "--out", ours],
                 ttx + ["-t", "GSUB", "-t", "GPOS", "-o", dump, font], ours),
                ("read and write", [args.tool, "convert", font, out, "--layout-xml", read_dump],
                 ttx + ["-m", font, "-o", out, read_dump], read_dump),
                # The same conversion reading a document without tables: the
                # font's own time and memory.
                ("empty document", [args.tool, "convert", font, out, "--layout-xml", empty], None, None),
                ("read twice as long", [args.tool, "convert", font, out, "--layout-xml", double], None, double),
            ]
            results = {}
            for step, ours_cmd, peer_cmd, xml in steps:
                runs, peers = [], []
                for _ in range(args.repeat):  # alternate runs, so load changes hit both alike
                    # GNU time gives the peak of the program itself (a forked
                    # child starts with this script's peak).
                    ok, wall, cpu, _, err = measure(["/usr/bin/time", "-f", "maxrss %M"] + ours_cmd)
                    found = re.findall(r"maxrss (\d+)", err)
                    if not ok or not found:
                        sys.exit(f"{name} {step} failed: {err}")
                    runs.append((wall, cpu, int(found[-1])))
                    if peer_cmd:
                        peers.append(measure(peer_cmd))
                cpu = statistics.median(r[1] for r in runs)
                rss = statistics.median(r[2] for r in runs) / 1024
                peer = statistics.median(r[2] for r in peers) if peers else None
                results[step] = (cpu, rss)
                size = os.path.getsize(xml) / 1e6 if xml and os.path.exists(xml) else 0
                ratio = f"{cpu / peer:6.2f}" if peer else f"{'-':>6}"
                peer_text = f"{peer:9.2f}" if peer else f"{'-':>9}"
                print(f"{name:30} {step:22} {size:7.1f} {cpu:8.2f} {peer_text} {ratio} {rss:9.1f}", flush=True)
            xml_mb = os.path.getsize(read_dump) / 1e6
            extra = results["read and write"][1] - results["empty document"][1]
            growth = ((results["read twice as long"][0] - results["empty document"][0]) /
                      max(results["read and write"][0] - results["empty document"][0], 1e-9))
            print(f"{name:30} memory above the font: {extra:.1f} MB ({extra / xml_mb:.2f}× the XML); "
                  f"reading twice the XML: {growth:.2f}× the time", flush=True)


# The text is handed over without its file name, so that feaLib resolves
# includes against the working folder (a UFO's parent folder).
FEALIB_SCRIPT = r"""
import io, sys, time
from fontTools.ttLib import TTFont
from fontTools.feaLib.builder import addOpenTypeFeatures
font = TTFont(sys.argv[1])
text = io.StringIO(open(sys.argv[2], encoding="utf-8").read())
start = time.process_time()
addOpenTypeFeatures(font, text)
print("compile %f" % (time.process_time() - start))
"""

FEA_FONTS = [
    F + "opentype/fonts-hosny-amiri/Amiri-Regular.ttf",
    F + "truetype/noto/NotoSansDevanagari-Regular.ttf",
]


def doubled_feature_text(path, out):
    """The dump with every lookup twice: each block once more under another
    name, with its own class names (features keep naming the first)."""
    text = open(path, encoding="utf-8").read()
    copies = re.sub(r"^lookup (\w+) \{(.*?)^\} \1;", lambda m: "lookup %s_copy {%s} %s_copy;" % (m.group(1), m.group(2), m.group(1)),
                    text, flags=re.S | re.M)
    blocks = re.findall(r"^lookup \w+_copy \{.*?^\} \w+_copy;\n", copies, flags=re.S | re.M)
    # Classes defined inside lookups get names of their own in the copies.
    blocks = [re.sub(r"@((?:MARK_CLASS|PAIR)_\w+)", r"@\1_copy", b) for b in blocks]
    with open(out, "w", encoding="utf-8") as f:
        f.write(text + "\n" + "".join(blocks))


def fea_bench(args):
    with tempfile.TemporaryDirectory() as workdir:
        script = script_file(workdir, "fealib.py", FEALIB_SCRIPT)
        strip = os.path.join(workdir, "strip.py")
        with open(strip, "w") as f:
            f.write("import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
                    "for t in ('GSUB', 'GPOS', 'GDEF'):\n    if t in f: del f[t]\nf.save(sys.argv[2])\n")
        inputs = []  # (label, base font, feature file, folder)
        print(f"{'font':30} {'read bin s':>10} {'write fea s':>11} {'fea MB':>7}", flush=True)
        for font in filter(installed, FEA_FONTS):
            name = os.path.basename(font)
            ext = os.path.splitext(font)[1]
            base = os.path.join(workdir, name + ".base" + ext)
            subprocess.run(["/usr/bin/python3", strip, font, base], check=True)
            fea = os.path.join(workdir, name + ".fea")
            reads, writes = [], []
            for _ in range(args.repeat):
                done = subprocess.run([args.tool, "layout-fea", font, "--out", fea, "--timing"], capture_output=True,
                                      text=True, check=True)
                read, write = map(float, re.findall(r"([0-9.e-]+) s cpu", done.stderr))
                reads.append(read)
                writes.append(write)
            print(f"{name:30} {statistics.median(reads):10.3f} {statistics.median(writes):11.3f} "
                  f"{os.path.getsize(fea) / 1e6:7.2f}", flush=True)
            double = os.path.join(workdir, name + ".double.fea")
            doubled_feature_text(fea, double)
            inputs.append((name, base, fea, None))
            inputs.append((name + " doubled", base, double, None))
        if args.chilanka:
            font = F + "opentype/malayalam/Chilanka-Regular.otf"
            fea = os.path.join(args.chilanka, "Chilanka-Regular.ufo", "features.fea")
            if os.path.exists(font) and os.path.exists(fea):
                base = os.path.join(workdir, "Chilanka.base.otf")
                subprocess.run(["/usr/bin/python3", strip, font, base], check=True)
                inputs.append(("Chilanka features", base, fea, args.chilanka))
            else:
                print("Chilanka font or sources missing")
        empty = os.path.join(workdir, "empty.fea")
        with open(empty, "w") as f:
            f.write("\n")
        print(f"{'input':34} {'K cpu s':>8} {'feaLib s':>8} {'K÷fL':>6} {'K MB':>7} {'fL MB':>7}", flush=True)
        for label, base, fea, folder in inputs:
            out = os.path.join(workdir, "out" + os.path.splitext(base)[1])
            root = ["--fea-root", folder] if folder else []
            ours, baseline, theirs, ours_rss, their_rss = [], [], [], [], []
            for _ in range(args.repeat):  # taking turns, so load changes hit both alike
                ok, _, cpu, _, err = measure(["/usr/bin/time", "-f", "maxrss %M", args.tool, "convert", "--fea", fea]
                                             + root + [base, out])
                if not ok or "FEA compiler error" in err:
                    sys.exit(f"{label}: our compile failed: {err}")
                ours.append(cpu)
                ours_rss.append(int(re.findall(r"maxrss (\d+)", err)[-1]))
                ok, _, cpu, _, err = measure([args.tool, "convert", "--fea", empty, base, out])
                baseline.append(cpu)
                done = subprocess.run(["/usr/bin/time", "-f", "maxrss %M", "/usr/bin/python3", script, base,
                                       os.path.abspath(fea)], capture_output=True, text=True, cwd=folder or workdir)
                if done.returncode != 0:
                    sys.exit(f"{label}: feaLib failed: {done.stderr[-2000:]}")
                theirs.append(float(re.findall(r"compile ([0-9.]+)", done.stdout)[-1]))
                their_rss.append(int(re.findall(r"maxrss (\d+)", done.stderr)[-1]))
            k = max(statistics.median(ours) - statistics.median(baseline), 0.0)
            t = statistics.median(theirs)
            print(f"{label:34} {k:8.3f} {t:8.3f} {k / t:6.2f} {statistics.median(ours_rss) / 1024:7.1f} "
                  f"{statistics.median(their_rss) / 1024:7.1f}", flush=True)


FONTFORGE_DFONT = r"""
import fontforge, sys
src, face, out = sys.argv[1], sys.argv[2], sys.argv[3]
if face != "-":
    src = "%s(%s)" % (src, fontforge.fontsInFile(src)[int(face)])
fontforge.open(src).generate(out)
"""

FONTTOOLS_SFNT = r"""
import sys
from fontTools.misc.macRes import ResourceReader
open(sys.argv[2], "wb").write(ResourceReader(sys.argv[1])["sfnt"][0].data)
"""


def macbinary(fork, path):
    import struct
    header = bytearray(128)
    name = os.path.basename(path)[:63].encode("ascii", "replace")
    header[1] = len(name)
    header[2:2 + len(name)] = name
    header[65:73] = b"FFILDMOV"
    struct.pack_into(">II", header, 83, 0, len(fork))
    with open(path, "wb") as f:
        f.write(bytes(header) + fork)


def mac_main(args):
    sources = [("DejaVuSans", F + "truetype/dejavu/DejaVuSans.ttf", "-"),
               ("wqy-zenhei", F + "truetype/wqy/wqy-zenhei.ttc", "0")]
    if not shutil.which("fontforge"):
        sys.exit("--mac needs FontForge to write the .dfont files")
    print(f"{'file':28} {'reader':9} {'cpu s':>7} {'peak MB':>8} {'÷ .ttf':>7} {'÷ FF':>6} {'MB/s':>7}", flush=True)
    with tempfile.TemporaryDirectory() as work:
        for name, src, face in sources:
            if not os.path.exists(src):
                print(f"{name}: not installed")
                continue
            dfont = os.path.join(work, name + ".dfont")
            ff = script_file(work, "dfont.py", FONTFORGE_DFONT)
            subprocess.run(["fontforge", "-quiet", "-lang=py", "-script", ff, src, face, dfont], check=True,
                           capture_output=True)
            ttf = os.path.join(work, name + ".ttf")
            ft = script_file(work, "sfnt.py", FONTTOOLS_SFNT)
            subprocess.run(["/usr/bin/python3", ft, dfont, ttf], check=True)
            with open(dfont, "rb") as f:
                fork = f.read()
            files = [(".ttf", ttf), (".dfont", dfont)]
            macbinary(fork, os.path.join(work, name + ".bin"))
            files.append((".bin", os.path.join(work, name + ".bin")))
            if shutil.which("binhex"):
                plain = os.path.join(work, name)
                shutil.copy(dfont, plain)
                hqx = os.path.join(work, name + ".hqx")
                with open(hqx, "wb") as out:
                    subprocess.run(["binhex", "-r", "-t", "FFIL", "-c", "DMOV", plain], stdout=out, check=True)
                files.append((".hqx", hqx))
            cpu = {}
            for label, path in files:
                samples = []
                for _ in range(args.repeat):
                    ok, wall, c, rss, err = measure([args.tool, "load", path])
                    if ok:
                        samples.append((c, rss))
                if not samples:
                    print(f"{name + label:28} {'Kestrel':9} {'not read':>16}")
                    continue
                cpu[label] = (statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples))
            ffcpu = None
            if args.peers:
                opener = os.path.join(work, "open.py")
                with open(opener, "w") as f:
                    f.write("import fontforge, sys\nfontforge.open(sys.argv[1])\n")
                samples = [measure(["fontforge", "-quiet", "-lang=py", "-script", opener, dfont])
                           for _ in range(args.repeat)]
                good = [s[2] for s in samples if s[0]]
                ffcpu = statistics.median(good) if good else None
                if ffcpu:
                    print(f"{name + '.dfont':28} {'FontForge':9} {ffcpu:7.2f}")
            base = cpu.get(".ttf", (None, None))[0]
            for label, (c, rss) in cpu.items():
                rate = ""
                if label.endswith(".hqx") and ".dfont" in cpu and c > cpu[".dfont"][0]:
                    rate = f"{os.path.getsize(dict(files)[label]) / (c - cpu['.dfont'][0]) / 1e6:7.1f}"
                ratio = f"{c / base:7.2f}" if base else f"{'-':>7}"
                vsff = f"{c / ffcpu:6.2f}" if ffcpu else f"{'-':>6}"
                print(f"{name + label:28} {'Kestrel':9} {c:7.2f} {rss / 1024:8.1f} {ratio} {vsff} {rate}", flush=True)


UFOLIB2_OPEN = "import sys, ufoLib2\nufoLib2.Font.open(sys.argv[1], lazy=False)\n"
UFO_WRITE = """import sys, extractor, ufoLib2
from fontTools.ttLib import TTFont
src, face, out = sys.argv[1], sys.argv[2], sys.argv[3]
if face != "-":
    TTFont(src, fontNumber=int(face)).save(out + ".ttf")
    src = out + ".ttf"
font = ufoLib2.Font()
extractor.extractUFO(src, font)
font.save(out, overwrite=True)
"""


def ufo_main(args):
    sources = [("DejaVuSans", F + "truetype/dejavu/DejaVuSans.ttf", "-"),
               ("wqy-zenhei", F + "truetype/wqy/wqy-zenhei.ttc", "0")]
    print(f"{'UFO':14} {'glyphs':>6} {'GLIF MB':>8} {'reader':9} {'cpu s':>7} {'peak MB':>8} {'us/KB':>7} {'K÷u2':>6}",
          flush=True)
    with tempfile.TemporaryDirectory() as work:
        writer = script_file(work, "write.py", UFO_WRITE)
        opener = script_file(work, "open.py", UFOLIB2_OPEN)
        for name, src, face in sources:
            if not os.path.exists(src):
                print(f"{name}: not installed")
                continue
            ufo = os.path.join(work, name + ".ufo")
            subprocess.run(["/usr/bin/python3", writer, src, face, ufo], check=True, capture_output=True)
            glyphs_dir = os.path.join(ufo, "glyphs")
            files = [f for f in os.listdir(glyphs_dir) if f.endswith(".glif")]
            kb = sum(os.path.getsize(os.path.join(glyphs_dir, f)) for f in files) / 1024
            readers = [("Kestrel", [args.tool, "load", ufo])]
            if args.peers:
                readers.append(("ufoLib2", ["/usr/bin/python3", opener, ufo]))
            samples = {r: [] for r, _ in readers}
            for _ in range(args.repeat):
                for reader, command in readers:  # taking turns
                    ok, wall, cpu, rss, err = measure(command)
                    if ok:
                        samples[reader].append((cpu, rss))
            medians = {r: (statistics.median(s[0] for s in v), statistics.median(s[1] for s in v))
                       for r, v in samples.items() if v}
            for reader, (cpu, rss) in medians.items():
                ratio = ""
                if reader == "Kestrel" and "ufoLib2" in medians:
                    ratio = f"{cpu / medians['ufoLib2'][0]:6.3f}"
                print(f"{name:14} {len(files):6} {kb / 1024:8.1f} {reader:9} {cpu:7.2f} {rss / 1024:8.1f} "
                      f"{cpu * 1e6 / kb:7.1f} {ratio}", flush=True)


def sources_main(args):
    """Reading MWF sources and Vellum photo-fonts written by the test
    fixture scripts: MWF from wqy-zenhei face 0 (CPU microseconds a glyph)
    and DejaVuSans with one and with two masters (each master of the
    two-master file against the one-master file), and a .vlm of every CBDT
    picture of NotoColorEmoji against decoding the same PNG files alone."""
    here = os.path.dirname(BENCH)
    make_mwf = os.path.join(here, "..", "io", "make_mwf.py")
    make_vlm = os.path.join(here, "..", "io", "make_vlm.py")

    def cpu_of(command):
        samples = []
        for _ in range(args.repeat):
            ok, wall, cpu, rss, err = measure(command)
            if not ok:
                print("failed:", " ".join(command[:3]), err[-300:])
                return None, None
            samples.append((cpu, rss))
        return statistics.median(s[0] for s in samples), statistics.median(s[1] for s in samples)

    print(f"{'file':36} {'glyphs':>6} {'cpu s':>7} {'cpu us/g':>8} {'peak MB':>8}  ratio", flush=True)
    with tempfile.TemporaryDirectory() as work:
        rows = {}
        for label, src, extra in [("wqy-zenhei face 0", F + "truetype/wqy/wqy-zenhei.ttc", ["--face", "0"]),
                                  ("DejaVuSans 1 master", F + "truetype/dejavu/DejaVuSans.ttf", []),
                                  ("DejaVuSans 2 masters", F + "truetype/dejavu/DejaVuSans.ttf",
                                   ["--masters", "2"])]:
            if not os.path.exists(src):
                print(f"{label}: not installed")
                continue
            out = os.path.join(work, label.replace(" ", "_") + ".mwf")
            subprocess.run(["/usr/bin/python3", make_mwf, src, out] + extra, check=True)
            glyphs = glyph_count(src, 0 if "--face" in extra else None)
            cpu, rss = cpu_of([args.tool, "load", out])
            if cpu is None:
                continue
            rows[label] = cpu
            ratio = ""
            if label.endswith("2 masters") and "DejaVuSans 1 master" in rows:
                ratio = f"{cpu / 2 / rows['DejaVuSans 1 master']:.2f} a master ÷ 1 master"
            masters = 2 if "2 masters" in label else 1
            print(f"{label + '.mwf':36} {glyphs:6} {cpu:7.2f} {cpu * 1e6 / glyphs / masters:8.1f} {rss / 1024:8.1f}  "
                  f"{ratio}", flush=True)

        emoji = F + "truetype/noto/NotoColorEmoji.ttf"
        if not os.path.exists(emoji):
            print("NotoColorEmoji: not installed")
            return
        pngs = os.path.join(work, "png")
        os.makedirs(pngs)
        vlm = os.path.join(work, "emoji.vlm")
        subprocess.run(["/usr/bin/python3", make_vlm, emoji, vlm, "--single", "--png-folder", pngs], check=True)
        files = sorted(os.path.join(pngs, n) for n in os.listdir(pngs))
        base, base_rss = cpu_of([args.tool, "decode-png"] + files)
        cpu, rss = cpu_of([args.tool, "load", vlm])
        if base is not None:
            print(f"{'emoji PNG files alone':36} {len(files):6} {base:7.2f} {base * 1e6 / len(files):8.1f} "
                  f"{base_rss / 1024:8.1f}")
        if cpu is not None:
            ratio = f"{cpu / base:.2f} ÷ PNGs alone" if base else ""
            print(f"{'emoji.vlm':36} {len(files):6} {cpu:7.2f} {cpu * 1e6 / len(files):8.1f} {rss / 1024:8.1f}  "
                  f"{ratio}", flush=True)
SVG_FONTS = [
    "/usr/share/fonts-materialdesignicons-webfont/fonts/materialdesignicons-webfont.svg",
    "/usr/share/fonts-roboto-fontface/fonts/roboto/Roboto-Regular.svg",
    "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.svg",
]

FONTFORGE_OPEN_SCRIPT = r"""
import fontforge, sys, time
start = time.process_time()
font = fontforge.open(sys.argv[1])
print("open %f %d" % (time.process_time() - start, len(list(font.glyphs()))))
"""

ONE_GLYPH_SVG = """<?xml version="1.0" standalone="no"?>
<svg xmlns="http://www.w3.org/2000/svg"><defs><font id="one" horiz-adv-x="500">
<font-face font-family="One" units-per-em="1000" ascent="800" descent="-200"/>
<glyph glyph-name="a" unicode="a" d="M0 0L500 0L500 700L0 700Z"/>
</font></defs></svg>
"""

# An OpenType font whose 'SVG ' table holds one document per glyph: the
# outline of a DejaVuSans glyph and a bar under it, in two colours.
SVG_TABLE_SCRIPT = r"""
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTFont, newTable
source = TTFont(sys.argv[1])
count = int(sys.argv[3])
gs = source.getGlyphSet()
names = [n for n in source.getGlyphOrder() if n != ".notdef"]
chosen = []
for n in names:
    pen = SVGPathPen(gs)
    gs[n].draw(pen)
    if pen.getCommands():
        chosen.append((n, pen.getCommands()))
    if len(chosen) == count:
        break
order = [".notdef"] + ["g%d" % k for k in range(len(chosen))]
fb = FontBuilder(source["head"].unitsPerEm, isTTF=False)
fb.setupGlyphOrder(order)
charstrings = {}
for name in order:
    pen = T2CharStringPen(600, None)
    pen.moveTo((0, 0)); pen.lineTo((500, 0)); pen.lineTo((500, 700)); pen.lineTo((0, 700)); pen.closePath()
    charstrings[name] = pen.getCharString()
fb.setupCFF("SvgBench-Regular", {"FullName": "SvgBench Regular"}, charstrings, {})
fb.setupHorizontalMetrics({name: (600, 0) for name in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "SvgBench", "styleName": "Regular"})
fb.setupCharacterMap({0xE000 + k: "g%d" % k for k in range(len(chosen))})
fb.setupOS2()
fb.setupPost()
docs = []
for k, (_, d) in enumerate(chosen):
    gid = k + 1
    docs.append(('<svg xmlns="http://www.w3.org/2000/svg" version="1.1"><g id="glyph%d" transform="scale(1,-1)">'
                 '<path fill="#1e5aa8" d="%s"/><rect x="0" y="-40" width="500" height="30" fill="#c8102e"/>'
                 '</g></svg>' % (gid, d), gid, gid))
table = newTable("SVG ")
table.docList = docs
fb.font["SVG "] = table
fb.font.save(sys.argv[2])
print(len(chosen))
"""


def tenfold_svg_font(path, out):
    """The SVG font with every glyph element ten times, the copies under new
    private-use code points and names (no kerning refers to them)."""
    text = open(path, encoding="utf-8").read()
    glyphs = re.findall(r"<glyph\b[^>]*?(?:/>|>.*?</glyph>)", text, flags=re.S)
    copies = []
    code = 0xF0000
    for round_ in range(1, 10):
        for g in glyphs:
            g = re.sub(r'\sunicode="[^"]*"', "", g)
            g = re.sub(r'\sglyph-name="([^"]*)"', lambda m: ' glyph-name="%s.c%d"' % (m.group(1), round_), g)
            copies.append(g.replace("<glyph", '<glyph unicode="&#x%X;"' % code, 1))
            code += 1
    end = text.rindex("</font>")
    with open(out, "w", encoding="utf-8") as f:
        f.write(text[:end] + "\n".join(copies) + text[end:])
    return len(glyphs), len(glyphs) * 10


def svg_bench(args):
    def kestrel_load(path):
        # The peak as GNU time reports it: a child's own peak can include
        # the pages of the Python process it was forked from.
        ok, wall, cpu, _, err = measure(["/usr/bin/time", "-f", "maxrss %M", args.tool, "load", path])
        found = re.findall(r"maxrss (\d+)", err)
        return (cpu, int(found[-1])) if ok and found else None

    def median_of(samples, i):
        good = [s for s in samples if s]
        return statistics.median(s[i] for s in good) if good and len(good) == len(samples) else float("nan")

    with tempfile.TemporaryDirectory() as workdir:
        one = script_file(workdir, "one.svg", ONE_GLYPH_SVG)
        base = [kestrel_load(one) for _ in range(args.repeat)]
        base_cpu, base_rss = median_of(base, 0), median_of(base, 1)
        print(f"start-up: load of a one-glyph SVG font {base_cpu * 1000:.1f} ms CPU, peak {base_rss / 1024:.1f} MB")
        ff_script = script_file(workdir, "ffopen.py", FONTFORGE_OPEN_SCRIPT)
        have_ff = subprocess.run(["/usr/bin/python3", "-c", "import fontforge"], capture_output=True).returncode == 0
        print(f"{'font':32} {'KB':>6} {'load ms':>8} {'imp ms':>7} {'FF ms':>8} {'imp/FF':>6} {'load/FF':>7} "
              f"{'peak MB':>8} {'over base':>9} {'/size':>6}", flush=True)
        for src in filter(installed, SVG_FONTS):
            size = os.path.getsize(src)
            ours, imports, ff = [], [], []
            for _ in range(args.repeat):  # taking turns
                ours.append(kestrel_load(src))
                ok, _, _, _, err = measure([args.tool, "convert", "--timing", src, os.path.join(workdir, "o.ttf")])
                m = re.search(r"^import-cpu-ms ([\d.]+)", err, re.M)
                imports.append(float(m.group(1)) if ok and m else None)
                if have_ff:
                    proc = subprocess.run(["/usr/bin/python3", ff_script, src], capture_output=True, text=True)
                    m = re.search(r"^open ([\d.]+)", proc.stdout, re.M)
                    ff.append(float(m.group(1)) if m else None)
            cpu, rss = median_of(ours, 0), median_of(ours, 1)
            imp = statistics.median(x for x in imports if x is not None) if any(imports) else float("nan")
            ff_s = statistics.median(x for x in ff if x is not None) if any(ff) else float("nan")
            over = (rss - base_rss) * 1024
            ratio = lambda ms: ms / (ff_s * 1000) if ff_s == ff_s and ff_s > 0 else float("nan")
            print(f"{os.path.basename(src):32} {size / 1024:6.0f} {cpu * 1000:8.1f} {imp:7.1f} {ff_s * 1000:8.1f} "
                  f"{ratio(imp):6.3f} {ratio(cpu * 1000):7.3f} {rss / 1024:8.1f} "
                  f"{over / 1048576:9.1f} {over / size:6.2f}", flush=True)

        src = SVG_FONTS[0]
        if os.path.exists(src):
            big = os.path.join(workdir, "tenfold.svg")
            count, tenfold = tenfold_svg_font(src, big)
            def import_cpu(path):
                ok, _, _, _, err = measure([args.tool, "convert", "--timing", path, os.path.join(workdir, "g.ttf")])
                m = re.search(r"^import-cpu-ms ([\d.]+)", err, re.M)
                return float(m.group(1)) / 1000 if ok and m else float("nan")

            small, large, large_loads = [], [], []
            for _ in range(args.repeat):
                small.append(import_cpu(src))
                large.append(import_cpu(big))
                large_loads.append(kestrel_load(big))
            s_cpu, l_cpu = statistics.median(small), statistics.median(large)
            l_over = (median_of(large_loads, 1) - base_rss) * 1024
            print(f"linear growth: {count} glyphs {s_cpu * 1000:.1f} ms, {tenfold} glyphs {l_cpu * 1000:.1f} ms "
                  f"(x{l_cpu / s_cpu:.2f}; import CPU); peak over base {l_over / 1048576:.1f} MB "
                  f"= {l_over / os.path.getsize(big):.2f} x the file", flush=True)

        dejavu = F + "truetype/dejavu/DejaVuSans.ttf"
        if os.path.exists(dejavu):
            table_font = os.path.join(workdir, "svgtable.otf")
            made = subprocess.run(["/usr/bin/python3", "-c", SVG_TABLE_SCRIPT, dejavu, table_font, "4000"],
                                  capture_output=True, text=True)
            if made.returncode != 0:
                print("'SVG ' table font: fontTools failed:", made.stderr.strip().splitlines()[-1:])
                return
            imports, loads = [], []
            for _ in range(args.repeat):
                ok, _, _, _, err = measure([args.tool, "convert", "--timing", table_font,
                                            os.path.join(workdir, "t.ttf")])
                m = re.search(r"^import-ms ([\d.]+)", err, re.M)
                imports.append(float(m.group(1)) if ok and m else None)
                loads.append(kestrel_load(table_font))
            imp = statistics.median(x for x in imports if x is not None) if any(imports) else float("nan")
            print(f"'SVG ' table of {made.stdout.strip()} documents: import-ms {imp:.1f}, load CPU "
                  f"{median_of(loads, 0) * 1000:.1f} ms, peak {median_of(loads, 1) / 1024:.1f} MB", flush=True)


EOT_FONTS = [
    F + "truetype/dejavu/DejaVuSans.ttf",
    F + "truetype/liberation2/LiberationSerif-Regular.ttf",
    F + "truetype/lato/Lato-Regular.ttf",
]


def eot_bench(args):
    print(f"{'font':34} {'exhaustive ms':>13} {'bounded ms':>10} {'cost':>6} {'exh. bytes':>10} {'bytes':>9} {'size':>7}",
          flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        for font in filter(installed, EOT_FONTS):
            eot = os.path.join(workdir, "font.eot")
            subprocess.run([args.tool, "convert", font, eot], check=True, capture_output=True)
            runs = {"exhaustive": [], "bounded": []}
            sizes = {}
            for _ in range(args.repeat):
                for search in runs:
                    command = [args.tool, "lzcomp", eot] + (["--exhaustive"] if search == "exhaustive" else [])
                    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
                    found = re.search(r"compressed (\d+) cpu-ms ([\d.]+)", out)
                    sizes[search] = int(found.group(1))
                    runs[search].append(float(found.group(2)))
            full, bounded = statistics.median(runs["exhaustive"]), statistics.median(runs["bounded"])
            print(f"{os.path.basename(font):34} {full:13.1f} {bounded:10.1f} {bounded / full:6.2f} "
                  f"{sizes['exhaustive']:10} {sizes['bounded']:9} {sizes['bounded'] / sizes['exhaustive']:7.4f}",
                  flush=True)


def composite_budget_bench(args):
    """CFF to .ttf of a big face without composites: NotoSansCJK face 0,
    unhinted, one thread (its composite budget must cost nothing). With
    --baseline PATH (a kestrel-dev built at an earlier commit, such as
    83d50c6, before the component budgets) the two take turns; medians of
    CPU s, wall s and peak MB."""
    if not os.path.exists(CJK):
        sys.exit("composite budget: %s is missing (fonts-noto-cjk)" % CJK)
    env = dict(os.environ, KESTREL_THREADS="1")
    runners = [("kestrel", args.tool)]
    if args.baseline:
        runners.append(("baseline", args.baseline))
    results = {name: [] for name, _ in runners}
    with tempfile.TemporaryDirectory() as workdir:
        out = os.path.join(workdir, "face0.ttf")
        for _ in range(args.repeat):
            for name, tool in runners:
                ok, wall, cpu, peak, err = measure(
                    [tool, "convert", CJK, out, "--face", "0", "--no-tt-hinting"], env)
                if not ok:
                    sys.exit("%s failed: %s" % (name, err[-400:]))
                results[name].append((cpu, wall, peak / 1024))
    print("NotoSansCJK face 0 -> .ttf, unhinted, one thread (%d rounds)" % args.repeat)
    for name, rows in results.items():
        cpu, wall, peak = (statistics.median(r[k] for r in rows) for k in range(3))
        print("  %-9s cpu %6.2f s  wall %6.2f s  peak %6.0f MB" % (name, cpu, wall, peak))


SMALL_INPUTS = ("coincident", "flat", "unit", "kilobyte", "chain", "colour")
SMALL_INPUT_ROADS = ("ttf", "otf", "woff", "eot", "svg", "pfb", "pfa")


def small_inputs_bench(args):
    """Fonts that draw far more than they store, to every road: median wall
    s, peak MB and output bytes against the bound (see the module text)."""
    runners = [("kestrel", args.tool)] + ([("baseline", args.baseline)] if args.baseline else [])
    script = os.path.join(os.path.dirname(BENCH), "small_inputs.py")
    with tempfile.TemporaryDirectory() as workdir:
        for kind in SMALL_INPUTS:
            src = os.path.join(workdir, kind + ".ttf")
            subprocess.run(["/usr/bin/python3", script, kind, src], check=True)
            size = os.path.getsize(src)
            memory_bound = 64 + 200 * size / (1 << 20)
            print("%s: %d bytes (bound: 10 s, %.0f MB, %d bytes written)" % (kind, size, memory_bound, 200 * size))
            for ext in SMALL_INPUT_ROADS:
                rows = {name: [] for name, _ in runners}
                for _ in range(args.repeat):
                    for name, tool in runners:
                        out = os.path.join(workdir, "%s.%s.%s" % (kind, name, ext))
                        ok, wall, cpu, _, err = measure(["/usr/bin/time", "-f", "maxrss %M", tool, "convert", src,
                                                          out])
                        found = re.findall(r"maxrss (\d+)", err)
                        written = os.path.getsize(out) if ok and os.path.exists(out) else -1
                        rows[name].append((wall, cpu, int(found[-1]) / 1024 if found else -1, written))
                for name, samples in rows.items():
                    wall, cpu, peak, written = (statistics.median(r[k] for r in samples) for k in range(4))
                    # On a busy machine the wall time is the machine's: the
                    # CPU time stands beside it.
                    flags = "".join(mark for mark, over in (("t", wall >= 10), ("m", peak >= memory_bound),
                                                            ("w", written >= 200 * size), ("x", written < 0)) if over)
                    print("  %-4s %-8s wall %6.2f s  cpu %6.2f s  peak %7.1f MB  out %10d (%6.1f x)%s" %
                          (ext, name, wall, cpu, peak, written, written / size, "  !" + flags if flags else ""),
                          flush=True)


HOSTILE_SHAPES = ("name-shared", "kern2-overlap", "ufo-split", "gpos-shared", "kern3-gpos", "svg-names", "cmap13",
                  "zip-overlap")
KOREAN_FONTS = ("/usr/share/fonts/truetype/unfonts-extra/UnJamoBatang.ttf",
                "/usr/share/fonts/truetype/unfonts-extra/UnPen.ttf",
                "/usr/share/fonts/truetype/unfonts-extra/UnTaza.ttf")


def tree_bytes(path):
    """The bytes of a file, or of every file in a folder (a UFO)."""
    if not os.path.isdir(path):
        return os.path.getsize(path)
    return sum(os.path.getsize(os.path.join(root, name)) for root, _, names in os.walk(path) for name in names)


def hostile_shapes_bench(args):
    """The eight shapes of hostile_shapes.py and the Korean fonts of
    fonts-unfonts-extra, read as the window's list reads them (kestrel-dev
    load) and converted to every road: median wall and CPU s, peak MB and
    output bytes against the bound (see the module text)."""
    script = os.path.join(os.path.dirname(BENCH), "hostile_shapes.py")
    with tempfile.TemporaryDirectory() as workdir:
        sources = []
        kinds = dict(line.split() for line in subprocess.run(
            ["/usr/bin/python3", script, "--list"], check=True, capture_output=True, text=True).stdout.splitlines())
        for kind in HOSTILE_SHAPES:
            src = os.path.join(workdir, "%s.%s" % (kind, kinds[kind]))
            subprocess.run(["/usr/bin/python3", script, kind, src], check=True)
            sources.append((kind, src))
        sources += [(os.path.basename(path), path) for path in KOREAN_FONTS if installed(path)]
        for kind, src in sources:
            size = tree_bytes(src)
            memory_bound = 64 + 200 * size / (1 << 20)
            print("%s: %d bytes (bound: 10 s, %.0f MB, %d bytes written)" % (kind, size, memory_bound, 200 * size),
                  flush=True)
            for road in ("list",) + SMALL_INPUT_ROADS:
                rows = []
                out = os.path.join(workdir, "out." + road)
                for _ in range(args.repeat):
                    command = [args.tool, "load", src] if road == "list" else [args.tool, "convert", src, out]
                    ok, wall, cpu, _, err = measure(["/usr/bin/time", "-f", "maxrss %M"] + command)
                    found = re.findall(r"maxrss (\d+)", err)
                    written = 0 if road == "list" else os.path.getsize(out) if ok and os.path.exists(out) else -1
                    rows.append((wall, cpu, int(found[-1]) / 1024 if found else -1, written if ok else -1))
                wall, cpu, peak, written = (statistics.median(r[k] for r in rows) for k in range(4))
                flags = "".join(mark for mark, over in (("t", cpu >= 10), ("m", peak >= memory_bound),
                                                        ("w", written >= 200 * size), ("x", written < 0)) if over)
                print("  %-4s wall %6.2f s  cpu %6.2f s  peak %7.1f MB  out %10d (%6.1f x)%s" %
                      (road, wall, cpu, peak, written, written / size, "  !" + flags if flags else ""), flush=True)
