"""accretor's light curve in the page: the curve canvas beside the screen is
drawn as the animation plays, its phase mark moves with the frames, and it
follows the keys: a steeper inclination brings the eclipse, O the outburst,
P the polar's curve."""
import sys

from webtest import Browser, PageServer, WEB_DIR, keystrokes, require_browser

CURVE_BLUE = (0x5F, 0x8F, 0xFF)


def curve_state(browser):
    return browser.evaluate("window.lyranLightCurve")


def blue_pixels(browser):
    width, height, rgb = browser.canvas_rgb("#light-curve")
    blue = bytes(CURVE_BLUE)
    return sum(1 for i in range(0, len(rgb), 3) if rgb[i:i + 3] == blue), rgb


def press_all(browser, script):
    for code, key, text, modifiers in keystrokes(script):
        browser.press(code, key, text, modifiers)
        browser.wait_for("Module.lyran.keysOut == Module.lyran.keysIn", 10)


def wait_for_new_curve(browser, test, seconds=20):
    """Waits until the program's state passes `test` and the canvas has been
    drawn from a curve computed after it."""
    browser.wait_for(test, seconds)
    revision = browser.evaluate("Module._accretor_light_curve_update()")
    browser.wait_for("window.lyranLightCurve.revision >= %d" % revision, seconds)
    return curve_state(browser)


def main():
    require_browser()
    problems = []
    with PageServer(WEB_DIR) as server, Browser() as browser:
        browser.open(server.url("accretor.html"))
        browser.wait_for("Module.lyran && Module.lyran.paints > 5", 30)
        browser.wait_for("window.lyranLightCurve && window.lyranLightCurve.draws > 5", 30)

        first = curve_state(browser)
        count, first_pixels = blue_pixels(browser)
        if count < 200:
            problems.append("the curve canvas shows %d pixels of the curve" % count)
        if len(first["curve"]) < 100:
            problems.append("a curve of %d points" % len(first["curve"]))
        # The phase mark moves with the frames.
        phase = first["phase"]
        browser.wait_for("Math.abs(window.lyranLightCurve.phase - %r) > 0.02" % phase, 10)

        # Up to 85 degrees: the curve changes and shows an eclipse at phase 0.
        press_all(browser, "{Up}" * 8)
        steep = wait_for_new_curve(browser, "Module._accretor_light_curve_inclination() == 85")
        curve = steep["curve"]
        middle = len(curve) // 2
        if curve == first["curve"]:
            problems.append("the curve did not change with the inclination")
        if not curve[middle] - curve[0] > 0.5:
            problems.append("no eclipse at 85 degrees: %.2f at phase 0, %.2f at -0.5"
                            % (curve[middle], curve[0]))
        count, steep_pixels = blue_pixels(browser)
        if steep_pixels == first_pixels:
            problems.append("the curve canvas did not change with the inclination")

        # O: an outburst brightens the curve by magnitudes.
        press_all(browser, "O")
        burst = wait_for_new_curve(
            browser, "Module._accretor_light_curve_outburst() == 1 && "
                     "Module._accretor_light_curve_value(0) < %r" % (curve[0] - 0.5))
        if not burst["curve"][0] < curve[0] - 0.5:
            problems.append("the outburst did not brighten the curve")

        # P: the polar's curve, and Q back to quiescence.
        press_all(browser, "QP")
        polar = wait_for_new_curve(browser, "Module._accretor_light_curve_system() == 4")
        if polar["curve"] == burst["curve"]:
            problems.append("the curve did not change for the polar")

    for problem in problems:
        print("FAIL accretor light curve: " + problem)
    if not problems:
        print("ok   accretor light curve drawn, moving and following the keys")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
