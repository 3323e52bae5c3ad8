"""Peers for the network tests: FTP servers and firewalls on loopback
addresses, each started with its own configuration and stopped by process id.

Every test uses its own 127.0.x.y addresses, so tests can run in parallel
on the standard ports.
"""
import argparse
import fcntl
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PY = "/usr/bin/python3"
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import port_holder  # noqa: E402
import vsftpd_conf  # noqa: E402
from qvremote import exit_status  # noqa: E402
import gtest_run  # noqa: E402


def driver_args():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", required=True)
    ap.add_argument("--wine", required=True)
    return ap.parse_args()


def in_own_namespaces(mount=False):
    """Runs this script again in a network namespace of its own, with its
    loopback up (and with mount, a mount namespace of its own), unless it
    already runs in one: its servers may then take any port, on the wildcard
    address too, without meeting another test's, and what it mounts nobody
    else sees. Needs root, as the peers do. A Wine program reaches none of
    its servers: Wine's sockets are made by the wineserver, in the namespace
    that it was started in."""
    if os.environ.get("QV_OWN_NAMESPACES") != "1":
        flags = ["-n"] + (["-m", "--propagation", "private"] if mount else [])
        env = dict(os.environ, QV_OWN_NAMESPACES="1")
        sys.stdout.flush()
        os.execve("/usr/bin/unshare", ["unshare"] + flags + ["--", sys.executable] + sys.argv, env)
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        req = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(s, siocgifflags, req))[1]
        fcntl.ioctl(s, siocsifflags, struct.pack("16sH14x", b"lo", flags | iff_up))


def wine_path(path):
    """The name under which a program in Wine sees a Linux path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def _process_tree(pid):
    """pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                # The name in parentheses may hold blanks; the parent id follows the state.
                ppid = int(f.read().rpartition(")")[2].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = set(), [pid]
    while todo:
        p = todo.pop()
        tree.add(p)
        todo.extend(children.get(p, []))
    return tree


def wait_own_listener(proc, addr, port, timeout=15.0, log=None):
    """Waits until the peer just started listens on addr:port itself. A port
    that another program holds (a system service on *:21, a peer left over
    from an earlier run) fails the start naming that program: the test would
    otherwise talk to a stranger, or wait for a peer that can never bind."""
    end = time.time() + timeout
    while time.time() < end:
        ended = proc.poll() is not None
        if port_holder.listening_inodes(addr, port):
            if port_holder.holders(addr, port, among=_process_tree(proc.pid)):
                return
            others = port_holder.holders(addr, port)
            if others:
                raise RuntimeError("%s:%d is already taken by %s, so the peer %s cannot listen there"
                                   % (addr, port, port_holder.describe(others), " ".join(proc.args)))
        if ended:
            said = ""
            if log:
                with open(log, errors="replace") as f:
                    said = ": " + " | ".join(f.read().strip().splitlines()[-3:])
            raise RuntimeError("the peer %s ended early (status %s)%s" % (" ".join(proc.args), proc.returncode, said))
        time.sleep(0.1)
    raise RuntimeError("the peer %s does not listen on %s:%d" % (" ".join(proc.args), addr, port))


def squat(addr, port):
    """Another program holding addr:port (qv-squatter.py), as a system
    service or a stray server does. Returns it once it listens; closing its
    stdin ends it."""
    p = subprocess.Popen([PY, os.path.join(HERE, "qv-squatter.py"), addr, str(port)], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, text=True)
    if p.stdout.readline().strip() != "holding":
        p.stdin.close()
        p.wait()
        raise RuntimeError("the squatter could not take %s:%d" % (addr, port))
    return p


class Peers:
    """Starts processes and stops exactly those again, by process id."""

    def __init__(self):
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="qvpeer")

    def path(self, *parts):
        p = os.path.join(self.tmp, *parts)
        return p

    def start(self, args, addr, port, **kw):
        log = self.path("peer%d.log" % len(self.procs))
        with open(log, "w") as out:
            proc = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, **kw)
        self.procs.append(proc)
        try:
            wait_own_listener(proc, addr, port, log=log)
        except RuntimeError:
            self.stop(proc)
            raise
        return proc

    def stop(self, proc):
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    def close(self):
        for p in reversed(self.procs):
            self.stop(p)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- FTP servers -----------------------------------------------------
    def pyftpd(self, addr, home, user, password, port=21, **opts):
        """ftp_peer.py with an account; opts are its options (script="empty-list",
        throttle=200000, log=FILE, ...)."""
        args = [PY, os.path.join(HERE, "ftp_peer.py"), "--addr", addr, "--port", str(port),
                "--home", home, "--user", user, "--password", password]
        for k, v in opts.items():
            if v:
                args += ["--" + k.replace("_", "-"), str(v)]
        return self.start(args, addr, port)

    def liar(self, addr, greeting="normal", port=21):
        """The scripted misbehaving server of ftp_liar.py."""
        args = [PY, os.path.join(HERE, "ftp_liar.py"), "--addr", addr, "--port", str(port), "--greeting", greeting]
        return self.start(args, addr, port)

    def vsftpd(self, addr, root, port=21):
        """Anonymous account with upload rights below `root` (root itself
        stays unwritable, as the server demands); log on as "anonymous"."""
        conf = self.path("vsftpd-%s.conf" % addr)
        vsftpd_conf.write(conf, addr, root, port, local_time=True)
        return self.start(["/usr/sbin/vsftpd", conf], addr, port)

    # --- firewalls -------------------------------------------------------
    def dante(self, port, method="none"):
        """dante listens only on an address of an interface, so it takes
        127.0.0.1 with a port of the test's own."""
        addr = "127.0.0.1"
        conf = self.path("danted-%d.conf" % port)
        with open(conf, "w") as f:
            f.write("\n".join([
                "logoutput: %s" % self.path("danted-%d.log" % port),
                "internal: %s port = %d" % (addr, port),
                "external: lo",
                "clientmethod: none",
                "socksmethod: %s" % method,
                "user.privileged: root",
                "user.unprivileged: nobody",
                "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }",
                "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: bind connect bindreply }",
                "socks pass { from: 0.0.0.0/0 to: 127.0.0.0/8 command: bindreply }",
                "",
            ]))
        return self.start(["/usr/sbin/danted", "-f", conf, "-p", self.path("danted-%d.pid" % port)],
                          addr, port)

    def tinyproxy(self, addr, port, user, password):
        conf = self.path("tinyproxy-%s.conf" % addr)
        with open(conf, "w") as f:
            f.write("\n".join([
                "Port %d" % port, "Listen %s" % addr, "Timeout 600",
                "Allow 127.0.0.0/8", "BasicAuth %s %s" % (user, password),
                "MaxClients 20", "LogLevel Error", "",
            ]))
        return self.start(["/usr/bin/tinyproxy", "-c", conf, "-d"], addr, port)

    def ftp_proxy(self, addr, port):
        conf = self.path("ftp-proxy-%s.conf" % addr)
        with open(conf, "w") as f:
            f.write("\n".join([
                "[-Global-]", "Listen %s" % addr, "Port %d" % port, "ServerType standalone",
                "AllowMagicUser yes", "PidFile %s" % self.path("ftp-proxy-%s.pid" % addr),
                "User root", "Group root", "",
            ]))
        return self.start(["/usr/sbin/ftp-proxy", "-f", conf, "-d", "-n"], addr, port)


def ensure_system_user(name, password):
    """SOCKS 5 user/password authentication checks the system's accounts."""
    if subprocess.run(["id", name], capture_output=True).returncode != 0:
        subprocess.run(["useradd", "-M", "-N", "-s", "/usr/sbin/nologin", name], check=True,
                       capture_output=True)
    subprocess.run(["chpasswd"], input="%s:%s\n" % (name, password), text=True, check=True,
                   capture_output=True)


def run_case(args, gtest_filter, env):
    """Runs test cases of the program under Wine with the given variables;
    True when they passed."""
    e = dict(os.environ)
    e.update({k: str(v) for k, v in env.items()})
    cmd = [args.wine, args.exe, "--gtest_filter=" + gtest_filter]
    r = subprocess.run(cmd, env=e, capture_output=True, text=True, errors="replace", timeout=600)
    sys.stdout.write(r.stdout[-6000:])
    ok = gtest_run.passed(r.returncode, r.stdout, gtest_filter)
    if not ok:
        sys.stdout.write(r.stderr[-3000:])
    return ok


class Cases:
    """The cases of one driver: each runs chosen tests of the program with the
    driver's variables and its own; the failures, of the cases and of the
    driver's own checks (fail), are named together at the end."""

    def __init__(self, args, **base):
        self.args = args
        self.base = base
        self.failures = []

    def run(self, name, gtest_filter, run_args=None, **env):
        e = dict(self.base)
        e.update(env)
        print("=== " + name, flush=True)
        if not run_case(run_args or self.args, gtest_filter, e):
            self.failures.append(name)

    def fail(self, what):
        self.failures.append(what)

    def finish(self, what):
        """The driver's exit status, after its failures or the line "all <what> cases passed"."""
        return exit_status(self.failures, "all %s cases passed" % what)


def fixture_bytes():
    """Binary data that a text-mode transfer would damage."""
    pieces = [b"\r\n", b"\n", b"\r", b"\x1a", b"\x00", b"\r\r\n", bytes(range(256))]
    out = bytearray()
    for i in range(3000):
        out += pieces[i % len(pieces)]
        out += ("line %d" % i).encode()
    return bytes(out)
