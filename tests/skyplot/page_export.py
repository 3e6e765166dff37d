"""skyplot --export to a PDF and an SVG page, looked at with other programs'
eyes: poppler's pdftotext finds the heading rows and the lettering, pdffonts
finds DejaVu Sans embedded, the PDF rendered by poppler (pdftoppm) and the SVG
rendered by librsvg (rsvg-convert) show the same picture within a pixel or
two, and the labels' boxes, measured in DejaVu Sans by FreeType (PIL),
overlap nowhere. A chart as makechart writes it for an observer shows its
chart ID, its photometry table, the orientation in words, the scale in
arcminutes, and N and E at the middle of the frame's edges they point to, plain,
mirrored and after F."""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

from PIL import Image, ImageChops, ImageFilter, ImageFont

SOURCE_DIR = os.environ["LYRAN_SOURCE_DIR"]
# The invented charts the tests use (tests/skyplot/fixtures/charts/make_charts.py).
TEST_CHARTS = os.path.join(SOURCE_DIR, "tests", "skyplot", "fixtures", "charts")
BINARY_DIR = os.environ["LYRAN_BINARY_DIR"]
PROGRAM = os.path.join(BINARY_DIR, "skyplot", "skyplot")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
SVG = "{http://www.w3.org/2000/svg}"
DPI = 150


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def run(args, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, timeout=120, **kwargs)
    if done.returncode != 0:
        fail("%s: status %d, %s" % (" ".join(args), done.returncode, done.stderr))
    return done.stdout


def export(chart, options, out, env):
    run([PROGRAM, "--export", os.path.join(TEST_CHARTS, chart)] + options +
        ["-o", out, "--force"], env=env)


def ink(image):
    """The picture's ink as 255 on 0: anything darker than light grey."""
    return image.convert("L").point(lambda v: 255 if v < 192 else 0)


def count(mask):
    return mask.histogram()[255]


def stray_ink(a, b, reach):
    """Ink pixels of a with no ink of b within `reach` pixels."""
    spread = b.filter(ImageFilter.MaxFilter(2 * reach + 1))
    return count(ImageChops.subtract(a, spread))


def compare_renders(folder, pdf, svg, name):
    run(["pdftoppm", "-r", str(DPI), "-png", "-singlefile", pdf, os.path.join(folder, name + "-pdf")])
    run(["rsvg-convert", "-d", str(DPI), "-p", str(DPI), "-b", "white", "-o",
         os.path.join(folder, name + "-svg.png"), svg])
    a = ink(Image.open(os.path.join(folder, name + "-pdf.png")))
    b = ink(Image.open(os.path.join(folder, name + "-svg.png")))
    if abs(a.size[0] - b.size[0]) > 1 or abs(a.size[1] - b.size[1]) > 1:
        fail("%s: the PDF renders %s, the SVG %s" % (name, a.size, b.size))
    b = b.resize(a.size)
    inked = count(a)
    if inked < 20000:
        fail("%s: hardly any ink on the page (%d pixels)" % (name, inked))
    for first, second, which in ((a, b, "PDF"), (b, a, "SVG")):
        stray = stray_ink(first, second, 2)
        if stray > inked // 1000:
            fail("%s: %d ink pixels of the %s are more than 2 pixels from the other's ink (of %d)"
                 % (name, stray, which, inked))


def label_boxes(svg):
    """The labels' boxes in millimetres, measured in DejaVu Sans by FreeType."""
    font = ImageFont.truetype(FONT, 1000)
    ascent, descent = font.getmetrics()
    boxes = []
    for text in ElementTree.parse(svg).getroot().iter(SVG + "text"):
        if text.get("class") != "label":
            continue
        size = float(text.get("font-size"))
        x, y = float(text.get("x")), float(text.get("y"))
        width = font.getlength(text.text) / 1000 * size
        boxes.append((x, y - ascent / 1000 * size, x + width, y + descent / 1000 * size,
                      text.text))
    return boxes


def check_labels_clear_of_dots(svg, name):
    """No label's box reaches into a dot (the black disc, inside its ring)."""
    root = ElementTree.parse(svg).getroot()
    stars = next(g for g in root.iter(SVG + "g") if g.get("id") == "stars")
    half_ring = float(stars.get("data-ring")) / 2
    dots = [(float(c.get("cx")), float(c.get("cy")), float(c.get("r")) - half_ring)
            for c in stars.iter(SVG + "circle")]
    slack = 0.01
    for x0, y0, x1, y1, text in label_boxes(svg):
        for cx, cy, r in dots:
            nx, ny = min(max(cx, x0), x1), min(max(cy, y0), y1)
            if (nx - cx) ** 2 + (ny - cy) ** 2 < (r - slack) ** 2:
                fail("%s: the label %r covers the dot at (%.1f, %.1f)" % (name, text, cx, cy))


def check_label_boxes(svg, name):
    font = ImageFont.truetype(FONT, 1000)
    ascent, descent = font.getmetrics()
    boxes = []
    for text in ElementTree.parse(svg).getroot().iter(SVG + "text"):
        if text.get("class") != "label":
            continue
        size = float(text.get("font-size"))
        x, y = float(text.get("x")), float(text.get("y"))
        width = font.getlength(text.text) / 1000 * size
        boxes.append((x, y - ascent / 1000 * size, x + width, y + descent / 1000 * size,
                      text.text))
    if len(boxes) < 5:
        fail("%s: only %d labels" % (name, len(boxes)))
    # A hundredth of a millimetre for the two programs' rounding of the font's measures.
    slack = 0.01
    for i, a in enumerate(boxes):
        for b in boxes[i + 1:]:
            if (a[0] < b[2] - slack and b[0] < a[2] - slack and a[1] < b[3] - slack and
                    b[1] < a[3] - slack):
                fail("%s: the labels %r and %r overlap" % (name, a[4], b[4]))
    return len(boxes)


# Comparison stars' photometry lines as makechart writes them after the
# lettering line, for the labels of V0722CAS.CHT.
PHOTOMETRY = [
    "photometry A|00 49 02.11|+62 16 40.2|10.12|0.48|APASS|",
    "photometry B|00 49 41.90|+62 12 03.5|10.87||Tycho-2|micro-variable",
    "photometry C|00 48 55.30|+62 11 15.0|11.40|1.02|APASS|",
    "photometry D|00 49 30.07|+62 18 22.9|11.95|-0.04|Gaia DR3|",
    "photometry E|00 49 11.62|+62 13 01.7|12.61|0.77|APASS|",
]
CHART_ID = "7Q2XK9M"


def observer_chart(folder, mirrored):
    """V0722CAS.CHT as makechart would write it now: the ID on row 2, the tick
    spacing on row 3 and the photometry lines after the lettering."""
    with open(os.path.join(TEST_CHARTS, "V0722CAS.CHT"), encoding="latin-1") as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        if line.startswith("frame"):
            line += (" mirrored" if mirrored else "") + "  ID " + CHART_ID
        elif line.startswith("SCALE"):
            line = "ticks 1'  " + line
        out.append(line)
        if line.startswith("reletter="):
            out += PHOTOMETRY
    path = os.path.join(folder, "OBSERVER%s.CHT" % ("M" if mirrored else ""))
    with open(path, "w", encoding="latin-1", newline="\r\n") as f:
        f.write("\n".join(out) + "\n")
    return path


def words_of(pdf):
    """The PDF's words with their boxes in millimetres, as pdftotext finds them."""
    html = run(["pdftotext", "-bbox", pdf, "-"])
    words = []
    for m in re.finditer(r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" '
                         r'yMax="([0-9.]+)">([^<]*)</word>', html):
        box = [float(v) * 25.4 / 72 for v in m.groups()[:4]]
        words.append((box, m.group(5)))
    return words


def check_observer_page(folder, pdf, svg, name, north, east):
    """The chart ID, the photometry table, the orientation in words and the
    scale in arcminutes are in the PDF's text; N and E stand outside the
    frame at the middle of the edges they point to."""
    text = " ".join(run(["pdftotext", pdf, "-"]).split())
    words = "north %s, east %s" % ("up" if north == "top" else "down", east)
    for wanted in ("ID " + CHART_ID, words, "micro-variable", "1'"):
        if wanted not in text:
            fail("%s: %r is not in the PDF's text" % (name, wanted))
    layout = " ".join(run(["pdftotext", "-layout", pdf, "-"]).split())
    for row in ("label RA (J2000) Dec (J2000) V B-V source",
                "A 00 49 02.11 +62 16 40.2 10.12 0.48 APASS",
                "B 00 49 41.90 +62 12 03.5 10.87 * Tycho-2",
                "D 00 49 30.07 +62 18 22.9 11.95 -0.04 Gaia DR3"):
        if row not in layout:
            fail("%s: the table's row %r is not in the PDF: %r" % (name, row, layout[-900:]))
    frame = next(e for e in ElementTree.parse(svg).getroot().iter(SVG + "rect")
                 if e.get("id") == "frame")
    left, top = float(frame.get("x")), float(frame.get("y"))
    right, bottom = left + float(frame.get("width")), top + float(frame.get("height"))
    mid_x, mid_y = (left + right) / 2, (top + bottom) / 2
    # The letters in a band round the frame, outside it (the table's rows
    # below stand further off).
    outside = [(box, word) for box, word in words_of(pdf) if word in ("N", "E") and
               (box[2] < left or box[0] > right or box[3] < top or box[1] > bottom) and
               box[0] > left - 12 and box[2] < right + 12 and box[1] > top - 10 and
               box[3] < bottom + 10]
    for letter, side in (("N", north), ("E", east)):
        found = [box for box, word in outside if word == letter]
        if len(found) != 1:
            fail("%s: %d letters %s outside the frame" % (name, len(found), letter))
        x0, y0, x1, y1 = found[0]
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        placed = {"top": y1 < top and top - y0 < 9 and abs(cx - mid_x) < 5,
                  "bottom": y0 > bottom and y1 - bottom < 9 and abs(cx - mid_x) < 5,
                  "left": x1 < left and left - x0 < 9 and abs(cy - mid_y) < 5,
                  "right": x0 > right and x1 - right < 9 and abs(cy - mid_y) < 5}[side]
        if not placed:
            fail("%s: %s at %s, not at the middle of the frame's %s edge (frame %s)"
                 % (name, letter, [round(v, 1) for v in found[0]], side,
                    [round(v, 1) for v in (left, top, right, bottom)]))


def main():
    env = dict(os.environ)
    env["SOURCE_DATE_EPOCH"] = "1798416000"  # 2026-12-28
    with tempfile.TemporaryDirectory(prefix="lyran-page-") as folder:
        os.chmod(folder, 0o755)
        cases = [
            ("V0722CAS.CHT", ["--mode", "comparisons"], "a4"),
            ("V0722CAS.CHT", ["--mode", "both", "--no-dot-fill"], "letter"),
            ("NGC6838F.CHT", ["--mode", "both", "--zoom", "2", "--flip"], "a4"),
        ]
        for chart, options, paper in cases:
            name = "%s-%s-%s" % (chart.split(".")[0], options[1], paper)
            pdf = os.path.join(folder, name + ".pdf")
            svg = os.path.join(folder, name + ".svg")
            export(chart, options + ["--paper", paper], pdf, env)
            export(chart, options + ["--paper", paper], svg, env)

            with open(os.path.join(TEST_CHARTS, chart), encoding="latin-1") as f:
                lines = [" ".join(line.split()) for line in f.read().splitlines()]
            frame = next(i for i, line in enumerate(lines) if "frame" in line[:6])
            text = " ".join(run(["pdftotext", pdf, "-"]).split())
            for row in (lines[frame], lines[frame + 1]):
                if row not in text:
                    fail("%s: the heading row %r is not in the PDF's text" % (name, row))
            if "made 2026-12-28" not in text:
                fail("%s: the footer's date is not in the PDF's text" % name)
            fonts = run(["pdffonts", pdf])
            if not any("DejaVuSans" in line and " yes " in line for line in fonts.splitlines()):
                fail("%s: DejaVu Sans is not embedded:\n%s" % (name, fonts))
            size = run(["pdfinfo", pdf])
            expected = "595.276 x 841.89" if paper == "a4" else "612 x 792"
            if expected not in size:
                fail("%s: not a %s page:\n%s" % (name, paper, size))
            if options[1] == "comparisons":
                for legend in ("BD+62 1448",):
                    if legend not in text:
                        fail("%s: the lettering table lacks %r" % (name, legend))

            compare_renders(folder, pdf, svg, name)
            labels = check_label_boxes(svg, name)
            print("%s: %d labels, PDF and SVG alike" % (name, labels))
        # The page of a chart as makechart writes it for an observer, plain,
        # mirrored and after F.
        views = [(False, [], "top", "left"), (True, [], "top", "right"),
                 (False, ["--flip"], "bottom", "right"), (True, ["--flip"], "bottom", "left")]
        for mirrored, options, north, east in views:
            chart = observer_chart(folder, mirrored)
            name = "observer%s%s" % ("-mirrored" if mirrored else "", "-flip" if options else "")
            pdf = os.path.join(folder, name + ".pdf")
            svg = os.path.join(folder, name + ".svg")
            for out in (pdf, svg):
                run([PROGRAM, "--export", chart, "--paper", "a4"] + options + ["-o", out, "--force"],
                    env=env)
            check_observer_page(folder, pdf, svg, name, north, east)
            check_labels_clear_of_dots(svg, name)
            compare_renders(folder, pdf, svg, name)
            labels = check_label_boxes(svg, name)
            print("%s: N %s, E %s, %d labels, the photometry table" % (name, north, east, labels))
        # A sample chart of makechart's in the F view, where the screen's
        # labels can land on stars: the page's stay clear of every dot.
        for options in ([], ["--flip"]):
            name = "SS_CYG-comparisons" + ("-flip" if options else "")
            svg = os.path.join(folder, name + ".svg")
            run([PROGRAM, "--export", os.path.join(SOURCE_DIR, "examples", "SS_CYG.CHT"), "--mode",
                 "comparisons", "--paper", "a4"] + options + ["-o", svg, "--force"], env=env)
            check_labels_clear_of_dots(svg, name)
            print("%s: %d labels, none on a dot" % (name, check_label_boxes(svg, name)))
    print("PDF and SVG pages: ok")


if __name__ == "__main__":
    main()
