"""Clones the repository into a temporary folder, runs the README's run command
exactly as written under Xvfb, sees the picker on the sample charts, types Esc
and sees the command end with status 0."""
import os
import re
import subprocess

import winlib


def readme_run_command():
    with open(os.path.join(winlib.SOURCE_DIR, "README.md")) as readme:
        text = readme.read()
    commands = re.findall(r"^    (\./\S+.*)$", text, re.MULTILINE)
    winlib.check(len(commands) == 2, "README should give exactly two commands: %r" % commands)
    return commands[0]


def main():
    command = readme_run_command()
    with winlib.temp_folder() as root:
        clone = os.path.join(root, "clone")
        result = subprocess.run(["git", "clone", "--quiet", winlib.SOURCE_DIR, clone],
                                capture_output=True, text=True, timeout=120)
        winlib.check(result.returncode == 0, "git clone failed: " + result.stderr)
        xvfb = winlib.Xvfb()
        try:
            log = open(os.path.join(root, "run.log"), "w")
            proc = subprocess.Popen(["bash", "-c", command], cwd=clone, env=xvfb.env(),
                                    stdout=log, stderr=subprocess.STDOUT)
            # The build runs first; the window appears when it is done.
            window = winlib.Window(xvfb, None, None, "skyplot", timeout=1500, proc=proc)
            window.wait_for(lambda im: any(im.getpixel((x, y)) == (255, 255, 85)
                                           for x in range(0, 300) for y in range(0, 19)),
                            "the picker's yellow title")
            # The count line stands on row 2 in light cyan (text rows are 16 of
            # 400 lines, shown 19.2 pixels high in the 480-line window).
            image = window.screenshot()
            winlib.check(any(image.getpixel((x, y)) == (85, 255, 255)
                             for x in range(0, 400) for y in range(20, 38)),
                         "no count line under the title")
            window.key("Escape", last=True)
            status = window.wait_exit(60)
            log.close()
            if status != 0:
                with open(os.path.join(root, "run.log")) as output:
                    print(output.read()[-4000:])
            winlib.check(status == 0, "the run command ended with status %d" % status)
            window.close()
        finally:
            xvfb.close()
    print("the README's run command works on a fresh clone")


if __name__ == "__main__":
    main()
