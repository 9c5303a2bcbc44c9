#!/usr/bin/python3
"""Conversion benchmark of kestrel-dev convert against its peers (not run in CI).

usage: tests/tools/bench.py [--kestrel-dev PATH] [--repeat N] [--threads N] [--max-load L | --any-load]
                            [--no-peers] [--format ttf|otf] [--overlap] [FONT[:FACE] ...]
       tests/tools/bench.py --cjk-subsets [--format ttf|otf] [--kestrel-dev PATH] [--repeat N] [--no-peers]
       tests/tools/bench.py --mac [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --layout-xml [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --fea [--chilanka DIR] [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --ufo [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --trace [--kestrel-dev PATH] [--repeat N] [--threads N]
       tests/tools/bench.py --sources [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --outline-matching [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --list-view [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --hinting [--hinter outline|ac] [--kestrel-dev PATH] [--repeat N] [--threads N]
       tests/tools/bench.py --svg [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --tt-hinting [--kestrel-dev PATH] [--repeat N] [--threads N]
       tests/tools/bench.py --effects [--kestrel-dev PATH] [--repeat N] [--threads N]
       tests/tools/bench.py --blend-slider [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --merge-dialog [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --eot [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --class-kerning [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --pinned [--kestrel-dev PATH] [--repeat N] [FONT[:FACE] ...]
       tests/tools/bench.py --composite-budget [--baseline PATH] [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --window-memory [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --picker-memory [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --latin-otf [--kestrel-dev PATH] [--repeat N] [--threads N]
       tests/tools/bench.py --small-inputs [--baseline PATH] [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --peer-roads [--baseline PATH] [--kestrel-dev PATH] [--repeat N] [--no-peers] [NAME ...]
       tests/tools/bench.py --hinted-ttf [--baseline PATH] [--kestrel-dev PATH] [--repeat N] [--no-peers] [NAME ...]
       tests/tools/bench.py --profile [--baseline PATH] [--kestrel-dev PATH] [NAME ...]

With --eot it measures the MicroType Express compressor on fonts under
1 MiB (DejaVu Sans, Liberation Serif, Lato Regular): each is converted to
.eot once, then `kestrel-dev lzcomp` compresses its three blocks again with
the exhaustive search (the bytes of the published encoder) and with the
bounded search the writer uses, taking turns; CPU ms of the compression
alone and compressed bytes, medians of N runs.

With --class-kerning it converts fonts whose kerning is GPOS class kerning
to every road and reports the wall and CPU seconds, the peak memory and the
output size of each (medians of N runs), against the bound of 64 MB + 200 x
the input's size and 10 s: a TrueType font of 10 001 glyphs whose one class
pair kerns every glyph against every glyph, a font of 3 glyphs whose
class ranges run on to glyph 65535, the same listing its subtable 200
times, a font whose lookup holds 4000 distinct class subtables, a UFO of
2000 glyphs whose group pairs have 8 glyph exceptions a glyph, a UFO
whose class matrix (2000 x 21) is too wide for one subtable, a legacy
'kern' class subtable of either format (2 and 3) whose thousand glyphs
kern each other, a GPOS glyph-pair subtable whose thousand first glyphs
all point at one PairSet of a thousand pairs, a GPOS whose 1000 script records share one Script table
of 4000 language systems sharing one LangSys, an SVG font whose twenty
<hkern> lists name 2000 glyphs against 2000, a UFO of 2000 glyphs whose
kerning has every rank, most glyphs against a group (made with fontTools
and by hand by tests/opentype/classkern_check.py), and Junicode Two Beta
Condensed Light Italic to .pfb and .svg.

With --latin-otf it runs the conversions below on two Latin fonts, Tinos
Regular (fonts-croscore) and FreeSans, to .otf: Kestrel against FontForge
and the other peers, taking turns; pin it with taskset to the CPUs the
comparison is meant for (K÷FF is the CPU ratio, the per-round lines give
the wall ratios).

With --small-inputs it checks the bound every input keeps (under 1 MB:
under 10 s, under 64 MB + 200 x its size of memory, under 200 x its size
written) on the fonts of small_inputs.py, which draw far more than they
store: leaves of points repeated at one place (no coordinate byte) drawn by
composites, glyphs of such points alone, leaves of points one unit apart
drawn many times, a kilobyte that draws a big tree, a chain of 24 700
composites each drawing the next twice, and 2000 colour glyphs whose 'COLR'
layers all name one glyph of 2000 points. Each goes to every road (.ttf, .otf,
.woff, .eot, .svg, .pfb, .pfa); per road the median wall and CPU seconds,
peak MB (GNU time) and output size against the bound, with "!" where one is
passed (t: time, m: memory, w: written, x: failed).
With --baseline PATH an earlier kestrel-dev takes turns with it.

With --pinned it converts each font (default FreeSerif, DejaVu Sans and
Noto Sans CJK face 0 to .otf) pinned to one CPU and to two with taskset:
the thread count the converter picks by itself against KESTREL_THREADS=1
on one CPU and =2 on two, taking turns; process CPU and wall seconds.

With --peer-roads it runs the roads where a peer wins or a round cost
instructions, each conversion against its peer and, with --baseline, an
earlier kestrel-dev, taking turns: Type 1 (.pfb) from TeX Gyre Termes,
Nimbus Sans, DejaVu Sans and Liberation Sans, with and without
autohinting (TeX Gyre Termes and Nimbus Sans too: the autohinter still
hints some of their glyphs), and Tinos and FreeSerif without, against
`tx -t1`; .eot of Liberation Sans (the hinted one of fonts-liberation),
DejaVu Sans, Gentium Basic and wqy-zenhei (face 0) against mkeot (which
stores the font as it stands, uncompressed); Liberation Sans, DejaVu
Sans and Gentium Basic to .otf against FontForge; .woff of Tinos
Regular and DejaVu Sans, and with
--cff of Cantarell Regular, Nimbus Sans (without autohinting) and Noto
Sans CJK (face 0 of the collection, taken out with its tables as they
are), against sfnt2woff and fontTools.
Per road the
median process CPU seconds, the instructions of one run on one thread
of Kestrel's (callgrind, which the machine's load does not move) and the
output size; K/this compares Kestrel's CPU seconds with the runner's, the
figure in brackets the instructions. Names given keep the roads of the
fonts whose file names hold one of them.

With --profile it profiles Kestrel on one thread with callgrind (and
--baseline beside it) on the .eot roads of Liberation Sans, DejaVu Sans and
Gentium Basic and the Type 1 roads of DejaVu Sans (with and without
autohinting), TeX Gyre Termes, Nimbus Sans and FreeSerif (without): per road the
instructions, the allocator's share (malloc, free, new and delete), the
share of the functions the road names (the .eot writer's push lists;
memcmp and std::map's tree) with their costliest callers, and the top of
the flat profile. Names given keep the roads whose label holds one.

With --hinted-ttf it runs the TrueType hinting road of .otf sources: each
font is first written as .otf by kestrel-dev (wqy-zenhei and Noto Sans CJK
from face 0 of their collections, DejaVu Sans from its .ttf), then that
.otf goes to a hinted .ttf, by Kestrel, by FontForge (open and generate)
and with --baseline by an earlier kestrel-dev, taking turns; the columns
are those of --peer-roads.

With --list-view it times the conversion list view with 1 000 targets
(`kestrel-gui-dev list-speed`, beside kestrel-dev): a rebuild of the panel
tree with the selection stored and restored, painting one page of the view
while paging through the whole list, and a scroll with a hit test; in icon
and in list mode, medians of N runs.

With --svg it measures reading SVG: Kestrel's import of three SVG fonts
(materialdesignicons-webfont, Roboto-Regular, fontawesome-webfont) against
FontForge opening them, taking turns. Both are CPU time inside the process,
start-up left out: import-cpu-ms of convert --timing (process CPU around the
load) and time.process_time around fontforge.open; "imp/FF" compares these.
The CPU time of a whole `kestrel-dev load` process, start-up and exit
included, stands beside it ("load/FF"); the peak memory of the
load above that of loading a one-glyph SVG font, against the file size; ten
times materialdesignicons (the glyphs repeated under new code points) against
once, by import-cpu-ms (a whole process less a one-glyph load mostly
measured the noise of start-up); and an OpenType font made with fontTools
whose 'SVG ' table holds 4 000 documents (DejaVuSans outlines, two colours
each), its import-ms.

With --hinting it times PostScript autohinting against psautohint --all
--no-flex (NimbusSans, TeX Gyre Heros, Cantarell and 3 000 glyphs of Noto
Sans CJK): per output road the CPU time of convert --strip-hints less that of
the same conversion with --no-autohint, and, as the row "eng", the hinter
alone on one thread (kestrel-dev autohint --timing); --hinter picks the
hinter.

With --tt-hinting it times TrueType hint generation (see tt_hinting_bench):
NimbusSans, TeX Gyre Heros, Linux Libertine and NotoSansCJK face 0 (whole
and its first half) converted to .ttf with and without --no-tt-hinting, the
difference per glyph against ttfautohint run on the unhinted output.

With --effects it times `kestrel-dev effect` runs (see effects_bench): the
CPU time of the effect step alone (effect --timing) and of the whole
process, the process's peak memory, and the resident memory of the fonts
read and at the effect's peak (above that before reading); the blur of
NimbusSans-Regular.otf at radius 50 and 100 (brightness 128) renders, blurs
and traces all 855 glyphs; the blend of Lato Regular and Bold matches every
glyph pair's contours once (against match-blend of the pair, and per glyph
at a quarter, half and all of the glyphs); Weight 50 on Inter's wght 400
instance, Lato Regular and DejaVuSans, each against remove-overlap on it; the merge of DejaVuSans over
wqy-zenhei face 0 at a quarter, half and all of its glyphs.

With --blend-slider it times a slider move in the blend dialog of Lato
Regular and Bold, the Weight dialog and the perspective wheel of Lato
Regular (`kestrel-gui-dev dialog blend|parameter|perspective --moves`,
beside kestrel-dev, offscreen): the preview font built at the new position
and the 64-pixel pangram preview painted, in CPU ms per move (goal 50 ms),
with the load average beside it.
With --merge-dialog it times the merge dialog's rebuild (`kestrel-gui-dev
dialog merge --rebuilds`, beside kestrel-dev, offscreen) of three fonts of
about 3 000 glyphs each: Lato-Regular and the first 3 000 glyphs of
DejaVuSans and DejaVuSerif; process CPU per rebuild (the engine's merge, the
preview's glyph list and its layout) and of the first build, medians of N
runs (goal: a rebuild within 1 s).

With --window-memory it measures the window's resident memory while and
after reading: the real `kestrel` (src/app/kestrel of the build kestrel-dev
comes from, offscreen, its first-run note accepted in a settings folder of
its own) opens the Noto Sans CJK Regular collection (10 faces), then a
folder of links to every .ttf under /usr/share/fonts, then a folder that
mirrors all of /usr/share/fonts with a link per file (every kind the
installed packages hold, companions beside their fonts); once its CPU time
has stood still for 3 s the idle VmRSS and the peak VmHWM (the read's
peak) are read from /proc/PID/status, medians of N runs, beside the goals
(idle: 500 MB, 350 MB and 700 MB; peak of the whole folder: 2 GB).

With --picker-memory it measures the installed-font picker's road the
same way, on an X server with a window manager (tests/tools/xserver-run
--wm): the real `kestrel` opens File -> Add Installed..., every font of the
picker is chosen (Control+A, Return) and read; the peak VmHWM and, once the
CPU time stood still for 3 s, the idle VmRSS (goals: the folder road's,
peak 2 GB, idle 700 MB), then a second run clicks stop 10 s into the read
and gives the seconds until the overlay went (goal: 2 s); medians of N.

With --outline-matching it measures automatic kerning and blending by
contour matching: `kestrel-dev auto-kern` of NimbusSans-Regular.otf over
the 2 704 pairs of A-Z and a-z against FontForge's autoKern on the same
pairs (process CPU, opening the font included; the kerning step alone
beside it), and `kestrel-dev match-blend` of Inter's wght 400 and 600
instances (made with fontTools' instancer): CPU per glyph and peak memory.

With --trace it times the bitmap tracer against potrace (one process each,
the same binary bitmaps): the printable ASCII and Latin-1 glyphs of
DejaVuSans.ttf and NimbusSans-Regular.otf rendered by FreeType in mono at
400 ppem (`kestrel-dev trace` against `potrace -b geojson`), and the ink
masks of NotoColorEmoji's pictures: potrace on the masks against the cost
of tracing them inside `kestrel-dev convert` to .ttf (that conversion's CPU
and wall time less those of the same conversion with --no-trace).

With --fea it times the feature compiler instead (see fea_bench): the CPU
time of compiling a feature file into a font without layout, ours (convert
--fea, less the same conversion with an empty feature file) against
fontTools feaLib's addOpenTypeFeatures (the call alone), taking turns, with
both processes' peak memory; inputs are our layout-fea dumps of Amiri and
NotoSansDevanagari (and of each doubled, for linearity) and, with
--chilanka, the features.fea of the Chilanka sources (the orig tarball's
sources folder, as apt-get source fetches it). It also prints layout-fea
--timing: reading the binary GSUB/GPOS against writing the text.

With --layout-xml it times TTX-style layout XML instead (see
layout_xml_bench): the dump of GSUB and GPOS against `ttx -t GSUB -t GPOS`,
reading ttx's dump into the font and writing it against `ttx -m`, the
memory the document costs above the font's own, and a document twice as
long (every lookup twice) against the plain one.

Without fonts it runs the reference conversions (a small, two mid-sized and
two CJK fonts, the CJK ones from collections). Each conversion is run by
Kestrel and, when installed, by FontForge, by fontTools and (for .otf) by
afdko's `tx -cff +S`, taking turns, N rounds (default 5). tx writes the
subroutinized CFF only: its row is the CFF part of the conversion, not a
whole font. The table gives the medians: wall and CPU seconds, CPU
microseconds per glyph, peak resident memory (GNU time) and KB of it per
glyph, and Kestrel's CPU time over each peer's (CPU time, as wall time
follows the machine's load; with several threads Kestrel's wall time is the
one to compare); below each conversion the ratios of every round and the
load average before and after it. The load average is printed at the start
and the end; a conversion measured above --max-load (default 2) is run
again, up to --load-retries times, --load-wait seconds apart (--any-load
keeps every measurement, for a busy machine). Fonts given on the command
line are converted to --format.

--cjk-subsets converts the first 1 000, 4 000, 16 000 and all 65 535
glyphs of NotoSansCJK-Regular.ttc face 0 (made with pyftsubset --gids) to
--format the same way and prints the spread of Kestrel's CPU microseconds
and peak KB per glyph across the four.

With --overlap it measures overlap removal instead: `kestrel-dev
remove-overlap --timing` against FontForge's removeOverlap (open, select all,
removeOverlap), the CPU time of the removal step alone, taking turns, with
the peak memory of remove-overlap beside that of a plain convert of the same
font (reference fonts: Inter, Karla Italic, wqy-zenhei face 0).

KESTREL_THREADS in the environment (or --threads) sets Kestrel's thread
count. Build a release tree for meaningful numbers:
  cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/rel
The peers are optional: scripts/install-deps.sh --bench installs FontForge.

--ufo measures reading UFO folders instead: the UFOs ufoLib2 writes (with
ufo-extractor) from DejaVuSans.ttf and from face 0 of wqy-zenhei, each read
by `kestrel-dev load` against `ufoLib2.Font.open(lazy=False)` on the same
folder, taking turns: CPU seconds, peak memory, CPU microseconds per KB of
GLIF files, and Kestrel's CPU time over ufoLib2's (the goal is at most 0.1).

--mac measures reading Mac font files instead: DejaVuSans and face 0 of
wqy-zenhei written as .dfont by FontForge, their MacBinary and BinHex forms
(binhex of macutils), each loaded by kestrel-dev load, against the same sfnt
read from a .ttf and against FontForge opening the .dfont; the BinHex rows
give the decoding rate (text bytes per extra CPU second over the .dfont).
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

F = "/usr/share/fonts/"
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


def find_kestrel_dev():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    for sub in ("rel", "bench", "release", "asan"):
        path = os.path.join(root, "build", sub, "tests", "tools", "kestrel-dev")
        if os.access(path, os.X_OK):
            return path
    return None


def measure(command, env=None):
    """Runs the command; returns (ok, wall s, cpu s, peak RSS kB, stderr)."""
    start = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    stderr = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    return (proc.returncode == 0, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss,
            stderr.decode("utf-8", "replace"))


class Tool:
    def __init__(self, name, command, output=None):
        self.name = name
        self.command = command  # (src, face, out) -> argv
        self.output = output or (lambda out: out)  # the file the command writes for `out`


def find_tx():
    """afdko's tx (Debian's afdko-bin keeps it out of PATH)."""
    for path in (shutil.which("tx"), "/usr/libexec/afdko/tx"):
        if path and os.access(path, os.X_OK):
            return path
    return None


def tools(args, workdir, ext):
    result = [Tool("Kestrel", lambda src, face, out: [args.tool, "convert", "--timing"] +
                   ([] if face is None else ["--face", str(face)]) + [src, out])]
    if args.peers and shutil.which("fontforge"):
        ff_script = os.path.join(workdir, "ff.py")
        with open(ff_script, "w") as f:
            f.write(FONTFORGE_SCRIPT)
        # Each peer's script is bound by its own name: a lambda reads its
        # variables when it runs, after the loop below has moved on.
        result.append(Tool("FontForge", lambda src, face, out: ["fontforge", "-quiet", "-lang=py", "-script",
                                                               ff_script, src, "-" if face is None else str(face),
                                                               out]))
    if args.peers:
        ft_script = os.path.join(workdir, "ft.py")
        with open(ft_script, "w") as f:
            f.write(FONTTOOLS_SCRIPT)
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


def glyph_count(src, face):
    try:
        from fontTools.ttLib import TTFont
        return TTFont(src, fontNumber=-1 if face is None else face, lazy=True)["maxp"].numGlyphs
    except Exception:
        return None


PEERS = ("FontForge", "fontTools", "tx")
PEER_LABEL = {"FontForge": "K÷FF", "fontTools": "K÷fT", "tx": "K÷tx"}


def load_text():
    return " ".join(f"{v:.2f}" for v in os.getloadavg())


def balloon_takes_freed_pages():
    """Whether a virtual machine's balloon takes free page reports (feature
    bit 5): Kestrel then keeps to 4 KB pages, and a program run just before
    that freed much memory leaves cold pages behind for the next one."""
    driver = "/sys/bus/virtio/drivers/virtio_balloon"
    try:
        devices = [d for d in os.listdir(driver) if d.startswith("virtio")]
    except OSError:
        return False
    for device in devices:
        try:
            with open(os.path.join(driver, device, "features")) as f:
                bits = f.read().strip()
        except OSError:
            continue
        if len(bits) > 5 and bits[5] == "1":
            return True
    return False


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
            if not os.path.exists(src):
                print(f"{os.path.basename(src)}: not installed")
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
        for font in LAYOUT_XML:
            if not os.path.exists(font):
                print(f"{os.path.basename(font)}: not installed")
                continue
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


HINTING_FONTS = [
    "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
    "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf",
    "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
    "cjk-subset",  # 3 000 glyphs of NotoSansCJK-Regular.ttc face 0, made with pyftsubset
]
CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"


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
            if not os.path.exists(src):
                print(f"{os.path.basename(src)}: not installed")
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


def instructions(command, env=None):
    """Instructions the command executes (valgrind's callgrind), a measure
    the machine's load does not move; None without valgrind."""
    if not shutil.which("valgrind"):
        return None
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    m = re.search(rb"Collected : (\d+)", proc.stderr)
    return int(m.group(1)) if m and proc.returncode == 0 else None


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
            if not os.path.exists(src):
                print(f"{os.path.basename(src)}: not installed")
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
        script = os.path.join(workdir, "fealib.py")
        with open(script, "w") as f:
            f.write(FEALIB_SCRIPT)
        strip = os.path.join(workdir, "strip.py")
        with open(strip, "w") as f:
            f.write("import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\n"
                    "for t in ('GSUB', 'GPOS', 'GDEF'):\n    if t in f: del f[t]\nf.save(sys.argv[2])\n")
        inputs = []  # (label, base font, feature file, folder)
        print(f"{'font':30} {'read bin s':>10} {'write fea s':>11} {'fea MB':>7}", flush=True)
        for font in FEA_FONTS:
            if not os.path.exists(font):
                print(f"{os.path.basename(font)}: not installed")
                continue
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


def overlap_bench(args, conversions, env):
    """Overlap removal: Kestrel against FontForge, the removal step's CPU
    time (medians of alternate runs) and Kestrel's peak memory against a
    plain convert of the same font."""
    print(f"{'font':40} {'glyphs':>6} {'K ms':>8} {'K us/g':>7} {'FF ms':>8} {'K÷FF':>5} "
          f"{'K MB':>7} {'convert MB':>10}", flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        script = os.path.join(workdir, "ffo.py")
        with open(script, "w") as f:
            f.write(FONTFORGE_OVERLAP_SCRIPT)
        fontforge = args.peers and shutil.which("fontforge")
        for src, face, ext in conversions:
            if not os.path.exists(src):
                print(f"{os.path.basename(src)}: not installed")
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
        script = os.path.join(workdir, "ffk.py")
        with open(script, "w") as f:
            f.write(FONTFORGE_AUTOKERN)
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
            ff = os.path.join(work, "dfont.py")
            with open(ff, "w") as f:
                f.write(FONTFORGE_DFONT)
            subprocess.run(["fontforge", "-quiet", "-lang=py", "-script", ff, src, face, dfont], check=True,
                           capture_output=True)
            ttf = os.path.join(work, name + ".ttf")
            ft = os.path.join(work, "sfnt.py")
            with open(ft, "w") as f:
                f.write(FONTTOOLS_SFNT)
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
        writer = os.path.join(work, "write.py")
        with open(writer, "w") as f:
            f.write(UFO_WRITE)
        opener = os.path.join(work, "open.py")
        with open(opener, "w") as f:
            f.write(UFOLIB2_OPEN)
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


def trace_bench(args, env):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "outline"))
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
LATO = (F + "truetype/lato/Lato-Regular.ttf", F + "truetype/lato/Lato-Bold.ttf")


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


def first_glyphs(font, count, path):
    """The font cut to its first COUNT glyphs (fontTools' subsetter, names kept)."""
    from fontTools import subset
    from fontTools.ttLib import TTFont
    f = TTFont(font, fontNumber=0)
    options = subset.Options()
    options.glyph_names = True
    options.notdef_outline = True
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=f.getGlyphOrder()[:count])
    subsetter.subset(f)
    f.save(path)
    return path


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


def blend_slider_bench(args):
    gui = os.path.join(os.path.dirname(args.tool), "kestrel-gui-dev")
    pangram = "The quick brown fox jumps over the lazy dog"
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    dialogs = [("blend, Lato Regular/Bold", ["blend", LATO[0], LATO[1]]),
               ("one-slider (Weight), Lato Regular", ["parameter", "weight", LATO[0]]),
               ("perspective wheel, Lato Regular", ["perspective", LATO[0]])]
    with tempfile.TemporaryDirectory() as workdir:
        for label, command in dialogs:
            medians, worst = [], []
            for _ in range(args.repeat):
                out = subprocess.run([gui, "dialog"] + command + ["--size", "64", "--text", pangram, "--moves", "20",
                                                                  "-o", os.path.join(workdir, "dialog.png")],
                                     capture_output=True, text=True, check=True, env=env).stdout
                m = re.search(r"^slider-move-cpu-ms median ([0-9.]+) max ([0-9.]+)", out, re.M)
                medians.append(float(m.group(1)))
                worst.append(float(m.group(2)))
            load = os.getloadavg()[0]
            print(f"{label} slider move, 64 px pangram: {statistics.median(medians):.2f} ms CPU"
                  f" (median of {args.repeat} runs of 20 moves; slowest move {max(worst):.2f} ms; goal 50 ms;"
                  f" load {load:.1f})", flush=True)


def merge_dialog_bench(args):
    gui = os.path.join(os.path.dirname(args.tool), "kestrel-gui-dev")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory() as workdir:
        fonts = [LATO[0]] + [first_glyphs(F + f"truetype/dejavu/{name}.ttf", 3000, os.path.join(workdir, name + ".ttf"))
                             for name in ("DejaVuSans", "DejaVuSerif")]
        rows = []
        for _ in range(args.repeat):
            out = subprocess.run([gui, "dialog", "merge"] + fonts + ["--rebuilds", "5", "-o",
                                 os.path.join(workdir, "merge.png")], capture_output=True, text=True, check=True,
                                 env=env).stdout
            value = lambda key: float(re.search(rf"^{key}:? ([0-9.e+-]+)", out, re.M).group(1))
            rows.append((value("first-build-cpu-ms"), value("rebuild-cpu-ms"), value("glyphs")))
        first, rebuild, glyphs = (statistics.median(column) for column in zip(*rows))
        print(f"merge dialog, 3 fonts ({', '.join(os.path.basename(f) for f in fonts)}), {glyphs:.0f} merged glyphs: "
              f"first build {first:.1f} ms CPU, rebuild {rebuild:.1f} ms CPU (goal 1000)", flush=True)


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


def sources_main(args):
    """Reading MWF sources and Vellum photo-fonts written by the test
    fixture scripts: MWF from wqy-zenhei face 0 (CPU microseconds a glyph)
    and DejaVuSans with one and with two masters (each master of the
    two-master file against the one-master file), and a .vlm of every CBDT
    picture of NotoColorEmoji against decoding the same PNG files alone."""
    here = os.path.dirname(os.path.abspath(__file__))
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


WINDOW_MEMORY_CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"


def idle_memory(command, env, settle=3.0, limit=600.0):
    """Starts the command, waits until it takes less than a tenth of a core
    for `settle` seconds (the window's refresh timer, an open box's blinking
    cursor take a little meanwhile), returns (VmRSS MB, VmHWM MB, seconds to
    idle) and ends it."""
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    start = time.monotonic()
    try:
        samples, still = [], start
        while time.monotonic() - start < limit:
            time.sleep(0.5)
            if proc.poll() is not None:
                raise RuntimeError(f"{command[0]} ended early ({proc.returncode})")
            with open(f"/proc/{proc.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            now = time.monotonic()
            samples.append((now, int(fields[11]) + int(fields[12])))
            old = [(t, c) for t, c in samples if t <= now - settle]
            if old and samples[-1][1] - old[-1][1] < settle * 10:
                still = old[-1][0]
                break
        with open(f"/proc/{proc.pid}/status") as f:
            status = f.read()
        kb = lambda key: int(re.search(rf"^{key}:\s+(\d+) kB", status, re.M).group(1))
        return kb("VmRSS") / 1024, kb("VmHWM") / 1024, still - start
    finally:
        proc.kill()
        proc.wait()


def mirror_font_folder(tmp):
    """Mirrors /usr/share/fonts under tmp/all with a link per file (every
    kind the installed packages hold, companions beside their fonts) and
    links every .ttf into tmp/ttf; returns (all, count of files, ttf, count
    of .ttf)."""
    folder = os.path.join(tmp, "ttf")
    os.makedirs(folder)
    everything = os.path.join(tmp, "all")
    count = files_linked = 0
    for root, _, files in os.walk("/usr/share/fonts"):
        mirror = os.path.join(everything, os.path.relpath(root, "/usr/share/fonts"))
        os.makedirs(mirror, exist_ok=True)
        for name in sorted(files):
            os.symlink(os.path.join(root, name), os.path.join(mirror, name))
            files_linked += 1
            if name.lower().endswith(".ttf"):
                count += 1
                os.symlink(os.path.join(root, name), os.path.join(folder, f"{count:04d}-{name}"))
    return everything, files_linked, folder, count


def kestrel_of(args):
    kestrel = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(args.tool))), "src", "app", "kestrel")
    if not os.access(kestrel, os.X_OK):
        sys.exit(f"no {kestrel}")
    return kestrel


def accepted_settings(tmp):
    """A settings folder under tmp in which the first-run note was accepted;
    the environment of an offscreen run of the window that uses it."""
    config = os.path.join(tmp, "config", "Marwick")
    os.makedirs(config)
    with open(os.path.join(config, "Kestrel4.conf"), "w") as f:
        f.write("[General]\nnoteAccepted=1\n")
    return dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(tmp, "config"))


def window_memory_bench(args):
    kestrel = kestrel_of(args)
    with tempfile.TemporaryDirectory() as tmp:
        env = accepted_settings(tmp)
        everything, files_linked, folder, count = mirror_font_folder(tmp)
        # (label, path, idle goal MB, peak goal MB or None)
        cells = [("CJK collection, 10 faces", WINDOW_MEMORY_CJK, 500, None),
                 (f"folder of {count} .ttf", folder, 350, None),
                 (f"all {files_linked} font files", everything, 700, 2048)]
        print(f"{'input':28} {'idle MB':>8} {'goal':>6} {'peak MB':>8} {'goal':>6} {'to idle s':>10}")
        for label, path, idle_goal, peak_goal in cells:
            if not os.path.exists(path):
                print(f"{label:28} skipped: {path} is missing")
                continue
            rows = [idle_memory([kestrel, path], env, limit=1800.0) for _ in range(args.repeat)]
            med = [statistics.median(column) for column in zip(*rows)]
            peak = f"{peak_goal:6d}" if peak_goal else f"{'-':>6}"
            print(f"{label:28} {med[0]:8.0f} {idle_goal:6d} {med[1]:8.0f} {peak} {med[2]:10.1f}", flush=True)


# One run of the picker's road: the read of every installed font took about
# 100 s on an idle machine and several minutes on a loaded one; a run that
# takes longer than this has hung and is reported as such.
PICKER_RUN_LIMIT = 1200


def picker_memory_bench(args):
    kestrel = kestrel_of(args)
    here = os.path.dirname(os.path.abspath(__file__))
    xserver = os.path.join(here, "xserver-run")
    check = os.path.join(here, "..", "app", "busy_check.py")

    def run(extra):
        with tempfile.TemporaryDirectory() as tmp:
            try:
                out = subprocess.run([xserver, "--wm", "--screen", "1280x800x24", "--", "/usr/bin/python3", check,
                                      "add-installed", kestrel, os.path.join(tmp, "config"),
                                      os.path.join(tmp, "shot.png"), *extra], capture_output=True, text=True,
                                     timeout=PICKER_RUN_LIMIT).stdout
            except subprocess.TimeoutExpired as e:
                out = (e.stdout or b"").decode(errors="replace") + f"\nno end within {PICKER_RUN_LIMIT} s\n"
        found = lambda key: re.search(rf"^{key} ([0-9.]+)", out, re.M)
        value = lambda key: float(found(key).group(1)) if found(key) else float("nan")
        if not found("peak MB") or (extra and not found("stopped after")):
            print(out.strip())
        return value

    print(f"{'road':30} {'fonts':>6} {'read s':>7} {'peak MB':>8} {'goal':>6} {'idle MB':>8} {'goal':>6} "
          f"{'stop s':>7} {'goal':>5}")
    rows = []
    for _ in range(args.repeat):
        read = run([])
        # Stopped ten seconds into the read: the seconds from the click on
        # the stop button to the overlay gone.
        stopped = run(["10"])
        rows.append((read("rows"), read("read s"), read("peak MB"), read("idle MB"), stopped("stopped after")))
    med = [statistics.median(column) for column in zip(*rows)]
    print(f"{'picker, every installed font':30} {med[0]:6.0f} {med[1]:7.1f} {med[2]:8.0f} {2048:6d} {med[3]:8.0f} "
          f"{700:6d} {med[4]:7.1f} {2:5d}", flush=True)
    # The folder road over the same fonts, for comparison (offscreen).
    with tempfile.TemporaryDirectory() as tmp:
        env = accepted_settings(tmp)
        everything, files_linked, _, _ = mirror_font_folder(tmp)
        rows = [idle_memory([kestrel, everything], env, limit=float(PICKER_RUN_LIMIT)) for _ in range(args.repeat)]
        med = [statistics.median(column) for column in zip(*rows)]
        print(f"{'folder road, all font files':30} {files_linked:6d} {med[2]:7.1f} {med[1]:8.0f} {2048:6d} "
              f"{med[0]:8.0f} {700:6d} {'-':>7} {'-':>5}", flush=True)


def list_view_bench(args):
    gui = os.path.join(os.path.dirname(args.tool), "kestrel-gui-dev")
    print(f"{'mode':6} {'rebuild ms':>11} {'page ms':>8} {'hit us':>7}")
    for mode in ("icon", "list"):
        rows = []
        for _ in range(args.repeat):
            out = subprocess.run([gui, "list-speed", "1000", "--mode", mode], capture_output=True, text=True,
                                 check=True).stdout
            value = lambda key: float(re.search(rf"^{key} ([0-9.e+-]+)", out, re.M).group(1))
            rows.append((value("rebuild ms"), value("page paint ms"), value("scroll and hit test us")))
        med = [statistics.median(column) for column in zip(*rows)]
        print(f"{mode:6} {med[0]:11.2f} {med[1]:8.2f} {med[2]:7.2f}", flush=True)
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
        one = os.path.join(workdir, "one.svg")
        with open(one, "w") as f:
            f.write(ONE_GLYPH_SVG)
        base = [kestrel_load(one) for _ in range(args.repeat)]
        base_cpu, base_rss = median_of(base, 0), median_of(base, 1)
        print(f"start-up: load of a one-glyph SVG font {base_cpu * 1000:.1f} ms CPU, peak {base_rss / 1024:.1f} MB")
        ff_script = os.path.join(workdir, "ffopen.py")
        with open(ff_script, "w") as f:
            f.write(FONTFORGE_OPEN_SCRIPT)
        have_ff = subprocess.run(["/usr/bin/python3", "-c", "import fontforge"], capture_output=True).returncode == 0
        print(f"{'font':32} {'KB':>6} {'load ms':>8} {'imp ms':>7} {'FF ms':>8} {'imp/FF':>6} {'load/FF':>7} "
              f"{'peak MB':>8} {'over base':>9} {'/size':>6}", flush=True)
        for src in SVG_FONTS:
            if not os.path.exists(src):
                print(f"{os.path.basename(src)}: not installed")
                continue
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
        for font in EOT_FONTS:
            if not os.path.exists(font):
                print(f"{os.path.basename(font)}: not installed")
                continue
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


JUNICODE = "/usr/share/fonts/opentype/junicode/JunicodeTwoBeta-CondensedLightItalic.otf"
CLASS_KERNING_CHECK = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "opentype",
                                   "classkern_check.py")
REPEATS_FIXTURE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "opentype",
                               "repeats_fixture.py")


def input_bytes(path):
    """The bytes of a font file, or of every file in a font folder (a UFO)."""
    if not os.path.isdir(path):
        return os.path.getsize(path)
    return sum(os.path.getsize(os.path.join(folder, name)) for folder, _, names in os.walk(path) for name in names)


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
            if not os.path.exists(font):
                print(f"{os.path.basename(font)}: not installed")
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
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "small_inputs.py")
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
    (F + "truetype/liberation/LiberationSans-Regular.ttf", "eot", [], "mkeot"),
    (F + "truetype/dejavu/DejaVuSans.ttf", "eot", [], "mkeot"),
    (F + "truetype/gentium-basic/GenBasR.ttf", "eot", [], "mkeot"),
    (F + "truetype/wqy/wqy-zenhei.ttc:0", "eot", [], "mkeot"),
    (F + "truetype/liberation2/LiberationSans-Regular.ttf", "otf", [], "fontforge"),
    (F + "truetype/dejavu/DejaVuSans.ttf", "otf", [], "fontforge"),
    (F + "truetype/gentium-basic/GenBasR.ttf", "otf", [], "fontforge"),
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


def face_file(src, workdir):
    """The source as one sfnt file: a collection's face ("PATH:N") written
    out with its tables' bytes unchanged (fontTools copies tables it does
    not open); any other file as it is."""
    path, _, face = src.partition(":")
    if not face:
        return path
    out = os.path.join(workdir, f"{os.path.splitext(os.path.basename(path))[0]}-{face}.otf")
    if not os.path.exists(out):
        subprocess.run(["/usr/bin/python3", "-c", "import sys; from fontTools.ttLib import TTFont; "
                        "TTFont(sys.argv[1], fontNumber=int(sys.argv[2]), lazy=True).save(sys.argv[3])",
                        path, face, out], check=True)
    return out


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


def peer_roads_bench(args, roads=None, counted=None):
    """Kestrel against the peer of each road (and --baseline), CPU seconds
    taking turns, callgrind instructions on one thread, output bytes."""
    runners = [("kestrel", args.tool)] + ([("base", args.baseline)] if args.baseline else [])
    one_thread = dict(os.environ, KESTREL_THREADS="1")
    print(f"{'road':52} {'runner':9} {'cpu s':>7} {'instr. M':>9} {'bytes':>9} {'K/this':>14}", flush=True)
    with tempfile.TemporaryDirectory() as workdir:
        for src, ext, options, peers in roads if roads is not None else PEER_ROADS:
            if roads is None and args.fonts and not any(f in os.path.basename(src) for f in args.fonts):
                continue
            label = f"{os.path.basename(src)} -> .{ext}{' ' + ' '.join(options) if options else ''}"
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


# (source, ext, Kestrel's options, functions whose share is shown) of
# --profile: the .eot writer's push lists, and Type 1 with and without
# autohinting, where a flat profile led by memcmp and a map walk was seen.
PROFILE_ROADS = [
    (F + "truetype/liberation/LiberationSans-Regular.ttf", "eot", [],
     ("appendPushInstructions", "pushInstructionsSize", "rebuiltSize")),
    (F + "truetype/dejavu/DejaVuSans.ttf", "eot", [], ("appendPushInstructions", "pushInstructionsSize", "rebuiltSize")),
    (F + "truetype/gentium-basic/GenBasR.ttf", "eot", [], ("appendPushInstructions", "pushInstructionsSize", "rebuiltSize")),
    (F + "truetype/dejavu/DejaVuSans.ttf", "pfb", ["--no-autohint"], ("memcmp", "_Rb_tree")),
    (F + "truetype/dejavu/DejaVuSans.ttf", "pfb", [], ("memcmp", "_Rb_tree")),
    (PEER_ROADS_TERMES, "pfb", ["--no-autohint"], ("memcmp", "_Rb_tree")),
    (F + "opentype/urw-base35/NimbusSans-Regular.otf", "pfb", ["--no-autohint"], ("memcmp", "_Rb_tree")),
    (F + "truetype/freefont/FreeSerif.ttf", "pfb", ["--no-autohint"], ("memcmp", "_Rb_tree")),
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--layout-xml", action="store_true", help="time TTX-style layout XML against ttx")
    parser.add_argument("--fea", action="store_true", help="time the feature compiler against feaLib")
    parser.add_argument("--chilanka", default=None, help="the Chilanka sources folder (with --fea)")
    parser.add_argument("--kestrel-dev", dest="tool", default=find_kestrel_dev())
    parser.add_argument("--repeat", type=int, default=None,
                        help="rounds (default 5 for conversions, 3 for the other benchmarks)")
    parser.add_argument("--threads", type=int, default=None, help="KESTREL_THREADS for Kestrel's runs")
    parser.add_argument("--no-peers", dest="peers", action="store_false")
    parser.add_argument("--format", default="otf", choices=("ttf", "otf"))
    parser.add_argument("--overlap", action="store_true", help="benchmark overlap removal instead")
    parser.add_argument("--mac", action="store_true", help="reading Mac font files (see above)")
    parser.add_argument("--hinting", action="store_true",
                        help="PostScript autohinting CPU time against psautohint")
    parser.add_argument("--hinter", default=None, choices=("outline", "ac"),
                        help="the PostScript autohinter with --hinting (default: the converter's)")
    parser.add_argument("--tt-hinting", action="store_true",
                        help="TrueType hint generation CPU time against ttfautohint (see above)")
    parser.add_argument("--outline-matching", action="store_true", help="auto-kern and match-blend (see above)")
    parser.add_argument("--svg", action="store_true", help="reading SVG fonts and 'SVG ' tables (see above)")
    parser.add_argument("--ufo", action="store_true", help="reading UFO folders against ufoLib2 (see above)")
    parser.add_argument("--trace", action="store_true", help="the bitmap tracer against potrace (see above)")
    parser.add_argument("--sources", action="store_true", help="reading MWF and Vellum sources (see above)")
    parser.add_argument("--list-view", action="store_true", help="the list view with 1 000 targets (see above)")
    parser.add_argument("--effects", action="store_true", help="kestrel-dev effect runs (see above)")
    parser.add_argument("--blend-slider", action="store_true", help="a slider move in the blend, one-slider and perspective dialogs (see above)")
    parser.add_argument("--cjk-subsets", action="store_true",
                        help="conversions of 1k, 4k, 16k and 64k glyphs of NotoSansCJK face 0 (see above)")
    parser.add_argument("--max-load", type=float, default=2.0,
                        help="conversions measured above this load average are run again (default 2)")
    parser.add_argument("--load-retries", type=int, default=3, help="how often (default 3)")
    parser.add_argument("--load-wait", type=float, default=30.0, help="seconds to wait before a repeat")
    parser.add_argument("--any-load", dest="max_load", action="store_const", const=0.0,
                        help="keep every measurement whatever the load (finishes on a busy machine)")
    parser.add_argument("--merge-dialog", action="store_true", help="the merge dialog's rebuild (see above)")
    parser.add_argument("--eot", action="store_true", help="the MicroType Express compressor's searches (see above)")
    parser.add_argument("--class-kerning", action="store_true", help="class kerning on every road (see above)")
    parser.add_argument("--pinned", action="store_true",
                        help="conversions pinned to one and two CPUs, own thread count against a fixed one")
    parser.add_argument("--composite-budget", action="store_true",
                        help="CFF to .ttf of NotoSansCJK face 0, one thread (see composite_budget_bench)")
    parser.add_argument("--baseline", default=None,
                        help="an earlier kestrel-dev to take turns with (with --composite-budget or --small-inputs)")
    parser.add_argument("--small-inputs", action="store_true",
                        help="fonts that draw far more than they store, to every road (see above)")
    parser.add_argument("--window-memory", action="store_true",
                        help="the window's resident memory after reading (see above)")
    parser.add_argument("--picker-memory", action="store_true",
                        help="the installed-font picker's road: peak, idle and stop (see above)")
    parser.add_argument("--hinted-ttf", action="store_true",
                        help="an .otf to a hinted .ttf against FontForge (see above)")
    parser.add_argument("--peer-roads", action="store_true",
                        help="the roads a peer wins against Kestrel (see above)")
    parser.add_argument("--profile", action="store_true",
                        help="callgrind profiles of the .eot and Type 1 roads (see above)")
    parser.add_argument("--latin-otf", action="store_true",
                        help="Tinos Regular and FreeSans to .otf against the peers (see above)")
    parser.add_argument("fonts", nargs="*")
    args = parser.parse_args()
    conversion = not any((args.list_view, args.mac, args.ufo, args.sources, args.layout_xml, args.svg, args.trace,
                          args.outline_matching, args.fea, args.effects, args.overlap, args.hinting,
                          args.tt_hinting, args.merge_dialog, args.eot, args.pinned,
                          args.composite_budget, args.window_memory, args.class_kerning, args.small_inputs,
                          args.picker_memory))
    if args.repeat is None:
        # The picker's road takes minutes a run.
        args.repeat = 1 if args.picker_memory else 5 if conversion else 3
    if not args.tool:
        sys.exit("no kestrel-dev found; pass --kestrel-dev PATH")
    if args.composite_budget:
        return composite_budget_bench(args)
    if args.hinted_ttf:
        return hinted_ttf_bench(args)
    if args.peer_roads:
        return peer_roads_bench(args)
    if args.profile:
        return profile_bench(args)
    if args.small_inputs:
        return small_inputs_bench(args)
    if args.list_view:
        return list_view_bench(args)
    if args.window_memory:
        return window_memory_bench(args)
    if args.picker_memory:
        return picker_memory_bench(args)
    if args.blend_slider:
        return blend_slider_bench(args)
    if args.mac:
        mac_main(args)
        return
    if args.ufo:
        ufo_main(args)
        return
    if args.sources:
        sources_main(args)
        return
    if args.layout_xml:
        return layout_xml_bench(args)
    if args.svg:
        return svg_bench(args)
    if args.trace:
        env = dict(os.environ)
        if args.threads is not None:
            env["KESTREL_THREADS"] = str(args.threads)
        return trace_bench(args, env)
    if args.outline_matching:
        env = dict(os.environ)
        if args.threads is not None:
            env["KESTREL_THREADS"] = str(args.threads)
        return outline_matching_bench(args, env)
    if args.fea:
        return fea_bench(args)
    if args.merge_dialog:
        return merge_dialog_bench(args)
    if args.eot:
        return eot_bench(args)
    if args.class_kerning:
        return class_kerning_bench(args)
    if args.pinned:
        fonts = [(path, int(face) if face else None)
                 for path, _, face in (spec.partition(":") for spec in args.fonts)] or PINNED_FONTS
        return pinned_bench(args, fonts)
    if args.effects:
        env = dict(os.environ)
        if args.threads is not None:
            env["KESTREL_THREADS"] = str(args.threads)
        return effects_bench(args, env)
    conversions = OVERLAP_REFERENCE if args.overlap else LATIN_OTF if args.latin_otf else REFERENCE
    if args.fonts:
        conversions = []
        for entry in args.fonts:
            path, _, face = entry.partition(":")
            conversions.append((path, int(face) if face else None, args.format))
    env = dict(os.environ)
    if args.threads is not None:
        env["KESTREL_THREADS"] = str(args.threads)
    if args.overlap:
        overlap_bench(args, conversions, env)
        return
    if args.hinting:
        hinting_bench(args, env)
        return
    if args.tt_hinting:
        tt_hinting_bench(args, env)
        return
    if args.cjk_subsets:
        cjk_subsets_bench(args, env)
        return

    conversion_bench(args, conversions, env)

if __name__ == "__main__":
    main()
