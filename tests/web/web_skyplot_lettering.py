"""A changed lettering in the page is never lost without a question: a reload
asks first (and staying keeps the chart as it was), "Open chart" brings the
program's own "save the new lettering?... Y/N" and Y keeps the lettering; a
chart from the disk named like a stored one replaces it only when the user
says so; and a browser storage that does not take a save is reported on the
screen as a failed save, within seconds, with the keys answering."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from webtest import (Browser, EXAMPLES, FONT_DIR, HEADLESS_FRAMES, PageServer, WEB_DIR,
                     difference, held_back, read_ppms, report, require_browser, settled,
                     type_keys)

CHART = "{Down}{Tab} "
# Letters the second and fourth stars as comparisons and keeps the lettering
# (Enter), which is not saved yet.
RELETTER = CHART + "R{Down}C{Down}{Down}C{Enter}"
REOPEN = "{Home}" + CHART
RELETTER_AGAIN = "R{Down}{Down}{Down}{Down}L{Enter}"
# The page starts again after a reload: its first page is the picker.
OLD_PAGE = "window.lyranOldPage === true"


def headless_frame(script, kind="skyplot", folder=EXAMPLES):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "frame.ppm")
        subprocess.run([HEADLESS_FRAMES, kind, folder, FONT_DIR, held_back(script), out],
                       check=True)
        return read_ppms(out)[0]


def chart_text(browser, name):
    return browser.evaluate("new TextDecoder('latin1').decode(FS.readFile('/charts/%s'))" % name)


def choose_files(browser, paths):
    """The files the user picks after "Open chart"."""
    document = browser.call("DOM.getDocument")
    node = browser.call("DOM.querySelector", nodeId=document["root"]["nodeId"],
                        selector="#chart-files")
    browser.call("DOM.setFileInputFiles", files=paths, nodeId=node["nodeId"])


def mark_page(browser):
    browser.evaluate("window.lyranOldPage = true")


def wait_new_page(browser):
    browser.wait_for("!(%s) && document.readyState == 'complete' && typeof Module == 'object' "
                     "&& Module.lyran && Module.lyran.waiting" % OLD_PAGE, 30)
    settled(browser)


class Checks:
    def __init__(self):
        self.failures = []

    def that(self, name, good, detail=""):
        if good:
            print("ok   %s" % name)
        else:
            print("FAIL %s%s" % (name, (": " + detail) if detail else ""))
            self.failures.append(name)

    def picture(self, name, actual, expected):
        problem = difference(actual, expected)
        if problem:
            report(name, actual, expected, problem)
            self.failures.append(name)
        else:
            print("ok   %s" % name)


def reload_and_open_chart(check, server, browser, disk):
    browser.open(server.url("skyplot.html"))
    settled(browser)
    original = chart_text(browser, "CHI_CYG.CHT")

    # A reload while the lettering is changed: the browser's question; staying
    # keeps the page and the chart as they were.
    type_keys(browser, RELETTER)
    mark_page(browser)
    asked = len(browser.dialogs)
    browser.answer_dialog = lambda params: params["type"] != "beforeunload"
    browser.call("Page.reload")
    browser.wait_for("document.querySelector('#notice').hidden == false", 10)
    kinds = [d["type"] for d in browser.dialogs[asked:]]
    check.that("a reload with a changed lettering asks first", kinds == ["beforeunload"],
               "dialogs %r" % kinds)
    check.that("staying keeps the page", browser.evaluate(OLD_PAGE))
    settled(browser)
    check.picture("the chart with its new lettering after staying", browser.canvas_rgb(),
                  headless_frame(RELETTER))
    type_keys(browser, "{Esc}")
    check.picture("Esc then asks the program's question", browser.canvas_rgb(),
                  headless_frame(RELETTER + "{Esc}"))
    type_keys(browser, "Y")
    saved = chart_text(browser, "CHI_CYG.CHT")
    check.that("Y saves the lettering", saved != original and "reletter=" in saved)
    browser.wait_for("!syncing", 10)
    asked = len(browser.dialogs)
    browser.answer_dialog = lambda params: True
    browser.call("Page.reload")
    wait_new_page(browser)
    check.that("a reload with the lettering saved asks nothing", len(browser.dialogs) == asked)
    check.that("the saved lettering is kept in the browser",
               chart_text(browser, "CHI_CYG.CHT") == saved)

    # Open chart while the lettering is changed again: the program asks its
    # question first, and Y keeps the lettering before the list is read again.
    type_keys(browser, REOPEN + RELETTER_AGAIN)
    mark_page(browser)
    keys = browser.evaluate("Module.lyran.keysIn")
    added = os.path.join(disk, "AAADDED.CHT")
    shutil.copy(os.path.join(EXAMPLES, "R_CAS.CHT"), added)
    choose_files(browser, [added])
    browser.wait_for("Module.lyran.keysIn > %d" % keys, 10)
    settled(browser)
    check.that("the page says why the chart list waits",
               "not saved" in browser.evaluate("document.querySelector('#notice').textContent"))
    check.that("the page stays while the question is open", browser.evaluate(OLD_PAGE))
    check.picture("Open chart brings the program's lettering question", browser.canvas_rgb(),
                  headless_frame(RELETTER + "{Esc}Y" + REOPEN + RELETTER_AGAIN + "{Esc}"))
    browser.press("KeyY", "y", "y")
    wait_new_page(browser)
    again = chart_text(browser, "CHI_CYG.CHT")
    check.that("Y kept the new lettering before the list was read again",
               again not in (saved, original) and "reletter=" in again)
    check.that("the chart from the disk joined the list",
               browser.evaluate("FS.readdir('/charts').includes('AAADDED.CHT')"))
    return again


def replace_stored_chart(check, browser, disk, stored):
    """A chart from the disk named like a stored chart: asked, and No keeps the stored one."""
    mine = os.path.join(disk, "CHI_CYG.CHT")
    shutil.copy(os.path.join(EXAMPLES, "CHI_CYG.CHT"), mine)
    for answer in (False, True):
        mark_page(browser)
        asked = len(browser.dialogs)
        browser.answer_dialog = lambda params, answer=answer: (
            answer if params["type"] == "confirm" else True)
        choose_files(browser, [mine])
        deadline = time.monotonic() + 10
        while len(browser.dialogs) == asked and time.monotonic() < deadline:
            browser.evaluate("1")
            time.sleep(0.05)
        questions = browser.dialogs[asked:]
        check.that("a stored chart's name asks before replacing (%s)" % ("no", "yes")[answer],
                   len(questions) == 1 and questions[0]["type"] == "confirm" and
                   "CHI_CYG.CHT" in questions[0]["message"] and
                   "lettering" in questions[0]["message"],
                   "dialogs %r" % questions)
        if not answer:
            time.sleep(0.3)
            check.that("No keeps the stored chart and its lettering",
                       browser.evaluate(OLD_PAGE) and
                       chart_text(browser, "CHI_CYG.CHT") == stored)
        else:
            wait_new_page(browser)
            check.that("Yes replaces the stored chart",
                       chart_text(browser, "CHI_CYG.CHT") ==
                       open(mine, "rb").read().decode("latin1"))


def failed_save(check, server, kind):
    """The browser's storage is full (its quota used up), or does not answer:
    the save is reported on the screen as a failed save within seconds, the
    keys answer, and the chart stays as it was."""
    with Browser() as browser:
        url = server.url("skyplot.html")
        if kind == "skyplot-full":
            # The quota holds for the storage of a page not opened before.
            browser.call("Storage.overrideQuotaForOrigin", origin=url.rsplit("/", 1)[0],
                         quotaSize=1)
            reason = "full"
        browser.open(url)
        settled(browser)
        browser.wait_for("!syncing", 10)
        original = chart_text(browser, "CHI_CYG.CHT")
        if kind != "skyplot-full":
            browser.evaluate("FS.syncfs = function () {}")
            reason = "did not answer"
        type_keys(browser, RELETTER + "{Esc}")
        start = time.monotonic()
        browser.press("KeyY", "y", "y")
        settled(browser, 30)
        took = time.monotonic() - start
        print("storage %s: the failed save was on the screen after %.1f s" % (reason, took))
        check.that("storage %s: the save fails within seconds" % reason, took < 10,
                   "%.1f s" % took)
        # A storage over its quota refuses a small write at once ("disk full")
        # or leaves a larger one unanswered ("sync failed"), as the browser goes.
        kinds = [kind] if kind != "skyplot-full" else ["skyplot-full", "skyplot-unanswered"]
        shown = browser.canvas_rgb()
        matches = [k for k in kinds if difference(shown, headless_frame(RELETTER + "{Esc}Y", k))
                   is None]
        if matches:
            kind = matches[0]
            print("ok   storage %s: the screen says the lettering is not saved (%s)" % (
                reason, "disk full" if kind == "skyplot-full" else "sync failed"))
        else:
            check.picture("storage %s: the screen says the lettering is not saved" % reason,
                          shown, headless_frame(RELETTER + "{Esc}Y", kinds[0]))
        check.that("storage %s: the chart stays as it was" % reason,
                   chart_text(browser, "CHI_CYG.CHT") == original)
        check.that("storage %s: no temporary file is left" % reason,
                   not browser.evaluate("FS.readdir('/charts').some(n => /tmp$/i.test(n))"))
        notice = browser.evaluate("document.querySelector('#notice').textContent")
        check.that("storage %s: the page says the storage did not take it" % reason,
                   "storage" in notice, notice)
        start = time.monotonic()
        type_keys(browser, " ")
        check.picture("storage %s: a key then goes back to the list" % reason,
                      browser.canvas_rgb(), headless_frame(RELETTER + "{Esc}Y ", kind))
        check.that("storage %s: the keys answer at once" % reason, time.monotonic() - start < 5)
        # A BMP picture is not reported written when the storage does not take it.
        type_keys(browser, REOPEN)
        start = time.monotonic()
        type_keys(browser, "PB")
        check.that("storage %s: a BMP picture fails within seconds" % reason,
                   time.monotonic() - start < 10)
        check.that("storage %s: and no picture is left" % reason,
                   not browser.evaluate("FS.readdir('/charts').some(n => /\\.bmp$/i.test(n))"))


def unkept_after_rename(check, server):
    """The storage takes the new chart's temporary file but not the renamed
    chart: the chart goes back to its old content and the save is reported
    as failed, so the program never shows a lettering as saved that the next
    visit would not find."""
    with Browser() as browser:
        browser.open(server.url("skyplot.html"))
        settled(browser)
        browser.wait_for("!syncing", 10)
        original = chart_text(browser, "CHI_CYG.CHT")
        type_keys(browser, RELETTER + "{Esc}")
        browser.wait_for("!syncing", 10)
        # From Y on: the temporary file's keep answers, the next one fails as
        # a full storage does, the rest answer.
        browser.evaluate("""(() => {
            const real = FS.syncfs;
            let calls = 0;
            FS.syncfs = function (populate, done) {
                if (++calls == 2) {
                    setTimeout(() => done(new DOMException("over quota", "QuotaExceededError")), 0);
                    return;
                }
                return real.call(FS, populate, done);
            };
        })()""")
        browser.press("KeyY", "y", "y")
        settled(browser, 30)
        check.picture("storage fails after the rename: the save is reported failed",
                      browser.canvas_rgb(),
                      headless_frame(RELETTER + "{Esc}Y", "skyplot-unkept-rename"))
        check.that("storage fails after the rename: the chart is as it was",
                   chart_text(browser, "CHI_CYG.CHT") == original)
        browser.wait_for("!syncing", 10)
        kept = browser.evaluate("""new Promise(resolve => {
            const open = indexedDB.open('/charts');
            open.onsuccess = () => {
                const get = open.result.transaction('FILE_DATA').objectStore('FILE_DATA')
                    .get('/charts/CHI_CYG.CHT');
                get.onsuccess = () => resolve(new TextDecoder('latin1')
                    .decode(get.result.contents));
            };
        })""", await_promise=True)
        check.that("storage fails after the rename: the stored chart is as it was",
                   kept == original)
        check.that("storage fails after the rename: no temporary file is stored",
                   not browser.evaluate("FS.readdir('/charts').some(n => /tmp$/i.test(n))"))


def main():
    require_browser()
    check = Checks()
    disk = tempfile.mkdtemp(prefix="lyran-disk-")
    try:
        with PageServer(WEB_DIR) as server:
            with Browser() as browser:
                stored = reload_and_open_chart(check, server, browser, disk)
                replace_stored_chart(check, browser, disk, stored)
            failed_save(check, server, "skyplot-full")
            failed_save(check, server, "skyplot-unanswered")
            unkept_after_rename(check, server)
    finally:
        shutil.rmtree(disk, ignore_errors=True)
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
