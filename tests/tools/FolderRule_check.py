"""The rule between the program's folders, checked on every include: nothing
below reaches up (platform, engine and model never use sessions or ui;
platform never uses model or engine; engine never uses model), and the
windows of ui use the archive engine only through sessions. Each breach is
named by file and line. First the check is tried on a small tree whose
breaches are known, so that a check that finds nothing is one that looks."""
import argparse
import os
import re
import shutil
import sys
import tempfile

# folder: the folders its files may not include from
FORBIDDEN = {
    "ui": ("engine",),
    "model": ("sessions", "ui"),
    "engine": ("model", "sessions", "ui"),
    "platform": ("model", "engine", "sessions", "ui"),
}
SOURCES = (".cpp", ".h", ".hpp", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.S)


def resolve(root, including, name):
    """The included file as the compiler finds it: beside the including file
    first, then below the root (the one include folder); None outside the tree."""
    for base in (os.path.dirname(including), root):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            return os.path.relpath(path, root)
    return None


def breaches(root):
    found = []
    for folder, forbidden in sorted(FORBIDDEN.items()):
        for dirpath, _, files in sorted(os.walk(os.path.join(root, folder))):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="latin-1") as f:
                    # An include inside a block comment is no include; the lines keep their numbers.
                    text = BLOCK_COMMENT.sub(lambda c: "\n" * c.group(0).count("\n"), f.read())
                for number, line in enumerate(text.splitlines(), 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = resolve(root, path, m.group(1))
                    top = target.split(os.sep)[0] if target else None
                    if top in forbidden:
                        found.append("%s:%d: includes %s; %s/ may not use %s/"
                                     % (os.path.relpath(path, root), number, target.replace(os.sep, "/"), folder, top))
    return found


# A small tree: (file, text), and the breaches the check must name.
FIXTURE = {
    "engine/zip/Kit.h": "#pragma once\n",
    "engine/zip/Kit.cpp": '#include "engine/zip/Kit.h"\n#include "Kit.h"\n',
    "sessions/Run.h": '#include "engine/zip/Kit.h"\n',
    "model/Doc.h": "#pragma once\n",
    "ui/Form.cpp": '// #include "engine/zip/Kit.h" said in a comment\n#include <engine/zip/Kit.h>\n'
                   '#include "sessions/Run.h"\n  #  include "engine/zip/Kit.h"\n/*\n#include "engine/zip/Kit.h"\n*/\n',
    "ui/Deep/Page.cpp": '#include "../../engine/zip/Kit.h"\n',
    "model/Doc.cpp": '#include "Doc.h"\n#include "ui/Form.h"\n#include "sessions/Run.h"\n',
    "ui/Form.h": "#pragma once\n",
    "platform/Base.cpp": '#include "model/Doc.h"\n#include "platform/missing.h"\n',
    "engine/cipher/Key.cpp": '#include "engine/zip/Kit.h"\n#include "model/Doc.h"\n',
}
EXPECTED = [
    "engine/cipher/Key.cpp:2: includes model/Doc.h; engine/ may not use model/",
    "model/Doc.cpp:2: includes ui/Form.h; model/ may not use ui/",
    "model/Doc.cpp:3: includes sessions/Run.h; model/ may not use sessions/",
    "platform/Base.cpp:1: includes model/Doc.h; platform/ may not use model/",
    "ui/Form.cpp:4: includes engine/zip/Kit.h; ui/ may not use engine/",
    "ui/Deep/Page.cpp:1: includes engine/zip/Kit.h; ui/ may not use engine/",
]


def self_test():
    tmp = tempfile.mkdtemp(prefix="qvrule")
    try:
        for rel, text in FIXTURE.items():
            path = os.path.join(tmp, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        got = breaches(tmp)
    finally:
        shutil.rmtree(tmp)
    if sorted(got) != sorted(EXPECTED):
        print("FAILED: on the known tree the check names\n  %s\ninstead of\n  %s"
              % ("\n  ".join(got), "\n  ".join(EXPECTED)))
        return False
    return True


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
