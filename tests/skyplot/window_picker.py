"""skyplot's picker in a real window under Xvfb: the list on a screenshot, the
movement keys, TAB on a chart without star lines, ESC ending with status 0, and
a bad font file refused with status 1."""
import glob
import os
import shutil
import subprocess

import winlib

YELLOW, LIGHT_CYAN, LIGHT_GREEN, LIGHT_GREY = 0xFFFF55, 0x55FFFF, 0x55FF55, 0xAAAAAA


def row_colours(image, row):
    """Counts of the colours in text row `row` (1-based): the 640 x 400 text
    page is stretched over the whole window, so a row is 16/400 of its height."""
    width, height = image.size
    top = int((row - 1) * 16 * height / 400) + 1
    bottom = int(row * 16 * height / 400) - 1
    counts = {}
    for y in range(top, bottom):
        for x in range(0, width, 2):
            c = winlib.rgb(image, x, y)
            counts[c] = counts.get(c, 0) + 1
    return counts


def shows(image, rows):
    """True when every listed row has text in its colour (None: the row is black)."""
    for row, colour in rows.items():
        counts = row_colours(image, row)
        lit = sum(n for c, n in counts.items() if c != 0)
        if colour is None:
            if lit:
                return False
        elif counts.get(colour, 0) < 20:
            return False
    return True


def picker(selected_row_above, selected_row_below):
    """The picker's rows: title, count, the highlight on row 9, entries above
    down to row selected_row_above and below up to row selected_row_below."""
    rows = {1: YELLOW, 2: LIGHT_CYAN, 3: None, 9: LIGHT_GREEN, 15: None}
    for r in range(4, 9):
        rows[r] = LIGHT_GREY if r >= selected_row_above else None
    for r in range(10, 15):
        rows[r] = LIGHT_GREY if r <= selected_row_below else None
    return rows


def main():
    program = winlib.binary("skyplot", "skyplot")
    winlib.check(os.path.exists(program), "skyplot not built: " + program)
    charts = sorted(glob.glob(os.path.join(winlib.TEST_CHARTS, "*.CHT")) +
                    glob.glob(os.path.join(winlib.TEST_CHARTS, "*.cht")))
    winlib.check(len(charts) >= 12, "sample charts missing")
    with winlib.temp_folder() as folder:
        for chart in charts:
            shutil.copy(chart, folder)
        before = sorted(os.listdir(folder))
        # DRAFT.CHT sorts first: a chart without star lines.
        with winlib.running([program], folder, "skyplot") as window:
            window.wait_for(lambda im: shows(im, picker(9, 14)), "the picker on entry 1")
            window.key("Down", "Down")
            window.wait_for(lambda im: shows(im, picker(7, 14)), "entry 3 highlighted")
            window.key("End")
            window.wait_for(lambda im: shows(im, picker(4, 9)), "the last entry highlighted")
            window.key("Prior", "Home")
            window.wait_for(lambda im: shows(im, picker(9, 14)), "entry 1 again")

            window.key("Tab")
            # The chart's heading lines, then the empty line and the message in
            # light grey; the title's yellow is gone.
            image = window.wait_for(
                lambda im: shows(im, {1: LIGHT_GREY, 2: LIGHT_GREY, 3: LIGHT_GREY, 4: None,
                                      5: LIGHT_GREY, 6: None, 7: LIGHT_GREY, 8: None}),
                "Can't read data lines")
            counts = row_colours(image, 7)
            winlib.check(YELLOW not in counts and LIGHT_GREEN not in counts,
                         "the message row is not plain light grey")
            window.key("space")
            window.wait_for(lambda im: shows(im, picker(9, 14)), "the picker built again")

            # The program ends on the key press, so the key release may find no
            # window any more.
            window.xdotool(["key", "--window", window.window_id, "Escape"], check_status=False)
            status = window.wait_exit()
            winlib.check(status == 0, "ESC ended skyplot with status %d" % status)
        winlib.check(sorted(os.listdir(folder)) == before, "skyplot left files behind")

        # A font file of the wrong size in the current folder is the one used:
        # the program ends at once with the message, also on stderr.
        with open(os.path.join(folder, "lyralph.bin"), "wb") as out:
            out.write(b"\0" * 3462)
        xvfb = winlib.Xvfb()
        try:
            result = subprocess.run([program], cwd=folder, env=xvfb.env(), capture_output=True,
                                    text=True, timeout=30)
        finally:
            xvfb.close()
        winlib.check(result.returncode == 1, "bad font: status %d" % result.returncode)
        winlib.check(result.stderr == "lyralph.bin not readable\n",
                     "bad font: stderr %r" % result.stderr)
    print("skyplot picker window: ok")


if __name__ == "__main__":
    main()
