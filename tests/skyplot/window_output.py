"""skyplot's Plot command in a real window under Xvfb: P and B write the BMP file
next to the chart after a redraw without the panel, the chart comes back with
the panel, and an independent reader (Pillow) opens the file and finds the
picture that was on the screen."""
import os
import shutil
import time

from PIL import Image

import winlib

LIGHT_GREEN, WHITE, YELLOW, DARK_GREY = 0x55FF55, 0xFFFFFF, 0xFFFF55, 0x555555

# The screen's 16 colours as the window shows them, and the palette index the
# BMP file gives each screen colour (blue and red trade places).
SCREEN_COLOURS = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
FILE_INDEX = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]


def panel_shown(image):
    # "Plot" on row 28 at column 68 in light green.
    return winlib.cell_count(image, 28, 68, LIGHT_GREEN, 4) > 20


def dialog_shown(image):
    return all(winlib.cell_count(image, row, 60, WHITE, 15) > 20 for row in (20, 21, 22, 23))


def main():
    program = winlib.binary("skyplot", "skyplot")
    winlib.check(os.path.exists(program), "skyplot not built: " + program)
    chart = os.path.join(winlib.TEST_CHARTS, "V1822LYR.CHT")
    winlib.check(os.path.exists(chart), "sample chart missing: " + chart)
    with winlib.temp_folder() as folder:
        shutil.copy(chart, folder)
        bmp = os.path.join(folder, "V1822LYR.BMP")
        with winlib.running([program], folder, "skyplot") as window:
            # The picker with the only chart, then the chart after its "hit a key".
            window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20, "the picker")
            window.key("Tab")
            window.wait_for(lambda im: winlib.text_row_colour(im, 1, YELLOW) == 0 and
                            winlib.text_row_colour(im, 9, LIGHT_GREEN) == 0, "the chart being read")
            window.key("space")
            before = window.wait_for(panel_shown, "the chart with its panel")

            window.key("p")
            window.wait_for(dialog_shown, "the output dialog")
            winlib.check(not os.path.exists(bmp), "a BMP file before the choice")
            window.key("b")

            deadline = time.time() + 20
            while time.time() < deadline and not os.path.exists(bmp):
                time.sleep(0.1)
            winlib.check(os.path.exists(bmp), "no BMP file was written")
            after = window.wait_for(lambda im: panel_shown(im) and not dialog_shown(im),
                                    "the chart drawn again with its panel")

            # The file is complete once the chart is back.
            with open(bmp, "rb") as f:
                data = f.read()
            image = Image.open(bmp)
            image.load()
            width, height = image.size
            winlib.check(image.format == "BMP" and image.mode == "P",
                         "Pillow read %s %s" % (image.format, image.mode))
            winlib.check(height == 480 and 380 <= width <= 640, "picture size %dx%d" % image.size)
            row_pixels = (width + 7) // 8 * 8
            winlib.check(len(data) == 118 + 240 * row_pixels, "file size %d" % len(data))

            # The file holds the picture the window showed before the dialog,
            # left of the panel (column 68, x = 536, on).
            pixels = image.load()
            differences = 0
            lit = 0
            for y in range(0, 480, 3):
                for x in range(0, min(width, 536), 3):
                    shown = winlib.screen_pixel(before, x, y)
                    winlib.check(shown in SCREEN_COLOURS, "unexpected colour %06x" % shown)
                    expected = FILE_INDEX[SCREEN_COLOURS.index(shown)]
                    if pixels[x, y] != expected:
                        differences += 1
                    if expected != 0:
                        lit += 1
            winlib.check(lit > 100, "the exported picture is nearly empty")
            winlib.check(differences == 0,
                         "%d sampled pixels of the BMP differ from the screen" % differences)
            # The export marked the black pixels dark grey; the redraw removed the marks.
            grey_before = sum(winlib.screen_pixel(before, x, y) == DARK_GREY
                              for y in range(0, 480, 4) for x in range(0, width, 4))
            grey_after = sum(winlib.screen_pixel(after, x, y) == DARK_GREY
                             for y in range(0, 480, 4) for x in range(0, width, 4))
            winlib.check(grey_after == grey_before, "the redraw did not clear the export marks")

            window.key("Escape")
            window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20, "the picker again")
            window.key("Escape", last=True)
            status = window.wait_exit()
            winlib.check(status == 0, "ESC ended skyplot with status %d" % status)
        winlib.check(sorted(os.listdir(folder)) == ["V1822LYR.BMP", "V1822LYR.CHT"],
                     "files left: %s" % sorted(os.listdir(folder)))
    print("skyplot output window: ok")


if __name__ == "__main__":
    main()
