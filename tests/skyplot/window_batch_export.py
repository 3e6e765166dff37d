"""skyplot's batch export against the real window: after the same keys (B, D,
F, Z, Z, X, Right, Right, Up, and Q with three Ups), P then B in the window and
`skyplot --export` with the equivalent options write the same BMP bytes, and the
PNG export holds the same pixels in the same colours at the same size."""
import os
import shutil
import subprocess
import time

from PIL import Image

import winlib

LIGHT_GREEN, WHITE, YELLOW = 0x55FF55, 0xFFFFFF, 0xFFFF55


def panel_shown(image):
    return winlib.cell_count(image, 28, 68, LIGHT_GREEN, 4) > 20


def limit_dialog_shown(image):
    # "scroll, then Enter" on row 24 at column 60 in white.
    return winlib.cell_count(image, 24, 60, WHITE, 18) > 40


def output_dialog_shown(image):
    return all(winlib.cell_count(image, row, 60, WHITE, 15) > 20 for row in (20, 21, 22, 23))


def main():
    program = winlib.binary("skyplot", "skyplot")
    chart = os.path.join(winlib.TEST_CHARTS, "V1822LYR.CHT")
    with winlib.temp_folder() as folder:
        shutil.copy(chart, folder)
        window_bmp = os.path.join(folder, "V1822LYR.BMP")
        with winlib.running([program], folder, "skyplot") as window:
            window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20, "the picker")
            window.key("Tab")
            window.wait_for(lambda im: winlib.text_row_colour(im, 1, YELLOW) == 0, "the chart being read")
            window.key("space")
            window.wait_for(panel_shown, "the chart with its panel")
            # Each of these cuts a drawing short and is acted on in turn.
            window.key("b", "d", "f", "z", "z", "x", "Right", "Right", "Up", "q")
            window.wait_for(limit_dialog_shown, "the magnitude-limit dialog")
            window.key("Up", "Up", "Up", "Return")
            window.wait_for(lambda im: panel_shown(im) and not limit_dialog_shown(im),
                            "the chart with the new limit")
            window.key("p")
            window.wait_for(output_dialog_shown, "the output dialog")
            window.key("b")
            window.wait_for(lambda im: os.path.exists(window_bmp) and panel_shown(im) and
                            not output_dialog_shown(im), "the BMP file and the chart again")
            window.key("Escape")
            window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20, "the picker again")
            window.key("Escape", last=True)
            winlib.check(window.wait_exit() == 0, "skyplot did not end with status 0")

        with open(window_bmp, "rb") as f:
            expected = f.read()
        # V1822LYR's magnitudes run from 94 to 148: three Ups give 145.
        options = ["--mode", "both", "--no-dot-fill", "--flip", "--zoom", "1", "--pan", "2,-1",
                   "--mag-limit", "145"]
        outputs = {}
        for name in ("batch.bmp", "batch.png"):
            out = os.path.join(folder, name)
            result = subprocess.run([program, "--export", chart] + options + ["-o", out],
                                    capture_output=True, text=True, timeout=60,
                                    env=dict(os.environ, SDL_VIDEODRIVER="none", DISPLAY=""))
            winlib.check(result.returncode == 0 and result.stderr == "",
                         "the export failed (%d): %s" % (result.returncode, result.stderr))
            outputs[name] = out
        with open(outputs["batch.bmp"], "rb") as f:
            batch = f.read()
        if batch != expected:
            first = next((i for i, (a, b) in enumerate(zip(batch, expected)) if a != b),
                         min(len(batch), len(expected)))
            winlib.fail("batch BMP differs from the window's: %d and %d bytes, first difference "
                        "at byte %d" % (len(batch), len(expected), first))

        bmp = Image.open(outputs["batch.bmp"])
        png = Image.open(outputs["batch.png"])
        winlib.check(png.format == "PNG" and png.mode == "P" and png.info.get("bits", 8) == 8,
                     "PNG read as %s %s" % (png.format, png.mode))
        winlib.check(png.size == bmp.size, "PNG %s, BMP %s" % (png.size, bmp.size))
        winlib.check(list(png.getdata()) == list(bmp.getdata()), "PNG indices differ from the BMP's")
        winlib.check(list(png.convert("RGB").getdata()) == list(bmp.convert("RGB").getdata()),
                     "PNG colours differ from the BMP's")
        lit = sum(1 for p in png.getdata() if p != 0)
        winlib.check(lit > 1000, "the exported picture is nearly empty")
    print("skyplot batch export matches the window: ok")


if __name__ == "__main__":
    main()
