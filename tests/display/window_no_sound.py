"""A machine without a sound device: skyplot rings its bell several times in a
real window and says nothing on stderr (ALSA's own messages about the missing
card are silenced). When the user names the sound system (SDL_AUDIODRIVER)
and it cannot be had, one line says so, once."""
import os
import subprocess
import time

import winlib


def ring_bells(folder, env):
    """Starts skyplot, asks three times for a chart without a frame line (two
    beeps each), ends it with ESC; returns its stderr."""
    xvfb = winlib.Xvfb()
    try:
        run_env = xvfb.env()
        run_env.pop("SDL_AUDIODRIVER", None)
        run_env.update(env)
        proc = subprocess.Popen([winlib.binary("skyplot", "skyplot")], cwd=folder, env=run_env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        window = winlib.Window(xvfb, None, folder, "skyplot", proc=proc)
        try:
            for _ in range(3):
                window.key("Tab")
                time.sleep(0.4)
                window.key("space")
                time.sleep(0.3)
            window.key("Escape", last=True)
            winlib.check(window.wait_exit() == 0, "ESC did not end skyplot with status 0")
            return proc.stderr.read().decode(errors="replace")
        finally:
            window.close()
    finally:
        xvfb.close()


def main():
    with winlib.temp_folder() as folder:
        with open(os.path.join(folder, "BAD.CHT"), "wb") as out:
            out.write(b"no frame line here\r\n")
        # An ALSA configuration that knows no device stands for a machine
        # without a sound card, whatever this machine has.
        empty = os.path.join(folder, "alsa.conf")
        with open(empty, "w") as out:
            out.write("")
        no_card = {"ALSA_CONFIG_PATH": empty, "PULSE_SERVER": "unix:" + folder + "/none"}

        err = ring_bells(folder, no_card)
        winlib.check("ALSA lib" not in err, "ALSA's messages on stderr: %r" % err)
        winlib.check(err == "", "stderr without a sound device: %r" % err)

        err = ring_bells(folder, dict(no_card, SDL_AUDIODRIVER="alsa"))
        lines = err.splitlines()
        winlib.check(len(lines) == 1 and lines[0].startswith("skyplot: no sound through alsa"),
                     "the named sound system that cannot be had: %r" % err)
    print("skyplot without a sound device: ok")


if __name__ == "__main__":
    main()
