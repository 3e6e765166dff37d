"""Logged in without a session (ssh, cron): no XDG_RUNTIME_DIR, so no Wayland
socket can be had. Without a display the programs say so in their own one
line, with no lines of the host libraries before it; with a display the window
opens all the same and nothing is printed."""
import os
import subprocess

import winlib


def main():
    env = dict(os.environ)
    for name in ("XDG_RUNTIME_DIR", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY",
                 "SDL_VIDEODRIVER"):
        env.pop(name, None)
    env["SDL_AUDIODRIVER"] = "dummy"
    with winlib.temp_folder() as folder:
        for program in ("skyplot", "accretor"):
            result = subprocess.run([winlib.binary(program, program)], cwd=folder, env=env,
                                    capture_output=True, text=True, timeout=60)
            winlib.check(result.returncode == 1 and
                         result.stderr == program + ": cannot open the window: no display "
                                                    "(is DISPLAY set?)\n",
                         "%s without a display: %d %r" % (program, result.returncode,
                                                           result.stderr))

        xvfb = winlib.Xvfb()
        try:
            shown = xvfb.env()
            shown.pop("XDG_RUNTIME_DIR", None)
            shown.pop("WAYLAND_DISPLAY", None)
            proc = subprocess.Popen([winlib.binary("accretor", "accretor")], cwd=folder,
                                    env=shown, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            window = winlib.Window(xvfb, None, folder, "accretor", proc=proc)
            try:
                window.key("e", last=True)
                winlib.check(window.wait_exit() == 0, "accretor did not end with status 0")
                err = proc.stderr.read().decode(errors="replace")
                winlib.check(err == "", "accretor printed: %r" % err)
            finally:
                window.close()
        finally:
            xvfb.close()
    print("no runtime folder: one line without a display, a window with one")


if __name__ == "__main__":
    main()
