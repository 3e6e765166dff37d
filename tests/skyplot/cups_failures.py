"""Printing through CUPS when the scheduler fails: stand-in schedulers on the
loopback that accept the connection and then answer nothing, that take the job
and stall in the middle of the document, or that drop the connection in the
middle of the document. Every one must fail the print ("result -1", which the
chart screen shows as "printer error") with its cause, and no wait may last
longer than the timeout: the probe runs with a 2-second timeout, and once
with the program's own 30 seconds against the silent scheduler."""
import os
import socket
import struct
import subprocess
import sys
import threading
import time

SOURCE_DIR = os.environ["LYRAN_SOURCE_DIR"]
BINARY_DIR = os.environ["LYRAN_BINARY_DIR"]
PROBE = os.path.join(BINARY_DIR, "tests", "skyplot_print_probe")
CHART = os.path.join(SOURCE_DIR, "tests", "skyplot", "fixtures", "charts", "V1822LYR.CHT")


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def read_request_head(conn, buffer):
    """Reads an HTTP request's head; returns (head, rest of buffer) or None."""
    while b"\r\n\r\n" not in buffer:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        buffer += chunk
    head, rest = buffer.split(b"\r\n\r\n", 1)
    return head.decode("latin-1"), rest


def read_body(conn, head, rest):
    """The whole body of a request with a length or in chunks; returns (body, rest)."""
    lower = head.lower()
    if "transfer-encoding: chunked" in lower:
        body = b""
        while True:
            while b"\r\n" not in rest:
                rest += conn.recv(65536)
            size_line, rest = rest.split(b"\r\n", 1)
            size = int(size_line.split(b";")[0], 16)
            while len(rest) < size + 2:
                rest += conn.recv(65536)
            body += rest[:size]
            rest = rest[size + 2:]
            if size == 0:
                return body, rest
    length = 0
    for line in head.split("\r\n"):
        if line.lower().startswith("content-length:"):
            length = int(line.split(":", 1)[1])
    while len(rest) < length:
        rest += conn.recv(65536)
    return rest[:length], rest[length:]


def attribute(tag, name, value):
    return (bytes([tag]) + struct.pack(">H", len(name)) + name.encode() +
            struct.pack(">H", len(value)) + value)


def ipp_answer(request_id, job_attributes=b"", status=0):
    body = struct.pack(">BBHI", 2, 0, status, request_id) + b"\x01"
    body += attribute(0x47, "attributes-charset", b"utf-8")
    body += attribute(0x48, "attributes-natural-language", b"en")
    body += job_attributes + b"\x03"
    return (b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n"
            % len(body)) + body


class StandIn:
    """A stand-in scheduler: "silent" answers nothing; "stall" answers Create-Job
    and then stops reading the document; "drop" answers Create-Job and closes
    the connection after a little of the document; "nojob" answers Create-Job
    successfully without a job, "garbled" with a body that is no IPP message;
    "forbid" refuses the document with HTTP 403; "busy" is too busy to answer
    the first questions about the job and then tells of a device it cannot
    reach; "lost" is too busy to answer any question about the job."""

    def __init__(self, behaviour):
        self.behaviour = behaviour
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(8)
        self.port = self.server.getsockname()[1]
        self.held = []
        self.job_questions = 0
        self.running = True
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while self.running:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            self.held.append(conn)
            threading.Thread(target=self.talk, args=(conn,), daemon=True).start()

    def talk(self, conn):
        try:
            if self.behaviour == "silent":
                while conn.recv(65536):
                    pass
                return
            buffer = b""
            while True:
                got = read_request_head(conn, buffer)
                if got is None:
                    return
                head, rest = got
                if self.behaviour == "forbid" and "transfer-encoding: chunked" in head.lower():
                    # The document is refused by its HTTP status alone.
                    conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                    time.sleep(0.5)
                    conn.close()
                    return
                if "100-continue" in head.lower():
                    conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
                if "content-type: application/ipp" not in head.lower():
                    return
                if ("transfer-encoding: chunked" in head.lower() and
                        self.behaviour in ("busy", "lost")):
                    # The whole document, taken.
                    body, buffer = read_body(conn, head, rest)
                    conn.sendall(ipp_answer(struct.unpack(">I", body[4:8])[0]))
                    continue
                if "transfer-encoding: chunked" in head.lower():
                    # The document: a little of it, then stall or drop.
                    while len(rest) < 2000:
                        chunk = conn.recv(2000)
                        if not chunk:
                            return
                        rest += chunk
                    if self.behaviour == "drop":
                        conn.close()
                        return
                    time.sleep(3600)
                    return
                body, buffer = read_body(conn, head, rest)
                operation, request_id = struct.unpack(">HI", body[2:8])
                if operation == 0x0005 and self.behaviour == "garbled":
                    # HTTP says all is well; the body is no IPP message.
                    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
                                 b"Content-Length: 5\r\n\r\nhello")
                elif operation == 0x0005 and self.behaviour == "nojob":
                    # "successful-ok", and no job.
                    conn.sendall(ipp_answer(request_id))
                elif operation == 0x0009 and self.behaviour in ("busy", "lost"):
                    # Get-Job-Attributes: "server-error-busy", then printing.
                    self.job_questions += 1
                    if self.behaviour == "lost" or self.job_questions <= 2:
                        conn.sendall(ipp_answer(request_id, status=0x0507))
                    else:
                        conn.sendall(ipp_answer(request_id, b"\x02" + attribute(
                            0x23, "job-state", struct.pack(">i", 5))))
                elif operation == 0x000B and self.behaviour == "busy":
                    # Get-Printer-Attributes: still connecting to the device.
                    conn.sendall(ipp_answer(request_id, b"\x04" + attribute(
                        0x23, "printer-state", struct.pack(">i", 4)) + attribute(
                        0x44, "printer-state-reasons", b"connecting-to-device") + attribute(
                        0x41, "printer-state-message", b"Unable to locate printer")))
                elif operation == 0x0005:  # Create-Job
                    conn.sendall(ipp_answer(request_id, b"\x02" +
                                            attribute(0x21, "job-id", struct.pack(">i", 7))))
                else:
                    conn.sendall(ipp_answer(request_id))
        except OSError:
            pass

    def close(self):
        self.running = False
        self.server.close()
        for conn in self.held:
            try:
                conn.close()
            except OSError:
                pass


def run_probe(port, mode, timeout_ms):
    env = dict(os.environ)
    env.update({"CUPS_SERVER": "127.0.0.1:%d" % port, "LYRAN_PRINTER": "lyran_raw"})
    start = time.monotonic()
    args = [PROBE, CHART, mode, os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                             "lyran-cups-failures-%d.bin" % os.getpid())]
    if timeout_ms is not None:
        args.append(str(timeout_ms))
    done = subprocess.run(args, capture_output=True, text=True, timeout=120, env=env)
    os.remove(args[3])
    elapsed = time.monotonic() - start
    if done.returncode != 0:
        fail("the probe failed: " + done.stderr)
    return done.stdout.strip().split("\n"), elapsed


def main():
    cases = [
        # behaviour, print mode, timeout (ms; None: the program's own), the cause's words
        ("silent", "large", 2000, "did not answer for 2 s"),
        ("silent", "page-large", 2000, "did not answer for 2 s"),
        ("stall", "large", 2000, "for 2 s"),
        ("stall", "small", 2000, "for 2 s"),
        # A dropped connection shows while the document is written or, when the
        # rest of it still fits the socket's buffers, when the answer is read.
        ("drop", "large", 2000, ("broke during the job", "did not confirm the job")),
        ("silent", "large", None, "did not answer for 30 s"),
        # Failures with a successful IPP status name what went wrong, not
        # "refused the job: Success".
        ("nojob", "large", 2000, "made no job on the queue lyran_raw"),
        ("garbled", "large", 2000, "made no job on the queue lyran_raw"),
        ("forbid", "large", 2000, "refused the job: Forbidden"),
        # A question about the job that gets no answer is no sign that it prints.
        ("busy", "large", 2000, "the job on lyran_raw is not printing: Unable to locate printer"),
        ("lost", "large", 2000, "did not say how the job on lyran_raw is doing for 2 s"),
    ]
    for behaviour, mode, timeout_ms, words in cases:
        stand_in = StandIn(behaviour)
        try:
            said, elapsed = run_probe(stand_in.port, mode, timeout_ms)
        finally:
            stand_in.close()
        name = "%s scheduler, %s print, timeout %s" % (behaviour, mode, timeout_ms or "30000")
        if said[0] != "result -1":
            fail("%s: %s, not a failure" % (name, " / ".join(said)))
        accepted = (words,) if isinstance(words, str) else words
        if len(said) < 2 or not said[1].startswith("cause: ") or not any(
                w in said[1] for w in accepted):
            fail("%s: the cause %r does not say %r" % (name, said[1:], words))
        bound = (timeout_ms or 30000) / 1000.0
        # The one timeout, and a little for the drawing and the start.
        if elapsed > bound + 4.0:
            fail("%s: the print took %.1f s, more than the %.0f s timeout" % (name, elapsed, bound))
        print("%s: %s after %.1f s" % (name, said[1], elapsed))
    print("printing through failing schedulers: ok")


if __name__ == "__main__":
    main()
