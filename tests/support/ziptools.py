"""Checks an archive with the standard tools a user may open it with:
unzip -t, 7z t and Python's zipfile.testzip(), each without a warning."""
import subprocess
import warnings
import zipfile


def problems(path):
    """Every complaint of the three tools about the archive; [] when all accept it."""
    found = []
    t = subprocess.run(["unzip", "-t", path], capture_output=True, text=True, errors="replace")
    out = t.stdout + t.stderr
    if t.returncode != 0 or "warning" in out.lower() or "mismatch" in out.lower():
        found.append("unzip -t (%d): %s" % (t.returncode, out[-400:]))
    t = subprocess.run(["7z", "t", path], capture_output=True, text=True, errors="replace")
    out = t.stdout + t.stderr
    if t.returncode != 0 or "Everything is Ok" not in out or "warning" in out.lower():
        found.append("7z t (%d): %s" % (t.returncode, out[-400:]))
    try:
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            with zipfile.ZipFile(path) as z:
                bad = z.testzip()
        if bad is not None:
            found.append("zipfile.testzip(): bad entry %r" % bad)
        for w in seen:
            found.append("zipfile warning: %s" % w.message)
    except Exception as ex:  # noqa: BLE001 - any refusal is a finding
        found.append("zipfile: %r" % ex)
    return found


def names(path):
    """The entry names as a reader decodes them (the OEM page 437, no UTF-8 flag)."""
    with zipfile.ZipFile(path) as z:
        return z.namelist()
