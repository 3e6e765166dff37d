"""Code the programs load at run time comes only from their own install, and a
damaged one is one clear line. Without /proc (the program's own location
unknown) a chart folder's parent offering lib/lyran/modules/liblyran_page.so is
never used; a page or window module cut short or not ELF at all, and a libcups
cut short or without the calls skyplot makes, each give one line on stderr and
status 1 instead of a bus error or a wrong cause."""
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE_DIR = os.environ["LYRAN_SOURCE_DIR"]
BINARY_DIR = os.environ["LYRAN_BINARY_DIR"]
CHART = os.path.join(SOURCE_DIR, "tests", "skyplot", "fixtures", "charts", "V1822LYR.CHT")
MODULES = os.path.join(BINARY_DIR, "lib", "lyran", "modules")
failures = []


def run(args, cwd, env=None):
    done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, timeout=60)
    return done.returncode, done.stderr.decode(errors="replace")


def expect_one_line(name, result, says):
    code, err = result
    if code != 1 or err.count("\n") != 1 or says not in err:
        failures.append("%s: status %d, stderr %r (wanted one line with %r)" % (name, code, err, says))


def installed_copy(root):
    """The programs and their modules laid out as installed: bin/ and lib/lyran/modules/."""
    os.makedirs(os.path.join(root, "bin"))
    shutil.copytree(MODULES, os.path.join(root, "lib", "lyran", "modules"))
    for program in ("skyplot/skyplot", "skyplot/lyralph.bin", "accretor/accretor"):
        shutil.copy(os.path.join(BINARY_DIR, program), os.path.join(root, "bin"))
    return os.path.join(root, "bin")


def cut(path, keep):
    with open(path, "rb") as f:
        start = f.read(keep)
    with open(path, "wb") as f:
        f.write(start)


with tempfile.TemporaryDirectory() as root:
    work = os.path.join(root, "charts", "work")
    os.makedirs(work)
    shutil.copy(os.path.join(BINARY_DIR, "skyplot", "lyralph.bin"), work)

    # No /proc: the program's location is unknown. A whole, working page module
    # beside the current folder must not be loaded.
    foreign = os.path.join(root, "charts", "lib", "lyran", "modules")
    os.makedirs(foreign)
    shutil.copy(os.path.join(MODULES, "liblyran_page.so"), foreign)
    probe = subprocess.run(["unshare", "-m", "true"], capture_output=True)
    if os.environ.get("LYRAN_SANITIZED") == "1":
        print("note: AddressSanitizer needs /proc; the case without /proc is not run")
    elif probe.returncode == 0:
        skyplot = os.path.join(BINARY_DIR, "skyplot", "skyplot")
        result = run(["unshare", "-m", "sh", "-c",
                      'mount -t tmpfs none /proc && exec "$0" "$@"', skyplot,
                      "--export", CHART, "-o", "out.pdf"], work)
        expect_one_line("no /proc, a module beside the folder", result,
                        "the program's own folder is unknown")
        if os.path.exists(os.path.join(work, "out.pdf")):
            failures.append("no /proc: the page was made with the folder's module")
    else:
        print("note: unshare is not allowed here; the case without /proc is not run")

    for name, damage, says in (
            ("page module cut short", lambda m: cut(m, 5000), "is damaged (cut short"),
            ("page module not ELF", lambda m: open(m, "wb").write(b"#!/bin/sh\n" * 100),
             "is damaged (not an ELF file)"),
            ("page module empty", lambda m: cut(m, 0), "is damaged (cut short")):
        install = tempfile.mkdtemp(dir=root)
        bin_dir = installed_copy(install)
        damage(os.path.join(install, "lib", "lyran", "modules", "liblyran_page.so"))
        result = run([os.path.join(bin_dir, "skyplot"), "--export", CHART, "-o", "out.pdf", "--force"], work)
        expect_one_line(name, result, says)

    install = tempfile.mkdtemp(dir=root)
    bin_dir = installed_copy(install)
    cut(os.path.join(install, "lib", "lyran", "modules", "liblyran_window.so"), 4096)
    result = run([os.path.join(bin_dir, "accretor")], work)
    expect_one_line("window module cut short", result, "cannot open the window: ")
    if "is damaged (cut short" not in result[1]:
        failures.append("window module cut short: %r" % result[1])

    # libcups as the loader finds it through LD_LIBRARY_PATH.
    cups = None
    for folder in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib", "/lib"):
        if os.path.exists(os.path.join(folder, "libcups.so.2")):
            cups = os.path.realpath(os.path.join(folder, "libcups.so.2"))
            break
    other = None
    for folder in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"):
        if os.path.exists(os.path.join(folder, "libpaper.so.1")):
            other = os.path.realpath(os.path.join(folder, "libpaper.so.1"))
            break
    if cups is not None and other is not None:
        for name, make, says in (
                ("libcups cut short", lambda d: (shutil.copy(cups, d), cut(os.path.join(d, os.path.basename(cups)), 5000)),
                 "libcups.so.2 is damaged (cut short"),
                ("libcups without its calls", lambda d: shutil.copy(other, d),
                 "libcups.so.2 is not a whole CUPS library: it has no cupsServer")):
            folder = tempfile.mkdtemp(dir=root)
            make(folder)
            made = os.listdir(folder)[0]
            os.rename(os.path.join(folder, made), os.path.join(folder, "libcups.so.2"))
            env = dict(os.environ, LD_LIBRARY_PATH=folder, LYRAN_PRINTER="lyran_queue")
            result = run([os.path.join(BINARY_DIR, "skyplot", "skyplot"), "--print", CHART], work, env)
            expect_one_line(name, result, "skyplot: printer error: " + folder)
            if says not in result[1]:
                failures.append("%s: %r" % (name, result[1]))
    else:
        print("note: no libcups.so.2 or libpaper.so.1 to damage; the libcups cases are not run")

if failures:
    print("FAILED:\n" + "\n".join(failures))
    sys.exit(1)
print("a damaged or foreign module or library is one clear line")
