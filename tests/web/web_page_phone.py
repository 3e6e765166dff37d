"""Both programs on a phone (390 x 844, touch): the page lays out at the
phone's width, the screen fits it, the keys on the screen type into the
program exactly as the keyboard does, and a real keyboard sends them away."""
import os
import sys
import tempfile

from webtest import (Browser, PageServer, WEB_DIR, difference, headless_accretor,
                     headless_skyplot, report, require_browser, settled)

WIDTH, HEIGHT = 390, 844
# The keys on the screen by their title, and the same keys for the headless backend.
SKYPLOT_TAPS = [("Down", "{Down}"), ("Tab", "{Tab}"), ("Space", " "), ("B", "B"),
                ("Right", "{Right}"), ("Z", "Z")]


def phone(browser):
    browser.call("Emulation.setDeviceMetricsOverride", width=WIDTH, height=HEIGHT,
                 deviceScaleFactor=1, mobile=True)
    browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)


def key_selector(title):
    return "#keys button[title=%s]" % ('"' + title + '"')


def main():
    require_browser()
    failures = []

    def that(name, good, detail=""):
        print(("ok   %s" if good else "FAIL %s") % name + ("" if good or not detail else
                                                          ": " + detail))
        if not good:
            failures.append(name)

    shots = tempfile.gettempdir()
    with PageServer(WEB_DIR) as server, Browser() as browser:
        phone(browser)
        browser.open(server.url("skyplot.html"))
        settled(browser)
        layout = browser.evaluate("[document.documentElement.clientWidth, "
                                  "document.documentElement.scrollWidth, "
                                  "document.querySelector('#screen').getBoundingClientRect()"
                                  ".width, document.querySelector('#screen')"
                                  ".getBoundingClientRect().right]")
        that("the page lays out at the phone's width", layout[0] == WIDTH and
             layout[1] <= WIDTH, repr(layout))
        that("the screen fits the phone's width", 0.9 * WIDTH <= layout[2] <= WIDTH and
             layout[3] <= WIDTH, repr(layout))
        that("the keys show on a touch screen",
             browser.evaluate("document.querySelector('#keys').offsetHeight > 0"))
        script = ""
        for title, keys in SKYPLOT_TAPS:
            browser.tap(key_selector(title))
            script += keys
            browser.wait_for("Module.lyran.keysIn == %d" % (SKYPLOT_TAPS.index((title, keys)) + 1),
                             10)
            settled(browser)
        problem = difference(browser.canvas_rgb(), headless_skyplot(script))
        if problem:
            report("skyplot by touch", browser.canvas_rgb(), headless_skyplot(script), problem)
        that("skyplot's keys on the screen type as the keyboard does", problem is None)
        that("a tap leaves the focus with the program",
             browser.evaluate("document.activeElement.id") == "screen")
        browser.screenshot(os.path.join(shots, "lyran-phone-skyplot.png"))
        browser.press("KeyN", "n", "n")
        settled(browser)
        that("a real keyboard sends the keys away",
             browser.evaluate("document.querySelector('#keys').offsetHeight == 0"))

        browser.open(server.url("accretor.html"))
        browser.wait_for("Module.lyran && Module.lyran.paints > 5", 30)
        that("accretor's keys show on a touch screen",
             browser.evaluate("document.querySelector('#keys').offsetHeight > 0"))
        browser.tap(key_selector("P"))
        browser.wait_for("Module.lyran.keysIn == 1 && Module.lyran.keysOut == 1", 10)
        paints = browser.evaluate("Module.lyran.paints")
        browser.wait_for("Module.lyran.paints > %d" % (paints + 3), 10)
        browser.tap(key_selector("H"))
        settled(browser)
        held = browser.canvas_rgb()
        candidates = headless_accretor("P", 2, 80)
        that("accretor's keys on the screen type as the keyboard does (P, then H holds)",
             held in candidates)
        width = browser.evaluate("document.querySelector('#screen').getBoundingClientRect().width")
        that("accretor's screen fits the phone's width", 0.9 * WIDTH <= width <= WIDTH,
             repr(width))
        browser.screenshot(os.path.join(shots, "lyran-phone-accretor.png"))
    print("screenshots: %s/lyran-phone-*.png" % shots)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
