"""A pyftpdlib server for the tests, with an account and scripted failures.

Run as a script:  ftp_peer.py --addr A --port P --home DIR --user U --password W
  [--throttle BYTES_PER_S] [--masquerade ADDR] [--active-source ADDR]
  [--script refuse-cdup,stor425,drop] [--log FILE]
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import ActiveDTP, DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--addr", required=True)
    ap.add_argument("--port", type=int, default=21)
    ap.add_argument("--home", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--throttle", type=int, default=0)
    ap.add_argument("--masquerade")
    ap.add_argument("--active-source")
    ap.add_argument("--script", default="")
    ap.add_argument("--log")
    ap.add_argument("--idle-timeout", type=int, default=0)
    a = ap.parse_args()
    scripts = set(filter(None, a.script.split(",")))
    log = open(a.log, "a", buffering=1) if a.log else None

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.home, perm="elradfmwMT")

    class Dtp(ThrottledDTPHandler):
        read_limit = a.throttle
        write_limit = a.throttle

    class ForeignActive(ActiveDTP):
        # Connects to the client from another address than the server's.
        def __init__(self, ip, port, cmd_channel):
            real = cmd_channel.socket.getsockname

            class Sock:
                def __getattr__(self, name):
                    return getattr(cmd_channel.socket, name)

                def getsockname(self):
                    return (a.active_source, 0)
            cmd_channel_socket = cmd_channel.socket
            cmd_channel.socket = Sock()
            try:
                super().__init__(ip, port, cmd_channel)
            finally:
                cmd_channel.socket = cmd_channel_socket
            del real

    class Handler(FTPHandler):
        authorizer = auth
        if a.idle_timeout:
            timeout = a.idle_timeout
        dtp_handler = Dtp if a.throttle else DTPHandler
        if a.masquerade:
            masquerade_address = a.masquerade
        if a.active_source:
            active_dtp = ForeignActive

        def pre_process_command(self, line, cmd, arg):
            if log:
                log.write((cmd if cmd == "PASS" else line) + "\n")
            return super().pre_process_command(line, cmd, arg)

        def ftp_CDUP(self, path):
            if "refuse-cdup" in scripts:
                self.respond("550 Not allowed here.")
                return
            return super().ftp_CDUP(path)

        def ftp_STOR(self, file, mode="w"):
            if "stor425" in scripts and "fail425" in file:
                self.respond("425 Can't open data connection.")
                return
            r = super().ftp_STOR(file, mode)
            if "drop" in scripts and "dropup" in file:
                self.ioloop.call_later(0.5, self.close)
            return r

        def ftp_RETR(self, file):
            r = super().ftp_RETR(file)
            if "drop" in scripts and "drop" in file:
                self.ioloop.call_later(0.5, self.close)
            return r

    server = FTPServer((a.addr, a.port), Handler)
    print("ready", flush=True)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
