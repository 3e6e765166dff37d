"""The display's window backend under a real X server: key codes of typed keys
and the pixels of a known chart-mode picture (tests/display/window_probe.cpp)."""
import os
import select
import signal
import subprocess
import time

import winlib

# Keys as xdotool names them, with the key code the program must receive.
KEYS = [
    ("a", 97), ("Z", 90), ("exclam", 33), ("Tab", 9), ("Escape", 27), ("Return", 13),
    ("KP_Enter", 13), ("BackSpace", 8),
    ("Up", -72), ("Down", -80), ("Left", -75), ("Right", -77),
    ("ctrl+Left", -115), ("ctrl+Right", -116), ("Prior", -73), ("Next", -81),
    ("Home", -71), ("End", -79), ("F8", -66), ("F1", -59), ("F10", -68),
    ("Delete", -83), ("Insert", -82),
    # The keypad moves the cursor while Num Lock is off (as it is under Xvfb).
    ("KP_Home", -71), ("KP_Left", -75), ("KP_Next", -81),
    # Alt with a letter types nothing: the next key code is that of "b".
    ("alt+x", None), ("b", 98),
    # Alt+Enter switches the window to full screen and is no keystroke.
    ("alt+Return", None), ("alt+Return", None), ("c", 99),
]

# Pixels of the picture (x, y, RRGGBB), in window coordinates: chart mode maps
# 1:1 onto the 640 x 480 window.
PIXELS = [
    (100, 100, 0xFF5555), (109, 179, 0xFF5555), (104, 140, 0xFF5555),  # stem, light red
    (110, 100, 0x55FF55), (169, 109, 0x55FF55), (170, 105, 0x000000),  # top arm, light green
    (110, 135, 0x5555FF), (149, 144, 0x5555FF), (150, 140, 0x000000),  # middle arm, light blue
    (104, 180, 0x000000), (130, 120, 0x000000),                        # below and between
    (300, 100, 0xFFFF55), (379, 159, 0xFFFF55), (340, 130, 0x000000),  # box outline, yellow
    (480, 300, 0xFF55FF), (500, 310, 0xFF55FF),                        # fill, light magenta
    (520, 300, 0x55FFFF), (480, 260, 0x55FFFF), (540, 300, 0x000000),  # ring, light cyan
]


def picture_ok(image):
    return image.size == (640, 480) and all(winlib.rgb(image, x, y) == c for x, y, c in PIXELS)


def text_pixels(image):
    """White pixels in the text cells of row 2, columns 3 to 14."""
    count = 0
    for y in range(16, 32):
        for x in range(16, 112):
            if winlib.rgb(image, x, y) == 0xFFFFFF:
                count += 1
    return count


class Lines:
    """Lines of the program's output, read with a deadline."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.buffer = b""

    def next(self, timeout=10):
        deadline = time.time() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.time()
            if left <= 0:
                winlib.fail("no output line within %s s (have %r)" % (timeout, self.buffer))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                chunk = os.read(self.fd, 4096)
                if not chunk:
                    winlib.fail("the program's output ended (have %r)" % self.buffer)
                self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode().strip()


def quit_request(probe, folder):
    """A quit request (SDL turns SIGTERM into one, as it does a closed window)
    ends the program at once. No sound device here: the bell is silent."""
    xvfb = winlib.Xvfb()
    window = None
    try:
        env = xvfb.env()
        env["SDL_AUDIODRIVER"] = "no-such-driver"
        proc = subprocess.Popen([probe], cwd=folder, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        window = winlib.Window(xvfb, None, folder, "window_probe", proc=proc)
        lines = Lines(proc.stdout)
        winlib.check(lines.next() == "ready", "the probe did not start")
        window.key("a")
        winlib.check(lines.next() == "97", "no key code without a sound device")
        window.key("b")
        winlib.check(lines.next() == "98", "the bell without a sound device stopped the probe")
        proc.send_signal(signal.SIGTERM)
        winlib.check(window.wait_exit() == 0, "the probe did not end on a quit request")
        winlib.check(lines.buffer == b"" and proc.stdout.read() == b"",
                     "the probe printed a key code on quitting")
    finally:
        if window is not None:
            window.close()
        xvfb.close()


def no_display(probe):
    """Without an X server the window cannot open: a message and status 1, not
    a program running on in one of SDL's invisible fallback drivers."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("SDL_VIDEODRIVER", None)
    result = subprocess.run([probe], env=env, capture_output=True, timeout=30)
    winlib.check(result.returncode == 1, "status %d without a display" % result.returncode)
    winlib.check(b"window_probe: " in result.stderr and result.stdout == b"",
                 "unexpected output without a display: %r" % result.stderr)


def main():
    probe = winlib.binary("tests", "window_probe")
    winlib.check(os.path.exists(probe), "window_probe not built: " + probe)
    with winlib.temp_folder() as folder:
        with winlib.running([probe], folder, "window_probe") as window:
            lines = Lines(window.proc.stdout)
            winlib.check(lines.next() == "ready", "the probe did not start")
            image = window.wait_for(picture_ok, "the known picture")
            winlib.check(text_pixels(image) > 40, "no text painted in row 2")
            for name, code in KEYS:
                window.key(name)
                if code is None:
                    continue
                got = lines.next()
                winlib.check(got == str(code), "key %s gave %s, expected %d" % (name, got, code))
            # The probe ends on the key press, so the key release may find no
            # window any more.
            window.xdotool(["key", "--window", window.window_id, "q"], check_status=False)
            winlib.check(lines.next() == "113", "q was not received")
            winlib.check(window.wait_exit() == 0, "the probe did not end cleanly")
        quit_request(probe, folder)
    no_display(probe)
    print("window keys and picture: ok")


if __name__ == "__main__":
    main()
