#!/usr/bin/python3
"""Converts a fixed set of fonts with kestrel-dev and prints one digest per
output, with head's dates and checkSumAdjustment masked (they follow the
clock). Usage: digest.py KESTREL_DEV OUTDIR [FONT ...] (FONTs replace the
fixed set)"""
import hashlib, struct, subprocess, sys, os
dev, outdir = sys.argv[1], sys.argv[2]
os.makedirs(outdir, exist_ok=True)
F = '/usr/share/fonts/'
fonts = [F+'truetype/dejavu/DejaVuSans.ttf', F+'truetype/dejavu/DejaVuSansMono.ttf', F+'truetype/dejavu/DejaVuSerif-Bold.ttf',
 F+'truetype/liberation/LiberationSans-Regular.ttf', F+'truetype/liberation/LiberationMono-Regular.ttf', F+'truetype/lato/Lato-Regular.ttf',
 F+'opentype/urw-base35/NimbusSans-Regular.otf', F+'opentype/urw-base35/StandardSymbolsPS.otf', F+'opentype/urw-base35/URWGothic-Book.otf',
 F+'opentype/cantarell/Cantarell-Regular.otf', F+'opentype/unifont/unifont.otf', F+'truetype/noto/NotoColorEmoji.ttf',
 F+'truetype/noto/NotoSans-Regular.ttf', F+'truetype/noto/NotoSansDevanagari-Regular.ttf', F+'truetype/wqy/wqy-zenhei.ttc']
if len(sys.argv) > 3:
    fonts = sys.argv[3:]
def norm(b):
    if len(b) < 12: return b
    n = struct.unpack('>H', b[4:6])[0]
    b = bytearray(b)
    for i in range(n):
        e = 12 + 16*i
        if b[e:e+4] == b'head':
            off = struct.unpack('>I', b[e+8:e+12])[0]
            b[e+4:e+8] = b'\0'*4
            b[off+8:off+12] = b'\0'*4
            b[off+20:off+36] = b'\0'*16
    return bytes(b)
for f in fonts:
    if not os.path.exists(f): continue
    for ext in ('ttf', 'otf'):
        for opts in ([], ['--no-raw-layout']):
            out = os.path.join(outdir, os.path.basename(f) + ('.nr' if opts else '') + '.' + ext)
            r = subprocess.run([dev, 'convert'] + opts + [f, out], capture_output=True)
            d = hashlib.sha256(norm(open(out,'rb').read())).hexdigest()[:16] if r.returncode == 0 and os.path.exists(out) else 'FAIL%d' % r.returncode
            print(os.path.basename(out), d, flush=True)
