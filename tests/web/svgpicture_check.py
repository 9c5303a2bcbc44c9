#!/usr/bin/python3
"""Compares SVG pictures with what `kestrel-dev svg-picture` writes back.

usage: svgpicture_check.py KESTREL_DEV (FILE.svg | FOLDER | PACKAGE.tgz)... [--every N] [--jobs N]

Each picture is read and written back through the layer writer; rsvg-convert
renders the original and the copy (through the original's viewBox) at 256 px.
A picture passes when the covered pixels agree (intersection over union at
least 0.98) and the colours differ by at most 2 % on average over the covered
pixels. Pictures with gradients compare coverage only (they are painted in
their average colour); pictures with masks, text or style sheets are skipped
and counted. Prints one line per failure and a summary; exits 1 on failures.
"""

import concurrent.futures
import os
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import zlib

SIZE = 256
MIN_IOU = 0.98
MAX_COLOUR = 0.02


def decode_png(data):
    """RGBA rows of an 8-bit RGBA, non-interlaced PNG (what rsvg-convert writes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 6, "unexpected PNG form"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = prev[x]
            c = prev[x - 4] if x >= 4 else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return rows


def render(svg_path, png_path):
    subprocess.run(["rsvg-convert", "-w", str(SIZE), "-h", str(SIZE), "-o", png_path, svg_path],
                   check=True, capture_output=True, timeout=600)
    with open(png_path, "rb") as f:
        return decode_png(f.read())


def root_box(text):
    """The viewBox of the root element, or one made from its width and height."""
    m = re.search(r"<svg\b[^>]*>", text)
    root = m.group(0) if m else ""
    vb = re.search(r'viewBox\s*=\s*["\']([^"\']+)["\']', root)
    if vb:
        return vb.group(1)
    w = re.search(r'\bwidth\s*=\s*["\']([\d.]+)', root)
    h = re.search(r'\bheight\s*=\s*["\']([\d.]+)', root)
    return "0 0 %s %s" % (w.group(1) if w else "100", h.group(1) if h else "100")


def compare(rows_a, rows_b, colour):
    inter = union = 0
    diff = 0.0
    for ra, rb in zip(rows_a, rows_b):
        for x in range(0, len(ra), 4):
            ca, cb = ra[x + 3] >= 128, rb[x + 3] >= 128
            if ca or cb:
                union += 1
                if ca and cb:
                    inter += 1
                if colour:
                    diff += sum(abs(ra[x + k] * ra[x + 3] - rb[x + k] * rb[x + 3]) for k in range(3)) / (3 * 255 * 255)
    iou = inter / union if union else 1.0
    return iou, (diff / union if union else 0.0)


def check_one(dev, name, text, work):
    """None when the picture passes, 'skip:<why>' when skipped, else the failure."""
    if re.search(r"<(mask|text|style)\b", text):
        return "skip:masks, text or style sheets"
    gradients = "Gradient" in text
    base = os.path.join(work, re.sub(r"[^A-Za-z0-9_.-]", "_", name))
    src, out = base + ".in.svg", base + ".out.svg"
    with open(src, "w", encoding="utf-8") as f:
        f.write(text)
    r = subprocess.run([dev, "svg-picture", src, out], capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        return "svg-picture failed: " + (r.stderr.strip().splitlines() or [""])[-1]
    with open(out, encoding="utf-8") as f:
        written = f.read()
    written = written.replace("<svg ", '<svg viewBox="%s" width="%d" height="%d" ' % (root_box(text), SIZE, SIZE), 1)
    with open(out, "w", encoding="utf-8") as f:
        f.write(written)
    try:
        try:
            a = render(src, base + ".a.png")
        except subprocess.CalledProcessError:
            # Sprite sheets (symbols only) and the like draw nothing by themselves.
            return "skip:the original cannot be rendered"
        b = render(out, base + ".b.png")
    except subprocess.CalledProcessError as e:
        return "rsvg-convert failed: " + e.stderr.decode(errors="replace").strip()
    finally:
        for p in (src, out):
            os.remove(p)
    for p in (base + ".a.png", base + ".b.png"):
        if os.path.exists(p):
            os.remove(p)
    iou, colour = compare(a, b, not gradients)
    if iou < MIN_IOU or colour > MAX_COLOUR:
        return "IoU %.4f, colour difference %.2f %%" % (iou, 100 * colour)
    return None


def pictures(args, every):
    items = []
    for arg in args:
        if arg.endswith(".tgz") or arg.endswith(".tar.gz"):
            with tarfile.open(arg) as tar:
                for m in sorted(tar.getmembers(), key=lambda m: m.name):
                    if m.isfile() and m.name.endswith(".svg"):
                        items.append((m.name, tar.extractfile(m).read().decode("utf-8", errors="replace")))
        elif os.path.isdir(arg):
            for root, _, files in os.walk(arg):
                for f in sorted(files):
                    if f.endswith(".svg"):
                        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as fh:
                            items.append((os.path.join(root, f), fh.read()))
        else:
            with open(arg, encoding="utf-8", errors="replace") as fh:
                items.append((arg, fh.read()))
    return items[::every]


def main():
    argv = sys.argv[1:]
    every, jobs = 1, 4
    if "--every" in argv:
        i = argv.index("--every")
        every = int(argv[i + 1])
        del argv[i:i + 2]
    if "--jobs" in argv:
        i = argv.index("--jobs")
        jobs = int(argv[i + 1])
        del argv[i:i + 2]
    if len(argv) < 2:
        print(__doc__)
        return 2
    dev = argv[0]
    items = pictures(argv[1:], every)
    failures, skipped, checked = [], {}, 0
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            futures = {pool.submit(check_one, dev, name, text, work): name for name, text in items}
            for fut in concurrent.futures.as_completed(futures):
                try:
                    result = fut.result()
                except Exception as e:  # a tool that hangs or dies fails that picture only
                    result = "%s: %s" % (type(e).__name__, e)
                if result is None:
                    checked += 1
                elif result.startswith("skip:"):
                    skipped[result[5:]] = skipped.get(result[5:], 0) + 1
                else:
                    failures.append((futures[fut], result))
    for name, why in sorted(failures):
        print("FAIL %s: %s" % (name, why))
    print("pictures %d, passed %d, failed %d, skipped %s" % (len(items), checked, len(failures),
                                                            skipped or 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
