"""Shared pieces of the backup and recovery end-to-end drivers: a program
folder with the test program copied into it (so that the program's own
folder, where backup.log and filt.list live, is that folder), a fixture tree
behind a Wine drive letter, servers, and runs of the driver cases."""
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

import gtest_run
import qvpeers
import wineprog

PROFILE = "Docs"
# Drive letters no other test picks; each scenario claims a free one.
LETTERS = "efld"


def wine_path(path):
    return qvpeers.wine_path(path)


_block = []   # [number, the socket holding it]


def _claim_block():
    """A block 127.B.x.y of loopback addresses for this driver alone, held by
    a bound socket until the process ends: two suites running at once (two
    checkouts) must never share a server, nor talk to each other's."""
    if not _block:
        first = os.getpid() % 200
        for i in range(200):
            b = 20 + (first + i) % 200
            sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                sock.bind(("127.%d.255.254" % b, 65000))
            except OSError:
                sock.close()
                continue
            _block[:] = [b, sock]
            break
        else:
            raise RuntimeError("no free loopback block 127.20-219.x.y")
    return _block[0]


def host(nominal):
    """The driver's own address for a nominal 127.0.x.y."""
    parts = nominal.split(".")
    return "127.%d.%s.%s" % (_claim_block(), parts[2], parts[3])


class Session:
    def __init__(self, args):
        self.args = args
        self.tmp = tempfile.mkdtemp(prefix="qvsess")
        self.pf = os.path.join(self.tmp, "prog")
        os.makedirs(self.pf)
        self.exe = os.path.join(self.pf, "Quorvel_test.exe")
        shutil.copy(args.exe, self.exe)
        self.drive_target = os.path.join(self.tmp, "drive")
        os.makedirs(self.drive_target)
        self.drives = wineprog.Drives(LETTERS)
        self.letter = self.drives.claim(self.drive_target)
        self.peers = qvpeers.Peers()
        self.failures = []

    def close(self):
        self.peers.close()
        self.drives.close()
        wineprog.remove_tree(self.tmp)

    # --- fixtures ---------------------------------------------------------
    def drive(self, rel):
        """Linux path of a file on the test drive."""
        return os.path.join(self.drive_target, *rel.split("\\"))

    def dos(self, rel):
        return self.letter.upper() + ":\\" + rel

    def write(self, rel, data, readonly=False):
        p = self.drive(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        if os.path.exists(p):
            os.chmod(p, 0o644)
        with open(p, "wb") as f:
            f.write(data)
        if readonly:
            os.chmod(p, 0o444)
        return self.dos(rel)

    def standard_tree(self):
        """Text, binary, empty, read-only, and a file in the drive root."""
        files = {
            "docs\\letter.txt": b"Dear reader,\r\nthis is a letter.\r\n" * 50,
            "docs\\data.bin": qvpeers.fixture_bytes(),
            "docs\\empty.txt": b"",
            "docs\\sub\\readonly.txt": b"do not touch\r\n",
            "root.txt": b"in the root of the drive\n",
        }
        paths = [self.write(rel, data, readonly=rel.endswith("readonly.txt")) for rel, data in files.items()]
        return files, paths

    # --- servers ----------------------------------------------------------
    def pyftpd(self, addr, home, user="alice", password="secret", **opts):
        os.makedirs(home, exist_ok=True)
        return self.peers.pyftpd(addr, home, user, password, **opts)

    def vsftpd(self, addr, root):
        # The anonymous root must stay unwritable: the profile folder is made
        # beforehand, writable, as an account's folder would be.
        os.makedirs(os.path.join(root, PROFILE), exist_ok=True)
        os.chmod(root, 0o755)
        os.chmod(os.path.join(root, PROFILE), 0o777)
        return self.peers.vsftpd(addr, root)

    # --- running ----------------------------------------------------------
    def run(self, case, file_limit=None, timeout=600, **env):
        """file_limit: no file the program writes may grow beyond this many
        bytes; a write past it fails as on a full disk. A run still going
        after timeout seconds is ended and fails."""
        e = dict(os.environ)
        e.update({"QV_PF": wine_path(self.pf), "QV_PROFILE": PROFILE, "LANG": "en_US.UTF-8"})
        e.update({k: str(v) for k, v in env.items()})

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
        gtest_filter = "SessionDriver." + case
        r = subprocess.run([self.args.wine, self.exe, "--gtest_filter=" + gtest_filter], env=e,
                           capture_output=True, text=True, errors="replace", timeout=timeout,
                           preexec_fn=limit if file_limit else None)
        ok = gtest_run.passed(r.returncode, r.stdout, gtest_filter)
        if not ok:
            sys.stdout.write(r.stdout[-5000:] + r.stderr[-2000:])
        return ok, r.stdout

    def session(self, case, **env):
        ok, out = self.run(case, **env)
        result = {"ok": ok, "status": {}, "order": [], "trace": [], "out": out}
        for line in out.splitlines():
            m = re.match(r"STATUS (\S+) (\d+) (.*)$", line)
            if m:
                result["status"][m.group(1)] = int(m.group(2))
                result["order"].append((m.group(1), int(m.group(2)), m.group(3)))
            elif line.startswith("TRACE "):
                result["trace"].append(line[6:])
            elif line.startswith("ERROR "):
                result["error"] = line.endswith("1")
            elif line.startswith("ELSEWHERE "):
                result["elsewhere"] = line.endswith("1")
            elif line.startswith("CHANGED "):
                result["changed"] = int(line.split()[1])
        return result

    def hold_open(self, path, ms):
        """Another program holding the file open without sharing; returns
        once it holds it. Stop it with release()."""
        env = dict(os.environ, QV_HOLD=path, QV_HOLD_MS=str(ms))
        holder = subprocess.Popen([self.args.wine, self.exe, "--gtest_filter=SessionDriver.HoldOpen"], env=env,
                                  stdout=subprocess.PIPE, text=True)
        while True:
            line = holder.stdout.readline()
            if not line or "HOLDING" in line:
                break
        return holder

    @staticmethod
    def release(holder):
        holder.kill()
        holder.wait()

    def history(self, bup=None):
        env = {"QV_BUP": wine_path(bup)} if bup else {}
        ok, out = self.run("ShowProfile", **env)
        tags = [l.split()[1] for l in out.splitlines() if l.startswith("HISTORY ")]
        return ok, tags

    def log_text(self):
        p = os.path.join(self.pf, "backup.log")
        return open(p, "rb").read().decode("latin-1") if os.path.exists(p) else ""

    def check(self, cond, what):
        if not cond:
            self.failures.append(what)
            print("FAILED:", what)
        return cond

    def decipher(self, archives, level, key):
        """Deciphers the archives (paths of files named by their tags) with
        the program; returns the folder that then holds <tag>.zip for each."""
        work_in = os.path.join(self.tmp, "dec_in")
        work_out = os.path.join(self.tmp, "dec_out")
        for w in (work_in, work_out):
            shutil.rmtree(w, ignore_errors=True)
            os.makedirs(w)
        for path in archives:
            shutil.copy(path, work_in)
        self.run("Decipher", QV_IN=wine_path(work_in), QV_OUT=wine_path(work_out), QV_LEVEL=level, QV_KEY=key)
        return work_out

    def archives_in(self, folder, level, key):
        """Deciphers every archive of a server folder (tags only) and checks
        each with unzip; returns {tag: entry name}."""
        tags = sorted(name for name in os.listdir(folder) if re.fullmatch(r"\d{15,}", name))
        work_out = self.decipher([os.path.join(folder, tag) for tag in tags], level, key)
        entries = {}
        for name in tags:
            z = os.path.join(work_out, name + ".zip")
            t = subprocess.run(["unzip", "-t", z], capture_output=True, text=True)
            self.check(t.returncode == 0, "unzip -t accepts archive %s: %s" % (name, t.stdout[-300:]))
            l = subprocess.run(["unzip", "-Z1", z], capture_output=True, text=True)
            names = l.stdout.split()
            self.check(len(names) == 1, "archive %s holds one entry (%s)" % (name, names))
            entries[name] = names[0] if names else None
        return entries
