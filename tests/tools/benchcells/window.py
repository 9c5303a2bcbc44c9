"""The window under Xvfb or offscreen: the list view, dialog sliders, the
merge dialog, resident memory after reading, the installed-font picker, a
large colour font's companions (how long the window goes unanswered)."""
import os
import re
import statistics
import subprocess
import tempfile
import time

from .common import BENCH, F, LATO, first_glyphs, kestrel_of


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
    here = os.path.dirname(BENCH)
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


def selection_memory_bench(args):
    """Select All over two Noto Serif CJK collections (10 faces) by a real
    Ctrl+A, then a click that clears the selection: the window test that
    drives it prints the resident memory before, at most during, and after."""
    tests = os.path.join(os.path.dirname(os.path.dirname(args.tool)), "app", "kestrel_window_tests")
    if not os.access(tests, os.X_OK):
        print(f"selection memory skipped: no {tests}")
        return
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", KESTREL_PRINT_FIGURES="1")
    rows = []
    for _ in range(args.repeat):
        out = subprocess.run([tests, "--gtest_filter=SelectionMemory.*"], capture_output=True, text=True,
                             env=env).stdout
        m = re.search(r"^selection memory MB: idle ([0-9.]+) during ([0-9.]+) after ([0-9.]+)", out, re.M)
        if not m:
            print(out.strip())
            return
        rows.append(tuple(float(v) for v in m.groups()))
    idle, during, after = (statistics.median(column) for column in zip(*rows))
    print(f"Select All over 2 Noto Serif CJK collections (10 faces), then cleared: before {idle:.0f} MB, "
          f"during {during:.0f} MB, after {after:.0f} MB (goal: after <= 700 MB; median of {args.repeat}; "
          f"load {os.getloadavg()[0]:.1f})", flush=True)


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


# The conversion of the colour font below takes about a minute on a quiet
# machine; one that takes longer than this has hung.
COLOUR_RUN_LIMIT = 900


def colour_stalls_bench(args):
    """DejaVu Sans with two COLR layers on each of its glyphs (about 6 200,
    0.85 MB) to OpenType TT under Xvfb with a window manager, the window
    pinged as the manager pings it: the longest wait for an answer over the
    whole conversion, and, stopped 8 s after the SVG companion is written
    (the sbix pictures are drawn then), the seconds from the click on the
    stop button to the overlay gone. Goal: 2 s for both."""
    kestrel = kestrel_of(args)
    here = os.path.dirname(BENCH)
    xserver = os.path.join(here, "xserver-run")
    check = os.path.join(here, "..", "app", "busy_check.py")
    fixtures = os.path.join(here, "..", "app", "convert_fixtures.py")

    with tempfile.TemporaryDirectory() as fonts:
        font = os.path.join(fonts, "Colr.ttf")
        subprocess.run(["/usr/bin/python3", fixtures, "colr", F + "truetype/dejavu/DejaVuSans.ttf", font], check=True)

        def run(extra):
            with tempfile.TemporaryDirectory() as tmp:
                out = os.path.join(tmp, "out")
                os.makedirs(out)
                try:
                    text = subprocess.run([xserver, "--wm", "--screen", "1280x800x24", "--", "/usr/bin/python3", check,
                                           "colour-stalls", kestrel, os.path.join(tmp, "config"), out,
                                           os.path.join(tmp, "shot.png"), font, *extra], capture_output=True,
                                          text=True, timeout=COLOUR_RUN_LIMIT).stdout
                except subprocess.TimeoutExpired as e:
                    text = (e.stdout or b"").decode(errors="replace") + f"\nno end within {COLOUR_RUN_LIMIT} s\n"
            found = lambda key: re.search(rf"^{key} ([0-9.]+)", text, re.M)
            if not found("longest unanswered"):
                print(text.strip())
            return lambda key: float(found(key).group(1)) if found(key) else float("nan")

        rows = []
        for _ in range(args.repeat):
            whole = run([])
            stopped = run(["8"])
            rows.append((whole("converted after"), whole("longest unanswered"), stopped("longest unanswered"),
                         stopped("stopped after")))
    med = [statistics.median(column) for column in zip(*rows)]
    print(f"{'road':34} {'convert s':>9} {'unanswered s':>12} {'goal':>5} {'until stop s':>12} {'stop s':>7} {'goal':>5}")
    print(f"{'COLR v0 DejaVu Sans -> .ttf':34} {med[0]:9.1f} {med[1]:12.1f} {2:5d} {med[2]:12.1f} {med[3]:7.1f} {2:5d}",
          flush=True)
