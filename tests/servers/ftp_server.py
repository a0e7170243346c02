#!/usr/bin/python3
"""FTP test server on 127.0.0.1, or on the loopback address given with --host (pyftpdlib).

Usage: ftp_server.py --root DIR [--user U --password P] [--port N] [--host ADDR] [--readonly SUB]
                     [--log FILE] [--stall-stor SECONDS] [--stall-data 1]
With a user, that account has full rights on DIR, except in DIR/SUB (--readonly), where it may
only list and read; anonymous login reads DIR. --log gets one line per connection, and one per
upload ("stor NAME") when it starts. --stall-stor holds every upload that long before it is
taken (the whole server waits), for a client caught in mid-upload. --stall-data 1 logs in and
answers PWD, then never answers a request for a data connection (PASV, EPSV, PORT, EPRT), as a
server behind a broken firewall does; its log gets "stall CMD". The first line on stdout is
"PORT <n>".
"""
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

import parent_watch

args = sys.argv[1:]
opts = {"root": ".", "user": None, "password": "", "port": "0", "host": "127.0.0.1", "readonly": None, "log": None,
        "stall-stor": "0", "stall-data": "0"}
for k, v in zip(args[::2], args[1::2]):
    opts[k[2:]] = v

authorizer = DummyAuthorizer()
if opts["user"]:
    authorizer.add_user(opts["user"], opts["password"], opts["root"], perm="elradfmwMT")
    if opts["readonly"]:
        authorizer.override_perm(opts["user"], os.path.join(opts["root"], opts["readonly"]), perm="elr",
                                 recursive=True)
authorizer.add_anonymous(opts["root"])


class Handler(FTPHandler):
    def on_connect(self):
        if opts["log"]:
            with open(opts["log"], "a") as f:
                f.write("connect %s:%d\n" % (self.remote_ip, self.remote_port))

    def ftp_STOR(self, file, mode="w"):
        if opts["log"]:
            with open(opts["log"], "a") as f:
                f.write("stor %s\n" % os.path.basename(file))
        time.sleep(float(opts["stall-stor"]))
        return FTPHandler.ftp_STOR(self, file, mode)

    def stall(self, command):
        if opts["log"]:
            with open(opts["log"], "a") as f:
                f.write("stall %s\n" % command)


if opts["stall-data"] == "1":
    for name in ("PASV", "EPSV", "PORT", "EPRT"):
        setattr(Handler, "ftp_" + name, lambda self, line, name=name: self.stall(name))


Handler.authorizer = authorizer
Handler.passive_ports = None
Handler.permit_foreign_addresses = False
server = FTPServer((opts["host"], int(opts["port"])), Handler)
print("PORT %d" % server.address[1], flush=True)


parent_watch.start()
import logging
logging.disable(logging.CRITICAL)
server.serve_forever()
