"""accretor --export: the GIF's frames, read back with Pillow, are the frames
the headless backend shows after the keys that make the same settings, in
order, stretched to 4:3 as the window shows them."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "web"))
from PIL import Image  # noqa: E402

from webtest import BINARY_DIR, headless_accretor  # noqa: E402

ACCRETOR = os.path.join(BINARY_DIR, "accretor", "accretor")

CASES = [
    ("start settings", [], "", 72),
    ("polar at 70 degrees, ratio 1.5",
     ["--system", "polar", "--mass-ratio", "1.5", "--inclination", "70"],
     "P" + "{Left}" * 5 + "{Up}" * 5, 72),
    ("first intermediate polar, 10 frames", ["--system", "ip1", "--frames", "10"], "1", 10),
    ("second intermediate polar, ratio 5, face on",
     ["--system", "ip2", "--mass-ratio", "5.0", "--inclination", "0", "--frames", "30"],
     "2" + "{Right}" * 30 + "{Down}" * 9, 30),
]


def stretched(frame):
    """The page as the window shows it: 480 rows, each the page row under its centre."""
    width, height, rgb = frame
    rows = [rgb[((2 * y + 1) * height // 960) * width * 3:][:width * 3] for y in range(480)]
    return b"".join(rows)


def gif_frames(path):
    image = Image.open(path)
    frames = []
    for index in range(image.n_frames):
        image.seek(index)
        frames.append(image.convert("RGB").tobytes())
    return image, frames


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, options, keys, count in CASES:
            out = os.path.join(folder, "cv.gif")
            if os.path.exists(out):
                os.remove(out)
            run = subprocess.run([ACCRETOR, "--export", out] + options, capture_output=True,
                                 text=True)
            if run.returncode != 0:
                print("FAIL %s: status %d, %s" % (name, run.returncode, run.stderr.strip()))
                failures += 1
                continue
            image, frames = gif_frames(out)
            problems = []
            if image.size != (640, 480):
                problems.append("size %s" % (image.size,))
            if len(frames) != count:
                problems.append("%d frames, expected %d" % (len(frames), count))
            if image.info.get("duration") != 50 or image.info.get("loop") != 0:
                problems.append("delay %s ms, loop %s" % (image.info.get("duration"),
                                                          image.info.get("loop")))
            if len(Image.open(out).getpalette()) // 3 > 16:
                problems.append("more than 16 colours in the palette")
            # One orbit and more of the program's frames after the keys.
            shown = [stretched(f) for f in headless_accretor(keys, 3, 80)]
            if frames and frames[0] in shown:
                start = shown.index(frames[0])
                for i, frame in enumerate(frames):
                    if frame != shown[(start + i) % 72]:
                        problems.append("frame %d is not the program's next frame" % i)
                        break
            else:
                problems.append("the first frame is none of the program's frames")
            if problems:
                print("FAIL %s: %s" % (name, "; ".join(problems)))
                failures += 1
            else:
                print("ok   %s (%d frames, %d bytes)" % (name, len(frames), os.path.getsize(out)))
        # Errors: one line, no file left.
        out = os.path.join(folder, "none", "cv.gif")
        run = subprocess.run([ACCRETOR, "--export", out], capture_output=True, text=True)
        lines = run.stderr.splitlines()
        if run.returncode != 1 or len(lines) != 1 or not lines[0].startswith("accretor: "):
            print("FAIL unwritable output: status %d, %r" % (run.returncode, run.stderr))
            failures += 1
        run = subprocess.run([ACCRETOR, "--export", out, "--inclination", "7"],
                             capture_output=True, text=True)
        if run.returncode != 2 or len(run.stderr.splitlines()) != 1:
            print("FAIL bad usage: status %d, %r" % (run.returncode, run.stderr))
            failures += 1
        # A mass ratio outside 0.5 to 5.0 is refused by name, and nothing is written.
        out = os.path.join(folder, "q.gif")
        for value in ["0", "-0", "0.0", "6"]:
            run = subprocess.run([ACCRETOR, "--export", out, "--mass-ratio", value],
                                 capture_output=True, text=True)
            lines = run.stderr.splitlines()
            if (run.returncode != 2 or len(lines) != 1 or "'%s'" % value not in lines[0]
                    or os.path.exists(out)):
                print("FAIL --mass-ratio %s: status %d, %r" % (value, run.returncode, run.stderr))
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
