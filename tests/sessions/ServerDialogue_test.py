"""Drives ServerDialogue_test.exe against pyftpdlib servers on two loopback
addresses of its own and checks the commands that reached them."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qvpeers  # noqa: E402
from qvpeers import Peers  # noqa: E402
from session_e2e import host  # noqa: E402

ADDR1, ADDR2 = host("127.0.8.1"), host("127.0.8.2")

USER, PASSWORD = "qvdialog", "dialog-pw-3390"


def commands(path):
    with open(path) as f:
        return [l.rstrip("\n") for l in f]


def main():
    args = qvpeers.driver_args()
    with Peers() as peers:
        home1 = peers.path("home1")
        os.makedirs(os.path.join(home1, "Existing"))
        log1 = peers.path("cmd1.log")
        peers.pyftpd(ADDR1, home1, USER, PASSWORD, log=log1)
        home2 = peers.path("home2")
        os.makedirs(os.path.join(home2, "Existing"))
        log2 = peers.path("cmd2.log")
        peers.pyftpd(ADDR2, home2, USER, PASSWORD, log=log2, script="refuse-cdup")
        cases = qvpeers.Cases(args, QV_USER=USER, QV_PASS=PASSWORD)
        case = cases.run

        case("refused log-on", "ServerDialogue.RefusedLogOnPerWindow", QV_HOST=ADDR1)
        case("other codes", "ServerDialogue.OtherCodesInTheDownloadDialog", QV_HOST=ADDR1)
        if PASSWORD + "-wrong" in open(log1).read():
            cases.fail("password outside PASS")

        open(log1, "w").close()
        case("missing folder is made", "ServerDialogue.ProfileFolderStep", QV_HOST=ADDR1,
             QV_PROFILE="NewProf", QV_EXPECT="1")
        c = commands(log1)
        if not os.path.isdir(os.path.join(home1, "NewProf")) or "MKD NewProf" not in c or "CDUP" in c:
            cases.fail("missing folder: %s" % c)

        open(log1, "w").close()
        case("existing folder", "ServerDialogue.ProfileFolderStep", QV_HOST=ADDR1,
             QV_PROFILE="Existing", QV_EXPECT="1")
        c = commands(log1)
        if "CWD Existing" not in c or "CDUP" not in c or any(x.startswith("MKD") for x in c):
            cases.fail("existing folder: %s" % c)

        case("refused CDUP fails the step", "ServerDialogue.ProfileFolderStep", QV_HOST=ADDR2,
             QV_PROFILE="Existing", QV_EXPECT="0")
        c = commands(log2)
        if "CWD Existing" not in c or any(x.startswith("MKD") for x in c):
            cases.fail("refused CDUP: %s" % c)
        if os.path.exists(os.path.join(home2, "Existing", "Existing")):
            cases.fail("a folder was made inside the profile folder")

    return cases.finish("dialogue")


if __name__ == "__main__":
    sys.exit(main())
