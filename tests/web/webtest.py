"""What the browser tests share: the folders, key scripts in the headless
backend's notation typed into the page, the headless pictures, and picture
comparisons that save both pictures and name the first differing pixel."""
import os
import subprocess
import sys
import tempfile
import time

from browser import Browser, PageServer, find_chromium

SOURCE_DIR = os.environ.get("LYRAN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY_DIR = os.environ.get("LYRAN_BINARY_DIR", os.path.join(SOURCE_DIR, "build"))
WEB_DIR = os.environ.get("LYRAN_WEB_DIR", os.path.join(SOURCE_DIR, "build-web"))
HEADLESS_FRAMES = os.path.join(BINARY_DIR, "tests", "headless_frames")
EXAMPLES = os.path.join(SOURCE_DIR, "examples")
FONT_DIR = os.path.join(BINARY_DIR, "skyplot")

# The browser's code and key for the headless script's key names.
NAMED_KEYS = {
    "Tab": ("Tab", "Tab", "\t"), "Enter": ("Enter", "Enter", "\r"),
    "Esc": ("Escape", "Escape", None), "Bksp": ("Backspace", "Backspace", None),
    "Home": ("Home", "Home", None), "End": ("End", "End", None),
    "Up": ("ArrowUp", "ArrowUp", None), "Down": ("ArrowDown", "ArrowDown", None),
    "Left": ("ArrowLeft", "ArrowLeft", None), "Right": ("ArrowRight", "ArrowRight", None),
    "PgUp": ("PageUp", "PageUp", None), "PgDn": ("PageDown", "PageDown", None),
    "Ins": ("Insert", "Insert", None), "Del": ("Delete", "Delete", None),
}
CTRL = 2
SHIFT = 8


def keystrokes(script):
    """The script's keystrokes as (code, key, text, modifiers)."""
    strokes = []
    i = 0
    while i < len(script):
        c = script[i]
        if c == "{":
            close = script.index("}", i)
            name = script[i + 1:close]
            i = close + 1
            if name in ("CtrlLeft", "CtrlRight"):
                arrow = name[4:]
                strokes.append(("Arrow" + arrow, "Arrow" + arrow, None, CTRL))
            else:
                strokes.append(NAMED_KEYS[name] + (0,))
            continue
        i += 1
        if c.isalpha():
            strokes.append(("Key" + c.upper(), c, c, SHIFT if c.isupper() else 0))
        elif c.isdigit():
            strokes.append(("Digit" + c, c, c, 0))
        elif c == " ":
            strokes.append(("Space", " ", " ", 0))
        else:
            raise ValueError("no browser key for %r" % c)
    return strokes


def settled(browser, seconds=30):
    """Waits until the program has taken every key and waits for the next."""
    browser.wait_for("Module.lyran && Module.lyran.waiting && "
                     "Module.lyran.keysOut == Module.lyran.keysIn", seconds)


def type_keys(browser, script, settle=True):
    """Types the script, each key once the program waits for one."""
    for code, key, text, modifiers in keystrokes(script):
        if settle:
            settled(browser)
        browser.press(code, key, text, modifiers)
    if settle:
        settled(browser)


def read_ppms(path):
    """The frames of a file of binary PPM images, as (width, height, RGB bytes)."""
    data = open(path, "rb").read()
    frames = []
    at = 0
    while at < len(data):
        fields = []
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        at += 1
        width, height = int(fields[1]), int(fields[2])
        size = width * height * 3
        frames.append((width, height, data[at:at + size]))
        at += size
    return frames


def held_back(script):
    """The script with each keystroke held back until the program waits for a
    key, as type_keys types them: a key never cuts a drawing short."""
    out = ""
    i = 0
    while i < len(script):
        end = script.index("}", i) + 1 if script[i] == "{" else i + 1
        out += "{wait 1000000000}" + script[i:end]
        i = end
    return out


def headless_skyplot(script):
    """skyplot's shown page after the script, typed as type_keys types it."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "frame.ppm")
        subprocess.run([HEADLESS_FRAMES, "skyplot", EXAMPLES, FONT_DIR, held_back(script), out],
                       check=True)
        return read_ppms(out)[0]


def headless_accretor(script, skip, count):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "frames.ppm")
        subprocess.run([HEADLESS_FRAMES, "accretor", script, str(skip), str(count), out],
                       check=True)
        return read_ppms(out)


def save_ppm(path, frame):
    width, height, rgb = frame
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        out.write(rgb)


def difference(actual, expected):
    """None when the pictures are equal, else a description of the first difference."""
    if actual[:2] != expected[:2]:
        return "size %dx%d, expected %dx%d" % (actual[0], actual[1], expected[0], expected[1])
    if actual[2] == expected[2]:
        return None
    width = actual[0]
    for i in range(0, len(actual[2]), 3):
        if actual[2][i:i + 3] != expected[2][i:i + 3]:
            pixel = i // 3
            return "first difference at (%d, %d): %s, expected %s" % (
                pixel % width, pixel // width, actual[2][i:i + 3].hex(), expected[2][i:i + 3].hex())
    return "pictures differ"


def report(name, actual, expected, problem):
    """Saves both pictures for a failed comparison and says where they are."""
    folder = os.path.join(tempfile.gettempdir(), "lyran-web-failures")
    os.makedirs(folder, exist_ok=True)
    stem = "".join(c if c.isalnum() else "_" for c in name)
    save_ppm(os.path.join(folder, stem + ".actual.ppm"), actual)
    save_ppm(os.path.join(folder, stem + ".expected.ppm"), expected)
    print("FAIL %s: %s (pictures in %s)" % (name, problem, folder))


def require_browser():
    """The browser tests were asked for: a missing browser or page is a failure."""
    if find_chromium() is None:
        print("FAIL no chromium (Debian package chromium)")
        sys.exit(1)
    if not os.path.exists(os.path.join(WEB_DIR, "index.html")):
        print("FAIL no page in %s (./build.sh web makes it)" % WEB_DIR)
        sys.exit(1)
