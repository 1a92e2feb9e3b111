#!/usr/bin/env python3
"""A small web time endpoint for the store's daily reward.

Answers every GET of its path with the current UTC date and time as "yyyy-mm-dd/hh:mm:ss".
It can also misbehave on purpose, so the store's handling of a bad endpoint can be tried:

  webtime.py                          serve on 127.0.0.1:8765, path /time
  webtime.py --now 2026-12-24/22:59:50
                                      pretend it is that time (the clock runs on from there)
  webtime.py --now ... --freeze       pretend it is that time, always
  webtime.py --delay 4                answer 4 s late
  webtime.py --body "garbage"         answer with that body instead of the time
  webtime.py --earlier 2              answer a date 2 days earlier than the clock's
  webtime.py --silent                 take the request and never answer
  webtime.py --status 503             answer with that HTTP status
  webtime.py --huge 100000            answer with a body of that many bytes
  webtime.py --reset                  promise a body, send half of it and reset the connection
  webtime.py --probe URL              exit 0 when URL answers within a second, else 1
  webtime.py --listen-fd 3            serve on a listening socket the caller opened and handed
                                      over as that file descriptor (how the game starts it)

With --control, GET /control?name=value&... changes the options above while it runs (names as
the options without dashes; "now" also takes "off", flags take 0 or 1), for tests and for trying
the daily reward without waiting a day. --port 0 picks a free port. The first line on standard
output says where it serves. It only ever listens on the loopback address given by --host.
"""
import argparse
import datetime
import http.server
import os
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
import urllib.request

TIME_FORMAT = "%Y-%m-%d/%H:%M:%S"


class Behaviour:
    """What the endpoint answers; changed by the command line and the control path."""

    def __init__(self):
        self.lock = threading.Lock()
        self.offset = datetime.timedelta(0)  # pretended time minus the real clock
        self.frozen = None                   # a fixed pretended time, or None
        self.delay = 0.0
        self.body = None
        self.earlier = 0
        self.silent = False
        self.status = 200
        self.huge = 0
        self.reset = False

    def set(self, name, value, freeze=False):
        with self.lock:
            if name == "now":
                if value in ("", "off"):
                    self.offset, self.frozen = datetime.timedelta(0), None
                else:
                    when = datetime.datetime.strptime(value, TIME_FORMAT)
                    if freeze:
                        self.frozen = when
                    else:
                        self.frozen = None
                        self.offset = when - utc_now()
            elif name == "freeze":
                if value == "1" and self.frozen is None:
                    self.frozen = utc_now() + self.offset
                elif value == "0" and self.frozen is not None:
                    self.offset, self.frozen = self.frozen - utc_now(), None
            elif name == "delay":
                self.delay = float(value)
            elif name == "body":
                self.body = None if value == "off" else value
            elif name == "earlier":
                self.earlier = int(value)
            elif name in ("silent", "reset"):
                setattr(self, name, value == "1")
            elif name in ("status", "huge"):
                setattr(self, name, int(value))
            else:
                raise ValueError("unknown setting " + name)

    def time_text(self):
        with self.lock:
            now = self.frozen if self.frozen is not None else utc_now() + self.offset
            now -= datetime.timedelta(days=self.earlier)
        return now.strftime(TIME_FORMAT)


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None, microsecond=0)


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "webtime"
    sys_version = ""

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("webtime: %s\n" % (fmt % args))

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up first (a request that timed out, say)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if self.server.control and url.path == "/control":
            return self.control(url.query)
        if url.path != self.server.path:
            return self.answer(404, b"not here\n")
        b = self.server.behaviour
        if b.delay > 0:
            if self.wait(b.delay):
                return
        if b.silent:
            self.wait(3600)
            return
        if b.reset:
            return self.reset_mid_body()
        if b.huge > 0:
            return self.answer(b.status, b"9" * b.huge)
        body = b.body if b.body is not None else b.time_text()
        self.answer(b.status, body.encode())

    def control(self, query):
        try:
            settings = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
            freeze = settings.pop("freeze", None)
            now = settings.pop("now", None)
            for name, value in settings.items():
                self.server.behaviour.set(name, value)
            if now is not None:
                self.server.behaviour.set("now", now, freeze == "1")
            elif freeze is not None:
                self.server.behaviour.set("freeze", freeze)
        except ValueError as e:
            return self.answer(400, (str(e) + "\n").encode())
        self.answer(200, b"ok\n")

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        # The time is no secret: a page of any origin (the browser build's) may read it.
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        self.wfile.write(body)

    def reset_mid_body(self):
        body = self.server.behaviour.time_text().encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body) * 2))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        # Linger zero: the close sends a reset instead of an orderly end.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True

    def wait(self, seconds):
        """Sleeps up to `seconds`; True when the server is stopping."""
        return self.server.stopping.wait(seconds)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def inherited_server(fd):
    """A server on a socket that is already bound and listening: the caller bound the port
    itself, so requests wait in its queue from the start and no other program can take it."""
    sock = socket.socket(fileno=fd)
    if sock.getsockopt(socket.SOL_SOCKET, socket.SO_ACCEPTCONN) != 1:
        sock.detach()
        raise OSError("not a listening socket")
    host = sock.getsockname()[0]
    if not (host.startswith("127.") or host == "::1"):
        sock.detach()
        raise OSError("only a loopback address may be served, not " + host)
    Server.address_family = sock.family
    server = Server(sock.getsockname()[:2], Handler, bind_and_activate=False)
    server.socket.close()
    server.socket = sock
    server.server_address = sock.getsockname()
    return server


def probe(url):
    try:
        with urllib.request.urlopen(url, timeout=1) as r:
            return 0 if r.status == 200 else 1
    except Exception:
        return 1


def main():
    p = argparse.ArgumentParser(description="A small web time endpoint (UTC \"yyyy-mm-dd/hh:mm:ss\").")
    p.add_argument("--host", default="127.0.0.1", help="loopback address to listen on")
    p.add_argument("--port", type=int, default=8765, help="port (0: a free one)")
    p.add_argument("--path", default="/time", help="path that answers the time")
    p.add_argument("--now", help="pretend it is this UTC time, yyyy-mm-dd/hh:mm:ss")
    p.add_argument("--freeze", action="store_true", help="keep the pretended time still")
    p.add_argument("--delay", type=float, default=0, help="answer this many seconds late")
    p.add_argument("--body", help="answer with this body instead of the time")
    p.add_argument("--earlier", type=int, default=0, help="answer a date this many days earlier")
    p.add_argument("--silent", action="store_true", help="never answer")
    p.add_argument("--status", type=int, default=200, help="HTTP status of the answers")
    p.add_argument("--huge", type=int, default=0, help="answer with a body of this many bytes")
    p.add_argument("--reset", action="store_true", help="reset the connection in the middle of the body")
    p.add_argument("--control", action="store_true", help="accept changes at /control")
    p.add_argument("--verbose", action="store_true", help="log each request to standard error")
    p.add_argument("--probe", metavar="URL", help="check whether URL answers, then exit")
    p.add_argument("--exit-with-parent", action="store_true", help="stop when the process that started it ends")
    p.add_argument("--listen-fd", type=int, metavar="FD",
                   help="serve on this inherited listening socket instead of opening one")
    a = p.parse_args()
    if a.probe:
        return probe(a.probe)
    if not (a.host.startswith("127.") or a.host in ("::1", "localhost")):
        p.error("only a loopback address may be served")

    b = Behaviour()
    try:
        if a.now:
            b.set("now", a.now, a.freeze)
        elif a.freeze:
            b.set("freeze", "1")
    except ValueError as e:
        p.error("--now: %s" % e)
    b.delay, b.body, b.earlier, b.silent = a.delay, a.body, a.earlier, a.silent
    b.status, b.huge, b.reset = a.status, a.huge, a.reset

    if ":" in a.host:
        Server.address_family = socket.AF_INET6
    try:
        if a.listen_fd is not None:
            server = inherited_server(a.listen_fd)
        else:
            server = Server((a.host, a.port), Handler)
    except OSError as e:
        where = "file descriptor %d" % a.listen_fd if a.listen_fd is not None else "%s:%d" % (a.host, a.port)
        print("webtime: cannot listen on %s: %s" % (where, e.strerror or e), file=sys.stderr)
        return 1
    server.behaviour, server.path, server.control, server.verbose = b, a.path, a.control, a.verbose
    server.stopping = threading.Event()
    host, port = server.server_address[:2]
    print("webtime: serving on http://%s:%d%s" % (host if ":" not in host else "[%s]" % host, port, a.path),
          flush=True)
    if a.exit_with_parent:
        parent = os.getppid()

        def watch():
            while os.getppid() == parent and not server.stopping.wait(0.5):
                pass
            server.shutdown()

        threading.Thread(target=watch, daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        server.stopping.set()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
