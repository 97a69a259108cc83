#!/usr/bin/env python3
"""The editor end to end on a real X server: the built roto started on a small shot made by the
demo tool under Xvfb, driven by the real pointer and keyboard (xdotool), its windows compared
with committed reference screenshots, the saved document read back with pathlist.

    e2e_editor.py ROTO MKDEMO PATHLIST REFDIR [--update] [--readme PNG]

--update writes the screenshots as the new references; --readme also writes a screenshot of the
editor (its three windows) for the README. Exit 77 (skipped) when Xvfb or xdotool is missing
outside CI; in CI (CI=true) that is a failure.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROTO, MKDEMO, PATHLIST, REFDIR = sys.argv[1:5]
START_DIR = os.getcwd()  # where screenshots that differ from their references are kept
UPDATE = "--update" in sys.argv
README = sys.argv[sys.argv.index("--readme") + 1] if "--readme" in sys.argv else None

SCREEN_H = 1024
# The main panel's fixed place on the screen (origin bottom left), and the image window's: a
# 640 x 480 frame at zoom 1, 40 pixels from the top left corner.
PANEL = (800, 584, 1099, 1023)
IMAGE = (40, 504, 679, 983)
# The "Frames" window below the image window, and the preview dialog under the main panel.
FRAMES = (40, 354, 249, 473)
PREVIEW = (800, 359, 1073, 552)


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def need(tool):
    if shutil.which(tool):
        return
    if os.environ.get("CI"):
        fail(tool + " is missing (tools/setup.sh installs it)")
    print("SKIP: " + tool + " is missing")
    sys.exit(77)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw)


class X:
    """An Xvfb of its own on a free display number, and xdotool and import against it."""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                fail("Xvfb did not start")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        # The program ends with exit(): what lives for the whole run (panels, the document) is
        # not freed first, so a leak check at exit would only list those.
        self.env = dict(os.environ, DISPLAY=self.display, ASAN_OPTIONS="detect_leaks=0")
        self.env.pop("ROTO_GL_BACKEND", None)

    def tool(self, *args):
        return run(list(args), env=self.env)

    # Screen coordinates with the origin at the bottom left, as roto's panels give them. The
    # pointer arrives as a hand moves it: a step beside the target first, so that the window
    # under it has the focus and its widgets have seen the pointer before the click.
    def point(self, x, y):
        for dx in (3, 0):
            self.tool("xdotool", "mousemove", str(x + dx), str(SCREEN_H - 1 - y))
            time.sleep(0.12)

    def click(self, x, y, button=1):
        self.point(x, y)
        self.tool("xdotool", "click", str(button))
        time.sleep(0.4)

    def key(self, x, y, name):
        self.point(x, y)
        self.tool("xdotool", "key", name)
        time.sleep(0.4)

    def shot(self, path, box):
        x0, y0, x1, y1 = box
        geometry = "%dx%d+%d+%d" % (x1 - x0 + 1, y1 - y0 + 1, x0, SCREEN_H - 1 - y1)
        self.tool("import", "-window", "root", "-crop", geometry, "+repage", path)

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def panel_point(x, y):
    return PANEL[0] + x, PANEL[1] + y


def compare(actual, name, problems):
    ref = os.path.join(REFDIR, name)
    if UPDATE:
        shutil.copy(actual, ref)
        return
    if not os.path.exists(ref):
        problems.append("no reference " + ref)
        return
    r = subprocess.run(["compare", "-metric", "AE", ref, actual, "null:"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        keep = os.path.join(START_DIR, "actual_" + name)
        shutil.copy(actual, keep)
        problems.append("%s differs from its reference in %s pixels (actual kept as %s)"
                        % (name, r.stderr.strip(), keep))


def radio_on(png, x0, y0, entry):
    """Whether entry `entry` (0 the bottom one) of the main panel's radio group at panel pixel
    (x0, y0) shows the chosen look, its blue mark, in the panel's screenshot `png`."""
    top = (PANEL[3] - PANEL[1]) - (y0 + 20 * entry + 15)  # the image's top row, rows top first
    pixels = run(["convert", png, "-crop", "16x16+%d+%d" % (x0, top), "+repage", "-depth", "8",
                  "txt:-"]).stdout
    for line in pixels.splitlines()[1:]:
        rgb = line.split("#")[1][:6]
        r, g, b = int(rgb[0:2], 16), int(rgb[2:4], 16), int(rgb[4:6], 16)
        if b > 180 and r < 110 and g < 110:
            return True
    return False


def jump_onto_radio(x, problems):
    """The pointer comes from the image window straight onto a radio entry of the main panel in
    one move and clicks at once, as a pen tablet in absolute mode does: the entry under it is
    chosen, not the group's first."""
    for name, x0, y0, entry in (("Left button mode: Rotate", 6, 250, 2), ("show: Image", 224, 89, 2)):
        x.point(360, 744)                         # in the image window
        px, py = panel_point(x0 + 8, y0 + 20 * entry + 8)
        x.tool("xdotool", "mousemove", str(px), str(SCREEN_H - 1 - py))
        x.tool("xdotool", "click", "1")
        time.sleep(0.4)
        x.shot("jump.png", PANEL)
        if not radio_on("jump.png", x0, y0, entry) or radio_on("jump.png", x0, y0, 0):
            keep = os.path.join(START_DIR, "actual_jump.png")
            shutil.copy("jump.png", keep)
            problems.append("a click straight from the image window did not choose %s (panel "
                            "kept as %s)" % (name, keep))


# The image window's pixel of image point (x, y) at zoom 1, screen coordinates (origin bottom left).
def image_point(x, y):
    return IMAGE[0] + x, IMAGE[1] + y


def drag(x, button, a, b):
    """A drag of the mouse button from screen point a to b (origin bottom left)."""
    x.point(*a)
    x.tool("xdotool", "mousedown", str(button))
    time.sleep(0.15)
    for k in range(1, 6):
        px = a[0] + (b[0] - a[0]) * k // 5
        py = a[1] + (b[1] - a[1]) * k // 5
        x.tool("xdotool", "mousemove", str(px), str(SCREEN_H - 1 - py))
        time.sleep(0.05)
    x.tool("xdotool", "mouseup", str(button))
    time.sleep(0.4)


def wait_started(log_name):
    """Until the first frame is read (the log says so) and both windows are shown."""
    for _ in range(100):
        time.sleep(0.1)
        if "read ras" in open(log_name).read():
            break
    time.sleep(1.5)


def draw_a_path(x, problems):
    """A new closed path of five points drawn with the pointer, keyed on two frames, a point
    moved and the move undone, saved with Save..., the quit confirmed after one more change; then
    a frame of it rendered by roto -batch."""
    log = open("draw.log", "w")
    roto = subprocess.Popen([ROTO, "drawn.mp", "-source", "plates/shot.", "-a", "1", "-z", "48"],
                            env=x.env, stdout=log, stderr=subprocess.STDOUT)
    wait_started("draw.log")
    pentagon = [(420, 300), (500, 330), (480, 400), (400, 420), (360, 350)]
    x.click(*panel_point(13, 337))                # "Left button mode": New
    for px, py in pentagon:
        x.click(*image_point(px, py))
    x.click(*panel_point(232, 314))               # "closed"
    for _ in range(4):
        x.click(*panel_point(285, 76))            # "Up frame" to frame 5
    x.click(*panel_point(232, 354))               # "key" at frame 5
    x.click(*panel_point(13, 317))                # "Left button mode": Pick
    drag(x, 2, image_point(420, 300), image_point(440, 280))  # point 0 moved at frame 5
    x.click(*panel_point(50, 170))                # "Undo"
    x.click(*panel_point(150, 422))               # "Save...": the save dialog at 700 860
    x.click(700 + 347, 860 + 18)                  # its "Save"
    drag(x, 2, image_point(500, 330), image_point(505, 330))  # one more change
    x.click(*panel_point(246, 422))               # "Quit": the confirmation at 468 462
    x.click(468 + 173, 462 + 18)                  # "Save and Quit": the save dialog again
    x.click(700 + 347, 860 + 18)                  # "Save": the program ends
    try:
        status = roto.wait(timeout=10)
    except subprocess.TimeoutExpired:
        roto.terminate()
        problems.append("roto did not end after Save and Quit: " + open("draw.log").read())
        return
    if status != 0:
        problems.append("roto ended with %d: %s" % (status, open("draw.log").read()))
    listing = run([PATHLIST, "drawn.mp"]).stdout
    for want in ("path path_1.1 (Closed)", "path path_1.5 (Closed)"):
        if want not in listing:
            problems.append("no %r in the saved document:\n%s" % (want, listing))
    # Point 0 at frame 5 is back where it was drawn (the move was undone), the last drag kept.
    key5 = run([PATHLIST, "drawn.mp", "path_1.5", "x", "y"]).stdout
    if "420.0000" not in key5 or "300.0000" not in key5:
        problems.append("point 0 of path_1.5 is not where it was drawn:\n" + key5)
    batch = subprocess.run([ROTO, "drawn.mp", "-batch", "-V", "0", "0", "639", "479", "-a", "3",
                            "-z", "3", "-o", "drawn_out."], env=x.env, capture_output=True,
                           text=True)
    if batch.returncode != 0:
        problems.append("the batch render failed: " + batch.stderr)
        return
    # The matte (alpha) covers the pentagon's middle and not its outside (rows top first).
    def alpha(px, py):
        return float(run(["convert", "drawn_out.0003.rgb", "-alpha", "extract", "-crop",
                          "1x1+%d+%d" % (px, 479 - py), "-format", "%[fx:mean]", "info:"]).stdout)
    inside, outside = alpha(430, 360), alpha(100, 40)
    if inside < 0.99 or outside > 0.01:
        problems.append("the rendered matte does not cover the drawn shape: inside %g, outside %g"
                        % (inside, outside))


def settled(x, name, box, before=None, seconds=60):
    """Screenshots of box every half second until two in a row are the same (and differ from the
    file `before`, when given): what the program draws has come to rest."""
    last = None
    for k in range(int(seconds * 2)):
        x.shot(name, box)
        with open(name, "rb") as f:
            now = f.read()
        moved = before is None or now != open(before, "rb").read()
        if now == last and moved:
            return True
        last = now
        time.sleep(0.5)
    return False


def frames_preview_generate(x, problems):
    """The Frames window (a validity toggle), a wireframe preview generated and played, and three
    frames generated from the generate dialog: the same bytes as roto -batch writes from the saved
    document."""
    valid_before = run([PATHLIST, "shot.mp", "disc.1", "valid"]).stdout
    log = open("frames.log", "w")
    roto = subprocess.Popen([ROTO, "shot.mp", "-source", "plates/shot.", "-a", "1", "-z", "48"],
                            env=x.env, stdout=log, stderr=subprocess.STDOUT)
    wait_started("frames.log")
    try:
        x.click(205, 443)                         # Frames: "disc" at frame 2 made invalid
        x.shot("frames.png", FRAMES)
        compare("frames.png", "frames.png", problems)
        x.click(*panel_point(150, 390))           # "Preview...": the dialog at 800 359
        x.shot("before_preview.png", IMAGE)
        x.click(962, 471)                         # its "Generate" (Wireframe is chosen)
        if not settled(x, "preview_image.png", IMAGE, "before_preview.png"):
            problems.append("the preview's generation did not come to an end")
        x.shot("preview_dialog.png", PREVIEW)
        compare("preview_image.png", "preview_image.png", problems)
        compare("preview_dialog.png", "preview_dialog.png", problems)
        x.click(926, 436)                         # "Play"
        time.sleep(1)
        x.click(990, 436)                         # "Stop"
        if not settled(x, "stopped.png", IMAGE, "preview_image.png", seconds=5):
            problems.append("the preview did not play, or did not stop")
        x.click(836, 375)                         # "Close"
        x.key(360, 744, "w")                      # save
        valid_after = run([PATHLIST, "shot.mp", "disc.1", "valid"]).stdout
        if valid_after == valid_before:
            problems.append("the validity toggled in Frames is not in the saved document:\n"
                            + valid_after)
        x.click(*panel_point(246, 390))           # "Generate...": the dialog at 70 764
        x.click(261, 901)                         # the end of "max" (48)
        x.tool("xdotool", "key", "BackSpace", "BackSpace", "3", "Return")
        time.sleep(0.4)
        x.click(375, 780)                         # "Generate"
        for _ in range(200):
            if os.path.exists("out/shot.0003.rgb"):
                break
            time.sleep(0.1)
        time.sleep(1)
        made = sorted(os.listdir("out")) if os.path.isdir("out") else []
        if made != ["shot.0001.rgb", "shot.0002.rgb", "shot.0003.rgb"]:
            problems.append("the generate dialog wrote %s, not frames 1 to 3" % made)
            return
        os.rename("out", "generated")
        batch = subprocess.run([ROTO, "shot.mp", "-batch", "-V", "0", "0", "639", "479", "-a",
                                "1", "-z", "3"], env=x.env, capture_output=True, text=True)
        if batch.returncode != 0:
            problems.append("the batch render failed: " + batch.stderr)
            return
        for name in made:
            if open("generated/" + name, "rb").read() != open("out/" + name, "rb").read():
                problems.append("the editor's %s differs from the batch run's" % name)
    finally:
        roto.terminate()
        roto.wait()


def main():
    for tool in ("Xvfb", "xdotool", "import", "compare"):
        need(tool)
    work = tempfile.mkdtemp(prefix="roto_e2e_")
    x = X()
    roto = None
    try:
        run([MKDEMO, work])
        os.chdir(work)
        log = open("roto.log", "w")
        roto = subprocess.Popen([ROTO, "shot.mp", "-source", "plates/shot.", "-a", "1", "-z", "48"],
                                env=x.env, stdout=log, stderr=subprocess.STDOUT)
        wait_started("roto.log")
        if roto.poll() is not None:
            fail("roto ended: " + open("roto.log").read())
        problems = []
        x.shot("start_panel.png", PANEL)
        image = IMAGE
        x.shot("start_image.png", image)
        if README:
            x.shot(README, (20, 334, 1119, 1023))
        compare("start_panel.png", "start_panel.png", problems)
        compare("start_image.png", "start_image.png", problems)

        x.click(*panel_point(285, 76))            # "Up frame": frame 2
        x.click(*panel_point(150, 367 - 17))      # "Path names", second line: "ellipse"
        x.click(*panel_point(232, 354))           # "key": a key of "ellipse" at frame 2
        x.click(*panel_point(231, 116))           # "show": Matte
        x.shot("matte_panel.png", PANEL)
        x.shot("matte_image.png", image)
        compare("matte_panel.png", "matte_panel.png", problems)
        compare("matte_image.png", "matte_image.png", problems)
        x.key(360, 744, "w")                      # save, with the pointer in the image window
        time.sleep(0.5)
        out = open("roto.log").read()
        if "Writing shot.mp: Done" not in out:
            problems.append("no save in the output: " + out)
        listing = run([PATHLIST, "shot.mp", "ellipse.2"]).stdout
        if "path ellipse.2" not in listing:
            problems.append("the saved document has no key ellipse.2:\n" + listing)
        jump_onto_radio(x, problems)
        roto.terminate()
        roto.wait()
        draw_a_path(x, problems)
        frames_preview_generate(x, problems)
        if problems:
            fail("\n".join(problems))
        print("PASS")
    finally:
        if roto and roto.poll() is None:
            roto.terminate()
            roto.wait()
        x.stop()
        shutil.rmtree(work, ignore_errors=True)


main()
