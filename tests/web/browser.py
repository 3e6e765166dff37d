"""Headless chromium driven over its DevTools protocol, and a static file
server on 127.0.0.1 for the page, for the browser tests.

    with PageServer(folder) as server, Browser() as browser:
        browser.open(server.url("skyplot.html"))
        browser.evaluate("1 + 1")
"""
import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket


class PageServer:
    """Serves a folder on 127.0.0.1 on a free port, from a thread. Every
    request is noted in requests as (path, status)."""

    def __init__(self, folder, pace=0.0):
        self.requests = []
        handler = functools.partial(QuietHandler, directory=str(folder), log=self.requests,
                                    pace=pace)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.httpd.server_address[1], path)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def __init__(self, *args, log=None, pace=0.0, **kwargs):
        self.log = log
        self.pace = pace
        super().__init__(*args, **kwargs)

    def copyfile(self, source, outputfile):
        """With a pace, a slow line: the file goes out in 16 kB pieces, each
        after a pause of pace seconds."""
        if not self.pace:
            return super().copyfile(source, outputfile)
        while True:
            piece = source.read(16384)
            if not piece:
                break
            time.sleep(self.pace)
            outputfile.write(piece)
            outputfile.flush()

    def log_request(self, code="-", size="-"):
        if self.log is not None:
            self.log.append((self.path, int(code) if str(code).isdigit() else code))

    def log_message(self, *args):
        pass


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    """One headless chromium with its own profile, and one page in it."""

    def __init__(self, width=1000, height=800):
        self.profile = tempfile.mkdtemp(prefix="lyran-chromium-")
        self.size = (width, height)
        self.process = None
        self.socket = None
        self.next_id = 0
        self.console = []
        # The page's dialogs (confirm, beforeunload...) as the DevTools
        # event gives them; each is answered at once by answer_dialog.
        self.dialogs = []
        self.answer_dialog = lambda params: True
        # (url, status) of every response while the Network domain is on.
        self.responses = []

    def __enter__(self):
        binary = find_chromium()
        if binary is None:
            raise RuntimeError("chromium not found")
        self.process = subprocess.Popen(
            [binary, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--no-default-browser-check", "--disable-extensions", "--mute-audio",
             "--autoplay-policy=no-user-gesture-required",
             "--remote-debugging-port=0", "--remote-allow-origins=*",
             "--user-data-dir=" + self.profile,
             "--window-size=%d,%d" % self.size, "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file) or os.path.getsize(port_file) == 0:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise RuntimeError("chromium did not start")
            time.sleep(0.05)
        time.sleep(0.1)
        port = int(open(port_file).read().split()[0])
        targets = []
        while not targets:
            with urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port) as answer:
                targets = [t for t in json.load(answer) if t.get("type") == "page"]
            if not targets:
                time.sleep(0.05)
        self.socket = websocket.create_connection(targets[0]["webSocketDebuggerUrl"],
                                                  timeout=60, suppress_origin=True)
        self.call("Runtime.enable")
        self.call("Page.enable")
        return self

    def __exit__(self, *exc):
        if self.socket is not None:
            self.socket.close()
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def call(self, method, **params):
        """Sends one command and returns its result; events meanwhile are kept."""
        self.next_id += 1
        ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == ident:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self.note_event(message)

    def note_event(self, message):
        method = message.get("method")
        if method == "Page.javascriptDialogOpening":
            params = message["params"]
            self.dialogs.append(params)
            self.next_id += 1
            self.socket.send(json.dumps({
                "id": self.next_id, "method": "Page.handleJavaScriptDialog",
                "params": {"accept": bool(self.answer_dialog(params))}}))
        if method == "Runtime.consoleAPICalled":
            args = message["params"].get("args", [])
            self.console.append(" ".join(str(a.get("value", a.get("description", "")))
                                         for a in args))
        elif method == "Network.responseReceived":
            response = message["params"]["response"]
            self.responses.append((response["url"], response["status"]))
        elif method == "Runtime.exceptionThrown":
            details = message["params"]["exceptionDetails"]
            self.console.append("exception: " + details.get("exception", {}).get(
                "description", details.get("text", "")))

    def evaluate(self, expression, await_promise=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise)
        if "exceptionDetails" in result:
            raise RuntimeError("page error in %r: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", url=url)
        self.wait_for("document.readyState == 'complete'", 30)

    def reload(self):
        self.evaluate("location.reload()")
        time.sleep(0.2)
        self.wait_for("document.readyState == 'complete'", 30)

    def wait_for(self, expression, seconds, interval=0.02):
        """Polls a page expression until it is true; returns how long it took."""
        start = time.monotonic()
        while True:
            try:
                if self.evaluate(expression):
                    return time.monotonic() - start
            except RuntimeError:
                pass
            if time.monotonic() - start > seconds:
                raise TimeoutError("page never reached: %s\nconsole:\n%s"
                                   % (expression, "\n".join(self.console[-20:])))
            time.sleep(interval)

    def tap(self, selector):
        """A finger on the element's centre and off again, as a touch screen sends it."""
        box = self.evaluate("(() => { const r = document.querySelector(%s)"
                            ".getBoundingClientRect(); return [r.x + r.width / 2, "
                            "r.y + r.height / 2]; })()" % json.dumps(selector))
        point = {"x": box[0], "y": box[1]}
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[point])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def press(self, code, key, text=None, modifiers=0):
        """One key pressed and let go, as the keyboard sends it."""
        down = {"type": "keyDown" if text else "rawKeyDown", "code": code, "key": key,
                "modifiers": modifiers}
        if text:
            down["text"] = text
            down["unmodifiedText"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", code=code, key=key,
                  modifiers=modifiers)

    def canvas_rgb(self, selector="#screen"):
        """The canvas's pixels as (width, height, RGB bytes)."""
        value = self.evaluate("""(() => {
            const canvas = document.querySelector(%s);
            const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            const rgb = new Uint8Array(canvas.width * canvas.height * 3);
            for (let i = 0, j = 0; i < data.length; i += 4, j += 3) {
                rgb[j] = data[i]; rgb[j + 1] = data[i + 1]; rgb[j + 2] = data[i + 2];
            }
            let text = '';
            for (let i = 0; i < rgb.length; i += 0x8000) {
                text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
            }
            return [canvas.width, canvas.height, btoa(text)];
        })()""" % json.dumps(selector))
        return value[0], value[1], base64.b64decode(value[2])

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))
