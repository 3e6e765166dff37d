"""What people expect of the page: accretor's E ends with a line; a page
opened from the disk says it must be served, and how; a download that fails
says so; a progress bar while the program downloads; charts and pictures
removed from the browser's storage stay removed (samples too); Tab reaches the
buttons and the screen is labelled; a favicon without a 404; and the page
works once the server has stopped."""
import os
import shutil
import sys
import tempfile
import time

from webtest import (Browser, EXAMPLES, FONT_DIR, HEADLESS_FRAMES, PageServer, WEB_DIR,
                     difference, held_back, read_ppms, report, require_browser, settled,
                     type_keys)
import subprocess


def headless_frame(folder, script):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "frame.ppm")
        subprocess.run([HEADLESS_FRAMES, "skyplot", folder, FONT_DIR, held_back(script), out],
                       check=True)
        return read_ppms(out)[0]


class Checks:
    def __init__(self):
        self.failures = []

    def that(self, name, good, detail=""):
        print(("ok   %s" if good else "FAIL %s") % name + ("" if good or not detail else
                                                          ": " + detail))
        if not good:
            self.failures.append(name)


def notice(browser):
    return browser.evaluate("document.querySelector('#notice').hidden ? '' : "
                            "document.querySelector('#notice').textContent")


def ends_and_errors(check, server):
    with Browser() as browser:
        browser.open(server.url("accretor.html"))
        browser.wait_for("Module.lyran && Module.lyran.paints > 5", 30)
        browser.press("KeyE", "E", "E", 8)
        browser.wait_for("document.querySelector('#notice').hidden == false", 10)
        check.that("accretor's E ends with a line", "accretor has ended" in notice(browser) and
                   browser.evaluate("document.querySelector('#notice button') != null"),
                   notice(browser))
        # The light curve beside it stops with it, before it and after it
        # calling nothing of the program's.
        browser.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))",
                         await_promise=True)
        errors = [line for line in browser.console if line.startswith("exception")]
        check.that("no script error from load to end", not errors, repr(errors[:2]))
        for name in ("skyplot", "accretor"):
            browser.open("file://" + os.path.join(os.path.abspath(WEB_DIR), name + ".html"))
            browser.wait_for("document.querySelector('#notice').hidden == false", 10)
            text = notice(browser)
            check.that("%s from the disk says it must be served, and how" % name,
                       "python3 -m http.server -d build-web" in text and
                       "Loading" not in browser.evaluate(
                           "document.querySelector('#status').textContent"), text)

    # The program's code missing on the server: the page says which file and why.
    with tempfile.TemporaryDirectory() as folder:
        for name in os.listdir(WEB_DIR):
            if name not in ("skyplot.wasm", "sw.js"):
                shutil.copy(os.path.join(WEB_DIR, name), folder)
        with PageServer(folder) as broken, Browser() as browser:
            browser.open(broken.url("skyplot.html"))
            browser.wait_for("document.querySelector('#notice').hidden == false", 20)
            text = notice(browser)
            check.that("a failed download says so in the page",
                       "skyplot.wasm could not be downloaded (404" in text, text)


def progress_bar(check):
    # A slow line: the program's code comes in pieces over about a second.
    with PageServer(WEB_DIR, pace=0.03) as server, Browser() as browser:
        browser.call("Page.navigate", url=server.url("skyplot.html"))
        seen = []
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            state = browser.evaluate(
                "(() => { const p = document.querySelector('#progress'); if (!p) return null; "
                "return [p.parentElement.hidden, p.value, p.max, typeof Module == 'object' && "
                "!!Module.lyran && Module.lyran.waiting]; })()")
            if state:
                seen.append(state)
                if state[3]:
                    break
            time.sleep(0.02)
        moving = [s for s in seen if not s[0] and 0 < s[1] < s[2]]
        check.that("a progress bar moves while the program downloads (%d steps seen)" %
                   len(set(s[1] for s in moving)), len(set(s[1] for s in moving)) >= 3)
        check.that("the bar goes once the program runs", seen and seen[-1][0] and seen[-1][3])


def storage_and_keys(check, server):
    with Browser() as browser:
        asked = len(server.requests)
        for page in ("index.html", "accretor.html", "skyplot.html"):
            browser.open(server.url(page))
        settled(browser)
        requests = server.requests[asked:]
        missing = [r for r in requests if r[1] >= 400]
        check.that("no file is missing (no 404)", not missing, repr(missing))
        check.that("a favicon", ("/favicon.svg", 200) in requests or
                   ("/favicon.svg", 304) in requests, repr(requests))

        # Tab: from the program's screen Shift+Tab goes back to the buttons,
        # and Tab on from one to the next, none of it typed into the program.
        check.that("the screen is labelled and has the focus",
                   browser.evaluate("document.activeElement.id == 'screen' && "
                                    "document.activeElement.getAttribute('aria-label')"
                                    ".includes('skyplot')"))
        keys = browser.evaluate("Module.lyran.keysIn")
        reached = []
        for _ in range(3):
            browser.press("Tab", "Tab", None, 8)
            reached.append(browser.evaluate("document.activeElement.textContent.trim()"))
        browser.press("Tab", "Tab")
        browser.press("Tab", "Tab")
        browser.press("Tab", "Tab")
        back = browser.evaluate("document.activeElement.id")
        check.that("Shift+Tab reaches the buttons (%s)" % ", ".join(reached),
                   reached == ["Keys", "Files", "Open chart"], repr(reached))
        check.that("Tab goes on to the screen", back == "screen", back)
        check.that("keys on the buttons are not the program's",
                   browser.evaluate("Module.lyran.keysIn") == keys)

        # Removing: a sample chart and a BMP picture; the sample stays removed.
        type_keys(browser, "{Down}{Tab} PB")
        browser.wait_for("!syncing", 10)
        browser.evaluate("document.querySelector('#files').open = true")
        browser.wait_for("document.querySelector('#file-list button.remove[data-name="
                         "\"CHI_CYG.BMP\"]') != null", 10)
        asked = len(browser.dialogs)
        browser.evaluate("document.querySelector('#file-list button.remove[data-name="
                         "\"CHI_CYG.BMP\"]').click()")
        browser.wait_for("!FS.readdir('/charts').includes('CHI_CYG.BMP') && !syncing", 10)
        check.that("a picture is removed after a question",
                   len(browser.dialogs) == asked + 1 and
                   browser.evaluate("document.querySelector('#downloads a') == null"))
        type_keys(browser, "{Esc}")
        browser.evaluate("window.lyranOldPage = true")
        browser.evaluate("document.querySelector('#file-list button.remove[data-name="
                         "\"R_CAS.CHT\"]').click()")
        browser.wait_for("window.lyranOldPage !== true && typeof Module == 'object' && "
                         "Module.lyran && Module.lyran.waiting", 30)
        settled(browser)
        browser.reload()
        settled(browser)
        names = browser.evaluate("FS.readdir('/charts')")
        check.that("a removed sample chart stays removed",
                   "R_CAS.CHT" not in names and "CHI_CYG.BMP" not in names, repr(names))
        with tempfile.TemporaryDirectory() as folder:
            for name in os.listdir(EXAMPLES):
                if name != "R_CAS.CHT":
                    shutil.copy(os.path.join(EXAMPLES, name), folder)
            problem = difference(browser.canvas_rgb(), headless_frame(folder, ""))
            check.that("the list no longer shows it", problem is None, problem or "")


def offline(check):
    with Browser() as browser:
        server = PageServer(WEB_DIR)
        server.__enter__()
        try:
            browser.open(server.url("skyplot.html"))
            settled(browser)
            ready = browser.evaluate("lyranPage.offlineReady", await_promise=True)
            check.that("the page keeps an offline copy", ready is True, repr(ready))
            url = server.url("skyplot.html")
            accretor = server.url("accretor.html")
        finally:
            server.__exit__(None, None, None)
        browser.open(url)
        settled(browser)
        problem = difference(browser.canvas_rgb(), headless_frame(EXAMPLES, ""))
        check.that("skyplot starts with the server stopped", problem is None, problem or "")
        browser.open(accretor)
        browser.wait_for("Module.lyran && Module.lyran.paints > 5", 30)
        check.that("accretor starts with the server stopped", True)


def main():
    require_browser()
    check = Checks()
    with PageServer(WEB_DIR) as server:
        ends_and_errors(check, server)
        storage_and_keys(check, server)
    progress_bar(check)
    offline(check)
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
