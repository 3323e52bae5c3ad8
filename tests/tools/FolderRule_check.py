"""The rule between the program's folders, checked on every include that
finds a file of the tree ("..." and <...> alike): each unit includes only from
itself and from the units ALLOWED names for it, the list the README gives,
so that every dependency points one way. A sub-folder named in ALLOWED
(platform/net, engine/zip/deflate) is a unit of its own, apart from the
folder above it; a unit named in FACES is seen from outside through that one
header. A source file of a program folder that lies in no unit, and a unit
missing from the tree, are breaches too: the rule would not look at them.
Each breach is named by file and line. First the check is tried on small
trees whose breaches are known, so that a check that finds nothing is one
that looks."""
import argparse
import os
import re
import shutil
import sys
import tempfile

# unit: the units its files may include from (besides its own)
ALLOWED = {
    "platform": (),
    "platform/net": ("platform",),
    "engine/zip/deflate": (),
    "engine/zip": ("engine/zip/deflate", "platform"),
    "engine/cipher": ("platform",),
    "model": ("engine/cipher", "platform"),
    "sessions": ("model", "engine/zip", "engine/cipher", "platform/net", "platform"),
    "ui": ("sessions", "model", "platform"),
}
# unit: the one header through which the others see it
FACES = {"engine/zip/deflate": "engine/zip/deflate/DeflateIO.h"}
# The folders of the program itself; tests/ and bench/ may use any of them.
PROGRAM = sorted({unit.split("/")[0] for unit in ALLOWED})
SOURCES = (".cpp", ".h", ".hpp", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.S)


def unit_of(rel):
    """The unit a path of the tree (with "/") belongs to: the longest unit it lies in; else its
    top folder ("tests/"), or the file itself at the root."""
    units = [u for u in ALLOWED if rel == u or rel.startswith(u + "/")]
    if units:
        return max(units, key=len) + "/"
    top, _, rest = rel.partition("/")
    return top + "/" if rest else top


def resolve(root, including, name, quoted):
    """The included file as the compiler finds it, with "/": a quoted name beside the including
    file first, then below the root (the one include folder of ours); None outside the tree."""
    for base in ((os.path.dirname(including),) if quoted else ()) + (root,):
        path = os.path.normpath(os.path.join(base, name))
        rel = os.path.relpath(path, root)
        if os.path.isfile(path) and not rel.startswith(".."):
            return rel.replace(os.sep, "/")
    return None


def breaches(root):
    found = []
    for unit in sorted(ALLOWED):
        if not os.path.isdir(os.path.join(root, unit)):
            found.append("%s/: a unit of the rule, missing from the tree" % unit)
    for top in PROGRAM:
        for dirpath, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                unit = unit_of(rel)
                if unit.rstrip("/") not in ALLOWED:
                    found.append("%s: lies in no unit of the rule" % rel)
                    continue
                allowed = ALLOWED[unit.rstrip("/")]
                with open(path, encoding="latin-1") as f:
                    # An include inside a block comment is no include; the lines keep their numbers.
                    text = BLOCK_COMMENT.sub(lambda c: "\n" * c.group(0).count("\n"), f.read())
                for number, line in enumerate(text.splitlines(), 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = resolve(root, path, m.group(1) or m.group(2), m.group(1) is not None)
                    if target is None:
                        continue
                    used = unit_of(target)
                    if used == unit:
                        continue
                    if used.rstrip("/") not in allowed:
                        found.append("%s:%d: includes %s; %s may not use %s" % (rel, number, target, unit, used))
                    elif used.rstrip("/") in FACES and target != FACES[used.rstrip("/")]:
                        found.append("%s:%d: includes %s; %s is used only through %s"
                                     % (rel, number, target, used, FACES[used.rstrip("/")]))
    return found


def one_way():
    """The units of ALLOWED in an order where each uses only those before it; None if the table
    holds a cycle."""
    done = []
    while len(done) < len(ALLOWED):
        ready = [u for u in sorted(ALLOWED) if u not in done and all(d in done for d in ALLOWED[u])]
        if not ready:
            return None
        done += ready
    return done


# A small tree: file: text. The breaches the check must name follow it.
FIXTURE = {
    "platform/Base.h": "#pragma once\n",
    "platform/Base.cpp": '#include "model/Doc.h"\n#include "platform/missing.h"\n#include "platform/net/Ftp.h"\n'
                         '#include "Base.h"\n',
    "platform/net/Ftp.h": '#include "platform/Base.h"\n#include <vector>\n#include "Ftp.h"\n',
    "engine/zip/deflate/DeflateIO.h": '#include "Codec.h"\n',
    "engine/zip/deflate/Codec.h": '#include <cstdint>\n#include <platform/Base.h>\n',
    "engine/zip/Kit.h": '#pragma once\n#include "engine/zip/deflate/DeflateIO.h"\n#include "deflate/Codec.h"\n'
                        '#include <deflate/Codec.h>\n',
    "engine/zip/Kit.cpp": '#include "engine/zip/Kit.h"\n#include "Kit.h"\n#include "engine/cipher/Key.h"\n'
                          '#include "platform/net/Ftp.h"\n#include "platform/Base.h"\n',
    "engine/zip/AzMessages.txt": '#include "ui/Form.h"\n',
    "engine/cipher/Key.h": "#pragma once\n",
    "engine/cipher/Key.cpp": '#include "engine/zip/Kit.h"\n#include "model/Doc.h"\n#include "Key.h"\n'
                             '#include "../../platform/Base.h"\n',
    "engine/Loose.cpp": '#include "platform/Base.h"\n',
    "model/Doc.h": "#pragma once\n",
    "model/Doc.cpp": '#include "Doc.h"\n#include "ui/Form.h"\n#include "sessions/Run.h"\n#include "engine/zip/Kit.h"\n'
                     '#include "platform/net/Ftp.h"\n#include "engine/cipher/Key.h"\n#include "platform/Base.h"\n',
    "sessions/Run.h": '#include "engine/zip/Kit.h"\n#include "engine/cipher/Key.h"\n#include "platform/net/Ftp.h"\n'
                      '#include "model/Doc.h"\n#include "platform/Base.h"\n',
    "sessions/Run.cpp": '#include "Run.h"\n#include "ui/Form.h"\n#include "engine/zip/deflate/DeflateIO.h"\n'
                        '#include "tests/support/Fake.h"\n',
    "tests/support/Fake.h": '#include "ui/Form.h"\n#include "engine/zip/deflate/Codec.h"\n',
    "ui/Form.h": "#pragma once\n",
    "ui/Form.cpp": '// #include "engine/zip/Kit.h" said in a comment\n#include <engine/zip/Kit.h>\n'
                   '#include "sessions/Run.h"\n  #  include "engine/zip/Kit.h"\n/*\n#include "engine/zip/Kit.h"\n*/\n'
                   '#include "platform/net/Ftp.h"\n#include "engine/cipher/Key.h"\n',
    "ui/Deep/Page.cpp": '#include "../../engine/zip/Kit.h"\n#include "../Form.h"\n',
    "ui/program/Main.cpp": '#include "ui/Form.h"\n#include "sessions/Run.h"\n#include "model/Doc.h"\n'
                           '#include "platform/Base.h"\n',
}
EXPECTED = [
    "engine/Loose.cpp: lies in no unit of the rule",
    "engine/cipher/Key.cpp:1: includes engine/zip/Kit.h; engine/cipher/ may not use engine/zip/",
    "engine/cipher/Key.cpp:2: includes model/Doc.h; engine/cipher/ may not use model/",
    "engine/zip/Kit.cpp:3: includes engine/cipher/Key.h; engine/zip/ may not use engine/cipher/",
    "engine/zip/Kit.cpp:4: includes platform/net/Ftp.h; engine/zip/ may not use platform/net/",
    "engine/zip/Kit.h:3: includes engine/zip/deflate/Codec.h; engine/zip/deflate/ is used only through "
    "engine/zip/deflate/DeflateIO.h",
    "engine/zip/deflate/Codec.h:2: includes platform/Base.h; engine/zip/deflate/ may not use platform/",
    "model/Doc.cpp:2: includes ui/Form.h; model/ may not use ui/",
    "model/Doc.cpp:3: includes sessions/Run.h; model/ may not use sessions/",
    "model/Doc.cpp:4: includes engine/zip/Kit.h; model/ may not use engine/zip/",
    "model/Doc.cpp:5: includes platform/net/Ftp.h; model/ may not use platform/net/",
    "platform/Base.cpp:1: includes model/Doc.h; platform/ may not use model/",
    "platform/Base.cpp:3: includes platform/net/Ftp.h; platform/ may not use platform/net/",
    "sessions/Run.cpp:2: includes ui/Form.h; sessions/ may not use ui/",
    "sessions/Run.cpp:3: includes engine/zip/deflate/DeflateIO.h; sessions/ may not use engine/zip/deflate/",
    "sessions/Run.cpp:4: includes tests/support/Fake.h; sessions/ may not use tests/",
    "ui/Deep/Page.cpp:1: includes engine/zip/Kit.h; ui/ may not use engine/zip/",
    "ui/Form.cpp:2: includes engine/zip/Kit.h; ui/ may not use engine/zip/",
    "ui/Form.cpp:4: includes engine/zip/Kit.h; ui/ may not use engine/zip/",
    "ui/Form.cpp:8: includes platform/net/Ftp.h; ui/ may not use platform/net/",
    "ui/Form.cpp:9: includes engine/cipher/Key.h; ui/ may not use engine/cipher/",
]


def check_tree(files, expected, what):
    tmp = tempfile.mkdtemp(prefix="qvrule")
    try:
        for rel, text in files.items():
            path = os.path.join(tmp, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        got = breaches(tmp)
    finally:
        shutil.rmtree(tmp)
    if sorted(got) == sorted(expected):
        return True
    print("FAILED: on %s the check names\n  %s\ninstead of\n  %s" % (what, "\n  ".join(got), "\n  ".join(expected)))
    return False


def self_test():
    ok = one_way() is not None
    if not ok:
        print("FAILED: the table ALLOWED holds a cycle")
    ok &= check_tree(FIXTURE, EXPECTED, "the known tree")
    ok &= check_tree({"ui/Form.h": "#pragma once\n"},
                     ["%s/: a unit of the rule, missing from the tree" % u for u in ALLOWED if u != "ui"],
                     "a tree of ui/ alone")
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--wine")
    ap.add_argument("--bin")
    ap.add_argument("--root", default=os.environ.get("QV_SOURCE_DIR")
                    or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    a = ap.parse_args()
    known = self_test()
    found = breaches(os.path.abspath(a.root))
    for line in found:
        print(line)
    ok = known and not found
    print("folder rule: %s" % ("kept" if ok else "%d breaches" % len(found)))
    print("%d passed, %d failed" % (int(known) + int(not found), int(not known) + int(bool(found))))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
