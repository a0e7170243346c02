#!/usr/bin/python3
"""FTP test server on 127.0.0.1, or on the loopback address given with --host (pyftpdlib).

Usage: ftp_server.py --root DIR [--user U --password P] [--port N] [--host ADDR] [--readonly SUB]
                     [--log FILE]
With a user, that account has full rights on DIR, except in DIR/SUB (--readonly), where it may
only list and read; anonymous login reads DIR. --log gets one line per connection. The first
line on stdout is "PORT <n>".
"""
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

import parent_watch

args = sys.argv[1:]
opts = {"root": ".", "user": None, "password": "", "port": "0", "host": "127.0.0.1", "readonly": None, "log": None}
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


Handler.authorizer = authorizer
Handler.passive_ports = None
Handler.permit_foreign_addresses = False
server = FTPServer((opts["host"], int(opts["port"])), Handler)
print("PORT %d" % server.address[1], flush=True)


parent_watch.start()
import logging
logging.disable(logging.CRITICAL)
server.serve_forever()
