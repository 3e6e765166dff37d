"""accretor's frame rate in headless chromium: frames painted into the canvas
per second against the browser's own animation frames per second, at the
start speed (11) and at the fastest (0, after F eleven times). Also the
download of each program (wasm + data).

    python3 bench/web/frame_rate.py [build-web]
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "web"))
from browser import Browser, PageServer  # noqa: E402

SECONDS = 5


def measure(browser):
    before = browser.evaluate("[Module.lyran.paints, Module.lyran.browserFrames, performance.now()]")
    time.sleep(SECONDS)
    after = browser.evaluate("[Module.lyran.paints, Module.lyran.browserFrames, performance.now()]")
    elapsed = (after[2] - before[2]) / 1000.0
    return (after[0] - before[0]) / elapsed, (after[1] - before[1]) / elapsed


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "build-web")
    for program, files in (("accretor", ["accretor.wasm"]),
                           ("skyplot", ["skyplot.wasm", "skyplot.data"])):
        size = sum(os.path.getsize(os.path.join(folder, f)) for f in files)
        print("%s download (%s): %d bytes" % (program, " + ".join(files), size))
    with PageServer(folder) as server, Browser() as browser:
        browser.open(server.url("accretor.html"))
        browser.wait_for("Module.lyran && Module.lyran.paints > 5", 30)
        time.sleep(1)
        frames, display = measure(browser)
        print("speed 11: %.1f frames/s painted, display %.1f frames/s" % (frames, display))
        for _ in range(11):
            browser.press("KeyF", "f", "f")
            time.sleep(0.1)
        time.sleep(1)
        frames, display = measure(browser)
        print("speed 0:  %.1f frames/s painted, display %.1f frames/s (%.0f %%)"
              % (frames, display, 100.0 * frames / display))


if __name__ == "__main__":
    main()
