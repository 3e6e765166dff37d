"""skyplot's chart screen in a real window under Xvfb: a chart loaded with Tab
shows its dots and the command panel; M changes the labels, F turns the picture
half round, Z zooms in about the view centre, an arrow pans, I restores the view,
and Esc goes back to the picker, where Esc ends the program with status 0."""
import os
import shutil

import winlib

WHITE, LIGHT_GREEN, LIGHT_CYAN, DARK_RED = 0xFFFFFF, 0x55FF55, 0x55FFFF, 0xAA0000

# The inside of the plot frame, clear of the frame and the ticks.
PLOT = (14, 54, 366, 456)
CENTRE = (190, 256)


def panel_shown(image):
    return (winlib.cell_count(image, 17, 68, LIGHT_GREEN, 7) > 20 and
            winlib.cell_count(image, 28, 68, LIGHT_GREEN, 4) > 20)


def plot_pixels(image, colour, step=2):
    """The set of sampled plot pixels of one colour."""
    x1, y1, x2, y2 = PLOT
    return {(x, y) for y in range(y1, y2 + 1, step) for x in range(x1, x2 + 1, step)
            if winlib.screen_pixel(image, x, y) == colour}


def agreement(a, b):
    """How much of two pixel sets coincide (1.0: the same)."""
    if not a and not b:
        return 1.0
    return len(a & b) / max(len(a | b), 1)


def shifted(pixels, dx, dy):
    return {(x + dx, y + dy) for x, y in pixels}


def inner(pixels, margin):
    x1, y1, x2, y2 = PLOT
    return {(x, y) for x, y in pixels
            if x1 + margin <= x <= x2 - margin and y1 + margin <= y <= y2 - margin}


def dot_centres(pixels):
    """The centres of the connected groups of pixels (one per dot, or per group
    of touching dots)."""
    left = set(pixels)
    centres = []
    while left:
        stack = [left.pop()]
        group = []
        while stack:
            x, y = stack.pop()
            group.append((x, y))
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if n in left:
                    left.remove(n)
                    stack.append(n)
        centres.append((sum(p[0] for p in group) / len(group),
                        sum(p[1] for p in group) / len(group)))
    return centres


def matched(expected, found, tolerance=2.0):
    """The share of expected centres that have a found centre close by."""
    if not expected:
        return 0.0
    hits = sum(any(abs(ex - fx) <= tolerance and abs(ey - fy) <= tolerance for fx, fy in found)
               for ex, ey in expected)
    return hits / len(expected)


def main():
    program = winlib.binary("skyplot", "skyplot")
    winlib.check(os.path.exists(program), "skyplot not built: " + program)
    chart = os.path.join(winlib.TEST_CHARTS, "V0417HER.CHT")
    winlib.check(os.path.exists(chart), "sample chart missing: " + chart)
    with winlib.temp_folder() as folder:
        shutil.copy(chart, folder)
        with winlib.running([program], folder, "skyplot") as window:
            window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20, "the picker")
            window.key("Tab")
            window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) == 0,
                            "the chart being read")
            window.key("space")
            legends = window.wait_for(panel_shown, "the chart with its panel")
            # Dots in the plot, legends beside some, no "Comparisons" without a lettering.
            winlib.check(len(plot_pixels(legends, WHITE)) > 100, "no star dots in the plot")
            winlib.check(len(plot_pixels(legends, LIGHT_CYAN, 1)) > 50, "no legends shown")
            winlib.check(winlib.cell_count(legends, 22, 68, LIGHT_GREEN, 11) == 0,
                         "Comparisons shown without a lettering")

            # M: the magnitudes replace the legends; the dots stay.
            window.key("m")
            mags = window.wait_for(
                lambda im: panel_shown(im) and
                plot_pixels(im, LIGHT_CYAN, 1) != plot_pixels(legends, LIGHT_CYAN, 1),
                "the chart with magnitudes")
            # Dot pixels are white, or dark red where a label crosses them.
            winlib.check(plot_pixels(mags, WHITE) | plot_pixels(mags, DARK_RED) ==
                         plot_pixels(legends, WHITE) | plot_pixels(legends, DARK_RED),
                         "M moved the dots")

            # N, then F: without labels the flipped dots are the half-turn of the
            # picture about the view centre.
            window.key("n")
            plain = window.wait_for(
                lambda im: panel_shown(im) and not plot_pixels(im, LIGHT_CYAN, 1),
                "the chart without labels")
            dots = plot_pixels(plain, WHITE)
            window.key("f")
            flipped = window.wait_for(
                lambda im: panel_shown(im) and plot_pixels(im, WHITE) != dots, "the flipped chart")
            turned = {(2 * CENTRE[0] - x, 2 * CENTRE[1] - y) for x, y in dots}
            flipped_dots = plot_pixels(flipped, WHITE)
            score = agreement(inner(flipped_dots, 12), inner(turned, 12))
            winlib.check(score > 0.97, "F is not a half-turn (agreement %.3f)" % score)

            # Z: the picture grows about the view centre by 1.125.
            window.key("z")
            zoomed = window.wait_for(
                lambda im: panel_shown(im) and plot_pixels(im, WHITE) != flipped_dots,
                "the zoomed chart")
            zoomed_dots = plot_pixels(zoomed, WHITE)
            x1, y1, x2, y2 = PLOT
            expected = [(CENTRE[0] + 1.125 * (x - CENTRE[0]), CENTRE[1] + 1.125 * (y - CENTRE[1]))
                        for x, y in dot_centres(plot_pixels(flipped, WHITE, 1))]
            expected = [(x, y) for x, y in expected
                        if x1 + 12 <= x <= x2 - 12 and y1 + 12 <= y <= y2 - 12]
            share = matched(expected, dot_centres(plot_pixels(zoomed, WHITE, 1)))
            winlib.check(len(expected) > 5 and share > 0.8,
                         "Z did not zoom by 1.125 about the centre (%d dots, %.2f matched)" %
                         (len(expected), share))

            # Right: the view moves right, so the picture moves left, flipped or not.
            window.key("Right")
            panned = window.wait_for(
                lambda im: panel_shown(im) and plot_pixels(im, WHITE) != zoomed_dots,
                "the panned chart")
            panned_dots = plot_pixels(panned, WHITE)
            best = max(((agreement(inner(shifted(zoomed_dots, dx, 0), 40), inner(panned_dots, 40)),
                         dx) for dx in range(-40, 41, 2)))
            winlib.check(best[1] < 0 and best[0] > 0.9,
                         "Right moved the picture by %d (agreement %.3f)" % (best[1], best[0]))

            # I: home scale and centre again; the flip stays.
            window.key("i")
            home = window.wait_for(
                lambda im: panel_shown(im) and plot_pixels(im, WHITE) != panned_dots,
                "the initialized chart")
            winlib.check(plot_pixels(home, WHITE) == flipped_dots,
                         "I did not restore the flipped home view")

            window.key("Escape")
            window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20, "the picker again")
            window.key("Escape", last=True)
            status = window.wait_exit()
            winlib.check(status == 0, "ESC ended skyplot with status %d" % status)
    print("skyplot chart window: ok")


if __name__ == "__main__":
    main()
