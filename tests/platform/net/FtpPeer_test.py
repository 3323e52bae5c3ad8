"""Drives FtpPeer_test.exe against real FTP servers and firewalls, each on
its own loopback address (127.0.7.x), started and stopped here."""
import os
import sys

import qvpeers
from qvpeers import Peers, fixture_bytes, wine_path

USER, PASSWORD = "qvuser", "qv-secret-771"
SOCKS_USER, SOCKS_PASSWORD = "qvsocks", "socks-pw-5521"
PROXY_USER, PROXY_PASSWORD = "qvtunnel", "tunnel-pw-8812"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    args = qvpeers.driver_args()
    with Peers() as peers:
        fixture = fixture_bytes()
        local = peers.path("local")
        os.makedirs(local)
        fixture_path = os.path.join(local, "fixture.bin")
        write(fixture_path, fixture)
        big = os.urandom(8 * 1024 * 1024)
        big_path = os.path.join(local, "big.bin")
        write(big_path, big)
        cases = qvpeers.Cases(args, QV_FIXTURE=wine_path(fixture_path), QV_WORK=wine_path(local),
                              QV_BIG=wine_path(big_path), QV_USER=USER, QV_PASS=PASSWORD, QV_PORT=21)
        case = cases.run

        def check_uploaded(name, folder):
            for f in ("blob.bin", "name with blanks.bin"):
                p = os.path.join(folder, f)
                # "\" in the remote path must have put the file into the folder.
                if not os.path.exists(p) or read(p) != fixture:
                    cases.fail("%s: %s not byte for byte in %s" % (name, f, folder))

        def home(name):
            h = peers.path(name)
            os.makedirs(h)
            return h

        # pyftpdlib: passive and active, refused log-on, line breaks.
        h1 = home("home1")
        write(os.path.join(h1, "victim.txt"), b"keep me")
        log1 = peers.path("commands1.log")
        peers.pyftpd("127.0.7.1", h1, USER, PASSWORD, log=log1)
        for passive in ("1", "0"):
            d = "qv" + passive
            case("pyftpdlib passive=" + passive, "FtpPeer.TransferRoundTrip",
                 QV_HOST="127.0.7.1", QV_PASSIVE=passive, QV_DIR=d)
            check_uploaded("pyftpdlib passive=" + passive, os.path.join(h1, d))
        case("pyftpdlib bad password", "FtpPeer.BadPasswordIsRefusedWith141", QV_HOST="127.0.7.1")
        case("pyftpdlib line breaks", "FtpPeer.LineBreaksInArgumentsAreRefused", QV_HOST="127.0.7.1")
        commands = open(log1).read()
        if "DELE" in commands or not os.path.exists(os.path.join(h1, "victim.txt")):
            cases.fail("a smuggled command reached the server")
        if PASSWORD in commands:
            cases.fail("the server log shows the password (sent outside PASS)")

        # A server behind NAT announces an address nobody can reach.
        h2 = home("home2")
        peers.pyftpd("127.0.7.2", h2, USER, PASSWORD, masquerade="10.255.255.1")
        case("passive ignores announced address", "FtpPeer.TransferRoundTrip", QV_HOST="127.0.7.2",
             QV_PASSIVE="1", QV_DIR="nat")
        check_uploaded("nat", os.path.join(h2, "nat"))

        # Scripted failures.
        h3 = home("home3")
        write(os.path.join(h3, "drop.bin"), os.urandom(2 * 1024 * 1024))
        peers.pyftpd("127.0.7.3", h3, USER, PASSWORD, throttle=200000, script="refuse-cdup,stor425,drop")
        case("scripted failures", "FtpPeer.ScriptedFailures", QV_HOST="127.0.7.3")

        # Throttled transfers: abort, and the local file held until complete.
        h4 = home("home4")
        write(os.path.join(h4, "big.bin"), big)
        write(os.path.join(h4, "small.bin"), os.urandom(600 * 1024))
        peers.pyftpd("127.0.7.4", h4, USER, PASSWORD, throttle=262144)
        for passive in ("1", "0"):
            case("abort passive=" + passive, "FtpPeer.AbortDuringThrottledTransfer", QV_HOST="127.0.7.4",
                 QV_PASSIVE=passive)
            case("held passive=" + passive, "FtpPeer.DownloadHeldUntilComplete", QV_HOST="127.0.7.4",
                 QV_PASSIVE=passive)

        # Active mode: the data connection comes from a foreign address.
        h5 = home("home5")
        write(os.path.join(h5, "small.bin"), b"x" * 1000)
        peers.pyftpd("127.0.7.5", h5, USER, PASSWORD, active_source="127.0.7.6")
        case("foreign active connection", "FtpPeer.ForeignActiveConnectionRefused", QV_HOST="127.0.7.5",
             QV_PASSIVE="0", QV_DATA_MS="3000")

        # A second, independent server: vsftpd with an anonymous upload area.
        root = home("vsroot")
        os.chmod(root, 0o755)
        up = os.path.join(root, "upload")
        os.makedirs(up)
        try:
            import pwd
            ftp_user = pwd.getpwnam("ftp")
            os.chown(up, ftp_user.pw_uid, ftp_user.pw_gid)
        except KeyError:
            pass
        peers.vsftpd("127.0.7.7", root)
        for passive in ("1", "0"):
            d = "upload\\vs" + passive
            case("vsftpd passive=" + passive, "FtpPeer.TransferRoundTrip", QV_HOST="127.0.7.7",
                 QV_PASSIVE=passive, QV_DIR=d, QV_USER="anonymous", QV_PASS="guest")
            check_uploaded("vsftpd passive=" + passive, os.path.join(up, "vs" + passive))

        # Firewalls in front of a pyftpdlib server at 127.0.7.9.
        h9 = home("home9")
        peers.pyftpd("127.0.7.9", h9, USER, PASSWORD)
        peers.dante(10807)
        qvpeers.ensure_system_user(SOCKS_USER, SOCKS_PASSWORD)
        peers.dante(10810, method="username")
        peers.tinyproxy("127.0.7.11", 8888, PROXY_USER, PROXY_PASSWORD)
        peers.ftp_proxy("127.0.7.12", 2121)
        fw = [
            ("socks4", dict(QV_FW_TYPE=2, QV_FW_HOST="127.0.0.1", QV_FW_PORT=10807, QV_FW_USER="qv")),
            ("socks5", dict(QV_FW_TYPE=3, QV_FW_HOST="127.0.0.1", QV_FW_PORT=10807)),
            ("socks5 user", dict(QV_FW_TYPE=3, QV_FW_HOST="127.0.0.1", QV_FW_PORT=10810, QV_FW_USER=SOCKS_USER,
                                 QV_FW_PASS=SOCKS_PASSWORD)),
            ("tunnel", dict(QV_FW_TYPE=1, QV_FW_HOST="127.0.7.11", QV_FW_PORT=8888, QV_FW_USER=PROXY_USER,
                            QV_FW_PASS=PROXY_PASSWORD)),
            # The FTP proxy takes the server in the user text.
            ("ftp-proxy", dict(QV_HOST="127.0.7.12", QV_PORT=2121, QV_USER=USER + "@127.0.7.9:21")),
        ]
        for name, env in fw:
            for passive in ("1", "0"):
                d = "%s-%s" % (name.replace(" ", "_"), passive)
                e = dict(QV_HOST="127.0.7.9", QV_PASSIVE=passive, QV_DIR=d)
                e.update(env)
                case("%s passive=%s" % (name, passive), "FtpPeer.TransferRoundTrip", **e)
                check_uploaded(name, os.path.join(h9, d))
        case("socks5 wrong password", "FtpPeer.LogonFailsWithCode", QV_HOST="127.0.7.9", QV_FW_TYPE=3,
             QV_FW_HOST="127.0.0.1", QV_FW_PORT=10810, QV_FW_USER=SOCKS_USER, QV_FW_PASS="wrong-pw",
             QV_EXPECT_CODE=121)
        case("tunnel wrong password", "FtpPeer.LogonFailsWithCode", QV_HOST="127.0.7.9", QV_FW_TYPE=1,
             QV_FW_HOST="127.0.7.11", QV_FW_PORT=8888, QV_FW_USER=PROXY_USER, QV_FW_PASS="wrong-pw",
             QV_EXPECT_CODE=121)
        case("nothing listening", "FtpPeer.LogonFailsWithCode", QV_HOST="127.0.7.13", QV_EXPECT_CODE=111)

    return cases.finish("peer")


if __name__ == "__main__":
    sys.exit(main())
