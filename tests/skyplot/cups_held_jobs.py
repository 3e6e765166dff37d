"""A print the scheduler takes but will not print is a printer error: against
a private cupsd (as skyplot.window_cups_print runs one), a job for a disabled
queue, a job held by its queue, and one whose device cannot be reached each
fail with the scheduler's cause within the timeout, and the job is cancelled;
a job still queued behind one the queue cannot get printed fails the same way,
naming the job ahead, and is cancelled while the stuck one stays; a queue with
a working device still prints. skyplot --print to the disabled queue fails with
one line. Skipped (status 77) only when cupsd is not
installed."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_cups_print as cups  # noqa: E402  (its private scheduler and device)

SOURCE_DIR = os.environ["LYRAN_SOURCE_DIR"]
BINARY_DIR = os.environ["LYRAN_BINARY_DIR"]
CHART = os.path.join(SOURCE_DIR, "tests", "skyplot", "fixtures", "charts", "V1822LYR.CHT")
PROBE = os.path.join(BINARY_DIR, "tests", "skyplot_print_probe")
TIMEOUT_MS = 3000
failures = []


def lpadmin(server, *args):
    done = subprocess.run(["lpadmin", "-h", server] + list(args), capture_output=True, text=True,
                          timeout=60)
    if done.returncode != 0:
        print("FAILED: lpadmin %s: %s" % (" ".join(args), done.stderr))
        sys.exit(1)


def probe(server, queue, root):
    env = dict(os.environ, CUPS_SERVER=server, LYRAN_PRINTER=queue)
    start = time.monotonic()
    done = subprocess.run([PROBE, CHART, "large", os.path.join(root, "expected.bin"),
                           str(TIMEOUT_MS)], capture_output=True, text=True, timeout=120, env=env)
    return done.stdout.strip().split("\n"), time.monotonic() - start


def open_jobs(server, queue):
    done = subprocess.run(["lpstat", "-h", server, "-o", queue], capture_output=True, text=True,
                          timeout=60)
    return [line for line in done.stdout.split("\n") if line.strip()]


def printing_job(server, queue, timeout=30):
    """The id of the job the queue is printing, once it prints one; None
    when it does not within the timeout."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        done = subprocess.run(["lpstat", "-h", server, "-p", queue], capture_output=True,
                              text=True, timeout=60)
        words = done.stdout.split()
        if "printing" in words and words.index("printing") + 1 < len(words):
            job = words[words.index("printing") + 1].rstrip(".")
            return job.rsplit("-", 1)[-1]
        time.sleep(0.2)
    return None


def main():
    cupsd = cups.find("cupsd")
    if cupsd is None:
        print("SKIPPED: cupsd is not installed (Debian packages cups, cups-daemon)")
        sys.exit(77)
    root = tempfile.mkdtemp(prefix="lyran-held-")
    os.chmod(root, 0o711)
    device = cups.Device()
    try:
        with cups.scheduler(os.path.join(root, "cups"), cupsd) as server:
            working = "socket://127.0.0.1:%d" % device.port
            lpadmin(server, "-p", "lyran_working", "-E", "-v", working)
            lpadmin(server, "-p", "lyran_disabled", "-E", "-v", working)
            subprocess.run(["cupsdisable", "-h", server, "lyran_disabled"], check=True, timeout=60)
            lpadmin(server, "-p", "lyran_holding", "-E", "-v", working,
                    "-o", "job-hold-until-default=indefinite")
            lpadmin(server, "-p", "lyran_unreachable", "-E", "-v",
                    "socket://lyran-no-printer.invalid:9100")

            said, elapsed = probe(server, "lyran_working", root)
            if said[0] != "result 0" or not device.wait_job(1):
                failures.append("the working queue: %s" % " / ".join(said))

            for queue, words in (("lyran_disabled", ["the queue lyran_disabled is stopped"]),
                                 ("lyran_holding", ["the job is held on lyran_holding"]),
                                 ("lyran_unreachable",
                                  ["the job on lyran_unreachable is not printing",
                                   "the queue lyran_unreachable is stopped"])):
                said, elapsed = probe(server, queue, root)
                cause = said[1] if len(said) > 1 else ""
                if said[0] != "result -1" or not any(w in cause for w in words):
                    failures.append("%s: %s (wanted a failure saying %s)"
                                    % (queue, " / ".join(said), " or ".join(words)))
                if elapsed > TIMEOUT_MS / 1000.0 + 4.0:
                    failures.append("%s: the print took %.1f s" % (queue, elapsed))
                if open_jobs(server, queue):
                    failures.append("%s: the failed job stays queued: %s"
                                    % (queue, open_jobs(server, queue)))
                print("%s: %s after %.1f s" % (queue, cause, elapsed))

            # A job the queue keeps trying to print on a device that refuses
            # every connection; a new job waits behind it.
            lpadmin(server, "-p", "lyran_stuck", "-E", "-v",
                    "socket://127.0.0.1:%d" % cups.unused_port())
            subprocess.run(["lp", "-h", server, "-d", "lyran_stuck", CHART], check=True,
                           capture_output=True, timeout=60)
            stuck = printing_job(server, "lyran_stuck")
            if stuck is None:
                failures.append("lyran_stuck: the first job never started printing")
            else:
                said, elapsed = probe(server, "lyran_stuck", root)
                cause = said[1] if len(said) > 1 else ""
                if (said[0] != "result -1" or "is still waiting on the queue lyran_stuck after 3 s"
                        not in cause or "behind job %s" % stuck not in cause):
                    failures.append("lyran_stuck: %s (wanted a failure saying the job waits "
                                    "behind job %s)" % (" / ".join(said), stuck))
                if elapsed > TIMEOUT_MS / 1000.0 + 4.0:
                    failures.append("lyran_stuck: the print took %.1f s" % elapsed)
                left = open_jobs(server, "lyran_stuck")
                if len(left) != 1 or not left[0].startswith("lyran_stuck-%s " % stuck):
                    failures.append("lyran_stuck: the jobs left are %s, wanted only the stuck "
                                    "job %s" % (left, stuck))
                print("lyran_stuck: %s after %.1f s" % (cause, elapsed))
            subprocess.run(["cancel", "-h", server, "-a", "lyran_stuck"], capture_output=True,
                           timeout=60)

            env = dict(os.environ, CUPS_SERVER=server, LYRAN_PRINTER="lyran_disabled",
                       XDG_CONFIG_HOME=root)
            start = time.monotonic()
            done = subprocess.run([os.path.join(BINARY_DIR, "skyplot", "skyplot"), "--print", CHART],
                                  capture_output=True, text=True, timeout=120, env=env)
            if (done.returncode != 1 or done.stderr.count("\n") != 1 or not done.stderr.startswith(
                    "skyplot: printer error: the queue lyran_disabled is stopped")):
                failures.append("skyplot --print to the disabled queue: status %d, %r"
                                % (done.returncode, done.stderr))
            print("skyplot --print: %r after %.1f s" % (done.stderr, time.monotonic() - start))
    finally:
        device.close()
    if failures:
        print("FAILED:\n" + "\n".join(failures))
        sys.exit(1)
    print("jobs the scheduler holds are printer errors: ok")


if __name__ == "__main__":
    main()
