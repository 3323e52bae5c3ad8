"""A small scripted FTP server that misbehaves in ways a real server library
will not: replies that never end, floods of preliminary replies, transfers
answered without a data connection, trickled data, late replies.

  ftp_liar.py --addr A [--port P] [--greeting normal|endless|trickle]

Any password is taken; the user name picks the behaviour after log-on:
  stor2xx    STOR answered "226" at once; the data connection is never used
  retr2xx    RETR answered "250" at once; nothing is sent
  prelim     CWD answered with 2000 "150" replies, then "250"
  trickle    RETR sends one byte every 0.25 s for 8 s, then the rest and "226"
  slowread   STOR reads one byte every 0.25 s for 8 s, then the rest, "226"
  slowstart  RETR waits 3 s before its "150"
  slowfinal  RETR sends its data at once, waits 3 s before its "226"
  bare       PASS refused with a bare "530", no text after the code
  (others)   plain transfers
Every reply to CWD names the folder, so a test can tell whose reply it read.
"""
import argparse
import socket
import socketserver
import sys
import time

PAYLOAD = bytes(range(256)) * 64   # 16 KiB served by RETR


class Handler(socketserver.StreamRequestHandler):
    def send(self, line):
        self.wfile.write((line + "\r\n").encode("latin-1"))
        self.wfile.flush()

    def greet(self):
        mode = self.server.greeting
        if mode == "endless":
            line = b"220-" + b"x" * 96 + b"\r\n"
            try:
                for _ in range(80000):   # 8 MB, then an end
                    self.wfile.write(line)
            except OSError:
                return False
        elif mode == "trickle":
            end = time.time() + 10
            text = b"220-Welcome, slowly.\r\n"
            try:
                while time.time() < end:
                    for b in text:
                        self.wfile.write(bytes([b]))
                        self.wfile.flush()
                        time.sleep(0.2)
                        if time.time() >= end:
                            break
                self.wfile.write(b"\r\n")
            except OSError:
                return False
        self.send("220 Ready.")
        return True

    def open_data(self):
        if self.pasv:
            self.pasv.settimeout(10)
            try:
                conn, _ = self.pasv.accept()
            finally:
                self.pasv.close()
                self.pasv = None
            return conn
        conn = socket.create_connection(self.port_to, timeout=10)
        return conn

    def handle(self):
        self.user = ""
        self.pasv = None
        self.port_to = None
        if not self.greet():
            return
        for raw in self.rfile:
            line = raw.decode("latin-1").rstrip("\r\n")
            cmd, _, arg = line.partition(" ")
            cmd = cmd.upper()
            try:
                if not self.command(cmd, arg):
                    return
            except OSError:
                return

    def command(self, cmd, arg):
        u = self.user
        if cmd == "USER":
            self.user = arg
            self.send("331 Password please.")
        elif cmd == "PASS":
            self.send("530" if self.user == "bare" else "230 Logged on.")
        elif cmd in ("TYPE", "NOOP"):
            self.send("200 OK.")
        elif cmd == "QUIT":
            self.send("221 Bye.")
            return False
        elif cmd == "ABOR":
            self.send("225 No transfer to abort.")
        elif cmd == "CWD":
            if u == "prelim":
                for i in range(2000):
                    self.send("150 Still thinking %d." % i)
            self.send("250 Now in %s." % arg)
        elif cmd == "CDUP":
            self.send("250 Up.")
        elif cmd == "PASV":
            if self.pasv:
                self.pasv.close()
            self.pasv = socket.socket()
            if u == "slowread":
                # A small window, so that the client's sending really waits on us.
                self.pasv.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            self.pasv.bind((self.server.addr, 0))
            self.pasv.listen(1)
            port = self.pasv.getsockname()[1]
            h = self.server.addr.replace(".", ",")
            self.send("227 Entering Passive Mode (%s,%d,%d)." % (h, port >> 8, port & 255))
        elif cmd == "PORT":
            v = [int(x) for x in arg.split(",")]
            self.port_to = (".".join(map(str, v[:4])), v[4] * 256 + v[5])
            self.send("200 PORT OK.")
        elif cmd == "STOR":
            self.stor(u)
        elif cmd == "RETR":
            self.retr(u)
        else:
            self.send("502 Not here.")
        return True

    def stor(self, u):
        if u == "stor2xx":
            self.send("226 Stored.")   # and never reads the data
            return
        self.send("150 Send it.")
        got = 0
        try:
            conn = self.open_data()
            if u == "slowread":
                end = time.time() + 8
                while time.time() < end:
                    b = conn.recv(1)
                    if not b:
                        break
                    got += 1
                    time.sleep(0.25)
            while True:
                b = conn.recv(65536)
                if not b:
                    break
                got += len(b)
            conn.close()
        except OSError:
            self.send("426 Transfer broken after %d bytes." % got)
            return
        self.send("226 Stored %d bytes." % got)

    def retr(self, u):
        if u == "retr2xx":
            self.send("250 Sent.")
            return
        if u == "slowstart":
            time.sleep(3)
        self.send("150 Here it comes.")
        try:
            conn = self.open_data()
            data = PAYLOAD
            if u == "trickle":
                end = time.time() + 8
                while time.time() < end and data:
                    conn.sendall(data[:1])
                    data = data[1:]
                    time.sleep(0.25)
            conn.sendall(data)
            conn.close()
        except OSError:
            self.send("426 Transfer broken.")
            return
        if u == "slowfinal":
            time.sleep(3)
        self.send("226 Sent.")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--addr", required=True)
    ap.add_argument("--port", type=int, default=21)
    ap.add_argument("--greeting", default="normal")
    a = ap.parse_args()
    srv = Server((a.addr, a.port), Handler)
    srv.addr = a.addr
    srv.greeting = a.greeting
    print("ready", flush=True)
    sys.stdout.flush()
    srv.serve_forever()


if __name__ == "__main__":
    main()
