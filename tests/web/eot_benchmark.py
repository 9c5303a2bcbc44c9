#!/usr/bin/python3
"""EOT writing benchmark (not run in CI): CPU time of `kestrel-dev convert FONT OUT.eot`.

usage: tests/web/eot_benchmark.py [--runs N] [--face N] KESTREL_DEV [KESTREL_DEV ...] [-- FONT ...]

Runs every given kestrel-dev in turn on each font (so that machine load
hits them alike), RUNS times, and prints the median user+system CPU
seconds of the whole conversion, the .eot size and its SHA-256:
two builds of the MicroType Express compressor that make the same bytes
print the same digest. The head table carries the time of writing, so the
tools run under `faketime` (Debian package faketime) with a fixed clock
when it is installed; without it the digests differ from run to run.
Fonts default to wqy-zenhei face 0 and DejaVu Sans. Build release trees for
meaningful numbers.
"""
import argparse
import hashlib
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

DEFAULT_FONTS = [
    "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
]


def run_once(tool, font, face, out):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    command = [tool, "convert", "--timing"]
    if shutil.which("faketime"):
        command = ["faketime", "-f", "2020-01-01 00:00:00"] + command
    if font.endswith(".ttc"):
        command += ["--face", str(face)]
    proc = subprocess.run(command + [font, out], capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode != 0:
        sys.exit(f"{tool} failed on {font}: {proc.stderr}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    with open(out, "rb") as f:
        data = f.read()
    return cpu, len(data), hashlib.sha256(data).hexdigest()[:16]


def main():
    argv = sys.argv[1:]
    fonts = []
    if "--" in argv:
        at = argv.index("--")
        argv, fonts = argv[:at], argv[at + 1:]
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--face", type=int, default=0)
    parser.add_argument("tools", nargs="+")
    args = parser.parse_args(argv)
    fonts = fonts or DEFAULT_FONTS
    print(f"{'font':24} {'tool':40} {'cpu s':>8} {'bytes':>10}  sha256")
    with tempfile.TemporaryDirectory() as workdir:
        for font in fonts:
            results = {tool: [] for tool in args.tools}
            for _ in range(args.runs):
                for i, tool in enumerate(args.tools):
                    out = os.path.join(workdir, f"{i}.eot")
                    results[tool].append(run_once(tool, font, args.face, out))
            for tool in args.tools:
                rows = results[tool]
                cpu = statistics.median(r[0] for r in rows)
                print(f"{os.path.basename(font):24} {tool[-40:]:40} {cpu:8.2f} {rows[0][1]:10d}  {rows[0][2]}")


if __name__ == "__main__":
    main()
