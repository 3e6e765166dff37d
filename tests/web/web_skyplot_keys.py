"""skyplot in the page: after each key script the canvas holds exactly the
picture the headless backend shows after the same keys."""
import sys

from webtest import (Browser, PageServer, WEB_DIR, difference, headless_skyplot, report,
                     settled, require_browser, type_keys)

# The picker lists the sample charts by name; CHI_CYG.CHT, the fullest, is the second.
TO_CHART = "{Down}"
CHART = TO_CHART + "{Tab} "

CASES = [
    ("picker at start", ""),
    ("picker moves", "{Down}{Down}{Down}{Up}{PgDn}{Home}{Down}"),
    ("picker at the end", "{End}{Up}"),
    ("chart loading", TO_CHART + "{Tab}"),
    ("chart loaded", CHART),
    ("another chart", "{Down}{Down}{Down}{Down}{Tab} "),
    ("no text", CHART + "N"),
    ("magnitudes", CHART + "M"),
    ("legends", CHART + "L"),
    ("both", CHART + "B"),
    ("comparisons", CHART + "C"),
    ("zoom in", CHART + "ZZ"),
    ("zoom out", CHART + "X"),
    ("zoom and pan", CHART + "Z{Right}{Down}"),
    ("flip", CHART + "F"),
    ("dots hollow", CHART + "D"),
    ("limit dialog", CHART + "Q{Up}{Up}{Left}"),
    ("limit set", CHART + "Q{Up}{Up}{Up}{Enter}"),
    ("limit with Ctrl", CHART + "Q{CtrlLeft}{Enter}"),
    ("output dialog", CHART + "P"),
    ("chart page made", CHART + "PL"),
    ("re-lettering", CHART + "R{Down}{Down}C{Down}"),
    ("back to the picker", CHART + "{Esc}"),
]


# The keypad with Num Lock off moves as the cursor keys do: (code, key) as the
# browser reports them, and the same keys for the headless backend.
KEYPAD_CASES = [
    ("keypad moves", [("Numpad2", "ArrowDown"), ("Numpad2", "ArrowDown"), ("Numpad3", "PageDown"),
                      ("Numpad8", "ArrowUp"), ("Numpad1", "End"), ("Numpad7", "Home"),
                      ("Numpad2", "ArrowDown")],
     "{Down}{Down}{PgDn}{Up}{End}{Home}{Down}"),
]


def main():
    require_browser()
    failures = 0
    cases = [(name, script, None) for name, script in CASES]
    cases += [(name, script, strokes) for name, strokes, script in KEYPAD_CASES]
    with PageServer(WEB_DIR) as server, Browser() as browser:
        for name, script, strokes in cases:
            browser.open(server.url("skyplot.html"))
            settled(browser)
            if strokes is None:
                type_keys(browser, script)
            else:
                for code, key in strokes:
                    browser.press(code, key)
                    settled(browser)
            actual = browser.canvas_rgb()
            expected = headless_skyplot(script)
            problem = difference(actual, expected)
            if problem:
                report("skyplot " + name, actual, expected, problem)
                failures += 1
            else:
                print("ok   skyplot %s" % name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
