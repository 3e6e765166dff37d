"""accretor in a real window: the animation runs, the panel values follow the
keys P, Right, Up, B and O, a resized window shows the picture on its largest
4:3 area with black bars, and E ends the program with status 0.

The 640 x 350 demo screen is stretched to the 640 x 480 window, so screen row y
shows at window row y * 480 / 350."""
import os

import winlib

SCALE = 480.0 / 350.0

RED = 0xAA0000        # secondary star and quiescent lobe
BRIGHT_RED = 0xFF0000  # the lobe during an outburst
GREEN = 0x00AA55      # barycentre cross and further field lines
WHITE = 0xFFFFFF      # panel text
# Every colour the demo screen's palette gives its 16 attributes.
PALETTE = {0x000000, 0x0000AA, 0xAAAAFF, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA, 0xFF0055,
           0x55FF55, 0x00AA55, 0xFF0000, 0xFFFFFF}


def text_row(image, row, columns=17):
    """The pixels of one panel text row (screen row 14 (row - 1) onwards) as a tuple."""
    top = int((row - 1) * 14 * SCALE) + 1
    bottom = int(row * 14 * SCALE) - 1
    return tuple(winlib.rgb(image, x, y) for y in range(top, bottom) for x in range(0, columns * 8))


def text_row_at(image, row, height, left, width, columns=17):
    """The pixels of a panel text row in a picture of the given height drawn from x = left."""
    scale = height / 350.0
    top = int((row - 1) * 14 * scale) + 1
    bottom = int(row * 14 * scale) - 1
    right = left + int(columns * 8 * width / 640)
    return tuple(winlib.rgb(image, x, y) for y in range(top, bottom) for x in range(left, right))


def count(image, colour, left=141, right=640):
    """Pixels of a colour in the graphics viewport (sampled every other pixel)."""
    n = 0
    for y in range(0, image.size[1], 2):
        for x in range(left, right, 2):
            if winlib.rgb(image, x, y) == colour:
                n += 1
    return n


def main():
    program = winlib.binary("accretor", "accretor")
    winlib.check(os.path.exists(program), "accretor not built: " + program)
    with winlib.temp_folder() as folder:
        with winlib.running([program], folder, "accretor") as window:
            first = window.wait_for(
                lambda im: im.size == (640, 480) and count(im, RED) > 200
                and WHITE in text_row(im, 2), "the first frames")
            # The picture moves: the binary turns 5 degrees a frame.
            window.wait_for(lambda im: count(im, RED) != count(first, RED) or
                            im.tobytes() != first.tobytes(), "the animation")

            steps = [
                ("p", 7, "the system name after P"),
                ("Right", 17, "the mass ratio after Right"),
                ("Up", 19, "the inclination after Up"),
            ]
            for key, row, what in steps:
                before = text_row(window.screenshot(), row)
                window.key(key)
                window.wait_for(lambda im: text_row(im, row) != before, what)

            window.key("b")
            window.wait_for(lambda im: count(im, GREEN) > 150, "the barycentre lines after B")

            window.key("o")
            window.wait_for(lambda im: count(im, BRIGHT_RED) > 100, "the outburst after O")

            # A window resized to 700 x 400 shows the picture on its largest 4:3
            # area, 533 x 400 from x = 83, with black bars beside it, scaled by
            # nearest pixel: every pixel has a colour of the palette.
            window.xdotool(["windowsize", window.window_id, "700", "400"])
            def bars(im):
                return {winlib.rgb(im, x, y) for y in range(0, 400, 3)
                        for x in list(range(0, 82)) + list(range(618, 700))}
            resized = window.wait_for(
                lambda im: im.size == (700, 400) and bars(im) == {0} and
                WHITE in text_row_at(im, 2, 400, 83, 533),
                "the picture in the resized window, with black bars beside it")
            seen = {winlib.rgb(resized, x, y) for y in range(0, 400) for x in range(83, 616)}
            winlib.check(seen <= PALETTE, "colours no palette holds: %s" %
                         ["%06x" % c for c in sorted(seen - PALETTE)][:8])
            # The separator bar, screen x 138 to 139, lands at x = 83 + 138 * 533 / 640.
            bar = sum(winlib.rgb(resized, x, y) == GREEN for y in range(0, 400) for x in range(195, 202))
            winlib.check(bar > 350, "the separator bar in the resized window (%d pixels)" % bar)

            # The program ends on the key press, so the release may find no window.
            window.xdotool(["key", "--window", window.window_id, "e"], check_status=False)
            status = window.wait_exit()
            winlib.check(status == 0, "accretor ended with status %s" % status)
    print("accretor window: ok")


if __name__ == "__main__":
    main()
