#!/usr/bin/python3
"""Import/export benchmark of kestrel-dev convert (not run in CI).

usage: tests/tools/bench.py [--kestrel-dev PATH] [--format ttf|otf] [FONT ...]

For each font (a few installed Debian fonts when none are given) runs
`kestrel-dev convert --timing FONT OUT` under /usr/bin/time -v and prints
import and export time per glyph and the peak resident memory. Build a
release tree for meaningful numbers:
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/bench
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

DEFAULT_FONTS = [
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/lato/Lato-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
]


def find_kestrel_dev():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    for sub in ("bench", "release", "asan"):
        path = os.path.join(root, "build", sub, "tests", "tools", "kestrel-dev")
        if os.access(path, os.X_OK):
            return path
    return None


def run(tool, font, fmt, workdir):
    out = os.path.join(workdir, os.path.splitext(os.path.basename(font))[0] + "." + fmt)
    proc = subprocess.run(["/usr/bin/time", "-v", tool, "convert", "--timing", font, out],
                          capture_output=True, text=True)
    values = {}
    for key, pattern in (("glyphs", r"^glyphs (\d+)"), ("import", r"^import-ms ([\d.]+)"),
                         ("export", r"^export-ms ([\d.]+)"),
                         ("rss", r"Maximum resident set size \(kbytes\): (\d+)")):
        m = re.search(pattern, proc.stderr, re.M)
        values[key] = float(m.group(1)) if m else None
    values["ok"] = proc.returncode == 0
    return values


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kestrel-dev", dest="tool", default=find_kestrel_dev())
    parser.add_argument("--format", default="ttf", choices=("ttf", "otf"))
    parser.add_argument("fonts", nargs="*", default=DEFAULT_FONTS)
    args = parser.parse_args()
    if not args.tool:
        sys.exit("no kestrel-dev found; pass --kestrel-dev PATH")
    print(f"{'font':32} {'glyphs':>7} {'import us/glyph':>16} {'export us/glyph':>16} {'peak MB':>8}")
    with tempfile.TemporaryDirectory() as workdir:
        for font in args.fonts:
            v = run(args.tool, font, args.format, workdir)
            name = os.path.basename(font)
            if not v["ok"] or not v["glyphs"]:
                print(f"{name:32} failed")
                continue
            per = lambda ms: f"{1000.0 * ms / v['glyphs']:16.1f}"
            rss = f"{v['rss'] / 1024.0:8.1f}" if v["rss"] else f"{'?':>8}"
            print(f"{name:32} {int(v['glyphs']):7d} {per(v['import'])} {per(v['export'])} {rss}")


if __name__ == "__main__":
    main()
