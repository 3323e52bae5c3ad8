"""Shared pieces of the backup and recovery end-to-end drivers: a program
folder with the test program copied into it (so that the program's own
folder, where backup.log and filt.list live, is that folder), a fixture tree
behind a Wine drive letter, servers, and runs of the driver cases."""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import qvpeers  # noqa: E402

PY = "/usr/bin/python3"
PROFILE = "Docs"


def wine_path(path):
    return qvpeers.wine_path(path)


class Session:
    def __init__(self, args, letter):
        self.args = args
        self.tmp = tempfile.mkdtemp(prefix="qvsess")
        self.pf = os.path.join(self.tmp, "prog")
        os.makedirs(self.pf)
        self.exe = os.path.join(self.pf, "Quorvel_test.exe")
        shutil.copy(args.exe, self.exe)
        self.letter = letter
        self.drive_target = os.path.join(self.tmp, "drive")
        os.makedirs(self.drive_target)
        prefix = os.environ.get("WINEPREFIX")
        self.link = os.path.join(prefix, "dosdevices", letter.lower() + ":")
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(self.drive_target, self.link)
        self.peers = qvpeers.Peers()
        self.failures = []

    def close(self):
        self.peers.close()
        if os.path.lexists(self.link):
            os.remove(self.link)
        for root, dirs, files in os.walk(self.tmp):
            for f in files:
                p = os.path.join(root, f)
                if not os.path.islink(p):
                    os.chmod(p, 0o644)
        shutil.rmtree(self.tmp, ignore_errors=True)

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
        args = [PY, os.path.join(HERE, "session_ftp.py"), "--addr", addr, "--home", home,
                "--user", user, "--password", password]
        for k, v in opts.items():
            if v is True:
                args.append("--" + k.replace("_", "-"))
            elif v:
                args += ["--" + k.replace("_", "-"), str(v)]
        return self.peers.start(args, addr, 21)

    def vsftpd(self, addr, root):
        # The anonymous root must stay unwritable: the profile folder is made
        # beforehand, writable, as an account's folder would be.
        os.makedirs(os.path.join(root, PROFILE), exist_ok=True)
        os.chmod(root, 0o755)
        os.chmod(os.path.join(root, PROFILE), 0o777)
        return self.peers.vsftpd(addr, root)

    # --- running ----------------------------------------------------------
    def run(self, case, **env):
        e = dict(os.environ)
        e.update({"QV_PF": wine_path(self.pf), "QV_PROFILE": PROFILE, "LANG": "en_US.UTF-8"})
        e.update({k: str(v) for k, v in env.items()})
        r = subprocess.run([self.args.wine, self.exe, "--gtest_filter=SessionDriver." + case], env=e,
                           capture_output=True, text=True, errors="replace", timeout=600)
        ok = r.returncode == 0 and "[  PASSED  ]" in r.stdout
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

    def archives_in(self, folder, level, key):
        """Deciphers every archive of a server folder (tags only) and checks
        each with unzip; returns {tag: entry name}."""
        work_in = os.path.join(self.tmp, "dec_in")
        work_out = os.path.join(self.tmp, "dec_out")
        for w in (work_in, work_out):
            shutil.rmtree(w, ignore_errors=True)
            os.makedirs(w)
        for name in os.listdir(folder):
            if re.fullmatch(r"\d{15,}", name):
                shutil.copy(os.path.join(folder, name), work_in)
        self.run("Decipher", QV_IN=wine_path(work_in), QV_OUT=wine_path(work_out), QV_LEVEL=level, QV_KEY=key)
        entries = {}
        for name in sorted(os.listdir(work_in)):
            z = os.path.join(work_out, name + ".zip")
            t = subprocess.run(["unzip", "-t", z], capture_output=True, text=True)
            self.check(t.returncode == 0, "unzip -t accepts archive %s: %s" % (name, t.stdout[-300:]))
            l = subprocess.run(["unzip", "-Z1", z], capture_output=True, text=True)
            names = l.stdout.split()
            self.check(len(names) == 1, "archive %s holds one entry (%s)" % (name, names))
            entries[name] = names[0] if names else None
        return entries
