#!/usr/bin/python3
"""A loopback HTTP server that misbehaves on purpose, for scans that must still end.

Usage: hostile_server.py [--trickle SECONDS] [--port N]

Paths:
  /                 an index page linking to every path below
  /chain/N          302 to /chain/N+1, for ever
  /loop/a, /loop/b  302 to each other
  /trickle          a page whose body comes one byte every --trickle seconds (default 2), never ending
  /cut              a page that closes the connection a tenth of the way into its body
  /endless, /endless/N   a page with no length whose body never ends (not linked from the index)
  /endless-run/N    the same, its body one run of text without a blank
  /endless-index/N, /endless-run-index/N   a page linking to N such pages
  /ok.html          a normal page
Anything else is 404. The first line on stdout is "PORT <n>".
"""
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import parent_watch

args = sys.argv[1:]
opts = {"trickle": "2", "port": "0"}
for i in range(0, len(args) - 1, 2):
    opts[args[i][2:]] = args[i + 1]
TRICKLE = float(opts["trickle"])

INDEX = b"""<html><head><title>Hostile index</title></head><body>
<a href="/chain/1">chain</a> <a href="/loop/a">loop</a> <a href="/trickle">trickle</a>
<a href="/cut">cut</a> <a href="/ok.html">ok</a>
</body></html>"""
OK = b"<html><head><title>A normal page</title></head><body>Nothing odd here.</body></html>"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "HostileServer/1.0"

    def log_message(self, *a):
        pass

    def answer(self, status, body=b"", headers=None, length=None):
        self.send_response(status)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        return self.command != "HEAD"

    def redirect(self, location):
        self.answer(302, headers={"Location": location})

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/":
            if self.answer(200, INDEX):
                self.wfile.write(INDEX)
        elif path == "/ok.html":
            if self.answer(200, OK):
                self.wfile.write(OK)
        elif path.startswith("/chain/") and path[7:].isdigit():
            self.redirect("/chain/%d" % (int(path[7:]) + 1))
        elif path == "/loop/a":
            self.redirect("/loop/b")
        elif path == "/loop/b":
            self.redirect("/loop/a")
        elif path == "/trickle":
            if not self.answer(200, length=1000000):
                return
            self.wfile.write(b"<html><head><title>Slow</title></head><body>")
            self.wfile.flush()
            try:
                while True:
                    time.sleep(TRICKLE)
                    self.wfile.write(b"x")
                    self.wfile.flush()
            except OSError:
                self.close_connection = True
        elif path.startswith(("/endless-index/", "/endless-run-index/")) and path.rsplit("/", 1)[1].isdigit():
            kind = b"/endless-run/" if path.startswith("/endless-run") else b"/endless/"
            body = b"<title>Endless pages</title>" + b"".join(
                b"<a href='%s%d'>e</a>\n" % (kind, n) for n in range(int(path.rsplit("/", 1)[1])))
            if self.answer(200, body):
                self.wfile.write(body)
        elif path == "/endless" or path.startswith(("/endless/", "/endless-run/")):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            if self.command == "HEAD":
                return
            run = path.startswith("/endless-run/")
            block = b"x" * 65536 if run else b"<p>" + b"endless words " * 4000 + b"</p>\n"
            self.wfile.write(b"<html><head><title>Endless</title></head><body>")
            try:
                while True:
                    self.wfile.write(block)
            except OSError:
                pass
        elif path == "/cut":
            body = b"<html><head><title>Cut</title></head><body>" + b"y" * 4000
            if self.answer(200, length=len(body) * 10):
                self.wfile.write(body)
                self.wfile.flush()
            self.close_connection = True
        else:
            body = b"not found"
            if self.answer(404, body):
                self.wfile.write(body)

    do_HEAD = do_GET


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", int(opts["port"])), Handler)
print("PORT %d" % server.server_address[1], flush=True)
parent_watch.start()
server.serve_forever()
