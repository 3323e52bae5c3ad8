#!/usr/bin/python3
"""A local FTP server with one demo account, so that a new user can make a
backup at once: tools/run.sh starts it before the program and stops it after.

    demo_ftp.py --addr 127.0.0.1 --port 21 --home DIR --user demouser --password demopass
"""
import argparse
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--addr", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=21)
    ap.add_argument("--home", required=True)
    ap.add_argument("--user", default="demouser")
    ap.add_argument("--password", default="demopass")
    a = ap.parse_args()
    os.makedirs(a.home, exist_ok=True)
    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.home, perm="elradfmwMT")

    class Handler(FTPHandler):
        authorizer = auth
        banner = "local demo server ready"

    server = FTPServer((a.addr, a.port), Handler)
    # tools/run.sh waits for this line: from here on the port is this server's.
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
