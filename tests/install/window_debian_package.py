"""The Debian package: cpack -G DEB builds lyran_VERSION_ARCH.deb holding under
/usr exactly what cmake --install installs, with its run-time dependencies
worked out; lintian finds no errors in it and no unhardened program; its
desktop entries and AppStream files validate; dpkg installs it into a scratch
root, where each program's --version gives its version, copyright and licence;
and the installed desktop entry's Exec line, started under Xvfb with a
fresh home folder, shows the picker with the sample charts copied into
~/Charts."""
import os
import re
import shlex
import shutil
import subprocess

import winlib

LIGHT_GREEN, YELLOW, LIGHT_CYAN = 0x55FF55, 0xFFFF55, 0x55FFFF


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=300, **kwargs)


def files_under(root):
    found = set()
    for folder, _, files in os.walk(root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def main():
    version = run([winlib.binary("skyplot", "skyplot"), "--version"]).stdout.splitlines()[0].split()[-1]
    arch = run(["dpkg", "--print-architecture"]).stdout.strip()
    with winlib.temp_folder() as root:
        # The package, from the build folder's CPack configuration.
        out = os.path.join(root, "package")
        made = run(["cpack", "-G", "DEB", "--config", winlib.binary("CPackConfig.cmake"), "-B", out],
                   cwd=winlib.BINARY_DIR)
        winlib.check(made.returncode == 0, "cpack failed: " + made.stdout + made.stderr)
        deb = os.path.join(out, "lyran_%s_%s.deb" % (version, arch))
        winlib.check(os.path.isfile(deb), "no %s among %s" % (deb, os.listdir(out)))

        # Metadata: name, version, architecture, and dependencies that are real
        # packages (the ones this machine built against).
        fields = {}
        for field in ("Package", "Version", "Architecture", "Maintainer", "Depends", "Section"):
            fields[field] = run(["dpkg-deb", "-f", deb, field]).stdout.strip()
        winlib.check(fields["Package"] == "lyran" and fields["Version"] == version and
                     fields["Architecture"] == arch, "package fields: %s" % fields)
        winlib.check(fields["Maintainer"] != "" and fields["Section"] == "science",
                     "package fields: %s" % fields)
        depends = [re.split(r"[ (]", d.strip())[0] for d in fields["Depends"].split(",")]
        for library in ("libc6", "libsdl2-2.0-0", "libpng16-16", "libcups2", "libstdc++6"):
            winlib.check(library in depends, "%s missing from Depends: %s" % (library, fields["Depends"]))
        for package in depends:
            status = run(["dpkg-query", "-W", "-f", "${Status}", package]).stdout
            winlib.check("installed" in status, "Depends names %s, not an installed package" % package)

        # lintian, Debian's package checker, finds no errors (warnings are
        # shown, not failed on): among others, compressed manual pages and a
        # changelog.
        checked = run(["lintian", "--tag-display-limit", "0", deb])
        tags = checked.stdout.splitlines()
        errors = [tag for tag in tags if tag.startswith("E:")]
        winlib.check(errors == [] and checked.returncode == 0,
                     "lintian: status %d\n%s" % (checked.returncode, checked.stdout + checked.stderr))
        for tag in tags:
            print("lintian: " + tag)
        # The programs and modules are built hardened as Debian builds them:
        # none of lintian's hardening-no-* notes (shown among its infos). A
        # sanitizer or debug build is packaged without the flags.
        if os.environ.get("LYRAN_HARDENED_BUILD") == "ON":
            infos = run(["lintian", "--display-info", "--tag-display-limit", "0", deb]).stdout
            unhardened = [tag for tag in infos.splitlines() if "hardening-no-" in tag]
            winlib.check(unhardened == [], "not hardened:\n" + "\n".join(unhardened))

        # The file list is what cmake --install installs, under /usr.
        listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
        packaged = {line.split()[5][len("./usr/"):] for line in listing
                    if line.startswith("-") and line.split()[5].startswith("./usr/")}
        winlib.check(all(line.split()[5].startswith("./usr") or line.split()[5] == "./"
                         for line in listing), "files outside /usr in the package")
        staged = os.path.join(root, "staged")
        installed = run(["cmake", "--install", winlib.BINARY_DIR, "--prefix", staged])
        winlib.check(installed.returncode == 0, "cmake --install failed: " + installed.stderr)
        winlib.check(packaged == files_under(staged),
                     "package and install differ: %s" % sorted(packaged ^ files_under(staged)))

        # dpkg installs it into a scratch root with its own database.
        scratch = os.path.join(root, "scratch")
        for folder in ("var/lib/dpkg/updates", "var/lib/dpkg/info"):
            os.makedirs(os.path.join(scratch, folder))
        open(os.path.join(scratch, "var/lib/dpkg/status"), "w").close()
        dpkg = run(["dpkg", "--root=" + scratch, "--force-depends", "--force-not-root",
                    "--log=/dev/null", "-i", deb])
        winlib.check(dpkg.returncode == 0, "dpkg -i failed: " + dpkg.stdout + dpkg.stderr)
        usr = os.path.join(scratch, "usr")
        listed = run(["dpkg", "--root=" + scratch, "-L", "lyran"]).stdout
        winlib.check("/usr/bin/skyplot" in listed.split(), "dpkg does not list /usr/bin/skyplot")

        # Desktop entries without errors, warnings or hints; AppStream files valid.
        entries = [os.path.join(usr, "share/applications", n) for n in ("skyplot.desktop", "accretor.desktop")]
        checked = run(["desktop-file-validate"] + entries)
        winlib.check(checked.returncode == 0 and checked.stdout + checked.stderr == "",
                     "desktop-file-validate: " + checked.stdout + checked.stderr)
        metainfo = [os.path.join(usr, "share/metainfo", "org.lyran.%s.metainfo.xml" % p)
                    for p in ("skyplot", "accretor", "makechart")]
        checked = run(["appstreamcli", "validate", "--no-net"] + metainfo)
        winlib.check(checked.returncode == 0, "appstreamcli validate: " + checked.stdout + checked.stderr)

        # --version as GNU programs give it: name and version, copyright, licence.
        for program in ("skyplot", "accretor", "makechart"):
            said = run([os.path.join(usr, "bin", program), "--version"])
            lines = said.stdout.splitlines()
            winlib.check(said.returncode == 0 and lines[0] == "%s %s" % (program, version) and
                         lines[1].startswith("Copyright (C) 2026 ") and
                         lines[2].startswith("License MIT: <https://") and
                         lines[-1] == "There is NO WARRANTY, to the extent permitted by law.",
                         "installed %s --version: %r" % (program, said.stdout))

        # The desktop entry's Exec line for a new user: a home folder with
        # nothing in it, the installed programs on the PATH.
        with open(entries[0]) as f:
            exec_line = next(line[len("Exec="):].strip() for line in f if line.startswith("Exec="))
        argv = [a for a in shlex.split(exec_line) if not re.fullmatch(r"%[fFuUick]", a)]
        argv[0] = shutil.which(argv[0], path=os.path.join(usr, "bin"))
        winlib.check(argv[0] is not None, "the Exec line's program is not installed: " + exec_line)
        home = os.path.join(root, "home")
        os.makedirs(home)
        saved = dict(os.environ)
        os.environ["HOME"] = home
        os.environ.pop("XDG_CONFIG_HOME", None)
        os.environ.pop("LYRAN_PRINTER", None)
        os.environ["PATH"] = os.path.join(usr, "bin") + os.pathsep + os.environ.get("PATH", "")
        samples = sorted(f for f in os.listdir(os.path.join(usr, "share/lyran/charts")))
        winlib.check(len(samples) >= 3, "too few sample charts installed: %s" % samples)
        try:
            with winlib.running(argv, "/", "skyplot") as window:
                # Title in yellow, the file count in light cyan, the first chart
                # highlighted in light green.
                window.wait_for(lambda im: winlib.text_row_colour(im, 1, YELLOW) > 20 and
                                winlib.text_row_colour(im, 2, LIGHT_CYAN) > 20 and
                                winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20,
                                "the picker with the sample charts")
                window.key("Escape", last=True)
                winlib.check(window.wait_exit() == 0, "skyplot did not end with status 0")
        finally:
            os.environ.clear()
            os.environ.update(saved)
        winlib.check(os.listdir(home) == ["Charts"], "the home folder holds %s" % os.listdir(home))
        copied = sorted(os.listdir(os.path.join(home, "Charts")))
        winlib.check(copied == samples, "~/Charts holds %s, not the samples %s" % (copied, samples))
    print("Debian package: ok")


if __name__ == "__main__":
    main()
