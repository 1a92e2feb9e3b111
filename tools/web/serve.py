#!/usr/bin/env python3
"""Serves the browser build (build-web/) on the loopback, for playing and for its test.

    tools/web/serve.py --root build-web [--port 8080] [--host 127.0.0.1]

The game's files go out with their types (application/wasm streams while it downloads),
compressed with gzip when the browser takes it, and never cached stale (the build changes
them under the same names). Python 3, standard library only.
"""
import argparse
import gzip
import http.server
import os
import socketserver
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".json": "application/json",
}


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "gloomrun-web"
    sys_version = ""

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("serve: %s\n" % (fmt % args))

    def do_GET(self):
        self.send_file(head=False)

    def do_HEAD(self):
        self.send_file(head=True)

    def send_file(self, head):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if path.endswith("/"):
            path += "index.html"
        parts = [p for p in path.split("/") if p]
        if any(p in (".", "..") or p.startswith(".") for p in parts):
            return self.fail(404)
        full = os.path.join(self.server.root, *parts)
        if not os.path.isfile(full):
            return self.fail(404)
        with open(full, "rb") as f:
            body = f.read()
        kind = TYPES.get(os.path.splitext(full)[1], "application/octet-stream")
        gzipped = "gzip" in self.headers.get("Accept-Encoding", "") and kind != "image/png"
        if gzipped:
            body = self.server.compressed(full, body)
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        if gzipped:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def fail(self, status):
        body = b"not here\n"
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, root, verbose):
        super().__init__(address, Handler)
        self.root = root
        self.verbose = verbose
        self.cache = {}

    def compressed(self, path, body):
        key = (path, os.path.getmtime(path), len(body))
        if key not in self.cache:
            self.cache[key] = gzip.compress(body, 6, mtime=0)
        return self.cache[key]


def main():
    p = argparse.ArgumentParser(description="Serves the browser build on the loopback.")
    p.add_argument("--root", default="build-web", help="the folder to serve")
    p.add_argument("--host", default="127.0.0.1", help="loopback address to listen on")
    p.add_argument("--port", type=int, default=8080, help="port (0: a free one)")
    p.add_argument("--verbose", action="store_true", help="log each request")
    a = p.parse_args()
    if not a.host.startswith("127.") and a.host != "::1":
        p.error("serves the loopback only")
    if not os.path.isfile(os.path.join(a.root, "index.html")):
        p.error("no index.html in %s: build it with scripts/web.sh" % a.root)
    server = Server((a.host, a.port), os.path.abspath(a.root), a.verbose)
    print("serving %s on http://%s:%d/" % (a.root, a.host, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
