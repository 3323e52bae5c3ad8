"""Drives UpdateProfiles_test.exe against pyftpdlib: a server holding profiles with and
without their filter list and a folder whose name would lead outside the program folder,
a second server that drops a connection left idle, and a third with a slow data channel."""
import copy
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import modelfmt  # noqa: E402
import qvpeers  # noqa: E402
from qvpeers import Peers, wine_path  # noqa: E402
from session_e2e import host  # noqa: E402

ADDR1, ADDR2, ADDR3 = host("127.0.19.1"), host("127.0.19.2"), host("127.0.19.3")
ADDR4, ADDR5 = host("127.0.19.4"), host("127.0.19.5")
USER, PASSWORD = "qvprofiles", "profiles-pw-5120"
HOSTILE = "..\\evil"


def main():
    args = qvpeers.driver_args()
    with Peers() as peers:
        home = peers.path("home")
        # "my docs" is a safe folder name that the profile pages could never choose; "ALPHA" is
        # the local profile Alpha in another spelling, a folder of its own on the server only.
        for name in ("Alpha", "Beta", "Gamma", HOSTILE, "my docs", "ALPHA"):
            os.makedirs(os.path.join(home, name))
        with open(os.path.join(home, HOSTILE, HOSTILE + ".bup"), "wb") as f:
            f.write(b"never fetched")
        with open(os.path.join(home, "notes.txt"), "w") as f:
            f.write("a file of the log-on folder is no profile")
        idle_home = peers.path("idle")
        os.makedirs(os.path.join(idle_home, "Alpha"))
        log1, log2 = peers.path("cmd1.log"), peers.path("cmd2.log")
        peers.pyftpd(ADDR1, home, USER, PASSWORD, log=log1)
        peers.pyftpd(ADDR2, idle_home, USER, PASSWORD, log=log2, idle_timeout=2)
        pf = peers.path("pf")
        os.makedirs(pf)
        cases = qvpeers.Cases(args, QV_USER=USER, QV_PASS=PASSWORD, QV_PF=wine_path(pf))
        case = cases.run

        case("download into existing and new profiles", "UpdateProfiles.DownloadsAndMerges",
             QV_HOST=ADDR1, QV_SERVER_HOME=wine_path(home))
        if os.path.exists(os.path.join(os.path.dirname(pf), "evil.bup")) or \
                os.path.exists(os.path.join(pf, "..", "evil.bup")):
            cases.fail("the hostile folder name made a file outside the program folder")
        retrs = [l for l in open(log1) if l.startswith("RETR") and "evil" in l]
        if retrs:
            cases.fail("the hostile folder was fetched: %s" % retrs)

        pf5 = peers.path("pf5")
        os.makedirs(pf5)
        case("a run's queue is kept", "UpdateProfiles.ARunsQueueIsKept", QV_HOST=ADDR1,
             QV_SERVER_HOME=wine_path(home), QV_PF=wine_path(pf5))

        pf2 = peers.path("pf2")
        os.makedirs(pf2)
        case("idle connection dropped", "UpdateProfiles.LogsOnAgainAfterAnIdleDrop",
             QV_HOST=ADDR2, QV_SERVER_HOME=wine_path(idle_home), QV_PF=wine_path(pf2))
        users = [l for l in open(log2) if l.startswith("USER")]
        if len(users) != 2:
            cases.fail("expected two log-ons on the idle server, saw %d" % len(users))

        fresh_computer(args, peers, case)
        half_copy(args, peers, cases)
        slow_downloads(peers, cases)

    return cases.finish("download")


def fresh_computer(args, peers, case):
    """An old computer backs a folder up under a filter of its own; a fresh one, with no
    filter list yet, downloads the profile, recovers and backs up. Each runs the program
    from its own folder, as the model reads its lists from there."""
    home = peers.path("home3")
    for name in ("Delta", "Epsilon"):
        os.makedirs(os.path.join(home, name))
    data = peers.path("data")
    for rel, text in (("Docs/a.doc", "first document"), ("Docs/b.txt", "no document"),
                      ("Docs/sub/c.doc", "second document"), ("Mail/m.eml", "a mail")):
        os.makedirs(os.path.dirname(os.path.join(data, rel)), exist_ok=True)
        with open(os.path.join(data, rel), "w") as f:
            f.write(text)
    peers.pyftpd(ADDR3, home, USER, PASSWORD, log=peers.path("cmd3.log"))
    for name, filt in (("old", "FreshComputer.OldComputerBacksUp"), ("fresh", "FreshComputer.KeepsTheServersFilters")):
        pf = peers.path("pf-" + name)
        os.makedirs(pf)
        own = copy.copy(args)
        own.exe = os.path.join(pf, "Quorvel_test.exe")
        shutil.copy(args.exe, own.exe)
        case(name + " computer", filt, QV_HOST=ADDR3, QV_SERVER_HOME=wine_path(home), QV_PF=wine_path(pf),
             QV_DATA=wine_path(data), run_args=own)


def readable_versions(data):
    """How many history entries a cut profile copy still holds whole, read by the format."""
    r = modelfmt.Reader(data)
    try:
        tag = r.string()
        fmt = int(tag[10:13])
        if fmt >= 101:
            r.string()
        if fmt >= 102:
            modelfmt.read_filt_list(r)
    except ValueError:
        return 0
    n = 0
    try:
        while r.byte() != 0:
            r.string(), r.i32(), r.i32(), r.string()
            n += 1
    except ValueError:
        pass
    return n


def half_copy(args, peers, cases):
    """The old computer backs six files up; its disk is lost, and the server's profile copy
    is cut to half. A fresh computer brings back what the half holds and recovers it; and
    a profile whose copy was left under the name it was sent under."""
    home, data = peers.path("home5"), peers.path("data5")
    os.makedirs(os.path.join(home, "Zeta"))
    os.makedirs(os.path.join(data, "Zeta"))
    for i in range(6):
        with open(os.path.join(data, "Zeta", "file%d.txt" % i), "w") as f:
            f.write("the content of file %d\n" % i * (i + 1))
    peers.pyftpd(ADDR5, home, USER, PASSWORD)
    runs = {}
    for name in ("old", "fresh"):
        pf = peers.path("pf5-" + name)
        os.makedirs(pf)
        own = copy.copy(args)
        own.exe = os.path.join(pf, "Quorvel_test.exe")
        shutil.copy(args.exe, own.exe)
        runs[name] = dict(QV_HOST=ADDR5, QV_SERVER_HOME=wine_path(home), QV_PF=wine_path(pf),
                          QV_DATA=wine_path(data), run_args=own)
    cases.run("old computer backs up Zeta", "FreshComputer.OldComputerBacksUpZeta", **runs["old"])
    bup = os.path.join(home, "Zeta", "Zeta.bup")
    with open(bup, "rb") as f:
        whole = f.read()
    # Theta: a profile whose last session sent its copy whole but could not put it in place.
    os.makedirs(os.path.join(home, "Theta"))
    with open(os.path.join(home, "Theta", "Theta.bup.sending"), "wb") as f:
        f.write(whole)
    shutil.copy(os.path.join(home, "Zeta", "filt.list"), os.path.join(home, "Theta", "filt.list"))
    half = whole[:len(whole) // 2]
    with open(bup, "wb") as f:
        f.write(half)
    readable = readable_versions(half)
    if not 0 < readable < 6:
        cases.fail("the fixture: half of the copy should hold some of its 6 versions, it holds %d" % readable)
    cases.run("a half copy brought back and recovered", "FreshComputer.BringsBackWhatAHalfCopyHolds",
              QV_READABLE=readable, **runs["fresh"])
    kept = [n for n in os.listdir(os.path.join(home, "Zeta")) if ".damaged-" in n]
    if len(kept) != 1 or open(os.path.join(home, "Zeta", kept[0]), "rb").read() != half:
        cases.fail("the recovery keeps the half copy aside as it was: %s" % kept)
    mended = modelfmt.read_profile(open(bup, "rb").read())
    if not mended["at_end"] or len(mended["history"]) != readable:
        cases.fail("the recovery put a whole copy of what was read in place: %d versions" % len(mended["history"]))


def slow_downloads(peers, cases):
    """"Download All" over a data channel of 40 kB/s, with the user's keys and clicks in the
    middle of it; afterwards the server must have seen one log-on, every file fetched once
    and the log-off only after the last of them."""
    home = peers.path("home4")
    for name in ("Slow1", "Slow2", "Slow3"):
        os.makedirs(os.path.join(home, name))
    log = peers.path("cmd4.log")
    peers.pyftpd(ADDR4, home, USER, PASSWORD, log=log, throttle=40000)
    pf = peers.path("pf4")
    os.makedirs(pf)
    cases.run("keys and clicks during Download All", "UpdateProfiles.NothingStartsOrClosesWhileAnOperationRuns",
         QV_HOST=ADDR4, QV_SERVER_HOME=wine_path(home), QV_PF=wine_path(pf))
    c = [l.rstrip("\n") for l in open(log)]
    retrs = [i for i, l in enumerate(c) if l.startswith("RETR")]
    quits = [i for i, l in enumerate(c) if l.startswith("QUIT")]
    users = [l for l in c if l.startswith("USER")]
    if len(retrs) != 6 or len(users) != 1 or len(quits) != 1 or quits[0] < retrs[-1]:
        cases.fail("slow downloads: expected one log-on, 6 RETR, then QUIT: %s" % c)


if __name__ == "__main__":
    sys.exit(main())
