"""Helpers for the real-window tests: a private Xvfb, the program in a real SDL
window, keys typed with xdotool, and screenshots read with Pillow.

Every window test is a script tests/<folder>/window_*.py, registered with ctest
automatically; it gets LYRAN_BINARY_DIR and LYRAN_SOURCE_DIR in its environment.
"""
import contextlib
import io
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image

BINARY_DIR = os.environ.get("LYRAN_BINARY_DIR", "")
SOURCE_DIR = os.environ.get("LYRAN_SOURCE_DIR", "")
# The invented charts the tests use (tests/skyplot/fixtures/charts/make_charts.py).
TEST_CHARTS = os.path.join(SOURCE_DIR, "tests", "skyplot", "fixtures", "charts")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


class Xvfb:
    """A private X server on a free display number."""

    def __init__(self, width=800, height=600):
        # -displayfd lets the server pick a free display itself, so parallel
        # tests never race for a display number. -noreset keeps the server
        # from resetting when its last client leaves: the readiness probe is
        # such a client, and a program connecting during that reset would
        # find no display.
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (width, height), "-nolisten", "tcp", "-noreset"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.time() + 20
        while time.time() < deadline and not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            self.close()
            fail("could not start Xvfb")
        self.display = ":" + number.decode().strip()
        # The server names its display before it answers clients; a program
        # started too early would find no display.
        deadline = time.time() + 20
        while time.time() < deadline:
            probe = subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env(),
                                   capture_output=True, timeout=30)
            if probe.returncode == 0:
                return
            time.sleep(0.05)
        self.close()
        fail("Xvfb on %s never answered" % self.display)

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("SDL_VIDEODRIVER", None)
        env["SDL_AUDIODRIVER"] = "dummy"
        return env

    def close(self):
        if self.proc is not None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


class Window:
    """A program running in its window under an Xvfb."""

    def __init__(self, xvfb, argv, cwd, name, timeout=60, proc=None):
        """Starts argv in cwd, or takes an already started proc, and waits up to
        timeout seconds for its window."""
        self.xvfb = xvfb
        self.proc = proc or subprocess.Popen(argv, cwd=cwd, env=xvfb.env(),
                                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window_id = None
        deadline = time.time() + timeout
        while time.time() < deadline and self.window_id is None:
            if self.proc.poll() is not None:
                _, err = self.proc.communicate()
                fail("%s ended before its window appeared (status %s): %s" %
                     (name, self.proc.returncode, (err or b"").decode(errors="replace")))
            found = self.xdotool(["search", "--onlyvisible", "--name", "^" + name + "$"],
                                 check_status=False)
            ids = found.split()
            if ids:
                self.window_id = ids[0]
                break
            time.sleep(0.2)
        check(self.window_id is not None, "no window named %s appeared" % name)
        self.xdotool(["windowfocus", "--sync", self.window_id], check_status=False)

    def xdotool(self, args, check_status=True):
        result = subprocess.run(["xdotool"] + args, env=self.xvfb.env(), capture_output=True,
                                timeout=30)
        if check_status and result.returncode != 0:
            fail("xdotool %s failed: %s" % (" ".join(args), result.stderr.decode()))
        return result.stdout.decode()

    def key(self, *names, delay_ms=60, last=False):
        """Sends keys by X keysym name (a, Tab, Escape, Return, Up, ctrl+Left, F8...).
        With last=True the program may end on the key, so the key release that
        finds no window is not an error."""
        self.xdotool(["key", "--delay", str(delay_ms), "--window", self.window_id] + list(names),
                     check_status=not last)

    def type(self, text, delay_ms=60):
        self.xdotool(["type", "--delay", str(delay_ms), "--window", self.window_id, text])

    def screenshot(self):
        """The window's client area as an RGB Pillow image."""
        data = subprocess.run(["import", "-window", self.window_id, "png:-"],
                              env=self.xvfb.env(), capture_output=True, timeout=30).stdout
        check(len(data) > 0, "screenshot failed")
        return Image.open(io.BytesIO(data)).convert("RGB")

    def wait_for(self, predicate, what, timeout=30):
        """Takes screenshots until predicate(image) holds; returns that image."""
        deadline = time.time() + timeout
        image = None
        while time.time() < deadline:
            image = self.screenshot()
            if predicate(image):
                return image
            time.sleep(0.2)
        if image is not None:
            path = os.path.join(tempfile.gettempdir(), "window-test-failure.png")
            image.save(path)
            fail("timed out waiting for %s (last screenshot: %s)" % (what, path))
        fail("timed out waiting for %s" % what)

    def wait_exit(self, timeout=30):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            fail("the program did not end")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


@contextlib.contextmanager
def running(argv, cwd, name, width=800, height=600):
    xvfb = Xvfb(width, height)
    window = None
    try:
        window = Window(xvfb, argv, cwd, name)
        yield window
    finally:
        if window is not None:
            window.close()
        xvfb.close()


def binary(*parts):
    return os.path.join(BINARY_DIR, *parts)


@contextlib.contextmanager
def temp_folder():
    path = tempfile.mkdtemp(prefix="lyran-window-")
    try:
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


# ---- reading screenshots ----

def rgb(image, x, y):
    """A screenshot pixel as 0xRRGGBB."""
    r, g, b = image.getpixel((x, y))
    return (r << 16) | (g << 8) | b


def screen_pixel(image, x, y, page_height=480):
    """The colour of page pixel (x, y), for a 640-wide page stretched over the window."""
    width, height = image.size
    return rgb(image, int((x + 0.5) * width / 640), int((y + 0.5) * height / page_height))


def cell_count(image, row, column, colour, columns=10):
    """Pixels of a colour in text cells of the 80 x 30 chart grid."""
    count = 0
    for y in range((row - 1) * 16, row * 16):
        for x in range((column - 1) * 8, (column - 1 + columns) * 8):
            if screen_pixel(image, x, y) == colour:
                count += 1
    return count


def text_row_colour(image, row, colour):
    """Pixels of a colour in text row `row` of the 80 x 25 text page (640 x 400,
    stretched over the window)."""
    width, height = image.size
    count = 0
    for y in range(int((row - 1) * 16 * height / 400) + 1, int(row * 16 * height / 400) - 1):
        for x in range(0, width, 2):
            if rgb(image, x, y) == colour:
                count += 1
    return count
