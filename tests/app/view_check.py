#!/usr/bin/python3
"""Starts the real program with fonts on an X server, takes a screenshot in
icon view, switches to list view with its shortcut and takes another.

Run inside tests/tools/xserver-run (the caller starts it):

  view_check.py KESTREL CONFIG_DIR ICON.png LIST.png FONT...

Prints what it finds in the list area (left of the side panels):
  "icon box X Y W H"   a styling-group box of the icon view (window_check.py)
  "list rows N"        the rows of the list view, top to bottom
  "list row Y H COLOUR" each row band: its top, height and "white" or "tint"
  "list boxes N"       group boxes left in the list view (none expected)
"""

import os
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_check  # noqa: E402

WHITE = (255, 255, 255)
TINT = (240, 243, 245)


def dismiss_log(window_id):
    """The reading log of a batch with notes opens by itself; it is closed
    as a user would, with Escape."""
    dialog = window_check.wait_for_window("Error", 0.5)
    if dialog:
        window_check.xdotool("windowfocus", "--sync", dialog)
        window_check.xdotool("key", "--clearmodifiers", "Escape")
        time.sleep(0.5)
        window_check.xdotool("windowfocus", "--sync", window_id)
        return True
    return False


def added(config, log):
    log.flush()
    with open(os.path.join(config, "kestrel.log")) as f:
        return sum(1 for line in f if line.startswith("kestrel.app: adding:"))


def row_bands(image, x, top, bottom):
    """Runs of the two row colours down column x, each as (y, height,
    name); other colours (text, separators) break nothing but are skipped."""
    px = image.load()
    bands = []
    y = top
    while y < bottom:
        colour = px[x, y]
        if colour not in (WHITE, TINT):
            y += 1
            continue
        start = y
        while y < bottom and px[x, y] == colour:
            y += 1
        name = "white" if colour == WHITE else "tint"
        # A run broken only by text continues the band of its colour.
        if bands and bands[-1][2] == name and start - (bands[-1][0] + bands[-1][1]) <= 2:
            first = bands.pop()
            bands.append((first[0], y - first[0], name))
        else:
            bands.append((start, y - start, name))
    return bands


def list_area(image):
    """The list's columns: from the left edge to the splitter's gray line
    (the first column of (128, 128, 128) along the middle row)."""
    rgb = image.convert("RGB")
    px = rgb.load()
    w, h = rgb.size
    y = h // 2
    for x in range(50, w):
        if px[x, y] == (128, 128, 128) and px[x, y - 40] == (128, 128, 128):
            return rgb, x
    return rgb, w // 2


def main(argv):
    if len(argv) < 6:
        print(__doc__, file=sys.stderr)
        return 2
    kestrel, config, icon_out, list_out, fonts = argv[1], argv[2], argv[3], argv[4], argv[5:]
    log = open(os.path.join(config, "kestrel.log"), "w")
    # The "adding:" lines counted below are debug lines, off unless asked for.
    env = window_check.environment(config)
    env["QT_LOGGING_RULES"] = "kestrel.app.debug=true"
    program = subprocess.Popen([kestrel, "-qwindowgeometry", "1108x780+0+0", *fonts],
                               env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        window = window_check.wait_for_window("Kestrel 4", 120)
        if not window:
            print("no window")
            window_check.print_log_tail(config, log)
            return 1
        # Every font read is one "adding:" debug line of the program's output; the
        # reading log, when there are notes, opens right after the batch.
        end = time.time() + 300
        while time.time() < end and added(config, log) < len(fonts):
            time.sleep(1)
        print("fonts read", added(config, log))
        # The log opens in the same turn of the event loop as the last
        # "adding:" line: a few seconds leave room for a loaded machine,
        # and a batch without notes opens none.
        end = time.time() + 10
        while time.time() < end and not dismiss_log(window):
            time.sleep(0.5)
        time.sleep(1)
        subprocess.run(["import", "-window", "root", icon_out], check=True)
        for b in window_check.find_boxes(Image.open(icon_out)):
            print("icon box %d %d %d %d" % b)

        window_check.xdotool("windowfocus", "--sync", window)
        window_check.xdotool("key", "--clearmodifiers", "ctrl+2")
        bands = []
        end = time.time() + 60
        while time.time() < end:
            time.sleep(1)
            subprocess.run(["import", "-window", "root", list_out], check=True)
            rgb, right = list_area(Image.open(list_out))
            bands = row_bands(rgb, right // 2, 90, rgb.size[1] - 40)
            if len(bands) >= 4:
                break
        print("list rows", len(bands))
        for y, height, name in bands:
            print("list row %d %d %s" % (y, height, name))
        print("list boxes", len(window_check.find_boxes(Image.open(list_out))))
        return 0
    finally:
        program.kill()
        program.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
