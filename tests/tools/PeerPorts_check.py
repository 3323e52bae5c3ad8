"""A test peer whose port another program already holds fails to start and
names that program (its pid and command line), whether the stranger listens
on the peer's own address or, as a system service does, on every address;
and vsftpd serves where its system service never ran (no
/var/run/vsftpd/empty, as in a container without an init). Runs in a network
namespace of its own, so that holding *:21 stops no other test."""
import os
import shutil
import socket
import sys
import tempfile

import qvpeers
import vsftpd_conf
from qvremote import Checks

qvpeers.in_own_namespaces()

check = Checks()


def start(peers, kind, addr, home):
    if kind == "pyftpd":
        return peers.pyftpd(addr, home, "qvuser", "pw")
    if kind == "vsftpd":
        return peers.vsftpd(addr, home)
    if kind == "tinyproxy":
        return peers.tinyproxy(addr, 8888, "qvtunnel", "pw")
    return peers.ftp_proxy(addr, 2121)


PORTS = {"pyftpd": 21, "vsftpd": 21, "tinyproxy": 8888, "ftp-proxy": 2121}
# (peer, the address the stranger holds)
CASES = [
    ("pyftpd", "127.0.7.1"),    # another server on the peer's own address
    ("pyftpd", "0.0.0.0"),      # a system service on every IPv4 address
    ("pyftpd", "::"),           # a system service on every address, IPv4 through IPv6
    ("vsftpd", "::"),           # the system vsftpd's own default
    ("tinyproxy", "0.0.0.0"),   # the system tinyproxy on *:8888
    ("ftp-proxy", "127.0.7.1"),
]

home = tempfile.mkdtemp(prefix="qvports")
os.chmod(home, 0o755)
for kind, held in CASES:
    name = "%s with %s held" % (kind, ("[%s]:%d" if ":" in held else "%s:%d") % (held, PORTS[kind]))
    squatter = qvpeers.squat(held, PORTS[kind])
    try:
        with qvpeers.Peers() as peers:
            try:
                start(peers, kind, "127.0.7.1", home)
                check(False, "%s: the peer started" % name)
            except RuntimeError as e:
                said = str(e)
                print("%s: %s" % (name, said), flush=True)
                check("pid %d (" % squatter.pid in said and "qv-squatter" in said,
                      "%s: the failure names the squatter (pid %d): %s" % (name, squatter.pid, said))
            check(all(p.poll() is not None for p in peers.procs) or not peers.procs,
                  "%s: the peer started is not left running" % name)
    finally:
        squatter.stdin.close()
        squatter.wait()

# With the port free again each kind starts, and the listener is its own.
for kind in PORTS:
    with qvpeers.Peers() as peers:
        try:
            proc = start(peers, kind, "127.0.7.1", home)
            held = qvpeers.port_holder.holders("127.0.7.1", PORTS[kind])
            check(proc.pid in held, "%s on a free port: it listens there itself (%s)" % (kind, held))
        except RuntimeError as e:
            check(False, "%s on a free port: %s" % (kind, e))


def root_is_mount_point():
    with open("/proc/self/mountinfo") as f:
        return any(line.split()[4] == "/" for line in f)


# vsftpd answers a log-on even where the system's empty folder is missing: only a connection
# meets that fault ("500 OOPS: ... secure_chroot_dir"), the listener starts all the same. The
# system folder is hidden under an empty tmpfs in a mount namespace of the server's own; where
# there is none to hide (a chroot whose vsftpd never started) the server runs as it is.
system_run = "/run/vsftpd"
with qvpeers.Peers() as peers:
    conf = peers.path("vsftpd-no-system-folder.conf")
    vsftpd_conf.write(conf, "127.0.7.1", home)
    argv = ["/usr/sbin/vsftpd", conf]
    if os.path.isdir(system_run) and root_is_mount_point():
        argv = ["/usr/bin/unshare", "-m", "--propagation", "private", "--", "/bin/sh", "-c",
                'mount -t tmpfs -o size=64k none "$0" && exec "$@"', system_run] + argv
    try:
        peers.start(argv, "127.0.7.1", 21)
        with socket.create_connection(("127.0.7.1", 21), timeout=10) as c:
            c.sendall(b"USER anonymous\r\n")
            said = c.makefile("rb").readline().decode(errors="replace").strip()
        check(said.startswith("220"), "vsftpd without the system's empty folder greets: %r" % said)
    except RuntimeError as e:
        check(False, "vsftpd without the system's empty folder: %s" % e)

shutil.rmtree(home)
sys.exit(check.finish())
