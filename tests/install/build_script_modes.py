"""./build.sh test after ./build.sh run: run leaves the tests and benchmarks
switched off in the build folder's cache, and test must switch them on again
and find tests in every pass. The commands run on a clone of the repository
with cmake configuring for real; only the compiling, the package installer,
the browser build's compiler and the program itself are stood in for (the project's build is tested
elsewhere), and ctest lists the tests each pass would run (-N), with the
options build.sh gives it, so a pass that would run no tests fails here as it
fails there."""
import os
import shutil
import stat
import subprocess

import winlib


def stand_in(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def main():
    cmake = shutil.which("cmake")
    ctest = shutil.which("ctest")
    winlib.check(cmake is not None and ctest is not None, "cmake and ctest are needed")
    with winlib.temp_folder() as root:
        clone = os.path.join(root, "clone")
        result = subprocess.run(["git", "clone", "--quiet", winlib.SOURCE_DIR, clone],
                                capture_output=True, text=True, timeout=120)
        winlib.check(result.returncode == 0, "git clone failed: " + result.stderr)
        # The build script as it stands in the source tree, committed or not.
        shutil.copy(os.path.join(winlib.SOURCE_DIR, "build.sh"), os.path.join(clone, "build.sh"))

        tools = os.path.join(root, "tools")
        os.mkdir(tools)
        log = os.path.join(root, "calls.log")
        # Every package counts as installed.
        stand_in(tools, "dpkg-query", 'echo "install ok installed"\n')
        # The browser build's compiler is not the subject here.
        stand_in(tools, "emcmake", "exit 0\n")
        # cmake configures for real; a build only puts a program in place of skyplot.
        stand_in(tools, "cmake", """
if [ "$1" = "--build" ]; then
  mkdir -p "$2/skyplot" && printf '#!/bin/sh\\nexit 0\\n' > "$2/skyplot/skyplot" && chmod +x "$2/skyplot/skyplot"
  exit 0
fi
exec %s "$@"
""" % cmake)
        # ctest lists the tests it would run (-N, which never fails) and, when
        # it finds none, answers as the real pass does: "No tests were
        # found!!!", with status 8 only under --no-tests=error.
        stand_in(tools, "ctest", """
echo "ctest $*" >> %s
listing=$(%s -N "$@") || exit $?
echo "$listing"
case "$listing" in
  *"Total Tests: 0"*)
    echo "No tests were found!!!"
    case " $* " in *" --no-tests=error "*) exit 8 ;; esac ;;
esac
exit 0
""" % (log, ctest))
        env = dict(os.environ)
        env["PATH"] = tools + os.pathsep + env.get("PATH", "")

        def build_sh(mode):
            return subprocess.run(["bash", "./build.sh", mode], cwd=clone, env=env,
                                  capture_output=True, text=True, timeout=600)

        ran = build_sh("run")
        winlib.check(ran.returncode == 0, "./build.sh run failed: " + ran.stdout[-2000:] + ran.stderr[-2000:])
        with open(os.path.join(clone, "build", "CMakeCache.txt")) as cache:
            winlib.check("LYRAN_BUILD_TESTS:BOOL=OFF" in cache.read(),
                         "./build.sh run no longer switches the tests off: this test tests nothing")

        tested = build_sh("test")
        output = tested.stdout + tested.stderr
        winlib.check(tested.returncode == 0, "./build.sh test failed after run: " + output[-3000:])
        with open(log) as f:
            passes = f.read().splitlines()
        winlib.check(len(passes) == 2, "two ctest passes expected: %s" % passes)
        for line in passes:
            winlib.check("--no-tests=error" in line.split(), "a ctest pass that accepts no tests: " + line)
        winlib.check("No tests were found" not in output, "a pass found no tests:\n" + output[-3000:])
        for folder in ("build", "build-sanitize"):
            with open(os.path.join(clone, folder, "CMakeCache.txt")) as cache:
                winlib.check("LYRAN_BUILD_TESTS:BOOL=ON" in cache.read(),
                             "%s is not configured with its tests" % folder)

        # And a pass that finds no tests fails the command.
        with open(os.path.join(clone, "build", "CTestTestfile.cmake"), "w") as f:
            f.write("# no tests\n")
        stand_in(tools, "cmake", 'if [ "$1" = "--build" ]; then exit 0; fi\nexit 0\n')
        emptied = build_sh("test")
        winlib.check(emptied.returncode != 0, "./build.sh test passed with a pass that found no tests")
    print("./build.sh test after ./build.sh run: every pass finds its tests")


if __name__ == "__main__":
    main()
