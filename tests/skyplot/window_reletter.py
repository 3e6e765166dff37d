"""skyplot's re-lettering in a real window under Xvfb: R opens the editor, C, L
and V mark stars, Enter shows the lettering, ESC asks to save it and Y appends
the "reletter=" line; a second visit discards the lettering with ESC in the
editor, and Y to "delete the filed" takes the line out through the temporary
file."""
import os

import winlib

YELLOW, LIGHT_CYAN, LIGHT_GREEN, WHITE = 0xFFFF55, 0x55FFFF, 0x55FF55, 0xFFFFFF

# Ordered by magnitude the stars are "first" (60), "third" (70), "second" (80).
CHART = (b"Test field 2000.0\r\n"
         b"frame\r\n"
         b"SCALE 0.5\r\n"
         b"1000 1000 60 1 first\r\n"
         b"1400 1400 80 2 second\r\n"
         b"1200 1300 70 3 third\r\n")


def cell_colours(image, screen_height, row, first_column, last_column):
    """Counts of the colours in the text cells of one row (1-based), for a
    screen 640 pixels wide and screen_height high stretched over the window."""
    width, height = image.size
    top = int((row - 1) * 16 * height / screen_height) + 1
    bottom = int(row * 16 * height / screen_height) - 1
    left = int((first_column - 1) * 8 * width / 640)
    right = int(last_column * 8 * width / 640)
    counts = {}
    for y in range(top, bottom):
        for x in range(left, right):
            r, g, b = image.getpixel((x, y))
            c = (r << 16) | (g << 8) | b
            counts[c] = counts.get(c, 0) + 1
    return counts


def has_text(image, screen_height, row, first_column, last_column, colour):
    return cell_colours(image, screen_height, row, first_column, last_column).get(colour, 0) >= 20


def is_blank(image, screen_height, row, first_column, last_column):
    counts = cell_colours(image, screen_height, row, first_column, last_column)
    return all(c == 0 for c in counts)


def picker_shown(image):
    return has_text(image, 400, 1, 1, 40, YELLOW)


def chart_panel(image, comparisons):
    """The chart screen's panel, with or without its "Comparisons" entry."""
    if not has_text(image, 480, 17, 68, 80, LIGHT_GREEN):
        return False
    if comparisons:
        return has_text(image, 480, 22, 68, 80, LIGHT_GREEN)
    return is_blank(image, 480, 22, 68, 80)


def editor_shown(image):
    return (has_text(image, 480, 1, 1, 75, LIGHT_CYAN) and
            has_text(image, 480, 11, 50, 68, LIGHT_GREEN))


def save_question(image):
    return (has_text(image, 480, 22, 60, 75, WHITE) and
            has_text(image, 480, 23, 60, 76, WHITE))


def open_chart(window):
    window.key("Tab")
    window.wait_for(lambda im: not picker_shown(im), "the chart being read")
    window.key("space")


def main():
    program = winlib.binary("skyplot", "skyplot")
    winlib.check(os.path.exists(program), "skyplot not built: " + program)
    with winlib.temp_folder() as folder:
        chart = os.path.join(folder, "FIELD.CHT")
        with open(chart, "wb") as out:
            out.write(CHART)
        with winlib.running([program], folder, "skyplot") as window:
            window.wait_for(picker_shown, "the picker")
            open_chart(window)
            window.wait_for(lambda im: chart_panel(im, False), "the chart with its panel")

            window.key("r")
            window.wait_for(editor_shown, "the re-lettering editor")
            # Comparison on the brightest, legend on the next, the third is
            # the variable.
            window.key("c", "Down", "l", "Down", "v", "Return")
            window.wait_for(lambda im: chart_panel(im, True), "Comparisons in the panel")
            window.key("Escape")
            window.wait_for(save_question, "save the new lettering?")
            window.key("y")
            window.wait_for(picker_shown, "the picker after the save")
            with open(chart, "rb") as saved:
                content = saved.read()
            winlib.check(content == CHART + b"reletter=A=*1==@3\r\n",
                         "after the save the chart holds %r" % content)

            open_chart(window)
            window.wait_for(lambda im: chart_panel(im, True), "the chart with its lettering")
            window.key("r")
            window.wait_for(editor_shown, "the editor again")
            window.key("Escape")
            window.wait_for(lambda im: chart_panel(im, False), "the lettering discarded")
            window.key("Escape")
            window.wait_for(save_question, "delete the filed lettering?")
            window.key("y")
            window.wait_for(picker_shown, "the picker after the delete")
            with open(chart, "rb") as saved:
                content = saved.read()
            winlib.check(content == CHART, "after the delete the chart holds %r" % content)
            winlib.check(sorted(os.listdir(folder)) == ["FIELD.CHT"],
                         "files left behind: %s" % sorted(os.listdir(folder)))

            window.xdotool(["key", "--window", window.window_id, "Escape"], check_status=False)
            status = window.wait_exit()
            winlib.check(status == 0, "ESC ended skyplot with status %d" % status)
    print("skyplot re-lettering window: ok")


if __name__ == "__main__":
    main()
