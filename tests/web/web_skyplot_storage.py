"""skyplot's files in the page: a saved lettering and a BMP picture stay in the
browser's storage across a reload, the picture can be downloaded, and the
"Open chart" button adds a chart from the user's disk."""
import os
import shutil
import sys
import tempfile
import time

from webtest import (Browser, EXAMPLES, PageServer, WEB_DIR, difference, report, settled,
                     require_browser, type_keys, held_back, HEADLESS_FRAMES, FONT_DIR,
                     read_ppms)
import subprocess

TO_CHART = "{Down}{Down}{Down}{Down}{Down}{Down}"
CHART = TO_CHART + "{Tab} "
# Letters the second and fourth stars as comparisons and saves the lettering.
RELETTER_AND_SAVE = CHART + "R{Down}C{Down}{Down}C{Enter}{Esc}Y"
# From wherever the picker stands, the same chart again.
REOPEN = "{Home}" + CHART


def headless_frame(folder, script):
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "frame.ppm")
        subprocess.run([HEADLESS_FRAMES, "skyplot", folder, FONT_DIR, held_back(script), out],
                       check=True)
        return read_ppms(out)[0]


def chart_text(browser, name):
    return browser.evaluate("new TextDecoder('latin1').decode(FS.readFile('/charts/%s'))" % name)


def check(failures, name, actual, expected):
    problem = difference(actual, expected)
    if problem:
        report(name, actual, expected, problem)
        failures.append(name)
    else:
        print("ok   %s" % name)


def main():
    require_browser()
    failures = []
    downloads = tempfile.mkdtemp(prefix="lyran-downloads-")
    try:
        with PageServer(WEB_DIR) as server, Browser() as browser:
            browser.open(server.url("skyplot.html"))
            settled(browser)
            original = chart_text(browser, "V0640AND.CHT")

            # The lettering save, then a reload: the chart keeps its new lettering.
            type_keys(browser, RELETTER_AND_SAVE)
            # The save dialog rings the bell.
            if browser.evaluate("Module.lyran.bells") < 1:
                failures.append("bell")
                print("FAIL the save dialog's bell did not sound")
            else:
                print("ok   the bell sounds through WebAudio")
            saved = chart_text(browser, "V0640AND.CHT")
            if saved == original or "reletter=" not in saved:
                failures.append("lettering saved")
                print("FAIL the chart file did not change")
            browser.wait_for("!syncing", 10)
            browser.reload()
            settled(browser)
            if chart_text(browser, "V0640AND.CHT") != saved:
                failures.append("lettering kept")
                print("FAIL the saved lettering did not survive the reload")
            else:
                print("ok   the saved lettering survives a reload")
            type_keys(browser, REOPEN)
            check(failures, "chart with the saved lettering after a reload", browser.canvas_rgb(),
                  headless_frame(EXAMPLES, RELETTER_AND_SAVE + REOPEN))

            # A BMP picture: kept across a reload and offered for download.
            type_keys(browser, "PB")
            bmp = browser.evaluate("Array.from(FS.readFile('/charts/V0640AND.BMP'))")
            browser.wait_for("!syncing", 10)
            browser.reload()
            settled(browser)
            browser.wait_for("document.querySelector('#downloads a') != null", 10)
            kept = browser.evaluate("Array.from(FS.readFile('/charts/V0640AND.BMP'))")
            if bytes(kept) != bytes(bmp) or bytes(bmp[:2]) != b"BM":
                failures.append("BMP kept")
                print("FAIL the BMP picture did not survive the reload")
            else:
                print("ok   the BMP picture (%d bytes) survives a reload" % len(bmp))
            browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=downloads)
            browser.evaluate("document.querySelector('#downloads a').click()")
            target = os.path.join(downloads, "V0640AND.BMP")
            deadline = time.monotonic() + 20
            while not os.path.exists(target) and time.monotonic() < deadline:
                time.sleep(0.1)
            time.sleep(0.3)
            if not os.path.exists(target) or open(target, "rb").read() != bytes(bmp):
                failures.append("BMP download")
                print("FAIL the downloaded BMP is not the picture")
            else:
                print("ok   the BMP picture downloads")

            # Open chart: a chart from the disk joins the list, and loads.
            with tempfile.TemporaryDirectory() as disk:
                added = os.path.join(disk, "AAADDED.CHT")
                shutil.copy(os.path.join(EXAMPLES, "RT_SER.CHT"), added)
                document = browser.call("DOM.getDocument")
                node = browser.call("DOM.querySelector", nodeId=document["root"]["nodeId"],
                                    selector="#chart-files")
                browser.call("DOM.setFileInputFiles", files=[added], nodeId=node["nodeId"])
                time.sleep(0.5)
                browser.wait_for("document.readyState == 'complete' && "
                                 "typeof FS != 'undefined' && Module.lyran", 30)
                settled(browser)
                with tempfile.TemporaryDirectory() as folder:
                    for name in os.listdir(EXAMPLES):
                        shutil.copy(os.path.join(EXAMPLES, name), folder)
                    shutil.copy(added, folder)
                    check(failures, "the picker with the added chart", browser.canvas_rgb(),
                          headless_frame(folder, ""))
                    type_keys(browser, "{Home}{Tab} ")
                    check(failures, "the added chart", browser.canvas_rgb(),
                          headless_frame(folder, "{Tab} "))
    finally:
        shutil.rmtree(downloads, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
