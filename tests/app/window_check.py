#!/usr/bin/python3
"""Starts the real program on an X server and looks at what it shows.

Run inside tests/tools/xserver-run (the caller starts it), with KESTREL naming the program:

  window_check.py screenshot KESTREL CONFIG_DIR OUT.png FONT...
      starts KESTREL with the fonts, waits for the window titled "Kestrel 4",
      takes screenshots of the whole screen (ImageMagick's import) until the
      list shows a styling-group box for every font (or 60 s pass), and
      prints the window's title and every box found as "box X Y W H".
  window_check.py note KESTREL CONFIG_DIR
      starts KESTREL with an empty settings folder, waits for the first-run
      note, checks that the main window was mapped before it, sends Escape to
      the note and prints the program's exit code as "exit N".
  window_check.py update KESTREL CONFIG_DIR OUT.png VERSION
      serves an appcast of one release VERSION on 127.0.0.1 (http.server),
      points the setting "updateFeedURL" at it, starts KESTREL, waits for the
      window and the feed's request, then for a window titled "Software
      Update" (60 s when one is expected, 3 s after the request otherwise),
      takes a screenshot and prints "requests N", "update window yes|no" and
      the window's size as "update size W H".

Boxes are found by colour and size: a styling group is a box of
(100, 100, 100) whose left edge stands on a family panel of (60, 60, 60).
"""

import http.server
import os
import subprocess
import sys
import threading
import time

from PIL import Image

GROUP = (100, 100, 100)
FAMILY = (60, 60, 60)


def environment(config):
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = config
    env["QT_QPA_PLATFORM"] = "xcb"
    # libxkbcommon-x11 reads its key map names with strndup past their end,
    # which the strict string check counts as an overflow: not ours.
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "strict_string_checks=0"
    return env


def xdotool(*args, timeout=30):
    try:
        done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return ""
    return done.stdout.strip() if done.returncode == 0 else ""


def wait_for_window(title, seconds):
    end = time.time() + seconds
    while time.time() < end:
        found = xdotool("search", "--onlyvisible", "--name", "^%s$" % title)
        if found:
            return found.split()[0]
        time.sleep(0.25)
    return ""


def find_boxes(image):
    """Left edges of group colour on the family colour, at least 200 rows
    high; the box's height is measured inside it, its width along a row
    below its top."""
    rgb = image.convert("RGB")
    w, h = rgb.size
    px = rgb.load()
    boxes = []
    for x in range(1, w - 97):
        run = 0
        for y in range(h + 1):
            if y < h and px[x, y] == GROUP and px[x - 1, y] == FAMILY:
                run += 1
                continue
            if run >= 200:
                top = bottom = y - run // 2
                while top > 0 and px[x + 97, top - 1] != FAMILY:
                    top -= 1
                while bottom + 1 < h and px[x + 97, bottom + 1] != FAMILY:
                    bottom += 1
                right = x
                while right + 1 < w and px[right + 1, top + 26] == GROUP:
                    right += 1
                boxes.append((x, top, right - x + 1, bottom - top + 1))
            run = 0
    return boxes


def print_log_tail(config, log):
    log.flush()
    with open(os.path.join(config, "kestrel.log")) as f:
        print(f.read()[-3000:])


def screenshot(kestrel, config, out, fonts):
    # Tall enough for a styling group of each font (Qt's own X11 option
    # for the first window; the form's size would show one and a half).
    log = open(os.path.join(config, "kestrel.log"), "w")
    program = subprocess.Popen([kestrel, "-qwindowgeometry", "1108x780+0+0", *fonts], env=environment(config),
                               stdout=log, stderr=subprocess.STDOUT)
    try:
        window = wait_for_window("Kestrel 4", 120)
        if not window:
            print("no window")
            print_log_tail(config, log)
            return 1
        print("title", xdotool("getwindowname", window))
        boxes = []
        end = time.time() + 60
        while time.time() < end:
            subprocess.run(["import", "-window", "root", out], check=True)
            boxes = find_boxes(Image.open(out))
            if len(boxes) >= len(fonts):
                break
            time.sleep(0.5)
        for b in boxes:
            print("box %d %d %d %d" % b)
        return 0
    finally:
        program.kill()
        program.wait()


def note(kestrel, config):
    log = open(os.path.join(config, "kestrel.log"), "w")
    program = subprocess.Popen([kestrel], env=environment(config), stdout=log, stderr=subprocess.STDOUT)
    try:
        dialog = wait_for_window("Note about intellectual property", 120)
        if not dialog:
            print("no note")
            print_log_tail(config, log)
            return 1
        # The main window is shown before the note.
        print("window before note", "yes" if wait_for_window("Kestrel 4", 1) else "no")
        xdotool("windowfocus", "--sync", dialog)
        xdotool("key", "--clearmodifiers", "Escape")
        try:
            print("exit", program.wait(timeout=60))
        except subprocess.TimeoutExpired:
            print("still running")
        return 0
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


APPCAST = """<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
 <channel>
  <title>Kestrel</title>
  <item>
   <title>Kestrel %(version)s</title>
   <link>https://marwick.example/kestrel/download</link>
   <description><![CDATA[<h2>What's new</h2><ul><li>Faster conversion of large fonts</li>
    <li>Fixes in the preview</li></ul>]]></description>
   <enclosure url="https://marwick.example/kestrel/Kestrel-%(version)s.zip" sparkle:version="%(version)s"
              length="1000" type="application/octet-stream"/>
  </item>
 </channel>
</rss>
"""


def serve_feed(version):
    """A feed server on a free port of 127.0.0.1, in a thread; returns the
    server and the list of paths it was asked for."""
    requests = []
    body = (APPCAST % {"version": version}).encode("utf-8")

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            requests.append(self.path)
            self.send_response(200)
            self.send_header("Content-Type", "application/rss+xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, requests


def update(kestrel, config, out, version):
    server, requests = serve_feed(version)
    os.makedirs(os.path.join(config, "Marwick"), exist_ok=True)
    with open(os.path.join(config, "Marwick", "Kestrel4.conf"), "w") as f:
        f.write("[General]\nnoteAccepted=1\nupdateFeedURL=http://127.0.0.1:%d/appcast.xml\n" % server.server_port)
    env = environment(config)
    for proxy in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        env.pop(proxy, None)
    log = open(os.path.join(config, "kestrel.log"), "w")
    program = subprocess.Popen([kestrel, "-qwindowgeometry", "1108x780+0+0"], env=env, stdout=log,
                               stderr=subprocess.STDOUT)
    try:
        if not wait_for_window("Kestrel 4", 120):
            print("no window")
            print_log_tail(config, log)
            return 1
        end = time.time() + 60
        while not requests and time.time() < end:
            time.sleep(0.1)
        expected = version != "4.0.1"
        dialog = wait_for_window("Software Update", 60 if expected else 3)
        if dialog:
            time.sleep(0.5)  # drawn
            geometry = xdotool("getwindowgeometry", "--shell", dialog)
            size = dict(line.split("=") for line in geometry.splitlines() if "=" in line)
            print("update size", size.get("WIDTH", "?"), size.get("HEIGHT", "?"))
        subprocess.run(["import", "-window", "root", out], check=True)
        print("requests", len(requests))
        print("update window", "yes" if dialog else "no")
        if not dialog and expected:
            print_log_tail(config, log)
        return 0
    finally:
        program.kill()
        program.wait()
        server.shutdown()


def main(argv):
    if len(argv) >= 5 and argv[1] == "screenshot":
        return screenshot(argv[2], argv[3], argv[4], argv[5:])
    if len(argv) == 4 and argv[1] == "note":
        return note(argv[2], argv[3])
    if len(argv) == 6 and argv[1] == "update":
        return update(argv[2], argv[3], argv[4], argv[5])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
