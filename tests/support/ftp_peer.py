"""The pyftpdlib server of the tests: one account, and the failures the tests
need, scripted. Started through qvpeers.Peers.pyftpd (or Session.pyftpd).

  ftp_peer.py --addr A [--port P] --home DIR --user U --password W
    [--throttle BYTES_PER_S] [--masquerade ADDR] [--active-source ADDR]
    [--idle-timeout S] [--log FILE] [--moved FILE] [--drop-retr N] [--script WORD,WORD...]
    [--cut-bytes N]

--log FILE gets every command line as it arrives ("PASS" without its word).
--moved FILE holds the number of data bytes moved so far, both ways, rewritten as they move in
small pieces: a test sees a transfer go on or stand still.
--drop-retr N breaks the data connection in the middle of the N-th download
of an archive (a name of digits) and answers it "426"; the control
connection stays open.
--script words:
  refuse-cdup       CDUP is answered "550"
  refuse-stor       every STOR is answered "553"
  stor425           a STOR of a name holding "fail425" is answered "425"
  stor425-archives  every STOR but a profile (.bup) or filter list is answered "425"
  drop              the control connection closes half a second into a RETR of
                    a name holding "drop" or a STOR of one holding "dropup"
  empty-list        LIST sends an empty listing, as some servers do for nothing
  cut-profile-stor  the data connection of a STOR of a profile copy (a name holding ".bup")
                    is closed once --cut-bytes N bytes (default 50) have arrived, and the
                    STOR answered "426"; the file keeps those bytes
  cut-filters-stor  the same for a STOR of a filter list (a name holding "filt.list")
  short-profile-stor  a STOR of a profile copy keeps only its first --cut-bytes bytes and is
                    answered "226" all the same, as a server out of room that does not say so
  lose-stor-reply   the control connection closes, without the "226", once a STOR of a
                    profile copy has arrived whole
  refuse-rename     RNFR and RNTO are answered "550", as for an account without the right
  refuse-rename-over  an RNTO onto a name that exists is answered "550", as servers on
                    Windows do
"""
import argparse
import os
import re
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import ActiveDTP, DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.ioloop import RetryError
from pyftpdlib.servers import FTPServer

WORDS = {"refuse-cdup", "refuse-stor", "stor425", "stor425-archives", "drop", "empty-list", "cut-profile-stor",
         "cut-filters-stor", "short-profile-stor", "lose-stor-reply", "refuse-rename", "refuse-rename-over"}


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
    ap.add_argument("--moved")
    ap.add_argument("--idle-timeout", type=int, default=0)
    ap.add_argument("--drop-retr", type=int, default=0)
    ap.add_argument("--cut-bytes", type=int, default=50)
    a = ap.parse_args()
    scripts = set(filter(None, a.script.split(",")))
    if scripts - WORDS:
        ap.error("unknown --script words: %s" % ", ".join(sorted(scripts - WORDS)))
    log = open(a.log, "a", buffering=1) if a.log else None
    retrs = [0]

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.home, perm="elradfmwMT")

    moved = [0]

    def count(n):
        moved[0] += n
        with open(a.moved + ".new", "w") as f:
            f.write(str(moved[0]))
        os.replace(a.moved + ".new", a.moved)

    class Dtp(ThrottledDTPHandler):
        read_limit = a.throttle
        write_limit = a.throttle

    class Counted(Dtp if a.throttle else DTPHandler):
        # Small pieces, each counted: the count moves smoothly even when throttled.
        ac_in_buffer_size = 4096
        ac_out_buffer_size = 4096

        def use_sendfile(self):
            return False

        def recv(self, buffer_size):
            chunk = super().recv(buffer_size)
            count(len(chunk))
            return chunk

        def send(self, data):
            sent = super().send(data)
            count(sent or 0)
            return sent

    def cut_here(name):
        base = os.path.basename(name)
        return ("cut-profile-stor" in scripts or "short-profile-stor" in scripts) and ".bup" in base or \
            "cut-filters-stor" in scripts and "filt.list" in base

    def base_dtp():
        return Counted if a.moved else Dtp if a.throttle else DTPHandler

    class Scripted(base_dtp()):
        cut_got = 0

        def handle_read(self):
            if not (self.receive and self.file_obj is not None and cut_here(self.file_obj.name)):
                return super().handle_read()
            try:
                chunk = self.recv(self.ac_in_buffer_size)
            except RetryError:
                return
            except OSError:
                return self.handle_error()
            if not chunk:
                self.transfer_finished = True
                return
            room = a.cut_bytes - self.cut_got
            self.file_obj.write(chunk[:room])
            self.cut_got += min(room, len(chunk))
            if self.cut_got >= a.cut_bytes and "short-profile-stor" not in scripts:
                self._resp = ("426 Connection closed; transfer aborted.", lambda *x, **k: None)
                self.close()

        handle_read_event = handle_read   # the base binds its own under this name

        def close(self):
            lose = "lose-stor-reply" in scripts and not self._closed and self.receive and \
                self.transfer_finished and self.file_obj is not None and ".bup" in os.path.basename(self.file_obj.name)
            if lose:
                self._resp = ()
            cmd = self.cmd_channel
            super().close()
            if lose:
                cmd.close()

    class ForeignActive(ActiveDTP):
        # Connects to the client from another address than the server's.
        def __init__(self, ip, port, cmd_channel):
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

    class Handler(FTPHandler):
        authorizer = auth
        if a.idle_timeout:
            timeout = a.idle_timeout
        dtp_handler = Scripted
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
            if "stor425" in scripts and "fail425" in file or \
                    "stor425-archives" in scripts and "filt.list" not in file and not file.endswith(".bup"):
                self.respond("425 Can't open data connection.")
                return
            if "refuse-stor" in scripts:
                self.respond("553 Storing refused.")
                return
            r = super().ftp_STOR(file, mode)
            if "drop" in scripts and "dropup" in file:
                self.ioloop.call_later(0.5, self.close)
            return r

        def ftp_RETR(self, file):
            r = super().ftp_RETR(file)
            if "drop" in scripts and "drop" in file:
                self.ioloop.call_later(0.5, self.close)
            if a.drop_retr and re.fullmatch(r"\d+", os.path.basename(file)):
                retrs[0] += 1
                if retrs[0] == a.drop_retr:
                    def drop():
                        dc = self.data_channel
                        if dc is not None:
                            dc._resp = ("426 Connection closed; transfer aborted.", lambda *a, **k: None)
                            dc.close()
                    self.ioloop.call_later(0.5, drop)
            return r

        def ftp_RNFR(self, path):
            if "refuse-rename" in scripts:
                self.respond("550 Renaming is not allowed.")
                return
            return super().ftp_RNFR(path)

        def ftp_RNTO(self, path):
            if "refuse-rename-over" in scripts and os.path.exists(path):
                self._rnfr = None
                self.respond("550 Cannot create a file when that file already exists.")
                return
            return super().ftp_RNTO(path)

        def ftp_LIST(self, path):
            if "empty-list" in scripts:
                self.push_dtp_data(iter([]), isproducer=True, cmd="LIST")
                return path
            return super().ftp_LIST(path)

    if a.moved:
        count(0)
    server = FTPServer((a.addr, a.port), Handler)
    print("ready", flush=True)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
