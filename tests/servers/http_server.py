#!/usr/bin/python3
"""Scripted HTTP/HTTPS test server on 127.0.0.1 (or another loopback address, --host).

Usage: http_server.py [--script FILE] [--root DIR] [--log FILE] [--tls CERT KEY] [--port N]
                      [--connections FILE] [--host ADDRESS]

The script is a JSON object mapping a path (with query) to a response, or to a list of
responses used one per request (the last repeats). A response may hold:
  status (200), reason, headers {name: value}, body (text), body_file, body_hex,
  delay (seconds before answering), hold (a file: the answer waits until it exists, at most
  two minutes, so that a test decides when a request ends), auth {"user","password"} (401
  until Basic credentials match), proxy_auth {"user","password"} (407 likewise), redirect
  (Location, status 302 unless given), head_status (the answer to HEAD instead, e.g. 405),
  http10 (answer as HTTP/1.0 and close), reset (close the connection without answering),
  no_length (no Content-Length, close after the body), header_bytes (that many bytes of
  padding headers, in lines of header_line bytes, default 1000), close_after (close the connection once
  answered, without saying so in a "Connection: close").
Paths not in the script are served from --root when given, else 404. The first line on
stdout is "PORT <n>". Every request is appended to --log as one JSON line. --connections keeps
"<most open at once> <opened in all>" in the file, rewritten as each connection sends its first
request.
"""
import base64
import json
import os
import urllib.parse
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import parent_watch

args = sys.argv[1:]
opts = {"script": None, "root": None, "log": None, "tls": None, "port": 0, "connections": None,
        "host": "127.0.0.1"}
i = 0
while i < len(args):
    a = args[i]
    if a == "--tls":
        opts["tls"] = (args[i + 1], args[i + 2])
        i += 3
        continue
    opts[a[2:]] = args[i + 1]
    i += 2

script = {}
if opts["script"]:
    with open(opts["script"], encoding="utf-8") as f:
        script = json.load(f)
counters = {}
lock = threading.Lock()
connections = {"open": 0, "most": 0, "all": 0}


def pick(path):
    entry = script.get(path)
    if entry is None:
        entry = script.get(path.split("?", 1)[0])
    if isinstance(entry, list):
        with lock:
            n = counters.get(path, 0)
            counters[path] = n + 1
        return entry[min(n, len(entry) - 1)]
    return entry


def credentials_match(header, want):
    if not header or not header.startswith("Basic "):
        return False
    try:
        user, _, password = base64.b64decode(header[6:]).decode("utf-8").partition(":")
    except Exception:
        return False
    return user == want.get("user") and password == want.get("password")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TestServer/1.0"
    # Headers and body go out in separate writes; without this each answer on a kept-alive
    # connection waits for the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *a):
        pass

    def count_connection(self):
        # Counted at its first request, so that a probe of the port is not a connection.
        if not opts["connections"] or getattr(self, "counted", False):
            return
        self.counted = True
        with lock:
            connections["open"] += 1
            connections["all"] += 1
            connections["most"] = max(connections["most"], connections["open"])
            with open(opts["connections"], "w", encoding="utf-8") as f:
                f.write("%d %d\n" % (connections["most"], connections["all"]))

    def finish(self):
        try:
            super().finish()
        finally:
            if getattr(self, "counted", False):
                with lock:
                    connections["open"] -= 1

    def record(self, body):
        if not opts["log"]:
            return
        line = json.dumps({"method": self.command, "path": self.path, "version": self.request_version,
                           "headers": {k: v for k, v in self.headers.items()},
                           "body": body.decode("latin-1")})
        with lock:
            with open(opts["log"], "a", encoding="utf-8") as f:
                f.write(line + "\n")

    def handle_any(self):
        self.count_connection()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.record(body)
        entry = pick(self.path)
        if entry is None:
            return self.serve_root()
        if entry.get("delay"):
            time.sleep(float(entry["delay"]))
        if entry.get("hold"):
            end = time.monotonic() + 120
            while not os.path.exists(entry["hold"]) and time.monotonic() < end:
                time.sleep(0.02)
        if entry.get("reset"):
            self.close_connection = True
            try:
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
            except OSError:
                pass
            self.connection.close()
            return
        if entry.get("http10"):
            self.protocol_version = "HTTP/1.0"
            self.close_connection = True
        status = int(entry.get("status", 200))
        headers = dict(entry.get("headers", {}))
        payload = b""
        if "body" in entry:
            payload = entry["body"].encode("utf-8")
        elif "body_hex" in entry:
            payload = bytes.fromhex(entry["body_hex"])
        elif "body_file" in entry:
            with open(entry["body_file"], "rb") as f:
                payload = f.read()
        if entry.get("proxy_auth") and not credentials_match(self.headers.get("Proxy-Authorization"), entry["proxy_auth"]):
            status, payload = 407, b"proxy authentication required"
            headers = {"Proxy-Authenticate": 'Basic realm="test"'}
        elif entry.get("auth") and not credentials_match(self.headers.get("Authorization"), entry["auth"]):
            status, payload = 401, b"authentication required"
            headers = {"WWW-Authenticate": 'Basic realm="test"'}
        elif entry.get("redirect"):
            status = int(entry.get("status", 302))
            headers["Location"] = entry["redirect"]
        if self.command == "HEAD" and entry.get("head_status"):
            status, payload = int(entry["head_status"]), b""
        self.send_response(status, entry.get("reason"))
        for k, v in headers.items():
            self.send_header(k, v)
        if "Content-Type" not in headers:
            self.send_header("Content-Type", "text/html")
        if entry.get("header_bytes"):
            line = int(entry.get("header_line", 1000))
            pad = "a" * max(1, line - 12)
            for n in range(int(entry["header_bytes"]) // line):
                self.send_header("X-Pad-%d" % n, pad)
        if entry.get("no_length"):
            self.close_connection = True
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)
        if entry.get("close_after"):
            self.close_connection = True

    def serve_root(self):
        root = opts["root"]
        # As a web server does: the path is percent-decoded before it names a file.
        path = urllib.parse.unquote(self.path.split("?", 1)[0])
        full = None
        if root:
            full = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if not full.startswith(os.path.realpath(root)):
                full = None
            elif os.path.isdir(full):
                full = os.path.join(full, "index.html")
        if not full or not os.path.isfile(full):
            payload = b"not found"
            self.send_response(404)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(payload)
            return
        with open(full, "rb") as f:
            payload = f.read()
        ctype = "text/html" if full.endswith((".htm", ".html")) else "application/octet-stream"
        for ext, t in ((".css", "text/css"), (".js", "application/javascript"), (".txt", "text/plain"),
                       (".gif", "image/gif"), (".png", "image/png"), (".jpg", "image/jpeg")):
            if full.endswith(ext):
                ctype = t
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(payload)))
        self.send_header("Last-Modified", self.date_time_string(os.path.getmtime(full)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    do_GET = do_HEAD = do_POST = do_PUT = do_DELETE = do_OPTIONS = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server((opts["host"], int(opts["port"])), Handler)
if opts["tls"]:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(opts["tls"][0], opts["tls"][1])
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_address[1], flush=True)


parent_watch.start()
server.serve_forever()
