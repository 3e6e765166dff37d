"""skyplot in a real window under Xvfb: the window manager's close request,
sent while a lettering save of a large chart is under way, ends the program
at once with status 0, and the save is given up: the chart stays as it was
and no temporary file is left. The chart holds its stars before a DOS
end-of-file mark and 4 GiB of holes after it: the load stops at the mark, the
save reads and copies everything, so it runs for seconds without using disk
space until its copy begins."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import winlib  # noqa: E402
from window_huge_chart import send_close_request  # noqa: E402
from window_reletter import CHART, chart_panel, editor_shown, open_chart, picker_shown, save_question  # noqa: E402

HOLES = 4 << 30


def bytes_read(pid):
    """What the process has read so far, holes included (rchar of /proc/PID/io)."""
    with open("/proc/%d/io" % pid) as io:
        for line in io:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    winlib.fail("no rchar in /proc/%d/io" % pid)


def main():
    program = winlib.binary("skyplot", "skyplot")
    winlib.check(os.path.exists(program), "skyplot not built: " + program)
    with winlib.temp_folder() as folder:
        chart = os.path.join(folder, "BIG.CHT")
        head = CHART + b"\x1a"
        with open(chart, "wb") as out:
            out.write(head)
            out.truncate(len(head) + HOLES)
        with winlib.running([program], folder, "skyplot") as window:
            window.wait_for(picker_shown, "the picker")
            open_chart(window)
            window.wait_for(lambda im: chart_panel(im, False), "the chart with its panel")
            window.key("r")
            window.wait_for(editor_shown, "the re-lettering editor")
            window.key("c", "Return")
            window.wait_for(lambda im: chart_panel(im, True), "Comparisons in the panel")
            window.key("Escape")
            window.wait_for(save_question, "save the new lettering?")

            before = bytes_read(window.proc.pid)
            window.key("y")
            # The save is under way once it has read well into the holes.
            deadline = time.time() + 30
            while bytes_read(window.proc.pid) < before + (64 << 20) and time.time() < deadline:
                winlib.check(window.proc.poll() is None, "skyplot ended during the save")
                time.sleep(0.02)
            winlib.check(time.time() < deadline, "the save did not start reading the chart")
            read_then = bytes_read(window.proc.pid) - before
            asked = time.time()
            send_close_request(window.xvfb.display, int(window.window_id))
            status = window.wait_exit(timeout=10)
            took = time.time() - asked
            winlib.check(status == 0, "skyplot ended with status %s" % status)
            winlib.check(took < 5.0, "skyplot took %.1f s to end after the close request" % took)
            print("closed %.3f s after the request, %d MiB of the chart read by then" %
                  (took, read_then >> 20))

        winlib.check(os.path.getsize(chart) == len(head) + HOLES, "the chart changed size")
        with open(chart, "rb") as saved:
            winlib.check(saved.read(len(head) + 16) == head + bytes(16), "the chart's text changed")
        winlib.check(os.listdir(folder) == ["BIG.CHT"],
                     "files left behind: %s" % sorted(os.listdir(folder)))
    print("skyplot close during a save: ok")


if __name__ == "__main__":
    main()
