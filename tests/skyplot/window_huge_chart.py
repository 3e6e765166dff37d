"""skyplot in a real window under Xvfb, loading a chart far too big to read in
the time of the test (a sparse file of zeros): the window manager's close
request, sent while the load runs, ends the program at once with status 0."""
import ctypes
import ctypes.util
import os
import time

import winlib

YELLOW = 0xFFFF55

CLIENT_MESSAGE = 33


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def send_close_request(display, window_id):
    """What a window manager sends when the user closes a window:
    WM_PROTOCOLS with WM_DELETE_WINDOW."""
    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = xlib.XOpenDisplay(display.encode())
    winlib.check(connection, "cannot open the X display " + display)
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window_id
    event.xclient.message_type = xlib.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = xlib.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    winlib.check(xlib.XSendEvent(connection, window_id, 0, 0, ctypes.byref(event)) != 0,
                 "XSendEvent failed")
    xlib.XFlush(connection)
    xlib.XCloseDisplay(connection)


def title_shown(image):
    """The picker's yellow title on text row 1 (16 of the 400 rows)."""
    width, height = image.size
    y = int(8 * height / 400)
    return any(winlib.rgb(image, x, y) == YELLOW for x in range(0, width // 2, 2))


def main():
    program = winlib.binary("skyplot", "skyplot")
    winlib.check(os.path.exists(program), "skyplot not built: " + program)
    with winlib.temp_folder() as folder:
        # 64 GiB of holes: no disk space used, and far more than a load can
        # read before the close request comes.
        chart = os.path.join(folder, "HUGE.CHT")
        with open(chart, "wb") as out:
            out.truncate(64 << 30)
        with winlib.running([program], folder, "skyplot") as window:
            window.wait_for(title_shown, "the picker")
            window.key("Tab")
            window.wait_for(lambda im: not title_shown(im), "the load under way")
            time.sleep(1.0)
            winlib.check(window.proc.poll() is None, "skyplot ended before the close request")
            asked = time.time()
            send_close_request(window.xvfb.display, int(window.window_id))
            status = window.wait_exit(timeout=30)
            took = time.time() - asked
            winlib.check(status == 0, "skyplot ended with status %s" % status)
            # A present interval is 30 ms; a busy machine gets a wide margin.
            winlib.check(took < 5.0, "skyplot took %.1f s to end after the close request" % took)
            print("closed %.3f s after the request" % took)
        os.remove(chart)


if __name__ == "__main__":
    main()
