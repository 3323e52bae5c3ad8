"""End to end: backup sessions of a fixture tree to real FTP servers on
loopback (pyftpdlib with an account, vsftpd anonymous), with the archives
deciphered and checked by unzip, and the failures a user meets."""
import os
import shutil
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import modelfmt  # noqa: E402
import session_e2e as e2e  # noqa: E402
import wineprog  # noqa: E402
from qvremote import exit_status  # noqa: E402
from session_e2e import PROFILE, wine_path  # noqa: E402

args = e2e.qvpeers.driver_args()
failures = []
ADDR = e2e.host("127.0.0.61")
VS_ADDR = e2e.host("127.0.0.62")


def scenario(fn):
    s = e2e.Session(args)
    try:
        print("==", fn.__name__)
        fn(s)
    except Exception as ex:  # a broken scenario is a failure, the others still run
        s.check(False, "%s raised %r" % (fn.__name__, ex))
    finally:
        failures.extend("%s: %s" % (fn.__name__, f) for f in s.failures)
        s.close()


def login(user="alice", password="secret", addr=ADDR):
    return {"QV_HOST": addr, "QV_USER": user, "QV_PASS": password}


def first_run_checks(s, home, level, key, env):
    files, paths = s.standard_tree()
    r = s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=level, QV_KEY=key, **env)
    s.check(r["ok"], "first run completes")
    tags = [t for t, _, _ in r["order"]]
    s.check(len(tags) == len(files), "one version per file (%d)" % len(tags))
    s.check(all(code == 0 for _, code, _ in r["order"]), "every file backed up: %s" % r["order"])
    folder = os.path.join(home, PROFILE)
    on_server = set(os.listdir(folder)) if os.path.isdir(folder) else set()
    s.check(set(tags) <= on_server, "server holds <profile>/<tag> for every file")
    s.check(PROFILE + ".bup" in on_server and "filt.list" in on_server, "server holds the profile and filter copies")
    entries = s.archives_in(folder, level, key)
    expected = {p[3:].replace("\\", "/") for p in paths}
    s.check(set(entries.values()) == expected, "entries are the paths without drive: %s" % entries)
    ok, local = s.history()
    s.check(ok and sorted(local) == sorted(tags), "local history holds exactly the uploaded versions")
    ok, remote = s.history(os.path.join(folder, PROFILE + ".bup"))
    s.check(ok and sorted(remote) == sorted(tags), "server profile copy loads and holds the versions")
    ok, out = s.run("ShowFilters", QV_LIST=wine_path(os.path.join(folder, "filt.list")))
    s.check(ok, "server filter list loads")
    log = s.log_text()
    s.check("Manual Backup session for the profile:    " + PROFILE in log, "summary header in backup.log")
    s.check("  %d out of %d new/changed files were successfully backed up." % (len(files), len(files)) in log,
            "summary count line")
    if env.get("QV_WINDOW"):
        s.check("WINDOW Backing up with Profile '%s'" % PROFILE in r["out"], "the session window ran it")
    else:
        s.check(r["trace"][-1:] == ["Backup Done"], "trace ends with Backup Done")
    return files, paths, tags


def first_run_on_pyftpd(s, key):
    """A pyftpdlib server on ADDR and a first run to it at level 2, checked: its home folder,
    its peer, the login and the versions uploaded."""
    home = os.path.join(s.tmp, "home")
    peer = s.pyftpd(ADDR, home)
    env = login()
    _, _, tags = first_run_checks(s, home, 2, key, env)
    return home, peer, env, tags


def test_pyftpd_runs_and_pruning(s):
    home, _, env, tags = first_run_on_pyftpd(s, "key two")
    # Nothing changed: nothing goes up.
    before = set(os.listdir(os.path.join(home, PROFILE)))
    r = s.session("Backup", QV_LEVEL=2, QV_KEY="key two", **env)
    s.check(r.get("changed") == 0, "second run finds no changed file")
    s.check(set(os.listdir(os.path.join(home, PROFILE))) == before, "second run uploads nothing")
    s.check("  0 out of 0 new/changed files were successfully backed up." in s.log_text(), "and says so")
    # One changed file: exactly one new version.
    s.write("docs\\letter.txt", b"changed content\r\n")
    r = s.session("Backup", QV_LEVEL=2, QV_KEY="key two", **env)
    new = set(os.listdir(os.path.join(home, PROFILE))) - before
    s.check(len(new) == 1 and r.get("changed") == 1, "one changed file uploads one version (%s)" % new)
    # An archive deleted on the server leaves the history at the next run.
    gone = tags[1]
    os.remove(os.path.join(home, PROFILE, gone))
    s.session("Backup", QV_LEVEL=2, QV_KEY="key two", **env)
    ok, local = s.history()
    s.check(ok and gone not in local and len(local) == len(tags), "deleted archive pruned from history")


def test_empty_listing_prunes_nothing(s):
    home, p, env, tags = first_run_on_pyftpd(s, "k")
    s.peers.stop(p)
    s.pyftpd(ADDR, home, script="empty-list")
    s.write("docs\\letter.txt", b"another change\r\n")
    s.session("Backup", QV_LEVEL=2, QV_KEY="k", **env)
    ok, local = s.history()
    s.check(ok and set(tags) <= set(local), "an empty listing prunes nothing (%s)" % local)
    s.check("not checked against the server" in s.log_text(), "the skipped prune is logged")


WARN_PROFILE = "Warning!  The server copy of the profile could not be updated."
WARN_FILTERS = "Warning!  The server copy of the filter list could not be updated."
WARN_DAMAGED = "Warning!  The server copy of the profile was damaged: it is kept as \"%s\" and a mended copy took its place."


def summary_lines(log):
    """The lines of the last summary block after its "Summary:" line."""
    lines = log.split("\r\n")
    at = max(i for i, line in enumerate(lines) if line == "Summary:")
    return lines[at + 1:]


def kept_aside(folder):
    return sorted(n for n in os.listdir(folder) if ".damaged-" in n)


def left_over(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith((".sending", ".replaced")))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def cut_server_copy(folder, first):
    """The server copy cut to half by hand, and an archive of the first run gone from the
    server: only a session that read a whole copy may prune its version."""
    bup = os.path.join(folder, PROFILE + ".bup")
    half = read(bup)[:len(read(bup)) // 2]
    with open(bup, "wb") as f:
        f.write(half)
    os.remove(os.path.join(folder, first[0]))
    return {"damaged": half, "pruned": first[0]}


def leave_copy_unplaced(folder, _):
    """Where a session's last rename did not happen: its whole new copy, under the name it was
    sent under, beside no copy at all. It holds a version (with its archive) that only it
    records, as another computer's session would have sent it."""
    bup = os.path.join(folder, PROFILE + ".bup")
    p = modelfmt.read_profile(read(bup))
    extra = "201901020304050"
    history = p["history"] + [("C:\\other\\only there.txt", 12, 0x4E210000, extra)]
    with open(bup + ".sending", "wb") as f:
        f.write(modelfmt.profile(102, p["description"], p["filters"], history, p["dirs"], p["files"]))
    os.remove(bup)
    with open(os.path.join(folder, extra), "wb") as f:
        f.write(b"an archive")
    return {"extra": extra}


# A backup, then one that meets the fault, then a whole one again. Columns: the faulty session's
# peer script and --cut-bytes, what is done by hand before it, the warning line its summary gives
# (None: none), and whether the server keeps its previous profile copy (else the new one is in
# place).
SERVER_COPY_FAULTS = [
    ("profile copy cut after 50 bytes", "cut-profile-stor", 50, None, WARN_PROFILE, True),
    ("profile copy stored short, said whole", "short-profile-stor", 50, None, WARN_PROFILE, True),
    ("filter list cut after 10 bytes", "cut-filters-stor", 10, None, WARN_FILTERS, False),
    ("rename refused", "refuse-rename", 0, None, WARN_PROFILE, True),
    ("rename over an existing file refused", "refuse-rename-over", 0, None, None, False),
    ("reply lost after the upload", "lose-stor-reply", 0, None, WARN_PROFILE, True),
    ("damaged copy found at the start", "", 0, cut_server_copy, WARN_DAMAGED, False),
    ("a whole copy left unplaced by a session", "", 0, leave_copy_unplaced, None, False),
]


def server_copy_scenarios():
    """One scenario, with its own program folder and server, per row of the table."""
    for row in SERVER_COPY_FAULTS:
        def case(s, row=row):
            server_copy_case(s, *row[1:])
        case.__name__ = "test_server_copy_faults: " + row[0]
        yield case


def server_copy_case(s, script, cut, by_hand, warning, keeps_previous):
    home = os.path.join(s.tmp, "home")
    folder = os.path.join(home, PROFILE)
    bup, filters = os.path.join(folder, PROFILE + ".bup"), os.path.join(folder, "filt.list")
    env = dict(QV_DIRS=s.dos("docs"), QV_LEVEL=2, QV_KEY="k", **login())

    def backup(expected):
        r = s.session("Backup", **env)
        tags = [t for t, _, _ in r["order"]]
        s.check(len(tags) == expected and all(c == 0 for _, c, _ in r["order"]),
                "every file of the session is backed up: %s" % r["order"])
        return r, tags

    def server_history():
        ok, remote = s.history(bup)
        s.check(ok, "the server copy loads whole")
        return set(remote)

    peer = s.pyftpd(ADDR, home)
    s.write("docs\\a.txt", b"first\r\n")
    s.write("docs\\b.txt", b"second\r\n")
    _, first = backup(2)
    previous, previous_filters = read(bup), read(filters)

    s.write("docs\\a.txt", b"first, changed\r\n")
    s.write("docs\\c.txt", b"third\r\n")
    s.peers.stop(peer)
    peer = s.pyftpd(ADDR, home, script=script, cut_bytes=cut)
    made = by_hand(folder, first) if by_hand else {}
    damaged, pruned = made.get("damaged"), made.get("pruned")
    extra = [made["extra"]] if "extra" in made else []
    r, second = backup(2)
    lines = summary_lines(s.log_text())
    aside = kept_aside(folder)
    if warning == WARN_DAMAGED:
        s.check(len(aside) == 1 and read(os.path.join(folder, aside[0])) == damaged,
                "the damaged copy is kept aside, as it was: %s" % aside)
        warning = warning % (aside[0] if aside else "?")
    else:
        s.check(not aside, "nothing is taken for a damaged copy: %s" % aside)
    count = "  2 out of 2 new/changed files were successfully backed up."
    want = [warning, count] if warning else [count]
    s.check(lines[:len(want)] == want, "the summary: %s" % lines[:3])
    s.check(r.get("error") is (warning is not None), "the tray's image: error %s" % r.get("error"))
    if keeps_previous:
        s.check(read(bup) == previous, "the server keeps its previous copy")
    else:
        s.check(server_history() == set(first + second + extra), "the new copy is in place")
    if script == "cut-filters-stor":
        s.check(read(filters) == previous_filters, "the server keeps its previous filter list")
    ok, local = s.history()
    s.check(ok and set(local) == set(first + second + extra), "the local history holds both sessions: %s" % local)

    s.peers.stop(peer)
    s.pyftpd(ADDR, home)
    s.write("docs\\b.txt", b"second, changed\r\n")
    _, third = backup(1)
    lines = summary_lines(s.log_text())
    s.check(lines[:1] == ["  1 out of 1 new/changed files were successfully backed up."],
            "the whole session's summary has no warning: %s" % lines[:2])
    every = set(first + second + third + extra) - {pruned}
    s.check(server_history() == every, "the server copy holds every version")
    ok, local = s.history()
    s.check(ok and set(local) == every, "the local history: %s" % local)
    s.check(not left_over(folder), "nothing is left under the sending or replaced names: %s" % left_over(folder))
    s.check(kept_aside(folder) == aside, "a damaged copy kept aside stays: %s" % kept_aside(folder))
    ok, _ = s.run("ShowFilters", QV_LIST=wine_path(filters))
    s.check(ok, "the server filter list loads")


def test_damaged_server_copy_is_kept(s):
    home, _, env, tags = first_run_on_pyftpd(s, "k")
    bup = os.path.join(home, PROFILE, PROFILE + ".bup")
    # Cut into the list of single files at its end: the history before it stays whole.
    damaged = open(bup, "rb").read()[:-3]
    open(bup, "wb").write(damaged)
    # Another machine with a profile of the same name and a file of its own.
    os.remove(os.path.join(s.pf, PROFILE + ".bup"))
    other = s.write("other\\new.txt", b"from the other machine\r\n")
    r = s.session("Backup", QV_FILES=other, QV_LEVEL=2, QV_KEY="k", **env)
    s.check([c for _, c, _ in r["order"]] == [0], "the other machine's file is backed up: %s" % r["order"])
    s.check(r["order"] and os.path.exists(os.path.join(home, PROFILE, r["order"][0][0])), "its version uploaded")
    aside = kept_aside(os.path.join(home, PROFILE))
    s.check(len(aside) == 1 and read(os.path.join(home, PROFILE, aside[0])) == damaged,
            "the damaged server copy is kept aside as it was: %s" % aside)
    ok, remote = s.history(bup)
    s.check(ok and set(tags) | {r["order"][0][0]} <= set(remote),
            "the merged copy in its place holds what was read and the new version: %s" % remote)
    ok, local = s.history()
    s.check(ok and set(tags) <= set(local), "the versions read from the damaged copy are merged: %s" % local)
    s.check("could not be read whole" in s.log_text(), "why is logged")
    s.check(summary_lines(s.log_text())[:1] == [WARN_DAMAGED % (aside[0] if aside else "?")], "and summed up")


def test_quit_during_a_run_ends_it_without_spinning(s):
    home = os.path.join(s.tmp, "home")
    s.pyftpd(ADDR, home)
    paths = [s.write("q\\small%d.txt" % i, b"small\r\n" * 100) for i in range(2)]
    # Big enough to keep the worker busy for seconds after the program ends.
    paths.insert(1, s.write("q\\huge.bin", os.urandom(160 * 1024 * 1024)))
    r = s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=2, QV_KEY="k", QV_QUIT_AT_MS=2500, **login())
    s.check(r["ok"], "the run ends and returns")
    times = [l.split() for l in r["out"].splitlines() if l.startswith("GUICPU ")]
    cpu, wall = (int(times[0][1]), int(times[0][3])) if times else (0, 0)
    print("GUI thread: %d ms of processor time in %d ms" % (cpu, wall))
    s.check(times and cpu * 10 < wall, "the window's thread did not spin while the worker finished (%d of %d ms)"
            % (cpu, wall))
    s.check("Warning!  Process aborted by user." in s.log_text(), "the ending program aborted the session")


def test_levels_zero_and_one(s):
    for level in (0, 1):
        home = os.path.join(s.tmp, "home%d" % level)
        p = s.pyftpd(ADDR, home)
        shutil.rmtree(s.pf + "_x", ignore_errors=True)
        for f in os.listdir(s.pf):
            if f.endswith(".bup"):
                os.remove(os.path.join(s.pf, f))
        first_run_checks(s, home, level, "level key", login())
        s.peers.stop(p)


def test_failures(s):
    home = os.path.join(s.tmp, "home")
    files, paths = s.standard_tree()
    # A file held open without sharing by another program.
    p = s.pyftpd(ADDR, home)
    held = s.dos("docs\\letter.txt")
    holder = s.hold_open(held, 20000)
    r = s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=2, **login())
    s.release(holder)
    codes = {path: code for _, code, path in r["order"]}
    s.check(codes.get(held) == 4, "held file is bsFileInUse (%s)" % codes)
    s.check("-- File inaccessable - possibly in use." in s.log_text(), "its reason line")
    s.peers.stop(p)
    # The server refusing STOR.
    for f in os.listdir(s.pf):
        if f.endswith(".bup"):
            os.remove(os.path.join(s.pf, f))
    p = s.pyftpd(ADDR, home, script="refuse-stor")
    r = s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=2, **login())
    s.check(r["order"] and all(code == 128 for _, code, _ in r["order"]), "refused STOR: bsUploadFailed")
    s.check(r.get("error") is True, "error flag set")
    ok, local = s.history()
    s.check(ok and not set(r["status"]) & set(local), "nothing of this run recorded")
    s.check("The profile \"%s\" and its filter list could not be sent to the server: " % PROFILE in s.log_text(),
            "the refused profile copy is logged")
    s.peers.stop(p)
    # 425 on every STOR: a bounded number of attempts, then the next file.
    log = os.path.join(s.tmp, "stor.log")
    p = s.pyftpd(ADDR, home, script="stor425-archives", log=log)
    r = s.session("Backup", QV_FILES=";".join(paths[:2]), QV_LEVEL=2, **login())
    stors = [l for l in open(log).read().splitlines() if l.startswith("STOR") and "Docs/2" in l.replace("\\", "/")]
    n = len(r["order"])
    s.check(r["ok"] and n and all(c == 128 for _, c, _ in r["order"]), "425 ends as bsUploadFailed: %s" % r["order"])
    s.check(len(stors) == n * 4, "each version tried exactly 4 times (%d STOR for %d)" % (len(stors), n))
    s.peers.stop(p)
    # A refused log-on.
    p = s.pyftpd(ADDR, home)
    r = s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=2, **login(password="wrong"))
    s.check(r["order"] and all(code == 1 for _, code, _ in r["order"]), "refused log-on: nothing processed")
    log = s.log_text()
    s.check("Error:  Could not connect to Quorvel.\r\nThe account was being accessed from another machine." in log,
            "refused log-on summary")
    s.check("-- Process aborted." in log, "files listed as aborted")
    s.peers.stop(p)


def test_a_full_disk_while_enciphering_leaves_no_partial_archive(s):
    # 12 MB to encipher where no file may grow beyond 4 MB: the write fails
    # part-way, as on a full disk.
    src = os.path.join(s.pf, "in.zip")
    with open(src, "wb") as f:
        f.write(os.urandom(12 << 20))
    ok, out = s.run("Encipher", file_limit=4 << 20, QV_IN=wine_path(src))
    s.check(ok and "ENCIPHERED 0 STAGING 0 QUEUED 0" in out, "fails and leaves nothing: %s" % out[-300:])
    ok, out = s.run("Encipher", QV_IN=wine_path(src))
    s.check(ok and "ENCIPHERED 1 STAGING 0 QUEUED 1" in out, "the same file with room: %s" % out[-300:])


def test_abort_mid_upload(s):
    home = os.path.join(s.tmp, "home")
    s.pyftpd(ADDR, home, throttle=200000)
    paths = [s.write("big\\f%d.bin" % i, os.urandom(600000)) for i in range(3)]
    r = s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=2, QV_ABORT_AFTER=0, **login())
    s.check(r["ok"], "aborted session ends cleanly")
    s.check("Warning!  Process aborted by user." in s.log_text(), "abort warning")
    s.check(r.get("error") is True, "error flag")
    s.check("Backup Done" not in r["trace"], "no Backup Done after abort")
    s.check(not os.listdir(os.path.join(s.pf, "temp")), "queue emptied")


def test_the_end_of_the_windows_session_records_what_was_sent(s):
    # Through the session window, as the program shows it; the end comes while the second
    # archive is still on its way to a slow server.
    home = os.path.join(s.tmp, "home")
    s.pyftpd(ADDR, home, throttle=200000)
    paths = [s.write("big\\f%d.bin" % i, os.urandom(600000)) for i in range(3)]
    r = s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=2, QV_WINDOW=1, QV_ENDSESSION_AFTER=1, **login())
    s.check(r["ok"], "the run ends and returns")
    at_end = [l.split() for l in r["out"].splitlines() if l.startswith("AT END ")]
    s.check(at_end == [["AT", "END", "HISTORY", "1", "SUMMARY", "1"]],
            "when WM_ENDSESSION returns, the uploaded version is in the saved profile and the summary "
            "in backup.log: %s" % at_end)
    held = sorted(n for n in os.listdir(os.path.join(home, PROFILE)) if n.isdigit())
    ok, local = s.history()
    s.check(ok and len(local) == 1 and set(local) <= set(held),
            "the history holds the version sent whole: %s, the server %s" % (local, held))
    log = s.log_text()
    s.check(log.count("Warning!  Process cut short by the end of the Windows session.") == 1
            and "aborted by user" not in log and log.count("=" * 51) == 2,
            "one summary, saying the run was cut short: %s" % log[-800:])
    s.check("  1 out of 3 new/changed files were successfully backed up." in log, "its count")
    s.check(r.get("error") is True, "the window reports a problem")


def test_a_run_stopped_early_lists_what_it_never_reached(s):
    # Three archives for a slow server, the run stopped while the second is on its way, seconds
    # after the worker queued the third: the first is backed up, the second failed to go up, the
    # third was never reached. Whoever stopped it is named where the transfer was cut off.
    home = os.path.join(s.tmp, "home")
    s.pyftpd(ADDR, home, throttle=200000)
    paths = [s.write("slow\\f%d.bin" % i, os.urandom(600000)) for i in range(3)]
    rows = (("Abort", dict(QV_ABORT_AFTER=1), "160  Aborted by the user", "Warning!  Process aborted by user."),
            ("the end of the Windows session", dict(QV_WINDOW=1, QV_ENDSESSION_AFTER=1),
             "160  Aborted as the Windows session ends",
             "Warning!  Process cut short by the end of the Windows session."))
    for what, env, cut_off, warning in rows:
        for leftover in (os.path.join(s.pf, PROFILE + ".bup"), os.path.join(s.pf, "backup.log")):
            if os.path.exists(leftover):
                os.remove(leftover)
        shutil.rmtree(os.path.join(home, PROFILE), ignore_errors=True)
        r = s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=2, QV_KEY="k", **dict(env, **login()))
        log = s.log_text()
        order = r["order"]
        s.check(r["ok"] and [c for _, c, _ in order] == [0, 128, 1],
                "%s: sent, failed to go up, never reached: %s" % (what, order))
        if len(order) == 3:
            s.check(order[1][2] + "\r\n-- File not able to be uploaded.\r\n" in log
                    and order[2][2] + "\r\n-- Process aborted.\r\n" in log,
                    "%s: each with its reason in the summary: %s" % (what, log[-600:]))
        s.check(warning in log, "%s: the summary's warning %r" % (what, warning))
        lines = log.split("\r\n")
        aborts = [l for l in lines if l.startswith("160  ")]
        s.check(aborts and set(aborts) == {cut_off}, "%s: the transfers cut off are logged as %r: %s"
                % (what, cut_off, aborts))


def test_vsftpd(s):
    root = os.path.join(s.tmp, "anon")
    s.vsftpd(VS_ADDR, root)
    env = dict(login("anonymous", "guest@", VS_ADDR), QV_WINDOW=1)
    _, _, tags = first_run_checks(s, root, 2, "vs key", env)
    # A second run: its copies take the place of the first run's by the server's own rename.
    s.write("docs\\letter.txt", b"changed on the way to vsftpd\r\n")
    r = s.session("Backup", QV_LEVEL=2, QV_KEY="vs key", **env)
    folder = os.path.join(root, PROFILE)
    s.check(r.get("error") is False and summary_lines(s.log_text())[:1] ==
            ["  1 out of 1 new/changed files were successfully backed up."], "the second run went well")
    ok, remote = s.history(os.path.join(folder, PROFILE + ".bup"))
    s.check(ok and set(remote) == set(tags) | set(r["status"]), "the server copy holds both runs: %s" % remote)
    s.check(not left_over(folder), "nothing left beside the copies: %s" % left_over(folder))


NOT_STORABLE = "-- Name cannot be stored (characters outside the system's code page)."


def test_names_outside_the_code_page(s):
    # Wine's ANSI code page here is 1252: "\u00e9" is in it; Japanese letters and an "a" with a
    # macron are not (the system's own look-alike for the latter is the plain "a" of a.txt).
    home = os.path.join(s.tmp, "home")
    s.pyftpd(ADDR, home)
    kept = {"plain.txt": b"plain\r\n", "caf\u00e9.txt": b"in the code page\r\n", "a.txt": b"the real a\r\n"}
    for name, data in kept.items():
        s.write("uni\\" + name, data)
    outside = wineprog.OUTSIDE_CODE_PAGE
    s.write("uni\\" + outside["japanese"], b"a name of Japanese letters\r\n")
    s.write("uni\\" + outside["macron"], b"an a with a macron, longer than the real a\r\n")
    s.write("uni\\" + outside["e macron"], b"an e with a macron: the same marked name\r\n")
    s.write("uni\\" + outside["in folder"].replace("/", "\\"), b"below a folder of such a name\r\n")
    r = s.session("Backup", QV_DIRS=s.dos("uni"), QV_LEVEL=2, QV_KEY="k", **login())
    s.check("ACP 1252" in r["out"], "the test's premise: the ANSI code page is 1252")
    # The driver prints paths in the code page; the "\u00e9" arrives here as a replacement.
    codes = sorted((path, code) for _, code, path in r["order"])
    want = sorted([(s.dos("uni\\plain.txt"), 0), (s.dos("uni\\caf\ufffd.txt"), 0), (s.dos("uni\\a.txt"), 0),
                   (s.dos("uni\\???.txt"), 64), (s.dos("uni\\?.txt"), 64), (s.dos("uni\\?.txt"), 64),
                   (s.dos("uni\\??"), 64)])
    s.check(codes == want, "each name kept or refused as such, both macron names: %s" % codes)
    s.check(r.get("error") is True, "the problem is reported")
    log = s.log_text()
    for path, times in ((s.dos("uni\\???.txt"), 1), (s.dos("uni\\?.txt"), 2), (s.dos("uni\\??"), 1)):
        s.check(log.count(path + "\r\n" + NOT_STORABLE + "\r\n") == times,
                "%s listed with its reason %d time(s)" % (path, times))
    s.check("-- File inaccessable - possibly in use." not in log, "no file is said to be in use")
    s.check("  3 out of 7 new/changed files were successfully backed up." in log, "count line")
    # Every other file went up whole, under its own name; a.txt with its own content.
    tags = [tag for tag, code, _ in r["order"] if code == 0]
    work_out = s.decipher([os.path.join(home, PROFILE, tag) for tag in tags], 2, "k")
    stored = {}
    for tag in tags:
        with zipfile.ZipFile(os.path.join(work_out, tag + ".zip")) as z:
            s.check(z.testzip() is None, "archive %s is sound" % tag)
            for info in z.infolist():
                stored[info.filename] = z.read(info)
    s.check(stored == {"uni/" + name: data for name, data in kept.items()}, "archives: %s" % stored)
    ok, local = s.history()
    s.check(ok and sorted(local) == sorted(tags), "the history holds the three versions")


def test_a_merged_copy_that_cannot_be_written_is_logged(s):
    # A folder where the merged server copy of the profile is written: nothing can be sent.
    home = os.path.join(s.tmp, "home")
    s.pyftpd(ADDR, home)
    os.makedirs(os.path.join(s.pf, "temp", "sProfName.bup"))
    path = s.write("docs\\one.txt", b"one\r\n")
    r = s.session("Backup", QV_FILES=path, QV_LEVEL=2, QV_KEY="k", **login())
    s.check([c for _, c, _ in r["order"]] == [0], "the file itself is backed up: %s" % r["order"])
    s.check("The merged copy of the profile \"Docs\" could not be written (" in s.log_text(),
            "the unsent copy is logged")
    s.check(not os.path.exists(os.path.join(home, PROFILE, PROFILE + ".bup")), "and nothing was sent")


for t in (test_pyftpd_runs_and_pruning, test_empty_listing_prunes_nothing, test_damaged_server_copy_is_kept,
          *server_copy_scenarios(),
          test_quit_during_a_run_ends_it_without_spinning, test_levels_zero_and_one,
          test_failures, test_a_full_disk_while_enciphering_leaves_no_partial_archive, test_abort_mid_upload,
          test_names_outside_the_code_page, test_a_merged_copy_that_cannot_be_written_is_logged,
          test_the_end_of_the_windows_session_records_what_was_sent,
          test_a_run_stopped_early_lists_what_it_never_reached, test_vsftpd):
    # QV_ONLY=name runs the scenarios whose names hold it, while mending them.
    if os.environ.get("QV_ONLY", t.__name__) in t.__name__:
        scenario(t)

sys.exit(exit_status(failures, "all backup scenarios passed"))
