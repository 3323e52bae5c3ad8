"""An FTP server with an account for the session tests, with the failures
they need scripted.

  session_ftp.py --addr A --home DIR --user U --password W
     [--refuse-stor] [--empty-list] [--throttle BYTES_PER_S] [--drop-retr N]

--drop-retr N breaks the data connection in the middle of the N-th download
of an archive (a name of digits) and answers it "426", the control
connection staying open.
"""
import os
import re
import argparse

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--addr", required=True)
    ap.add_argument("--port", type=int, default=21)
    ap.add_argument("--home", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--refuse-stor", action="store_true")
    ap.add_argument("--empty-list", action="store_true")
    ap.add_argument("--stor425", action="store_true")
    ap.add_argument("--log")
    ap.add_argument("--throttle", type=int, default=0)
    ap.add_argument("--drop-retr", type=int, default=0)
    a = ap.parse_args()
    retrs = [0]
    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.home, perm="elradfmwMT")

    class Dtp(ThrottledDTPHandler):
        read_limit = a.throttle
        write_limit = a.throttle

    class Handler(FTPHandler):
        authorizer = auth
        dtp_handler = Dtp if a.throttle else DTPHandler

        def pre_process_command(self, line, cmd, arg):
            if a.log and cmd != "PASS":
                with open(a.log, "a") as f:
                    f.write(line + "\n")
            return super().pre_process_command(line, cmd, arg)

        def ftp_STOR(self, file, mode="w"):
            if a.stor425 and "filt.list" not in file and not file.endswith(".bup"):
                self.respond("425 Can't open data connection.")
                return
            if a.refuse_stor:
                self.respond("553 Storing refused.")
                return
            return super().ftp_STOR(file, mode)

        def ftp_RETR(self, file):
            r = super().ftp_RETR(file)
            if re.fullmatch(r"\d+", os.path.basename(file)):
                retrs[0] += 1
                if retrs[0] == a.drop_retr:
                    def drop():
                        dc = self.data_channel
                        if dc is not None:
                            dc._resp = ("426 Connection closed; transfer aborted.", lambda *a, **k: None)
                            dc.close()
                    self.ioloop.call_later(0.5, drop)
            return r

        def ftp_LIST(self, path):
            if a.empty_list:
                # An empty listing, as a server may give when it lists nothing.
                self.push_dtp_data(iter([]), isproducer=True, cmd="LIST")
                return path
            return super().ftp_LIST(path)

    FTPServer((a.addr, a.port), Handler).serve_forever()


if __name__ == "__main__":
    main()
