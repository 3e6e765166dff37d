"""makechart and skyplot together in a real window under Xvfb: a chart made for
R And opens in skyplot with its stars and the yellow X of the variable in the
middle of the frame; a chart of SS Cyg, made from a GCVS file in the user's
data folder, names it on the first row."""
import os
import shutil
import subprocess

import winlib

YELLOW, WHITE, LIGHT_GREEN = 0xFFFF55, 0xFFFFFF, 0x55FF55

# The inside of the plot frame and its middle, in page pixels.
PLOT = (14, 54, 366, 456)
CENTRE = (190, 256)


def panel_shown(image):
    return (winlib.cell_count(image, 17, 68, LIGHT_GREEN, 7) > 20 and
            winlib.cell_count(image, 28, 68, LIGHT_GREEN, 4) > 20)


def plot_pixels(image, colour):
    x1, y1, x2, y2 = PLOT
    return [(x, y) for y in range(y1, y2 + 1) for x in range(x1, x2 + 1)
            if winlib.screen_pixel(image, x, y) == colour]


def row_text_end(image, row):
    """One past the last text column (1-based) holding white pixels on a row of
    the chart screen's 80 x 30 grid, 0 for an empty row."""
    end = 0
    for column in range(1, 81):
        if winlib.cell_count(image, row, column, WHITE, 1) > 0:
            end = column
    return end


def open_chart(skyplot, folder, check):
    """Opens the folder's only chart in skyplot and runs check on the chart screen."""
    with winlib.running([skyplot], folder, "skyplot") as window:
        window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20, "the picker")
        window.key("Tab")
        window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) == 0,
                        "the chart being read")
        window.key("space")
        chart = window.wait_for(panel_shown, "the chart with its panel")
        check(chart)
        window.key("Escape")
        window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20,
                        "the picker again")
        window.key("Escape", last=True)
        winlib.check(window.wait_exit() == 0, "skyplot did not end with status 0")


def dwarf_nova(makechart, skyplot):
    """SS Cyg from gcvs5.txt in $XDG_DATA_HOME/lyran: row 1 holds its name, type and
    range before the centre ("SS Cyg UGSS+E 7.7-12.4V RA 21 42 42.8 Dec +43 35 10
    (2000)", 58 characters; the centre alone is 34), and the X is in the middle."""
    with winlib.temp_folder() as folder:
        data = os.path.join(folder, "data")
        os.makedirs(os.path.join(data, "lyran"))
        shutil.copy(os.path.join(winlib.SOURCE_DIR, "tests", "makechart", "fixtures", "gcvs5.txt"),
                    os.path.join(data, "lyran"))
        charts = os.path.join(folder, "charts")
        os.mkdir(charts)
        env = dict(os.environ, XDG_DATA_HOME=data, XDG_CACHE_HOME=os.path.join(folder, "cache"))
        made = subprocess.run([makechart, "SS Cyg", "--field", "60", "--user-stars", folder],
                              cwd=charts, env=env, capture_output=True, timeout=60)
        winlib.check(made.returncode == 0, "makechart SS Cyg failed: %s" % made.stderr.decode())
        winlib.check(os.listdir(charts) == ["SS_CYG.CHT"], "no SS_CYG.CHT written")

        def check(chart):
            end = row_text_end(chart, 1)
            winlib.check(end == 58, "row 1 ends at column %d, not 58" % end)
            marker = plot_pixels(chart, YELLOW)
            winlib.check(len(marker) > 10, "no yellow X for SS Cyg")
            mx = sum(p[0] for p in marker) / len(marker)
            my = sum(p[1] for p in marker) / len(marker)
            winlib.check(abs(mx - CENTRE[0]) <= 12 and abs(my - CENTRE[1]) <= 12,
                         "the SS Cyg X is at (%.0f, %.0f)" % (mx, my))
        open_chart(skyplot, charts, check)


def main():
    makechart = winlib.binary("makechart", "makechart")
    skyplot = winlib.binary("skyplot", "skyplot")
    winlib.check(os.path.exists(makechart), "makechart not built: " + makechart)
    winlib.check(os.path.exists(skyplot), "skyplot not built: " + skyplot)
    if not os.path.exists("/usr/share/stellarium/stars/default/stars_0_0v0_8.cat"):
        print("makechart window: skipped, the stellarium-data package is not installed")
        return
    with winlib.temp_folder() as folder:
        # The tables' indexes go to the test's own cache folder, not the user's.
        made = subprocess.run([makechart, "R And", "--field", "60", "--user-stars", folder],
                              cwd=folder, capture_output=True, timeout=60,
                              env=dict(os.environ, XDG_CACHE_HOME=os.path.join(folder, "cache")))
        winlib.check(made.returncode == 0, "makechart failed: %s" % made.stderr.decode())
        winlib.check(os.path.exists(os.path.join(folder, "R_AND.CHT")), "no R_AND.CHT written")
        with winlib.running([skyplot], folder, "skyplot") as window:
            window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20, "the picker")
            window.key("Tab")
            window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) == 0,
                            "the chart being read")
            window.key("space")
            chart = window.wait_for(panel_shown, "the chart with its panel")
            if os.environ.get("LYRAN_KEEP_SCREENSHOT"):
                chart.save(os.environ["LYRAN_KEEP_SCREENSHOT"])
            dots = plot_pixels(chart, WHITE)
            winlib.check(len(dots) > 100, "no star dots in the plot (%d pixels)" % len(dots))
            marker = plot_pixels(chart, YELLOW)
            winlib.check(len(marker) > 10, "no yellow X in the plot (%d pixels)" % len(marker))
            mx = sum(p[0] for p in marker) / len(marker)
            my = sum(p[1] for p in marker) / len(marker)
            # Only the marker is yellow, and it spans 17 pixels.
            winlib.check(all(abs(x - mx) <= 9 and abs(y - my) <= 9 for x, y in marker),
                         "yellow pixels away from the marker")
            winlib.check(abs(mx - CENTRE[0]) <= 12 and abs(my - CENTRE[1]) <= 12,
                         "the X is at (%.0f, %.0f), not in the middle of the frame" % (mx, my))
            window.key("Escape")
            window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20,
                            "the picker again")
            window.key("Escape", last=True)
            winlib.check(window.wait_exit() == 0, "skyplot did not end with status 0")
    dwarf_nova(makechart, skyplot)
    print("makechart window: ok")


if __name__ == "__main__":
    main()
