#!/usr/bin/python3
"""FTP test server on 127.0.0.1 (pyftpdlib).

Usage: ftp_server.py --root DIR [--user U --password P] [--perm PERM] [--port N] [--log FILE]
With a user, that account has the rights PERM on DIR (full rights by default); anonymous
login reads DIR. With a log, every login appends one line "login <user>" to FILE. The first
line on stdout is "PORT <n>".
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

import parent_watch

args = sys.argv[1:]
opts = {"root": ".", "user": None, "password": "", "port": "0", "perm": "elradfmwMT", "log": None}
for k, v in zip(args[::2], args[1::2]):
    opts[k[2:]] = v

authorizer = DummyAuthorizer()
if opts["user"]:
    authorizer.add_user(opts["user"], opts["password"], opts["root"], perm=opts["perm"])
authorizer.add_anonymous(opts["root"])


class Handler(FTPHandler):
    # Logins only: the start-up probe connects without one.
    def on_login(self, username):
        if opts["log"]:
            with open(opts["log"], "a") as log:
                log.write("login %s\n" % username)


Handler.authorizer = authorizer
Handler.passive_ports = None
Handler.permit_foreign_addresses = False
server = FTPServer(("127.0.0.1", int(opts["port"])), Handler)
print("PORT %d" % server.address[1], flush=True)


parent_watch.start()
import logging
logging.disable(logging.CRITICAL)
server.serve_forever()
