"""A page printed on a queue whose default paper is another comes out on the
paper it was made for: the PDF job names its media. Against a private
scheduler (as skyplot/window_cups_print.py runs it) with two queues of the
generic PDF printer of cups-filters, one set to Letter and one to A4, whose
devices are sockets this test listens on: an A4 page (the print probe, and
skyplot --print with the system's paper A4) arrives at the Letter queue's
device as an A4 page, and a Letter page at the A4 queue's as a Letter page,
each with the chart's heading rows. Skipped (status 77) only when cupsd is
not installed."""
import os
import re
import subprocess
import sys

import winlib
from window_cups_print import (PDF_PPD, SKIP, Device, check_pdf_page, find,
                               probe, scheduler)

# pdfinfo's page sizes, in points.
SIZES = {"a4": (595.276, 841.89), "letter": (612.0, 792.0)}


def page_size(root, data, name):
    """The size of the PDF's first page, in points."""
    path = os.path.join(root, name + "-size.pdf")
    with open(path, "wb") as f:
        f.write(data)
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, timeout=60)
    winlib.check(info.returncode == 0, "pdfinfo failed on %s: %s" % (name, info.stderr))
    found = re.search(r"Page size:\s+([0-9.]+) x ([0-9.]+) pts", info.stdout)
    winlib.check(found is not None, "%s: no page size in %r" % (name, info.stdout))
    return float(found.group(1)), float(found.group(2))


def check_size(root, data, paper, name):
    pdf = check_pdf_page(root, data, name)
    width, height = page_size(root, pdf, name)
    expected = SIZES[paper]
    winlib.check(abs(width - expected[0]) < 1 and abs(height - expected[1]) < 1,
                 "%s: the queue printed a %.1f x %.1f pt page, not %s (%.1f x %.1f)"
                 % (name, width, height, paper, expected[0], expected[1]))


def main():
    cupsd = find("cupsd")
    if cupsd is None:
        print("SKIPPED: cupsd is not installed (Debian packages cups, cups-daemon)")
        sys.exit(SKIP)
    winlib.check(find("lpadmin") is not None, "lpadmin not found (Debian package cups-client)")
    winlib.check(os.path.exists(PDF_PPD), PDF_PPD + " is missing (Debian package cups-filters)")
    program = winlib.binary("skyplot", "skyplot")
    chart = os.path.join(winlib.TEST_CHARTS, "V1822LYR.CHT")
    with winlib.temp_folder() as root:
        os.chmod(root, 0o711)
        devices = {}
        try:
            with scheduler(os.path.join(root, "cups"), cupsd) as server:
                for default in ("letter", "a4"):
                    devices[default] = Device()
                    made = subprocess.run(
                        ["lpadmin", "-h", server, "-p", "lyran_" + default, "-E",
                         "-v", "socket://127.0.0.1:%d" % devices[default].port, "-P", PDF_PPD,
                         "-o", "PageSize=" + ("Letter" if default == "letter" else "A4")],
                        capture_output=True, text=True, timeout=60)
                    winlib.check(made.returncode == 0, "lpadmin failed: " + made.stderr)
                home = os.path.join(root, "home")
                os.makedirs(home)
                env = dict(os.environ)
                env.update({"CUPS_SERVER": server, "LYRAN_PRINTER": "lyran_letter", "HOME": home,
                            "XDG_CONFIG_HOME": os.path.join(home, ".config")})

                # The window's L: the probe prints an A4 page.
                said, _ = probe(chart, "page-large", os.path.join(root, "probe.bin"), env)
                winlib.check(said == "result 0", "the probe's print: " + said)
                check_size(root, devices["letter"].wait_job(1), "a4", "probe on the Letter queue")

                # skyplot --print on the system's paper, to the queue of the other.
                for paper, queue, job in (("a4", "letter", 2), ("letter", "a4", 1)):
                    print_env = dict(env)
                    print_env.update({"LYRAN_PRINTER": "lyran_" + queue, "PAPERSIZE": paper})
                    done = subprocess.run([program, "--print", chart], capture_output=True,
                                          text=True, timeout=120, env=print_env)
                    winlib.check(done.returncode == 0 and done.stderr == "",
                                 "skyplot --print on %s to the %s queue: status %d, %s"
                                 % (paper, queue, done.returncode, done.stderr))
                    check_size(root, devices[queue].wait_job(job), paper,
                               "a %s page on the %s queue" % (paper, queue))
        finally:
            for device in devices.values():
                device.close()
    print("pages print on the paper they were made for: ok")


if __name__ == "__main__":
    main()
