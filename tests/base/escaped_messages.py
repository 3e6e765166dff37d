"""skyplot and accretor echo outside text (arguments, file names, the
configuration file's lines) in their messages: every control byte in it
reaches the terminal escaped, so a title-setting or screen-clearing escape
shows as text and a NUL cuts no message."""
import os
import subprocess
import sys
import tempfile

BINARY_DIR = os.environ["LYRAN_BINARY_DIR"]
SKYPLOT = os.path.join(BINARY_DIR, "skyplot", "skyplot")
ACCRETOR = os.path.join(BINARY_DIR, "accretor", "accretor")

TITLE = b"\x1b]0;owned\x07"
CLEAR = b"\x1b[2J"
failures = []


def run(args, env=None, cwd=None):
    done = subprocess.run(args, capture_output=True, timeout=60, env=env, cwd=cwd)
    return done.returncode, done.stderr


def check(name, args, says, env=None, cwd=None):
    code, err = run(args, env, cwd)
    raw = [b for b in err if b < 0x20 and b != 0x0A or b == 0x7F]
    if raw:
        failures.append("%s: raw control bytes on stderr: %r" % (name, err))
    for text in says:
        if text not in err:
            failures.append("%s: %r not in %r" % (name, text, err))
    if code == 0:
        failures.append("%s: exit 0" % name)


with tempfile.TemporaryDirectory() as folder:
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    os.makedirs(os.path.join(folder, "config", "lyran"))
    with open(os.path.join(folder, "config", "lyran", "skyplot.conf"), "wb") as conf:
        conf.write(TITLE + b" = 1\nprinter = a\x00b\n")

    check("skyplot option value", [SKYPLOT, "--mode", TITLE + b"x"],
          [b"--mode '\\x1b]0;owned\\x07x': not none"])
    check("skyplot chart name", [SKYPLOT, "--export", b"M" + CLEAR + b".CHT", "-o", "m.png"],
          [b"skyplot: M\\x1b[2J.CHT: no such file\n"], cwd=folder)
    check("skyplot configuration", [SKYPLOT, "--print", b"M" + TITLE + b".CHT"],
          [b"skyplot.conf:1: unknown key \"\\x1b]0;owned\\x07\", ignored\n",
           b"skyplot.conf:2: printer \"a\\x00b\" is not a CUPS queue name, ignored\n",
           b"skyplot: M\\x1b]0;owned\\x07.CHT: no such file\n"], env=env, cwd=folder)

    check("accretor option value", [ACCRETOR, "--system", CLEAR + b"polar"],
          [b"--system '\\x1b[2Jpolar': not dwarf-nova"])
    taken = b"t" + TITLE + b".gif"
    with open(os.path.join(folder.encode(), taken), "wb"):
        pass
    check("accretor output name", [ACCRETOR, "--frames", "1", "--export", taken],
          [b"accretor: t\\x1b]0;owned\\x07.gif: exists (--force replaces it)\n"], cwd=folder)

if failures:
    print("FAILED:\n" + "\n".join(failures))
    sys.exit(1)
print("every message shows its control bytes escaped")
