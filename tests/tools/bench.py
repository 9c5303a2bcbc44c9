#!/usr/bin/python3
# The entry point of the benchmark cells: the options below and main(); the
# cells live in benchcells/ beside this file, by what they measure:
#   common.py       running and measuring (finding tools, timing a command,
#                   shared fonts); no cell
#   conversions.py  conversions against the peers, CJK subsets, overlap
#                   removal, pinned CPUs, the roads a peer wins
#   hinting.py      PostScript and TrueType hinting, hinted .ttf
#   readers.py      readers, writers and their budgets (layout XML, .fea, Mac,
#                   UFO, sources, SVG, EOT, composites, small inputs)
#   outlines.py     the tracer, effects, auto-kerning and match-blend
#   window.py       the window, its dialogs and the picker (memory, timing)
#   kerning.py      class kerning on every road
# A new cell: one function in the module of its kind, its option in main().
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
       tests/tools/bench.py --colour-stalls [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --selection-memory [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --latin-otf [--kestrel-dev PATH] [--repeat N] [--threads N]
       tests/tools/bench.py --small-inputs [--baseline PATH] [--kestrel-dev PATH] [--repeat N]
       tests/tools/bench.py --hostile-shapes [--kestrel-dev PATH] [--repeat N]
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

With --hostile-shapes it checks the same bound on the eight shapes of
hostile_shapes.py, small inputs whose offsets, shared records or repeated
entries describe far more than they store ('name' records sharing one
string, overlapping 'kern' format 2 rows, a UFO group split into columns,
glyph-pair subtables sharing one PairSet, a 'kern' format 3 matrix beside
GPOS, an SVG font of one glyph name 20 000 times, a format 13 'cmap', a zip
whose entries share one stored font), and on UnJamoBatang, UnPen and UnTaza
(fonts-unfonts-extra): each is read as the window's list reads it
(kestrel-dev load, road "list") and converted to every road; per road the
median wall and CPU seconds, peak MB and output size, with "!" where one
passes the bound (t: CPU time, m: memory, w: written, x: failed).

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

With --selection-memory it runs the window test that reads the two Noto
Serif CJK collections (10 faces), selects them all with Ctrl+A and clears
the selection with a click where no font is, and reports the resident
memory before the selection, at most while its fonts are read, and after
it is cleared (goal: back to the idle level, at most 700 MB).

With --picker-memory it measures the installed-font picker's road the
same way, on an X server with a window manager (tests/tools/xserver-run
--wm): the real `kestrel` opens File -> Add Installed..., every font of the
picker is chosen (Control+A, Return) and read; the peak VmHWM and, once the
CPU time stood still for 3 s, the idle VmRSS (goals: the folder road's,
peak 2 GB, idle 700 MB), then a second run clicks stop 10 s into the read
and gives the seconds until the overlay went (goal: 2 s); medians of N.

With --colour-stalls it converts DejaVu Sans with two COLR layers added on
each of its glyphs (tests/app/convert_fixtures.py colr) to OpenType TT with
the real `kestrel` on an X server with a window manager, pinging the window
as the manager does (_NET_WM_PING): the longest wait for an answer over the
whole conversion and, in a second run stopped 8 s after the SVG companion
is written, over the run and the seconds from the click on the stop button
to the overlay gone (goals: 2 s); medians of N (default 1).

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
import os
import sys

from benchcells.common import find_kestrel_dev, measure
from benchcells.conversions import (
    LATIN_OTF, OVERLAP_REFERENCE, PINNED_FONTS, REFERENCE, cjk_subsets_bench, conversion_bench, overlap_bench,
    peer_roads_bench, pinned_bench, profile_bench)
from benchcells.hinting import hinted_ttf_bench, hinting_bench, tt_hinting_bench
from benchcells.readers import (
    composite_budget_bench, eot_bench, fea_bench, hostile_shapes_bench, layout_xml_bench, mac_main,
    small_inputs_bench, sources_main, svg_bench, ufo_main)
from benchcells.outlines import effects_bench, outline_matching_bench, trace_bench
from benchcells.window import (
    blend_slider_bench, colour_stalls_bench, list_view_bench, merge_dialog_bench, picker_memory_bench,
    selection_memory_bench, window_memory_bench)
from benchcells.kerning import class_kerning_bench

# The tests measure a command as the cells do, through bench.measure.
__all__ = ["main", "measure"]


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
    parser.add_argument("--hostile-shapes", action="store_true",
                        help="small inputs that describe far more than they store, and Korean fonts (see above)")
    parser.add_argument("--window-memory", action="store_true",
                        help="the window's resident memory after reading (see above)")
    parser.add_argument("--picker-memory", action="store_true",
                        help="the installed-font picker's road: peak, idle and stop (see above)")
    parser.add_argument("--colour-stalls", action="store_true",
                        help="a large COLR font's companions: the window unanswered, and Stop (see above)")
    parser.add_argument("--selection-memory", action="store_true",
                        help="Select All over two CJK collections, then cleared: memory before, during, after")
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
                          args.picker_memory, args.colour_stalls, args.hostile_shapes, args.selection_memory))
    if args.repeat is None:
        # The picker's road takes minutes a run.
        args.repeat = (1 if args.picker_memory or args.colour_stalls or args.selection_memory
                       else 5 if conversion else 3)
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
    if args.hostile_shapes:
        return hostile_shapes_bench(args)
    if args.list_view:
        return list_view_bench(args)
    if args.window_memory:
        return window_memory_bench(args)
    if args.picker_memory:
        return picker_memory_bench(args)
    if args.colour_stalls:
        return colour_stalls_bench(args)
    if args.selection_memory:
        return selection_memory_bench(args)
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
