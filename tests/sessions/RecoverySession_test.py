"""End to end: back up a fixture tree, then bring versions back with the
recovery session from real FTP servers on loopback, and check the restored
bytes, times and attributes, the restore folders and the failure cases."""
import os
import shutil
import stat
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import session_e2e as e2e  # noqa: E402
from session_e2e import PROFILE, wine_path  # noqa: E402
import modelfmt  # noqa: E402
from qvremote import exit_status  # noqa: E402

args = e2e.qvpeers.driver_args()
failures = []
ADDR = e2e.host("127.0.0.71")
VS_ADDR = e2e.host("127.0.0.72")
LOGIN = {"QV_HOST": ADDR, "QV_USER": "bob", "QV_PASS": "pw"}


def scenario(fn):
    s = e2e.Session(args)
    try:
        print("==", fn.__name__)
        fn(s)
    except Exception as ex:
        s.check(False, "%s raised %r" % (fn.__name__, ex))
    finally:
        failures.extend("%s: %s" % (fn.__name__, f) for f in s.failures)
        s.close()


def snapshot(path):
    st = os.stat(path)
    return open(path, "rb").read(), int(st.st_mtime) // 2, bool(st.st_mode & stat.S_IWUSR)


def backed_up(s, level, key, env=LOGIN, home=None):
    home = home or os.path.join(s.tmp, "home")
    if env is LOGIN:
        s.pyftpd(ADDR, home, user="bob", password="pw")
    files, paths = s.standard_tree()
    originals = {rel: snapshot(s.drive(rel)) for rel in files}
    r = s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=level, QV_KEY=key, **env)
    s.check(all(c == 0 for _, c, _ in r["order"]), "backup before recovery: %s" % r["order"])
    tags = {path: tag for tag, _, path in r["order"]}
    return home, files, originals, tags


def spoil(s, files):
    for rel in files:
        p = s.drive(rel)
        os.chmod(p, 0o644)
        with open(p, "wb") as f:
            f.write(b"spoiled")


def test_round_trip_each_level(s):
    for level in (0, 1, 2):
        home = os.path.join(s.tmp, "home%d" % level)
        for f in os.listdir(s.pf):
            if f.endswith(".bup"):
                os.remove(os.path.join(s.pf, f))
        p = s.pyftpd(ADDR, home, user="bob", password="pw")
        _, files, originals, tags = backed_up(s, level, "round trip", env={**LOGIN}, home=home)
        spoil(s, files)
        r = s.session("Recover", QV_LEVEL=level, QV_KEY="round trip", **LOGIN)
        s.check(r["order"] and all(c == 0 for _, c, _ in r["order"]), "level %d: all rsOk %s" % (level, r["order"]))
        for rel in files:
            s.check(snapshot(s.drive(rel)) == originals[rel], "level %d: %s bytes, time, attributes" % (level, rel))
        s.check(r["trace"][-1:] == ["Recovery Done"], "Recovery Done")
        s.check(not os.listdir(os.path.join(s.pf, "Archives")), "Archives emptied")
        s.peers.stop(p)


def test_alternate_folder_keeps_older_copies(s):
    home, files, originals, tags = backed_up(s, 2, "k")
    alt = s.dos("alt")
    want = tags[s.dos("docs\\letter.txt")]
    for n in range(2):
        r = s.session("Recover", QV_LEVEL=2, QV_KEY="k", QV_ALT=alt, QV_VERSIONS=want, **LOGIN)
        s.check(r["status"].get(want) == 0, "alternate restore %d ok (%s)" % (n, r["order"]))
    folder = s.drive("alt\\docs")
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    s.check(names == ["letter.000", "letter.txt"], "path less drive below the alternate folder: %s" % names)
    s.check(open(os.path.join(folder, "letter.txt"), "rb").read() == originals["docs\\letter.txt"][0], "bytes")
    r = s.session("Recover", QV_LEVEL=2, QV_KEY="k", QV_ALT=alt, QV_VERSIONS=want, **LOGIN)
    s.check(sorted(os.listdir(folder)) == ["letter.000", "letter.001", "letter.txt"], "second older copy .001")
    root = tags[s.dos("root.txt")]
    s.session("Recover", QV_LEVEL=2, QV_KEY="k", QV_ALT=alt, QV_VERSIONS=root, **LOGIN)
    s.check(os.path.exists(s.drive("alt\\root.txt")), "a root file lands directly in the alternate folder")


def test_fallback_when_the_drive_is_gone(s):
    home, files, originals, tags = backed_up(s, 2, "k")
    want = tags[s.dos("docs\\data.bin")]
    gone = s.drive_target + ".gone"
    os.rename(s.drive_target, gone)
    try:
        r = s.session("Recover", QV_LEVEL=2, QV_KEY="k", QV_VERSIONS=want, **LOGIN)
    finally:
        os.rename(gone, s.drive_target)
    s.check(r["status"].get(want) == 0 and r.get("elsewhere") is True, "restored elsewhere: %s" % r["status"])
    p = os.path.join(s.pf, "Recovered Files", "docs", "data.bin")
    s.check(os.path.exists(p) and open(p, "rb").read() == originals["docs\\data.bin"][0], "fallback folder")
    log = s.log_text()
    s.check("Warning:  One or more of your files was not restored to the " in log, "summary note")
    s.check(r.get("error") is False, "the note is no error")


def test_failures_leave_the_existing_file(s):
    home, files, originals, tags = backed_up(s, 2, "right key")
    target = s.dos("docs\\letter.txt")
    tag = tags[target]
    spoil(s, ["docs\\letter.txt"])
    before = open(s.drive("docs\\letter.txt"), "rb").read()
    r = s.session("Recover", QV_LEVEL=2, QV_KEY="wrong key", QV_VERSIONS=tag, **LOGIN)
    s.check(r["status"].get(tag) in (8, 9), "wrong password fails (%s)" % r["status"])
    s.check(open(s.drive("docs\\letter.txt"), "rb").read() == before, "wrong password leaves the file")
    # A flipped byte in the archive on the server.
    arch = os.path.join(home, PROFILE, tag)
    data = bytearray(open(arch, "rb").read())
    data[len(data) // 2] ^= 0x55
    open(arch, "wb").write(bytes(data))
    r = s.session("Recover", QV_LEVEL=2, QV_KEY="right key", QV_VERSIONS=tag, **LOGIN)
    s.check(r["status"].get(tag) in (8, 9), "corrupted archive fails (%s)" % r["status"])
    s.check(open(s.drive("docs\\letter.txt"), "rb").read() == before, "corrupted archive leaves the file")
    s.check(not [n for n in os.listdir(s.drive("docs")) if n.endswith(".qvtmp")], "no staging file left")
    # A version missing on the server.
    other = tags[s.dos("docs\\data.bin")]
    os.remove(os.path.join(home, PROFILE, other))
    r = s.session("Recover", QV_LEVEL=2, QV_KEY="right key", QV_VERSIONS=other, **LOGIN)
    s.check(r["status"].get(other) == 3, "missing version: rsNotOnServer (%s)" % r["status"])
    s.check("-- File not on server - refer to your CDROM archives." in s.log_text(), "its reason line")


def test_abort_during_downloads(s):
    home = os.path.join(s.tmp, "home")
    s.pyftpd(ADDR, home, user="bob", password="pw", throttle=300000)
    paths = [s.write("big\\f%d.bin" % i, os.urandom(400000)) for i in range(3)]
    s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=2, QV_KEY="k", **LOGIN)
    r = s.session("Recover", QV_LEVEL=2, QV_KEY="k", QV_ABORT_AFTER=0, **LOGIN)
    s.check(r["ok"], "aborted recovery ends cleanly")
    s.check("Warning!  Process aborted by user." in s.log_text(), "abort warning")
    s.check(any(c == 1 for _, c, _ in r["order"]), "versions not reached stay not processed")
    s.check(not os.listdir(os.path.join(s.pf, "Archives")), "Archives emptied")


def test_a_failed_download_does_not_stall_the_rest(s):
    # The data connection breaks in the middle of the second of three versions.
    home = os.path.join(s.tmp, "home")
    s.pyftpd(ADDR, home, user="bob", password="pw", throttle=200000, drop_retr=2)
    paths = [s.write("big\\f%d.bin" % i, os.urandom(600000)) for i in range(3)]
    r = s.session("Backup", QV_FILES=";".join(paths), QV_LEVEL=2, QV_KEY="k", **LOGIN)
    s.check([c for _, c, _ in r["order"]] == [0, 0, 0], "backup of three versions: %s" % r["order"])
    for p in paths:
        os.remove(s.drive(p[3:]))
    # A run that stalls is ended by the "user" after 45 s; one that does not is done long before.
    r = s.session("Recover", QV_LEVEL=2, QV_KEY="k", QV_ABORT_AT_MS=45000, **LOGIN)
    s.check([c for _, c, _ in r["order"]] == [0, 18, 0], "the broken one fails, the others are recovered: %s"
            % r["order"])
    log = s.log_text()
    s.check("Warning!  Process aborted by user." not in log, "the run ended by itself")
    s.check("-- File not able to be downloaded." in log, "the failed version's reason line")
    for tag, c, path in r["order"]:
        s.check(os.path.exists(s.drive(path[3:])) == (c == 0), "restored exactly the recovered ones: %s" % path)
    s.check(not os.listdir(os.path.join(s.pf, "Archives")), "Archives emptied")


def test_a_version_name_from_the_server_copy_never_becomes_a_path(s):
    home = os.path.join(s.tmp, "home")
    log = os.path.join(s.tmp, "ftp.log")
    s.pyftpd(ADDR, home, user="bob", password="pw", log=log)
    _, files, originals, tags = backed_up(s, 2, "k", env=dict(LOGIN), home=home)
    # Another machine's copy of the profile names a version "..\planted"; the
    # server lists a file of that name, and the path it leads to holds one.
    folder = os.path.join(home, PROFILE)
    bup = os.path.join(folder, PROFILE + ".bup")
    p = modelfmt.read_profile(open(bup, "rb").read())
    bad = "..\\planted"
    p["history"].append((s.dos("docs\\planted.txt"), 7, modelfmt.dos_time(2003, 5, 17), bad))
    with open(bup, "wb") as f:
        f.write(modelfmt.profile(int(p["tag"][10:13]), p["description"], p["filters"], p["history"], p["dirs"],
                                 p["files"]))
    for where in (os.path.join(folder, bad), os.path.join(home, "planted")):
        with open(where, "wb") as f:
            f.write(b"planted")
    good = tags[s.dos("docs\\letter.txt")]
    r = s.session("Recover", QV_LEVEL=2, QV_KEY="k", QV_VERSIONS=good, **LOGIN)
    s.check(r["status"].get(good) == 0, "the session that merges the copy recovers (%s)" % r["status"])
    ok, local = s.history()
    s.check(ok and bad in local, "the name arrived in the local history: %s" % local)
    # The user chooses it.
    r = s.session("Recover", QV_LEVEL=2, QV_KEY="k", QV_VERSIONS=bad, **LOGIN)
    s.check(r["ok"] and r["status"].get(bad) == 18, "refused as a failed download (%s)" % r["status"])
    s.check(not os.path.exists(os.path.join(s.pf, "planted")), "nothing written outside Archives")
    retrs = [l for l in open(log).read().splitlines() if l.startswith("RETR") and "planted" in l]
    s.check(not retrs, "nothing asked of the server for it: %s" % retrs)
    s.check('Recovery: refused the version name "..\\planted".' in s.log_text(), "the refusal is logged")


PATH_REFUSED = "-- Path refused (it could lead outside the folder it is restored to)."
NO_FOLDER = "-- Folder to restore to could not be created."


def test_a_refused_path_and_a_folder_that_cannot_be_made_say_so(s):
    _, files, originals, tags = backed_up(s, 2, "k")
    # The local profile names one version by a path that climbs out of its folder; the
    # alternate folder lies below a file, so the other version's folder cannot be made.
    letter, data = tags[s.dos("docs\\letter.txt")], tags[s.dos("docs\\data.bin")]
    bup = os.path.join(s.pf, PROFILE + ".bup")
    p = modelfmt.read_profile(open(bup, "rb").read())
    climbing = s.dos("docs\\..\\..\\escape.txt")
    p["history"] = [(climbing if tag == letter else path, size, time, tag) for path, size, time, tag in p["history"]]
    with open(bup, "wb") as f:
        f.write(modelfmt.profile(int(p["tag"][10:13]), p["description"], p["filters"], p["history"], p["dirs"],
                                 p["files"]))
    s.write("blocked", b"a file where the alternate folder would go")
    r = s.session("Recover", QV_LEVEL=2, QV_KEY="k", QV_ALT=s.dos("blocked\\inner"),
                  QV_VERSIONS=";".join((letter, data)), **LOGIN)
    s.check(r["ok"] and r["status"].get(letter) == 32 and r["status"].get(data) == 64,
            "refused path and folder not made: %s" % r["status"])
    log = s.log_text()
    s.check(climbing + "\r\n" + PATH_REFUSED + "\r\n" in log, "the refused path's reason line")
    s.check(s.dos("docs\\data.bin") + "\r\n" + NO_FOLDER + "\r\n" in log, "the folder's reason line")
    s.check("-- File decompression failed." not in log, "neither is said to have failed decompression")
    s.check("  0 out of 2 new/changed files were successfully recovered." in log, "count line")
    s.check(open(s.drive("blocked"), "rb").read().startswith(b"a file where"), "the file in the way is kept")


def recover_with_a_held_file(s, name, tag, abort_at_ms):
    """Recovers the version tag while another program holds Archives\\name open, with Abort
    pressed abort_at_ms after the start; whether the file was held all through the run too."""
    held = os.path.join(s.pf, "Archives", name)
    os.makedirs(os.path.dirname(held))
    with open(held, "wb") as f:
        f.write(b"held")
    holder = s.hold_open(wine_path(held), 150000)
    try:
        r = s.session("Recover", QV_LEVEL=2, QV_KEY="k", QV_VERSIONS=tag, QV_ABORT_AT_MS=abort_at_ms, timeout=120,
                      **LOGIN)
        return r, holder.poll() is None
    finally:
        s.release(holder)


def test_abort_during_the_wait_for_the_archives(s):
    _, files, originals, tags = backed_up(s, 2, "k")
    tag = tags[s.dos("docs\\letter.txt")]
    # Another program holds that version's place in Archives: its download
    # cannot write it and the worker waits for it to come free, so the run
    # sits in its wait for Archives to empty until the user presses Abort.
    # A wait that Abort cannot end outlasts the holder and never ends.
    r, still_held = recover_with_a_held_file(s, tag, tag, 15000)
    s.check(r["ok"], "the aborted run ends cleanly")
    # Its download had failed, so the Abort came during the wait.
    s.check(r["status"].get(tag) == 18, "the download was tried before the Abort (%s)" % r["status"])
    wall = [int(l.split()[3]) for l in r["out"].splitlines() if l.startswith("GUICPU ")]
    s.check(still_held and wall and wall[0] < 60000, "Abort ended the wait, not the file coming free (%s ms)" % wall)
    s.check("Warning!  Process aborted by user." in s.log_text(), "abort warning")


def last_summary(log):
    """The count line and the "Files Recovered:" lines of the last summary block."""
    block = log.rsplit("Summary:\r\n", 1)[-1].split("\r\n")
    count = next((l for l in block if " out of " in l), None)
    at = block.index("Files Recovered:") if "Files Recovered:" in block else len(block)
    return count, [l for l in block[at + 1:] if l]


def test_chosen_versions_of_one_file(s):
    # Two backups of one file give two versions; the user ticks one, or both in either order,
    # and restores them to the original folders or to an alternate one.
    s.pyftpd(ADDR, os.path.join(s.tmp, "home"), user="bob", password="pw")
    older, newer = b"the first version\r\n" * 20, b"the second version, a little longer\r\n" * 20
    tags = []
    for data in (older, newer):
        path = s.write("vers\\f.txt", data)
        r = s.session("Backup", QV_FILES=path, QV_LEVEL=2, QV_KEY="k", **LOGIN)
        s.check([c for _, c, _ in r["order"]] == [0], "backup of the version: %s" % r["order"])
        tags += [t for t, _, _ in r["order"]]
    if not s.check(len(tags) == 2 and tags[0] < tags[1], "two versions, the second newer: %s" % tags):
        return
    old, new = tags
    alt_folder = s.drive("alt\\vers")
    cases = [
        # mode, ticked in this order, what the folder then holds
        ("original", [old], {"f.txt": older}),
        ("original", [new], {"f.txt": newer}),
        ("original", [old, new], {"f.txt": newer, "f.000": older}),
        ("original", [new, old], {"f.txt": newer, "f.000": older}),
        ("alternate", [old], {"f.txt": older}),
        ("alternate", [new], {"f.txt": newer}),
        # Both kept; which one holds the plain name follows the order they were restored in.
        ("alternate", [old, new], {"f.txt", "f.000"}),
        ("alternate", [new, old], {"f.txt", "f.000"}),
    ]
    for mode, ticked, want in cases:
        label = "%s, ticked %s" % (mode, ["older" if t == old else "newer" for t in ticked])
        for folder in ("vers", "alt"):
            shutil.rmtree(s.drive(folder), ignore_errors=True)
        s.write("vers\\f.txt", b"the file as it is today")
        env = dict(LOGIN, QV_ALT=s.dos("alt")) if mode == "alternate" else dict(LOGIN)
        r = s.session("Recover", QV_LEVEL=2, QV_KEY="k", QV_VERSIONS=";".join(ticked), **env)
        s.check(r["ok"] and [c for _, c, _ in r["order"]] == [0] * len(ticked), "%s: restored %s" % (label, r["order"]))
        folder = s.drive("vers") if mode == "original" else alt_folder
        names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        held = {n: open(os.path.join(folder, n), "rb").read() for n in names}
        if isinstance(want, dict):
            s.check(held == want, "%s: the folder holds %s" % (label, {n: d[:20] for n, d in held.items()}))
        else:
            s.check(sorted(held) == sorted(want) and sorted(held.values()) == sorted([older, newer]),
                    "%s: both versions kept: %s" % (label, {n: d[:20] for n, d in held.items()}))
        count, recovered = last_summary(s.log_text())
        n = len(ticked)
        s.check(count == "  %d out of %d new/changed files were successfully recovered." % (n, n),
                "%s: count line %r" % (label, count))
        s.check(recovered == [s.dos("vers\\f.txt")], "%s: the path listed once: %s" % (label, recovered))


def test_a_held_stray_in_archives_does_not_hold_the_session(s):
    _, files, originals, tags = backed_up(s, 2, "k")
    tag = tags[s.dos("docs\\letter.txt")]
    spoil(s, ["docs\\letter.txt"])
    # Another program holds a file of the Archives folder that looks like a version nobody
    # chose: neither the start nor the worker can remove it.
    # A run that waits on the stray is ended by the "user" after 60 s.
    r, still_held = recover_with_a_held_file(s, "202601010000000", tag, 60000)
    s.check(still_held, "the stray was held all through the run")
    s.check(r["ok"] and r["status"].get(tag) == 0, "the chosen version restored: %s" % r["status"])
    s.check(open(s.drive("docs\\letter.txt"), "rb").read() == originals["docs\\letter.txt"][0], "its bytes")
    log = s.log_text()
    s.check('Recovery: ignored "202601010000000" in the Archives folder' in log, "the stray is logged")
    s.check("Warning!  Process aborted by user." not in log, "the run ended by itself")
    s.check("  1 out of 1 new/changed files were successfully recovered." in log, "its success summary")
    s.check(r["trace"][-1:] == ["Recovery Done"], "Recovery Done: %s" % r["trace"][-3:])


def test_vsftpd_round_trip(s):
    root = os.path.join(s.tmp, "anon")
    s.vsftpd(VS_ADDR, root)
    env = {"QV_HOST": VS_ADDR, "QV_USER": "anonymous", "QV_PASS": "guest@"}
    _, files, originals, tags = backed_up(s, 1, "vs", env=env, home=root)
    spoil(s, files)
    r = s.session("Recover", QV_LEVEL=1, QV_KEY="vs", QV_WINDOW=1, **env)
    s.check("WINDOW Recovering files from Profile '%s'" % PROFILE in r["out"], "the session window ran it")
    s.check(r["order"] and all(c == 0 for _, c, _ in r["order"]), "vsftpd: all rsOk %s" % r["order"])
    for rel in files:
        s.check(snapshot(s.drive(rel)) == originals[rel], "vsftpd: %s restored" % rel)


for t in (test_round_trip_each_level, test_alternate_folder_keeps_older_copies, test_fallback_when_the_drive_is_gone,
          test_failures_leave_the_existing_file, test_abort_during_downloads,
          test_a_failed_download_does_not_stall_the_rest,
          test_a_version_name_from_the_server_copy_never_becomes_a_path,
          test_a_refused_path_and_a_folder_that_cannot_be_made_say_so,
          test_abort_during_the_wait_for_the_archives, test_chosen_versions_of_one_file,
          test_a_held_stray_in_archives_does_not_hold_the_session, test_vsftpd_round_trip):
    scenario(t)

sys.exit(exit_status(failures, "all recovery scenarios passed"))
