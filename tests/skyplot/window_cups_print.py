"""skyplot's printing through a CUPS queue, against a private scheduler: cupsd
with its own configuration and spool folders in a temporary folder, listening on
the loopback, with a raw queue whose device is a socket this test listens on.
What arrives there must be byte for byte the stream the printer device gets:
first from a probe that prints a chart both into a byte sink and through the
queue, then from the real program in a window (P, then L). A missing queue and
a scheduler that is not running give printChart's failure. A second queue has
a driver (the generic PDF printer of cups-filters): the window's L and S and
skyplot --print send it the chart's PDF page, whose text holds the chart's
heading rows, while the raw queue still gets the ESC/P stream byte for byte.
Skipped (status 77) only when cupsd is not installed."""
import contextlib
import grp
import os
import pwd
import shutil
import socket
import subprocess
import sys
import threading
import time

import winlib

SKIP = 77
QUEUE = "lyran_raw"
PDF_QUEUE = "lyran_pdf"
PDF_PPD = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd"
HEADING_ROWS = ["RA 18 52 14 Dec +36 41.1 (2000)", "frame 10' x 10', north up, east left",
                "SCALE 0.02 arcsec per unit"]
YELLOW, LIGHT_GREEN, WHITE = 0xFFFF55, 0x55FF55, 0xFFFFFF


def find(program):
    return shutil.which(program, path=os.environ.get("PATH", "") + ":/usr/sbin:/usr/bin:/sbin")


def unused_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class Device:
    """The printer's end of the socket:// device: each connection is one job."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.server.settimeout(0.5)
        self.port = self.server.getsockname()[1]
        self.jobs = []
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while self.running:
            try:
                conn, _ = self.server.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            conn.settimeout(60)
            data = bytearray()
            try:
                while True:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    data += chunk
            except OSError:
                pass
            conn.close()
            with self.lock:
                self.jobs.append(bytes(data))

    def wait_job(self, count, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            with self.lock:
                if len(self.jobs) >= count:
                    return self.jobs[count - 1]
            time.sleep(0.1)
        winlib.fail("job %d never reached the device" % count)

    def close(self):
        self.running = False
        self.server.close()
        self.thread.join(5)


@contextlib.contextmanager
def scheduler(root, cupsd):
    """A private cupsd listening on 127.0.0.1; yields its "host:port"."""
    if os.getuid() == 0:
        user, group = "lp", "lp"
    else:
        user, group = pwd.getpwuid(os.getuid()).pw_name, grp.getgrgid(os.getgid()).gr_name
    folders = {name: os.path.join(root, name) for name in ("conf", "spool", "tmp", "cache", "state", "log")}
    for path in folders.values():
        os.makedirs(path, exist_ok=True)
    # The backends run as the scheduler's user, which must reach the spool.
    if os.getuid() == 0:
        gid = grp.getgrnam(group).gr_gid
        for path in [root] + list(folders.values()):
            os.chown(path, 0, gid)
            os.chmod(path, 0o770)
    last_error = ""
    for _ in range(3):
        port = unused_port()
        with open(os.path.join(folders["conf"], "cupsd.conf"), "w") as f:
            f.write("Listen 127.0.0.1:%d\nLogLevel info\nBrowsing No\nWebInterface No\n"
                    "DefaultAuthType None\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n"
                    % port)
        with open(os.path.join(folders["conf"], "cups-files.conf"), "w") as f:
            f.write("User %s\nGroup %s\nServerRoot %s\nRequestRoot %s\nTempDir %s\nCacheDir %s\n"
                    "StateDir %s\nAccessLog %s\nErrorLog %s\nPageLog %s\nPrintcap %s\n"
                    "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice No\n"
                    % (user, group, folders["conf"], folders["spool"], folders["tmp"],
                       folders["cache"], folders["state"],
                       os.path.join(folders["log"], "access_log"),
                       os.path.join(folders["log"], "error_log"),
                       os.path.join(folders["log"], "page_log"),
                       os.path.join(folders["state"], "printcap")))
        proc = subprocess.Popen([cupsd, "-f", "-c", os.path.join(folders["conf"], "cupsd.conf"),
                                 "-s", os.path.join(folders["conf"], "cups-files.conf")],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        server = "127.0.0.1:%d" % port
        deadline = time.time() + 30
        ready = False
        while time.time() < deadline and proc.poll() is None:
            status = subprocess.run(["lpstat", "-h", server, "-r"], capture_output=True,
                                    text=True, timeout=30)
            if status.returncode == 0 and "not running" not in status.stdout:
                ready = True
                break
            time.sleep(0.2)
        if ready:
            try:
                yield server
            finally:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
            return
        if proc.poll() is None:
            proc.kill()
        _, err = proc.communicate()
        last_error = (err or b"").decode(errors="replace")
        try:
            with open(os.path.join(folders["log"], "error_log")) as f:
                last_error += f.read()[-2000:]
        except OSError:
            pass
    winlib.fail("the private cupsd did not start: " + last_error)


def probe(chart, mode, expected, env):
    result = subprocess.run([winlib.binary("tests", "skyplot_print_probe"), chart, mode, expected],
                            capture_output=True, text=True, timeout=120, env=env)
    winlib.check(result.returncode == 0, "the print probe failed: " + result.stderr)
    with open(expected, "rb") as f:
        stream = f.read()
    return result.stdout.strip().split("\n")[0], stream


def pdf_text(root, data, name):
    """The text pdftotext finds in a PDF document."""
    path = os.path.join(root, name + ".pdf")
    with open(path, "wb") as f:
        f.write(data)
    done = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True,
                          timeout=60)
    winlib.check(done.returncode == 0, "pdftotext failed on %s: %s" % (name, done.stderr))
    return done.stdout


def check_pdf_page(root, data, name):
    """The document that arrived is a PDF page (after the printer language's
    job header, which the generic PDF printer's driver puts first) whose text
    holds the chart's heading rows; returns the PDF."""
    start = data.find(b"%PDF-")
    winlib.check(0 <= start < 4096, "%s: %d bytes arrived, not a PDF document (%r)"
                 % (name, len(data), data[:16]))
    data = data[start:]
    text = " ".join(pdf_text(root, data, name).split())
    for row in HEADING_ROWS:
        winlib.check(row in text, "%s: the heading row %r is not in the page's text: %r"
                     % (name, row, text[:300]))
    return data


def ink_rows(root, data, name):
    """The fraction of the page's height, from the top, down to which there is ink."""
    path = os.path.join(root, name + "-ink.pdf")
    with open(path, "wb") as f:
        f.write(data)
    subprocess.run(["pdftoppm", "-r", "20", "-gray", "-png", "-singlefile", path,
                    os.path.join(root, name + "-ink")], check=True, timeout=60)
    image = winlib.Image.open(os.path.join(root, name + "-ink.png")).convert("L")
    width, height = image.size
    pixels = image.load()
    lowest = 0
    for y in range(height):
        if any(pixels[x, y] < 128 for x in range(width)):
            lowest = y
    return (lowest + 1) / height


def main():
    cupsd = find("cupsd")
    if cupsd is None:
        print("SKIPPED: cupsd is not installed (Debian packages cups, cups-daemon)")
        sys.exit(SKIP)
    for tool in ("lpadmin", "lpstat", "cupsreject"):
        winlib.check(find(tool) is not None, tool + " not found (Debian package cups-client)")
    winlib.check(os.access("/usr/lib/cups/backend/socket", os.X_OK),
                 "CUPS's socket backend is not installed (Debian package cups)")
    program = winlib.binary("skyplot", "skyplot")
    chart = os.path.join(winlib.SOURCE_DIR, "examples", "V1822LYR.CHT")

    with winlib.temp_folder() as root:
        # The scheduler's user (lp) must pass through to its spool folder.
        os.chmod(root, 0o711)
        device = Device()
        try:
            with scheduler(os.path.join(root, "cups"), cupsd) as server:
                made = subprocess.run(["lpadmin", "-h", server, "-p", QUEUE, "-E",
                                       "-v", "socket://127.0.0.1:%d" % device.port],
                                      capture_output=True, text=True, timeout=60)
                winlib.check(made.returncode == 0, "lpadmin failed: " + made.stderr)

                home = os.path.join(root, "home")
                os.makedirs(home)
                env = dict(os.environ)
                env.update({"CUPS_SERVER": server, "LYRAN_PRINTER": QUEUE, "HOME": home,
                            "XDG_CONFIG_HOME": os.path.join(home, ".config")})

                # Large and small print from the probe: the queue receives the
                # byte sink's stream exactly.
                jobs = 0
                for mode in ("large", "small"):
                    expected_file = os.path.join(root, mode + ".bin")
                    said, expected = probe(chart, mode, expected_file, env)
                    winlib.check(said == "result 0", "%s print through the queue: %s" % (mode, said))
                    winlib.check(expected[:8] == bytes([27, 64, 27, 51, 24, 27, 115, 1]),
                                 "the byte sink's stream does not start with the set-up")
                    jobs += 1
                    arrived = device.wait_job(jobs)
                    winlib.check(arrived == expected,
                                 "%s print: %d bytes arrived, %d expected, first difference at %s"
                                 % (mode, len(arrived), len(expected),
                                    next((i for i, (a, b) in enumerate(zip(arrived, expected))
                                          if a != b), min(len(arrived), len(expected)))))
                large_expected = open(os.path.join(root, "large.bin"), "rb").read()

                # A queue with a driver gets the PDF page; the raw queue still
                # gets the ESC/P stream through the same path.
                pdf_device = Device()
                made = subprocess.run(["lpadmin", "-h", server, "-p", PDF_QUEUE, "-E",
                                       "-v", "socket://127.0.0.1:%d" % pdf_device.port,
                                       "-P", PDF_PPD], capture_output=True, text=True, timeout=60)
                winlib.check(made.returncode == 0, "lpadmin (PDF queue) failed: " + made.stderr)
                pdf_jobs = 0
                pdf_env = dict(env)
                pdf_env["LYRAN_PRINTER"] = PDF_QUEUE
                said, _ = probe(chart, "page-large", os.path.join(root, "page.bin"), pdf_env)
                winlib.check(said == "result 0", "the PDF queue's print: " + said)
                pdf_jobs += 1
                check_pdf_page(root, pdf_device.wait_job(pdf_jobs), "probe-page")
                said, _ = probe(chart, "page-large", os.path.join(root, "page-raw.bin"), env)
                winlib.check(said == "result 0", "the raw queue's print by the page path: " + said)
                jobs += 1
                winlib.check(device.wait_job(jobs) == large_expected,
                             "the raw queue got other bytes than the ESC/P stream")

                # skyplot --print: the PDF page, and the ESC/P stream to the raw queue.
                for queue, name in ((PDF_QUEUE, "pdf"), (QUEUE, "raw")):
                    print_env = dict(env)
                    print_env["LYRAN_PRINTER"] = queue
                    done = subprocess.run([program, "--print", chart], capture_output=True,
                                          text=True, timeout=120, env=print_env)
                    winlib.check(done.returncode == 0 and done.stderr == "",
                                 "skyplot --print to the %s queue: status %d, %s"
                                 % (name, done.returncode, done.stderr))
                    if queue == PDF_QUEUE:
                        pdf_jobs += 1
                        check_pdf_page(root, pdf_device.wait_job(pdf_jobs), "command-line")
                    else:
                        jobs += 1
                        winlib.check(device.wait_job(jobs) == large_expected,
                                     "skyplot --print to the raw queue: not the ESC/P stream")
                print_env = dict(env)
                print_env["LYRAN_PRINTER"] = "no_such_queue"
                done = subprocess.run([program, "--print", chart], capture_output=True,
                                      text=True, timeout=120, env=print_env)
                winlib.check(done.returncode == 1 and
                             done.stderr.startswith("skyplot: printer error: no queue no_such_queue")
                             and done.stderr.count("\n") == 1,
                             "skyplot --print to a missing queue: status %d, %r"
                             % (done.returncode, done.stderr))

                # A queue that refuses jobs, one that does not exist, and a
                # scheduler that is not there.
                closed = "lyran_closed"
                for step in (["lpadmin", "-h", server, "-p", closed, "-E",
                              "-v", "socket://127.0.0.1:%d" % device.port],
                             ["cupsreject", "-h", server, closed]):
                    done = subprocess.run(step, capture_output=True, text=True, timeout=60)
                    winlib.check(done.returncode == 0, "%s failed: %s" % (step[0], done.stderr))
                for name, changes in (("a queue that refuses jobs", {"LYRAN_PRINTER": closed}),
                                      ("a missing queue", {"LYRAN_PRINTER": "no_such_queue"}),
                                      ("no scheduler", {"CUPS_SERVER": "127.0.0.1:%d" % unused_port()})):
                    failed_env = dict(env)
                    failed_env.update(changes)
                    said, _ = probe(chart, "large", os.path.join(root, "failed.bin"), failed_env)
                    winlib.check(said == "result -1", "%s gave %s, not a failure" % (name, said))

                # The real program in its window: P, then L for the large print.
                work = os.path.join(root, "work")
                os.makedirs(work)
                shutil.copy(chart, work)
                saved = dict(os.environ)
                os.environ.update({k: env[k] for k in ("CUPS_SERVER", "LYRAN_PRINTER", "HOME",
                                                         "XDG_CONFIG_HOME")})
                try:
                    with winlib.running([program], work, "skyplot") as window:
                        window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20,
                                        "the picker")
                        window.key("Tab")
                        window.wait_for(lambda im: winlib.text_row_colour(im, 1, YELLOW) == 0,
                                        "the chart being read")
                        window.key("space")
                        window.wait_for(lambda im: winlib.cell_count(im, 28, 68, LIGHT_GREEN, 4) > 20,
                                        "the chart with its panel")
                        window.key("p")
                        window.wait_for(lambda im: winlib.cell_count(im, 22, 60, WHITE, 15) > 20,
                                        "the output dialog")
                        window.key("l")
                        jobs += 1
                        arrived = device.wait_job(jobs)
                        winlib.check(arrived == large_expected,
                                     "the window's print: %d bytes arrived, %d expected"
                                     % (len(arrived), len(large_expected)))
                        window.wait_for(lambda im: winlib.cell_count(im, 28, 68, LIGHT_GREEN, 4) > 20,
                                        "the chart again after the print")
                        winlib.check(winlib.cell_count(window.screenshot(), 27, 60, WHITE, 13) == 0,
                                     "a printer error after a print that arrived")
                        window.key("Escape")
                        window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20,
                                        "the picker again")
                        window.key("Escape", last=True)
                        status = window.wait_exit()
                        winlib.check(status == 0, "skyplot ended with status %d" % status)
                    # The window's S to the PDF queue: the picture at half size,
                    # so the ink stays on the upper half of the sheet.
                    os.environ["LYRAN_PRINTER"] = PDF_QUEUE
                    with winlib.running([program], work, "skyplot") as window:
                        window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20,
                                        "the picker")
                        window.key("Tab")
                        window.wait_for(lambda im: winlib.text_row_colour(im, 1, YELLOW) == 0,
                                        "the chart being read")
                        window.key("space")
                        window.wait_for(lambda im: winlib.cell_count(im, 28, 68, LIGHT_GREEN, 4) > 20,
                                        "the chart with its panel")
                        window.key("p")
                        window.wait_for(lambda im: winlib.cell_count(im, 22, 60, WHITE, 15) > 20,
                                        "the output dialog")
                        window.key("s")
                        pdf_jobs += 1
                        small = check_pdf_page(root, pdf_device.wait_job(pdf_jobs), "window-small")
                        reach = ink_rows(root, small, "window-small")
                        winlib.check(0.3 < reach <= 0.5,
                                     "the small print's ink reaches %.2f of the sheet's height" % reach)
                        window.wait_for(lambda im: winlib.cell_count(im, 28, 68, LIGHT_GREEN, 4) > 20,
                                        "the chart again after the print")
                        window.key("Escape")
                        window.wait_for(lambda im: winlib.text_row_colour(im, 9, LIGHT_GREEN) > 20,
                                        "the picker again")
                        window.key("Escape", last=True)
                        status = window.wait_exit()
                        winlib.check(status == 0, "skyplot ended with status %d" % status)
                finally:
                    os.environ.clear()
                    os.environ.update(saved)
                    pdf_device.close()
        finally:
            device.close()
    print("skyplot printing through CUPS: ok")


if __name__ == "__main__":
    main()
