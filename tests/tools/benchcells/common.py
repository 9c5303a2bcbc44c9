"""Running and measuring: finding the tools, timing a command, the fonts
several cells share."""
import os
import re
import shutil
import subprocess
import sys
import time

# bench.py, whose place the paths of the cells start from.
BENCH = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "bench.py")


F = "/usr/share/fonts/"


def find_kestrel_dev():
    root = os.path.dirname(os.path.dirname(os.path.dirname(BENCH)))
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


def installed(path):
    """Whether the font is there; a cell passes over one that is not, with a line."""
    if os.path.exists(path):
        return True
    print(f"{os.path.basename(path)}: not installed")
    return False


def script_file(folder, name, text):
    """Writes `text` to the file `name` in `folder` (a peer's script, a fixture); returns its path."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def find_tx():
    """afdko's tx (Debian's afdko-bin keeps it out of PATH)."""
    for path in (shutil.which("tx"), "/usr/libexec/afdko/tx"):
        if path and os.access(path, os.X_OK):
            return path
    return None


def glyph_count(src, face):
    try:
        from fontTools.ttLib import TTFont
        return TTFont(src, fontNumber=-1 if face is None else face, lazy=True)["maxp"].numGlyphs
    except Exception:
        return None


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
CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"


def instructions(command, env=None):
    """Instructions the command executes (valgrind's callgrind), a measure
    the machine's load does not move; None without valgrind."""
    if not shutil.which("valgrind"):
        return None
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    m = re.search(rb"Collected : (\d+)", proc.stderr)
    return int(m.group(1)) if m and proc.returncode == 0 else None
LATO = (F + "truetype/lato/Lato-Regular.ttf", F + "truetype/lato/Lato-Bold.ttf")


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


def kestrel_of(args):
    kestrel = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(args.tool))), "src", "app", "kestrel")
    if not os.access(kestrel, os.X_OK):
        sys.exit(f"no {kestrel}")
    return kestrel


def input_bytes(path):
    """The bytes of a font file, or of every file in a font folder (a UFO)."""
    if not os.path.isdir(path):
        return os.path.getsize(path)
    return sum(os.path.getsize(os.path.join(folder, name)) for folder, _, names in os.walk(path) for name in names)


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
