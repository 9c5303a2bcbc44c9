"""Benchmark, not a test: the WOFF writer (kestrel-dev sfnt-to-woff) against
sfnt2woff of woff-tools on the same fonts, time and output size.

usage: woff_benchmark.py KESTREL_DEV [FONT...]

Each side runs three times; the best time counts. Prints one line per font
and the ratios kestrel / sfnt2woff (below 1: kestrel faster or smaller).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

DEFAULT_FONTS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts-font-awesome/fonts/fontawesome-webfont.ttf",
    "/usr/share/javascript/mathjax/fonts/HTML-CSS/TeX/otf/MathJax_Main-Regular.otf",
    "/usr/share/fonts/opentype/unifont/unifont.otf",
    "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf",
]


def best_time(command):
    best = None
    for _ in range(3):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    if len(sys.argv) < 2 or not shutil.which("sfnt2woff"):
        sys.exit("usage: woff_benchmark.py KESTREL_DEV [FONT...]  (needs sfnt2woff: apt install woff-tools)")
    dev = sys.argv[1]
    fonts = sys.argv[2:] or [f for f in DEFAULT_FONTS if os.path.exists(f)]
    total = {"ours": 0.0, "theirs": 0.0, "ours_size": 0, "theirs_size": 0}
    with tempfile.TemporaryDirectory() as folder:
        print("%-40s %10s %10s %10s %10s" % ("font", "kestrel s", "sfnt2woff s", "kestrel B", "sfnt2woff B"))
        for font in fonts:
            copy = os.path.join(folder, "input.ttf")
            shutil.copyfile(font, copy)
            ours = os.path.join(folder, "ours.woff")
            theirs = copy[:-4] + ".woff"  # sfnt2woff writes beside its input
            ours_time = best_time([dev, "sfnt-to-woff", copy, ours])
            theirs_time = best_time(["sfnt2woff", copy])
            ours_size, theirs_size = os.path.getsize(ours), os.path.getsize(theirs)
            print("%-40s %10.3f %10.3f %10d %10d" % (os.path.basename(font), ours_time, theirs_time, ours_size,
                                                     theirs_size))
            total["ours"] += ours_time
            total["theirs"] += theirs_time
            total["ours_size"] += ours_size
            total["theirs_size"] += theirs_size
    print("time ratio kestrel/sfnt2woff %.2f, size ratio %.4f" %
          (total["ours"] / total["theirs"], total["ours_size"] / total["theirs_size"]))


main()
