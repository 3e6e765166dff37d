"""Installs the build into a temporary prefix and starts both installed programs
from an unrelated folder, in real windows under Xvfb."""
import os
import shutil
import subprocess
import sys

import winlib


def main():
    with winlib.temp_folder() as root:
        prefix = os.path.join(root, "prefix")
        result = subprocess.run(["cmake", "--install", winlib.BINARY_DIR, "--prefix", prefix],
                                capture_output=True, text=True, timeout=120)
        winlib.check(result.returncode == 0, "cmake --install failed: " + result.stderr)

        expected = [
            "bin/skyplot", "bin/accretor", "share/lyran/lyralph.bin",
            "share/man/man1/skyplot.1.gz", "share/man/man1/accretor.1.gz",
            "share/applications/skyplot.desktop", "share/applications/accretor.desktop",
            "share/icons/hicolor/64x64/apps/skyplot.png",
            "share/icons/hicolor/64x64/apps/accretor.png",
            "share/doc/lyran/LICENSE", "share/doc/lyran/Terminus-Font-OFL-1.1.txt",
        ]
        for path in expected:
            winlib.check(os.path.isfile(os.path.join(prefix, path)), "not installed: " + path)
        examples = os.path.join(prefix, "share/lyran/charts")
        charts = sorted(f for f in os.listdir(examples) if f.upper().endswith(".CHT"))
        winlib.check(len(charts) >= 3, "sample charts not installed")
        winlib.check(os.path.getsize(os.path.join(prefix, "share/lyran/lyralph.bin")) == 3463,
                     "installed font has the wrong size")

        # skyplot from a folder that holds one chart and no font: the installed
        # font is found, the picker shows the chart, Esc ends with status 0.
        work = os.path.join(root, "charts")
        os.mkdir(work)
        shutil.copy(os.path.join(examples, charts[0]), work)
        with winlib.running([os.path.join(prefix, "bin/skyplot")], work, "skyplot") as window:
            # The picker's title row is yellow text on black.
            window.wait_for(lambda im: any(im.getpixel((x, y)) == (255, 255, 85)
                                           for x in range(0, 300) for y in range(0, 19)),
                            "the picker's yellow title")
            window.key("Escape", last=True)
            status = window.wait_exit()
            winlib.check(status == 0, "installed skyplot ended with status %d" % status)
        winlib.check(sorted(os.listdir(work)) == [charts[0]], "skyplot left files behind")

        # The same folder named on the command line, from another folder.
        with winlib.running([os.path.join(prefix, "bin/skyplot"), work], root, "skyplot") as window:
            # The chart, highlighted on row 9 in light green.
            window.wait_for(lambda im: winlib.text_row_colour(im, 9, 0x55FF55) > 20,
                            "the picker with the chart of the named folder")
            window.key("Escape", last=True)
            status = window.wait_exit()
            winlib.check(status == 0, "skyplot FOLDER ended with status %d" % status)
        winlib.check(sorted(os.listdir(work)) == [charts[0]], "skyplot FOLDER left files behind")
        result = subprocess.run([os.path.join(prefix, "bin/skyplot"), os.path.join(root, "absent")],
                                capture_output=True, text=True, timeout=30)
        winlib.check(result.returncode == 2 and result.stderr.count("\n") == 1 and
                     "absent" in result.stderr, "a missing FOLDER: %d %r" % (result.returncode,
                                                                        result.stderr))

        with winlib.running([os.path.join(prefix, "bin/accretor")], work, "accretor") as window:
            # The separator bar is drawn in EGA colour 10 (00 AA 55).
            window.wait_for(lambda im: any(im.getpixel((139, y)) == (0, 170, 85)
                                           for y in range(100, 300, 10)),
                            "the demonstration's separator bar")
            window.key("e", last=True)
            status = window.wait_exit()
            winlib.check(status == 0, "installed accretor ended with status %d" % status)

        for program in ("skyplot", "accretor"):
            for option in ("--help", "--version"):
                result = subprocess.run([os.path.join(prefix, "bin", program), option],
                                        capture_output=True, text=True, timeout=30)
                winlib.check(result.returncode == 0 and result.stdout.strip(),
                             "%s %s printed nothing or failed" % (program, option))
            result = subprocess.run([os.path.join(prefix, "bin", program), "--bogus"],
                                    capture_output=True, text=True, timeout=30)
            winlib.check(result.returncode != 0 and result.stderr.count("\n") == 1,
                         "%s accepted an unknown argument" % program)
    print("installed programs run")


if __name__ == "__main__":
    main()
