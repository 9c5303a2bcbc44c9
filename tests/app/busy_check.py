#!/usr/bin/python3
"""Drives the real program on an X server with a window manager, as a user
would: real key presses and pointer clicks through xdotool, screenshots
through ImageMagick's import. Run inside tests/tools/xserver-run --wm.

  busy_check.py convert KESTREL CONFIG OUT SHOT FONT...
      converts the fonts to every profile (Convert's shortcut) and prints per
      profile "profile P files N" and "errorbox yes|no".
  busy_check.py stop-convert KESTREL CONFIG OUT SHOT FONT...
      reads the FONTs (a long read: prints "overlay while reading yes|no"),
      starts their conversion to the web-font kit, clicks the overlay's stop button
      while the writer works and prints "stopped after S", the files left
      ("tmp N", "partial kits N") and whether the window answers a key
      afterwards ("answers yes|no").
  busy_check.py stop-read KESTREL CONFIG SHOT FOLDER
      reads the folder from the command line, clicks stop once the overlay
      shows and prints "stopped after S" and "answers yes|no".
  busy_check.py stop-add-folder KESTREL CONFIG SHOT FOLDER SECONDS
      opens File -> Add Folder... with a click on the menu and keys, types
      FOLDER in the dialog and presses Return (its completer list is open
      then), clicks stop once, SECONDS after the overlay showed, and prints
      "completer yes|no" (the list was open at Return), "left open N" (the
      dialog's windows still on the screen while reading), "reading at click
      yes|no", "stopped after S",
      "errorbox yes|no" and "answers yes|no".
  busy_check.py convert-at-once KESTREL CONFIG SHOT FOLDER
      reads FOLDER from the command line (fonts enough that the package
      cache lets most go), then Convert (Control+G): the "Destination
      Folder" dialog asks, "out" (beside FOLDER) is typed and Return
      pressed; prints "targets N" (the files in FOLDER), "overlay after S"
      (from Return to the end of the screen grab that shows the stop button), "dialog gone yes|no"
      (at that moment), clicks stop at once and prints "stopped after S",
      "written W" (the files in out) and "read again R" (the fonts read
      again from their files during the conversion, from the program's
      debug lines), then "answers yes|no".
  busy_check.py select-all KESTREL CONFIG SHOT FONT
      reads FONT (a collection of large faces, most of which the package
      cache lets go), then Select All (Control+A); clicks the File menu at
      once and prints "menu after S" (from the click to its list on the
      screen) and "reads at menu N" (fonts read again by then), then, once
      no font has been read again for a few seconds, "reads in all N" (all read
      again after the key) and "most reads of a face N" (the program's own
      debug lines, per face).
  busy_check.py stop-companions KESTREL CONFIG OUT SHOT FONT
      reads FONT (a colour font) and converts it to OpenType TT: once its
      own file is written and the colour companions are being written,
      clicks stop and prints "stopped after S", "errorbox yes|no", "left N"
      (the files in OUT) and "answers yes|no".
  busy_check.py colour-stalls KESTREL CONFIG OUT SHOT FONT [SECONDS]
      reads FONT (a colour font) and converts it to OpenType TT while the
      window is pinged as a window manager pings it (_NET_WM_PING, every
      50 ms, one at a time); prints "longest unanswered S" (the longest
      wait for an answer) and, once the overlay is gone, "converted after
      S". With SECONDS, clicks stop that long after the SVG companion is
      written (the sbix pictures are drawn by then) and prints "stopped
      after S" (from the click to the overlay gone) instead.
  busy_check.py add-installed KESTREL CONFIG SHOT [SECONDS]
      File -> Add Installed... (Control+Alt+O), every font of the picker
      (Control+A in its list) and Return; prints "read s" (from Return to
      the overlay gone), "rows N" (the fonts listed, from the program's
      debug lines), "peak MB" (the program's VmHWM) and, once its CPU time
      stands still, "idle MB" (VmRSS). With SECONDS, clicks stop that long
      after the overlay showed instead and prints "stopped after S".
  busy_check.py dialog KESTREL CONFIG SHOT BADFILE escape|return|click
      reads a file the program refuses; the error box that follows is closed
      with the key or a click on its OK button: "closed yes|no".

SHOT is a screenshot taken at the telling moment (for a person to look at).
"""

import os
import subprocess
import sys
import time

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from window_check import xdotool  # noqa: E402

TITLE = "Kestrel 4"
# The stop button's picture: a disc of this grey, 24 pixels across.
STOP_GREY = (120, 120, 120)
STOP_SIZE = 24


def environment(config):
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = config
    env["QT_QPA_PLATFORM"] = "xcb"
    # The program's own debug lines ("loading: ..." for a font read again
    # from its file) tell what it read when; Qt's own stay off.
    env["QT_LOGGING_RULES"] = "kestrel.app.debug=true"
    env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
    # libxkbcommon-x11 reads its key map names with strndup past their end,
    # which the strict string check counts as an overflow: not ours.
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "strict_string_checks=0"
    return env


def write_settings(config, **values):
    folder = os.path.join(config, "Marwick")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Kestrel4.conf"), "w") as f:
        f.write("[General]\nnoteAccepted=1\n")
        for key, value in values.items():
            f.write("%s=%s\n" % (key, value))


def find_window(title):
    found = xdotool("search", "--onlyvisible", "--name", "^%s$" % title)
    return found.split()[0] if found else ""


def wait_for_window(title, seconds):
    end = time.time() + seconds
    while time.time() < end:
        window = find_window(title)
        if window:
            return window
        time.sleep(0.2)
    return ""


def wait_until_gone(title, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if not find_window(title):
            return True
        time.sleep(0.1)
    return False


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
    return Image.open(path)


def window_sums(mask, n):
    table = numpy.pad(mask.astype(numpy.int32).cumsum(0).cumsum(1), ((1, 0), (1, 0)))
    return table[n:, n:] - table[:-n, n:] - table[n:, :-n] + table[:-n, :-n]


def stop_button(image):
    """The centre of the stop button on the screen, or None: the 24-pixel
    squares holding about as many pixels of its grey as the picture (not a
    plain grey area) and the white of its cross."""
    rgb = numpy.asarray(image.convert("RGB")).astype(numpy.int16)
    n = STOP_SIZE
    grey = window_sums(numpy.abs(rgb - numpy.array(STOP_GREY)).max(axis=2) <= 3, n)
    white = window_sums(rgb.min(axis=2) >= 240, n)
    found = (grey >= 120) & (grey <= 200) & (white >= 12)
    if not found.any():
        return None
    best = grey * found
    ys, xs = numpy.nonzero(best == best.max())
    return (int(xs.mean()) + n // 2, int(ys.mean()) + n // 2)


def wait_for_stop_button(shot, seconds):
    end = time.time() + seconds
    while time.time() < end:
        at = stop_button(screenshot(shot))
        if at:
            return at
        time.sleep(0.1)
    return None


def wait_for_no_stop_button(shot, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if not stop_button(screenshot(shot)):
            return True
    return False


def key(window, *keys):
    xdotool("windowactivate", "--sync", window)
    xdotool("key", "--clearmodifiers", *keys)


def click(at):
    xdotool("mousemove", "--sync", str(at[0]), str(at[1]))
    xdotool("click", "1")


def start(kestrel, config, args, cwd=None):
    log = open(os.path.join(config, "kestrel.log"), "w")
    program = subprocess.Popen([kestrel, "-qwindowgeometry", "1000x700+0+0", *args], env=environment(config),
                               stdout=log, stderr=subprocess.STDOUT, cwd=cwd)
    return program, log


def finish(program, config, log):
    if program.poll() is None:
        program.kill()
    program.wait()
    log.flush()
    with open(os.path.join(config, "kestrel.log")) as f:
        tail = f.read()[-2000:]
    if tail.strip():
        print("program output:")
        print(tail)


def answers(window):
    """Whether the program answers a key: Add Files (Control+O) opens its
    dialog, and Escape closes it."""
    key(window, "ctrl+o")
    dialog = wait_for_window("Add Files", 30)
    if not dialog:
        return False
    key(dialog, "Escape")
    return wait_until_gone("Add Files", 10)


def files_in(folder):
    out = []
    for root, _, names in os.walk(folder):
        out += [os.path.join(root, n) for n in names]
    return out


# Files each profile writes per font, by profile position.
PROFILE_FILES = {0: 1, 1: 1, 3: 6, 5: 4, 6: 2}


def convert(kestrel, config, out, shot, fonts):
    for profile, per_font in PROFILE_FILES.items():
        folder = os.path.join(out, str(profile))
        os.makedirs(folder, exist_ok=True)
        write_settings(config, defaultProfile=profile, defaultDestination=3, destinationFolder=folder,
                       defaultOrganize=0, overwriteDestination=1)
        program, log = start(kestrel, config, fonts)
        try:
            window = wait_for_window(TITLE, 120)
            if not window:
                print("no window")
                return 1
            expected = per_font * len(fonts)
            end = time.time() + 240
            asked = 0.0
            # Convert is refused while the reading batch runs: asked again
            # until the files come (overwriting, so a second run adds none).
            # A refused ask costs nothing, a late one the rest of the wait.
            while time.time() < end:
                done = [f for f in files_in(folder) if not f.endswith(".tmp")]
                if len(done) >= expected:
                    break
                if find_window("Error"):
                    break
                if time.time() - asked > 3:
                    key(window, "ctrl+g")
                    asked = time.time()
                time.sleep(0.3)
            # The conversion's end, a moment after its last file is in
            # place, is where a box would open.
            time.sleep(1)
            box = find_window("Error")
            screenshot(shot)
            names = sorted(os.path.basename(f) for f in files_in(folder))
            print("profile %d files %d" % (profile, len([n for n in names if not n.endswith(".tmp")])))
            print("written", " ".join(names))
            print("errorbox", "yes" if box else "no")
        finally:
            finish(program, config, log)
    return 0


def stop_convert(kestrel, config, out, shot, fonts):
    write_settings(config, defaultProfile=3, defaultDestination=3, destinationFolder=out, defaultOrganize=0,
                   overwriteDestination=0)
    program, log = start(kestrel, config, fonts)
    try:
        window = wait_for_window(TITLE, 120)
        if not window:
            print("no window")
            return 1
        # Files that take long to read: the overlay comes after about a
        # second.
        print("overlay while reading", "yes" if wait_for_stop_button(shot + ".reading.png", 30) else "no")
        if not wait_for_no_stop_button(shot + ".read.png", 600):
            print("reading did not end")
            return 1
        key(window, "ctrl+g")
        at = wait_for_stop_button(shot + ".converting.png", 120)
        if not at:
            print("no overlay while converting")
            return 1
        # Inside the first writer, not before it.
        time.sleep(1.5)
        stop_and_report(at, shot)
        files = files_in(out)
        print("tmp", len([f for f in files if f.endswith(".tmp")]))
        kits = {}
        for f in files:
            base = os.path.basename(f)
            kits.setdefault(base.split(".")[0], []).append(base)
        print("partial kits", len([k for k, v in kits.items() if len(v) != 6]))
        print("answers", "yes" if answers(window) else "no")
        return 0
    finally:
        finish(program, config, log)


def stop_and_report(at, shot):
    """Clicks the stop button at `at` and prints how long the overlay took
    to go, and whether an error box came after it."""
    click(at)
    clicked = time.time()
    gone = wait_for_no_stop_button(shot, 60)
    print("stopped after %.1f" % (time.time() - clicked) if gone else "stopped after never")
    time.sleep(1)
    box = find_window("Error")
    if box:
        screenshot(shot + ".errorbox.png")
    print("errorbox", "yes" if box else "no")


def stop_read(kestrel, config, shot, folder):
    write_settings(config)
    program, log = start(kestrel, config, [folder])
    try:
        window = wait_for_window(TITLE, 120)
        if not window:
            print("no window")
            return 1
        at = wait_for_stop_button(shot + ".reading.png", 60)
        if not at:
            print("no overlay while reading")
            return 1
        time.sleep(1)
        stop_and_report(at, shot)
        print("answers", "yes" if answers(window) else "no")
        return 0
    finally:
        finish(program, config, log)


def window_geometry(window):
    geometry = xdotool("getwindowgeometry", "--shell", window)
    values = dict(line.split("=") for line in geometry.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def wait_for_new_active_window(known, seconds):
    end = time.time() + seconds
    while time.time() < end:
        active = xdotool("getactivewindow").strip()
        if active and active not in known:
            return active
        time.sleep(0.2)
    return ""


def mapped_windows():
    return set(xdotool("search", "--onlyvisible", "--name", "").split())


# The folder dialog's name field has the focus: the name typed there opens
# its completer list, which is still open when Return is pressed. Answers
# whether the list was open, and the windows shown before Return.
def type_path_and_return(name, shot, delay=150):
    before = mapped_windows()
    xdotool("type", "--delay", str(delay), name)
    time.sleep(1.5)
    screenshot(shot + ".typed.png")
    shown = mapped_windows()
    completer = bool(shown - before)
    xdotool("key", "Return")
    return completer, shown


def stop_add_folder(kestrel, config, shot, folder, seconds):
    write_settings(config)
    # The dialog opens in the program's working folder, which holds only the
    # folder to read: its name is a few keys, where a whole path was keys
    # enough for a loaded machine to lose one and leave a path that names
    # another folder (a run once read /usr/bin). A lost key now leaves a
    # name that doesn't exist, or none, which chooses the working folder
    # around the fonts.
    folder = folder.rstrip("/")
    program, log = start(kestrel, config, [], cwd=os.path.dirname(folder))
    name = os.path.basename(folder)
    try:
        window = wait_for_window(TITLE, 120)
        if not window:
            print("no window")
            return 1
        time.sleep(1)
        initial = mapped_windows()
        xdotool("windowactivate", "--sync", window)
        # "File" is the menu bar's first title, at the window's top left.
        x, y, _, _ = window_geometry(window)
        click((x + 18, y + 10))
        time.sleep(1)
        # Its second entry is Add Folder....
        xdotool("key", "Down", "Down", "Return")
        dialog = wait_for_new_active_window({window}, 30)
        if not dialog:
            screenshot(shot + ".menu.png")
            print("no folder dialog")
            return 1
        time.sleep(1)
        completer, shown = type_path_and_return(name, shot)
        at = wait_for_stop_button(shot + ".reading.png", 20)
        # On a loaded machine a typed key can be lost: the dialog then says
        # the folder does not exist. Its box is closed and the name typed
        # again, more slowly each time, up to three times. A dialog that has
        # gone took the name: its read is slow to show, and keys typed now
        # would go to the main window.
        for attempt in range(1, 4):
            if at:
                break
            if dialog not in mapped_windows():
                at = wait_for_stop_button(shot + ".reading.png", 120)
                break
            screenshot(shot + ".not-found.png")
            for box in mapped_windows() - shown:
                key(box, "Return")
            time.sleep(1)
            xdotool("windowactivate", "--sync", dialog)
            xdotool("key", "ctrl+a")
            print("typed again")
            completer, shown = type_path_and_return(name, shot, 150 * (attempt + 1))
            at = wait_for_stop_button(shot + ".reading.png", 120 if attempt == 3 else 30)
        print("completer", "yes" if completer else "no")
        if not at:
            print("no overlay while reading")
            return 1
        # The dialog and everything it opened are gone once the read runs.
        print("left open", len(mapped_windows() - initial))
        time.sleep(seconds)
        # Still reading: the click lands on the stop button, not on the
        # list of a read that has ended.
        at = stop_button(screenshot(shot + ".before-click.png"))
        print("reading at click", "yes" if at else "no")
        if not at:
            return 1
        stop_and_report(at, shot)
        print("answers", "yes" if answers(window) else "no")
        return 0
    finally:
        finish(program, config, log)


def debug_lines(config, lead):
    """How many lines of the program's output so far begin with `lead`."""
    with open(os.path.join(config, "kestrel.log"), errors="replace") as f:
        return sum(1 for line in f if line.startswith(lead))


def convert_at_once(kestrel, config, shot, folder):
    # Destination mode 0: a folder is asked for at each conversion; .ttf.
    write_settings(config, defaultProfile=1, defaultDestination=0, defaultOrganize=0, overwriteDestination=0)
    folder = folder.rstrip("/")
    out = os.path.join(os.path.dirname(folder), "out")
    os.makedirs(out, exist_ok=True)
    targets = len(files_in(folder))
    print("targets", targets)
    # The dialog opens in the working folder, which holds the output
    # folder: its name is a few keys (see stop_add_folder).
    program, log = start(kestrel, config, [folder], cwd=os.path.dirname(folder))
    try:
        window = wait_for_window(TITLE, 120)
        if not window:
            print("no window")
            return 1
        if not wait_for_stop_button(shot + ".reading.png", 60):
            print("no overlay while reading")
            return 1
        if not wait_for_no_stop_button(shot + ".read.png", 900):
            print("reading did not end")
            return 1
        time.sleep(1)
        before = debug_lines(config, "kestrel.app: loading:")
        key(window, "ctrl+g")
        dialog = wait_for_window("Destination Folder", 30)
        if not dialog:
            screenshot(shot + ".no-dialog.png")
            print("no folder dialog")
            return 1
        xdotool("windowactivate", "--sync", dialog)
        time.sleep(1)
        xdotool("type", "--delay", "150", "out")
        time.sleep(1)
        xdotool("key", "Return")
        returned = time.time()
        at = None
        end = returned + 120
        while time.time() < end and not at:
            image = screenshot(shot)
            # The screen was grabbed by now: the time it took to find the
            # button in the picture is not the program's.
            grabbed = time.time()
            at = stop_button(image)
        if not at:
            print("no overlay while converting")
            return 1
        print("overlay after %.2f" % (grabbed - returned))
        print("dialog gone", "no" if find_window("Destination Folder") else "yes")
        stop_and_report(at, shot + ".stopped.png")
        time.sleep(1)
        print("written", len(files_in(out)))
        print("read again", debug_lines(config, "kestrel.app: loading:") - before)
        print("answers", "yes" if answers(window) else "no")
        return 0
    finally:
        finish(program, config, log)


def loading_lines(config):
    """The program's debug lines for the fonts it read again, in order."""
    with open(os.path.join(config, "kestrel.log"), errors="replace") as f:
        return [line.strip() for line in f if line.startswith("kestrel.app: loading:")]


def window_after_read(shot):
    """The program's window once the read it started with has ended (its
    overlay, shown after a second, came and went); empty, with a line
    saying why, when there is none."""
    window = wait_for_window(TITLE, 120)
    if not window:
        print("no window")
        return ""
    wait_for_stop_button(shot + ".reading.png", 30)
    if not wait_for_no_stop_button(shot + ".read.png", 600):
        print("reading did not end")
        return ""
    return window


def select_all(kestrel, config, shot, font):
    write_settings(config)
    program, log = start(kestrel, config, [font])
    try:
        window = window_after_read(shot)
        if not window:
            return 1
        time.sleep(2)
        before = len(loading_lines(config))
        key(window, "ctrl+a")
        # The File menu, at the window's top left, while the fonts selected
        # are read again.
        x, y, _, _ = window_geometry(window)
        shown = mapped_windows()
        click((x + 18, y + 10))
        clicked = time.time()
        menu = False
        while time.time() < clicked + 60 and not menu:
            menu = bool(mapped_windows() - shown)
        print("menu after %.2f" % (time.time() - clicked) if menu else "menu after never")
        print("reads at menu", len(loading_lines(config)) - before)
        screenshot(shot + ".menu.png")
        xdotool("key", "Escape")
        # Settled: no font read again for five seconds.
        count, still = -1, time.time()
        end = time.time() + 600
        while time.time() < end and time.time() - still < 5:
            now = len(loading_lines(config))
            if now != count:
                count, still = now, time.time()
            time.sleep(0.2)
        screenshot(shot)
        lines = loading_lines(config)[before:]
        print("reads in all", len(lines))
        per_face = {}
        for line in lines:
            per_face[line] = per_face.get(line, 0) + 1
        print("most reads of a face", max(per_face.values()) if per_face else 0)
        print("answers", "yes" if answers(window) else "no")
        return 0
    finally:
        finish(program, config, log)


def start_ttf(kestrel, config, out, font):
    """The program started on FONT, its conversions going to OpenType TT
    (.ttf) into OUT."""
    write_settings(config, defaultProfile=1, defaultDestination=3, destinationFolder=out, defaultOrganize=0,
                   overwriteDestination=0)
    return start(kestrel, config, [font])


def convert_now(window, shot):
    """Convert (Control+G); the stop button's place on the screen once the
    overlay shows, or None with a line saying so."""
    key(window, "ctrl+g")
    at = wait_for_stop_button(shot + ".converting.png", 120)
    if not at:
        print("no overlay while converting")
    return at


def stop_companions(kestrel, config, out, shot, font):
    program, log = start_ttf(kestrel, config, out, font)
    try:
        window = window_after_read(shot)
        if not window:
            return 1
        time.sleep(1)
        at = convert_now(window, shot)
        if not at:
            return 1
        # The font's own file is written (beside its name, where it waits
        # for its companions): the companions are being written.
        own = lambda: [f for f in files_in(out) if f.endswith((".ttf", ".ttf.tmp"))]
        end = time.time() + 300
        while time.time() < end and not own():
            time.sleep(0.05)
        time.sleep(0.5)
        print("own file written", "yes" if own() else "no")
        stop_and_report(at, shot)
        time.sleep(1)
        screenshot(shot + ".after.png")
        left = sorted(os.path.basename(f) for f in files_in(out))
        print("left", len(left))
        print("left files", " ".join(left))
        print("answers", "yes" if answers(window) else "no")
        return 0
    finally:
        finish(program, config, log)


class Pinger:
    """Pings a window as a window manager does (_NET_WM_PING through
    libX11), one ping at a time, and keeps the longest wait for an answer:
    while the program's event loop does not run, nothing answers."""

    def __init__(self, window):
        import ctypes
        import ctypes.util
        import threading

        x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XPending.argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]

        self._x, self._event, self._window = x, Event, int(window)
        self._display = x.XOpenDisplay(None)
        self._protocols = x.XInternAtom(self._display, b"WM_PROTOCOLS", 0)
        self._ping = x.XInternAtom(self._display, b"_NET_WM_PING", 0)
        self._root = x.XDefaultRootWindow(self._display)
        # Answers go to the root window, to those listening for its structure.
        x.XSelectInput(self._display, self._root, (1 << 17) | (1 << 19))
        self.longest = 0.0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        x, serial = self._x, 0
        while not self._stop.is_set():
            serial += 1
            ping = self._event()
            ping.client.type = 33  # ClientMessage
            ping.client.window = self._window
            ping.client.message_type = self._protocols
            ping.client.format = 32
            ping.client.l[:] = [self._ping, serial, self._window, 0, 0]
            x.XSendEvent(self._display, self._window, 0, 0, ctypes_byref(ping))
            x.XFlush(self._display)
            sent = time.time()
            answered = False
            while not answered and not self._stop.is_set():
                while x.XPending(self._display):
                    event = self._event()
                    x.XNextEvent(self._display, ctypes_byref(event))
                    answered = answered or (event.type == 33 and event.client.l[0] == self._ping and
                                            event.client.l[1] == serial)
                self.longest = max(self.longest, time.time() - sent)
                if not answered:
                    time.sleep(0.005)
            time.sleep(0.05)

    def close(self):
        self._stop.set()
        self._thread.join()
        self._x.XCloseDisplay(self._display)


def ctypes_byref(value):
    import ctypes

    return ctypes.byref(value)


def colour_stalls(kestrel, config, out, shot, font, seconds=None):
    program, log = start_ttf(kestrel, config, out, font)
    try:
        window = window_after_read(shot)
        if not window:
            return 1
        time.sleep(1)
        pinger = Pinger(window)
        try:
            started = time.time()
            at = convert_now(window, shot)
            if not at:
                return 1
            if seconds is None:
                gone = wait_for_no_stop_button(shot, 600)
                print("converted after %.1f" % (time.time() - started) if gone else "converted after never")
            else:
                # The SVG companion is written, under its name or beside it.
                end = time.time() + 300
                while time.time() < end and not [f for f in files_in(out) if f.endswith(("-SVG.ttf", "-SVG.ttf.tmp"))]:
                    time.sleep(0.05)
                time.sleep(seconds)
                stop_and_report(at, shot)
        finally:
            pinger.close()
        print("longest unanswered %.1f" % pinger.longest)
        print("left", len(files_in(out)))
        print("answers", "yes" if answers(window) else "no")
        return 0
    finally:
        finish(program, config, log)


def memory_of(pid):
    """(VmRSS MB, VmHWM MB, CPU ticks) of a running process."""
    with open("/proc/%d/status" % pid) as f:
        status = f.read()
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    kb = lambda key: int([line for line in status.splitlines() if line.startswith(key + ":")][0].split()[1])
    return kb("VmRSS") / 1024.0, kb("VmHWM") / 1024.0, int(fields[11]) + int(fields[12])


def add_installed(kestrel, config, shot, seconds=None):
    write_settings(config)
    program, log = start(kestrel, config, [])
    try:
        window = wait_for_window(TITLE, 120)
        if not window:
            print("no window")
            return 1
        time.sleep(1)
        key(window, "ctrl+alt+o")
        picker = wait_for_window("Open Installed Fonts", 60)
        if not picker:
            print("no picker")
            return 1
        time.sleep(2)
        # The list has the focus: every row, then Return.
        key(picker, "ctrl+a")
        time.sleep(1)
        screenshot(shot + ".picker.png")
        xdotool("key", "Return")
        returned = time.time()
        at = wait_for_stop_button(shot + ".reading.png", 120)
        if not at:
            print("no overlay while reading")
            return 1
        if seconds is not None:
            time.sleep(seconds)
            stop_and_report(at, shot)
        elif wait_for_no_stop_button(shot + ".read.png", 3600):
            print("read s %.1f" % (time.time() - returned))
        # Idle: less than a tenth of a core over three seconds (an open
        # box's blinking cursor keeps taking a little).
        samples = []
        end = time.time() + 600
        while time.time() < end:
            rss, peak, cpu = memory_of(program.pid)
            samples.append((time.time(), cpu))
            old = [c for t, c in samples if t <= samples[-1][0] - 3]
            if old and cpu - old[-1] < 30:
                break
            time.sleep(0.5)
        rss, peak, _ = memory_of(program.pid)
        screenshot(shot)
        print("rows", debug_lines(config, "kestrel.app: adding:"))
        print("peak MB %.0f" % peak)
        print("idle MB %.0f" % rss)
        print("answers", "yes" if answers(window) else "no")
        return 0
    finally:
        finish(program, config, log)


def dialog(kestrel, config, shot, bad, how):
    write_settings(config)
    program, log = start(kestrel, config, [bad])
    try:
        box = wait_for_window("Error", 120)
        if not box:
            print("no error box")
            return 1
        time.sleep(0.5)
        screenshot(shot)
        if how == "click":
            # OK stands at the bottom right, inside the dialog's margins
            # (24 pixels right, 18 below).
            geometry = xdotool("getwindowgeometry", "--shell", box)
            values = dict(line.split("=") for line in geometry.splitlines() if "=" in line)
            x, y = int(values["X"]), int(values["Y"])
            w, h = int(values["WIDTH"]), int(values["HEIGHT"])
            xdotool("windowactivate", "--sync", box)
            click((x + w - 24 - 20, y + h - 18 - 10))
        else:
            key(box, "Escape" if how == "escape" else "Return")
        closed = wait_until_gone("Error", 10)
        print("closed", "yes" if closed else "no")
        print("running", "yes" if program.poll() is None else "no")
        return 0
    finally:
        finish(program, config, log)


def main(argv):
    if len(argv) >= 7 and argv[1] == "convert":
        return convert(argv[2], argv[3], argv[4], argv[5], argv[6:])
    if len(argv) >= 7 and argv[1] == "stop-convert":
        return stop_convert(argv[2], argv[3], argv[4], argv[5], argv[6:])
    if len(argv) == 6 and argv[1] == "stop-read":
        return stop_read(argv[2], argv[3], argv[4], argv[5])
    if len(argv) == 7 and argv[1] == "stop-add-folder":
        return stop_add_folder(argv[2], argv[3], argv[4], argv[5], float(argv[6]))
    if len(argv) == 6 and argv[1] == "convert-at-once":
        return convert_at_once(argv[2], argv[3], argv[4], argv[5])
    if len(argv) == 6 and argv[1] == "select-all":
        return select_all(argv[2], argv[3], argv[4], argv[5])
    if len(argv) == 7 and argv[1] == "stop-companions":
        return stop_companions(argv[2], argv[3], argv[4], argv[5], argv[6])
    if len(argv) in (7, 8) and argv[1] == "colour-stalls":
        return colour_stalls(argv[2], argv[3], argv[4], argv[5], argv[6], float(argv[7]) if len(argv) == 8 else None)
    if len(argv) in (5, 6) and argv[1] == "add-installed":
        return add_installed(argv[2], argv[3], argv[4], float(argv[5]) if len(argv) == 6 else None)
    if len(argv) == 7 and argv[1] == "dialog":
        return dialog(argv[2], argv[3], argv[4], argv[5], argv[6])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
