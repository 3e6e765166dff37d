"""skyplot --export to a PDF and an SVG page, looked at with other programs'
eyes: poppler's pdftotext finds the heading rows and the lettering, pdffonts
finds DejaVu Sans embedded, the PDF rendered by poppler (pdftoppm) and the SVG
rendered by librsvg (rsvg-convert) show the same picture within a pixel or
two, and the labels' boxes, measured in DejaVu Sans by FreeType (PIL),
overlap nowhere."""
import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

from PIL import Image, ImageChops, ImageFilter, ImageFont

SOURCE_DIR = os.environ["LYRAN_SOURCE_DIR"]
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
    run([PROGRAM, "--export", os.path.join(SOURCE_DIR, "examples", chart)] + options +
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

            with open(os.path.join(SOURCE_DIR, "examples", chart), encoding="latin-1") as f:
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
    print("PDF and SVG pages: ok")


if __name__ == "__main__":
    main()
