"""The chart's page in the browser: P then L shows the page the desktop's SVG
export makes of the same view (a circle per star of the view, at the same
places), with Print and Download SVG; Print gives one sheet of the chosen
paper; S gives the small print; closing it hands the keys back."""
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from webtest import (BINARY_DIR, Browser, EXAMPLES, PageServer, WEB_DIR, difference,
                     headless_skyplot, report, require_browser, settled, type_keys)

CHART = "{Down}{Tab} "
VIEW = CHART + "ZB"
SVG = "{http://www.w3.org/2000/svg}"


def star_circles(svg_text):
    root = ElementTree.fromstring(svg_text.encode("utf-8"))
    return sorted((c.get("data-star"), c.get("cx"), c.get("cy"), c.get("r"))
                  for c in root.iter(SVG + "circle") if c.get("class") == "star")


def desktop_svg(paper):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "page.svg")
        subprocess.run([os.path.join(BINARY_DIR, "skyplot", "skyplot"), "--export",
                        os.path.join(EXAMPLES, "CHI_CYG.CHT"), "--zoom", "1", "--mode", "both",
                        "--paper", paper, "-o", out], check=True)
        return open(out, encoding="utf-8").read()


def main():
    require_browser()
    failures = []

    def that(name, good, detail=""):
        print(("ok   %s" if good else "FAIL %s") % name + ("" if good or not detail else
                                                          ": " + detail))
        if not good:
            failures.append(name)

    downloads = tempfile.mkdtemp(prefix="lyran-downloads-")
    try:
        check_page(that, downloads)
    finally:
        shutil.rmtree(downloads, ignore_errors=True)
    return 1 if failures else 0


def check_page(that, downloads):
    with PageServer(WEB_DIR) as server, Browser() as browser:
        browser.open(server.url("skyplot.html"))
        settled(browser)
        type_keys(browser, VIEW + "PL")
        browser.wait_for("document.querySelector('#chart-page').open", 10)
        that("P then L shows the chart's page",
             browser.evaluate("document.querySelector('#chart-page-view svg') != null"))
        buttons = browser.evaluate("Array.from(document.querySelectorAll('#chart-page button'))"
                                   ".filter(b => b.offsetWidth > 0).map(b => b.textContent)")
        that("with Print and Download SVG", "Print" in buttons and "Download SVG" in buttons,
             repr(buttons))
        problem = difference(browser.canvas_rgb(), headless_skyplot(VIEW + "PL"))
        that("the program goes on with its chart, no printer error", problem is None,
             problem or "")

        for paper in ("a4", "letter"):
            browser.evaluate("(() => { const p = document.querySelector('#paper'); "
                             "p.value = '%s'; p.dispatchEvent(new Event('change')); })()" % paper)
            page = browser.evaluate("chartPage.full%s" % ("A4" if paper == "a4" else "Letter"))
            mine = star_circles(page)
            desktop = star_circles(desktop_svg(paper))
            that("%s: a circle per star of the view (%d), where the desktop's SVG page has them"
                 % (paper, len(mine)), len(mine) > 20 and mine == desktop,
                 "%d circles, the desktop %d" % (len(mine), len(desktop)))

        # Download SVG saves the page shown (Letter now).
        browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
        browser.evaluate("document.querySelector('#download-svg').click()")
        target = os.path.join(downloads, "CHI_CYG.svg")
        deadline = time.monotonic() + 20
        while not os.path.exists(target) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.3)
        that("Download SVG saves the page",
             os.path.exists(target) and
             open(target, encoding="utf-8").read() == browser.evaluate("chartPage.fullLetter"))

        # Print: one sheet of the chosen paper with the page on it.
        pdf_path = os.path.join(downloads, "print.pdf")
        data = browser.call("Page.printToPDF", preferCSSPageSize=True)["data"]
        with open(pdf_path, "wb") as out:
            out.write(base64.b64decode(data))
        info = subprocess.run(["pdfinfo", pdf_path], capture_output=True, text=True).stdout
        that("Print gives one Letter sheet", re.search(r"Pages:\s+1\n", info) is not None and
             "612 x 792" in info, info)
        subprocess.run(["pdftoppm", "-r", "40", "-png", "-singlefile", pdf_path,
                        os.path.join(downloads, "print")], check=True)
        browser.screenshot(os.path.join(tempfile.gettempdir(), "lyran-chart-page.png"))

        # Close: the keys are the program's again.
        browser.evaluate("document.querySelector('#close-page').click()")
        browser.wait_for("!document.querySelector('#chart-page').open", 5)
        that("closing gives the program the focus",
             browser.evaluate("document.activeElement.id") == "screen")
        type_keys(browser, "N")
        problem = difference(browser.canvas_rgb(), headless_skyplot(VIEW + "PLN"))
        that("the keys go to the program again", problem is None, problem or "")

        type_keys(browser, "PS")
        browser.wait_for("document.querySelector('#chart-page').open", 10)
        that("P then S shows the small print",
             "half size" in browser.evaluate("document.querySelector('#chart-page-title')"
                                            ".textContent"))


if __name__ == "__main__":
    sys.exit(main())
