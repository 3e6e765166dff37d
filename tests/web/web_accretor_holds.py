"""accretor in the page: it starts at once, and for each kind of system held
with H the canvas holds exactly one of the frames that the headless backend
shows after the same keys (which of them depends on when H arrives)."""
import sys
import time

from webtest import (Browser, PageServer, WEB_DIR, headless_accretor, keystrokes, report,
                     settled, require_browser)

# Keys typed before the hold, each given time to take effect.
CASES = [
    ("dwarf nova", ""),
    ("synchronous polar", "P"),
    ("intermediate polar 1", "1"),
    ("intermediate polar 2", "2"),
    ("polar with barycentre", "PB"),
    ("dwarf nova at 70 degrees", "{Up}{Up}{Up}{Up}{Up}"),
    ("intermediate polar, mass ratio 1.5", "2{Left}{Left}{Left}{Left}{Left}"),
    ("dwarf nova, aspect changed", "JJJ"),
    ("intermediate polar 1 from the keypad", "[Numpad1]"),
]

# Keys written [code] are keypad keys with Num Lock on: they type their digit.
KEYPAD_DIGITS = {"[Numpad1]": ("Numpad1", "1", "1", 0)}


def strokes_of(script):
    """The browser's keystrokes for a script, and the script for the headless backend."""
    for name, stroke in KEYPAD_DIGITS.items():
        if script == name:
            return [stroke], stroke[1]
    return keystrokes(script), script

# One orbit and a few frames more: every phase of the picture.
FRAMES = 80


def main():
    require_browser()
    failures = 0
    with PageServer(WEB_DIR) as server, Browser() as browser:
        for name, script in CASES:
            start = time.monotonic()
            browser.open(server.url("accretor.html"))
            # It starts by itself: frames are painted without a key. The
            # first ones are past before the keys come.
            browser.wait_for("Module.lyran && Module.lyran.paints > 5", 30)
            if name == CASES[0][0]:
                print("first frames after %.2f s" % (time.monotonic() - start))
            strokes, script = strokes_of(script)
            for code, key, text, modifiers in strokes:
                browser.press(code, key, text, modifiers)
                browser.wait_for("Module.lyran.keysOut == Module.lyran.keysIn", 10)
                # The key acts from the frame after the one that took it:
                # three frames later the new picture is on the screen.
                paints = browser.evaluate("Module.lyran.paints")
                browser.wait_for("Module.lyran.paints > %d" % (paints + 3), 10)
            browser.press("KeyH", "h", "h")
            settled(browser)
            actual = browser.canvas_rgb()
            # The frames from the second after the one that took the last key.
            candidates = headless_accretor(script, 2, FRAMES)
            if actual in candidates:
                print("ok   accretor %s (frame %d of %d)" % (
                    name, candidates.index(actual), len(candidates)))
            else:
                report("accretor " + name, actual, candidates[0],
                       "the held picture is none of the %d frames" % len(candidates))
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
