"""The remote control (tests/acceptance/QvRemote.cpp) as drivers use it: a
process that finds a program's windows and works them, one command a line,
one answer a line; and the checks of a driver run."""
import subprocess


def exit_status(failures, passed):
    """How a driver ends: its failures under "FAILURES:", one a line, and status 1; else the
    line passed and status 0."""
    if failures:
        print("\n".join(["", "FAILURES:"] + list(failures)), flush=True)
        return 1
    print(passed, flush=True)
    return 0


class Checks:
    """Called with a condition and what it means: a failed check is printed as it fails and
    kept for the summary at the end of the run."""

    def __init__(self):
        self.failures = []
        self.count = 0

    def __call__(self, cond, what):
        self.count += 1
        if not cond:
            self.failures.append(what)
            print("FAILED:", what, flush=True)
        return cond

    def finish(self, passed=None):
        """The exit status, after the failures or the line passed ("all N checks passed")."""
        return exit_status(self.failures, passed or "all %d checks passed" % self.count)


class Remote:
    def __init__(self, wine, exe, env=None):
        self.proc = subprocess.Popen([wine, exe], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, errors="replace", bufsize=1)
        line = self.proc.stdout.readline()
        if not line.startswith("ready"):
            raise RuntimeError("remote control did not start: %r" % line)

    def do(self, *parts):
        self.proc.stdin.write("\t".join(str(p) for p in parts) + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().rstrip("\n")
        return answer

    def must(self, *parts):
        answer = self.do(*parts)
        if not answer.startswith("ok"):
            raise RuntimeError("%s -> %s" % (" ".join(str(p) for p in parts), answer))
        return answer[3:].split("\t") if len(answer) > 2 else []

    def visible(self):
        """Every visible top-level window as "class|caption"."""
        return self.do("windows").split("\t")[1:]

    def close(self):
        try:
            self.proc.stdin.write("quit\n")
            self.proc.stdin.flush()
            self.proc.wait(10)
        except Exception:
            self.proc.kill()
            self.proc.wait()
