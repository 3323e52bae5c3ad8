"""Drives FtpLiar_test.exe against the scripted misbehaving server
(tests/support/ftp_liar.py) on its own loopback addresses (127.0.8.x)."""
import os
import sys

import qvpeers
from qvpeers import Peers, wine_path


def main():
    args = qvpeers.driver_args()
    with Peers() as peers:
        work = peers.path("work")
        os.makedirs(work)
        big = os.path.join(work, "big.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(12 * 1024 * 1024))
        cases = qvpeers.Cases(args, QV_WORK=wine_path(work), QV_BIG=wine_path(big))
        case = cases.run

        peers.liar("127.0.8.1")
        peers.liar("127.0.8.2", greeting="endless")
        peers.liar("127.0.8.3", greeting="trickle")
        case("endless greeting", "FtpLiar.EndlessGreetingIsRefused", QV_HOST="127.0.8.2")
        case("trickled greeting", "FtpLiar.TrickledGreetingTimesOut", QV_HOST="127.0.8.3")
        case("preliminary flood", "FtpLiar.PreliminaryFloodIsRefused", QV_HOST="127.0.8.1")
        case("refusal without text", "FtpLiar.RefusalWithoutText", QV_HOST="127.0.8.1")
        for passive in ("1", "0"):
            case("no data connection passive=" + passive, "FtpLiar.TransferWithoutDataConnectionFails",
                 QV_HOST="127.0.8.1", QV_PASSIVE=passive)
            case("abort while waiting passive=" + passive, "FtpLiar.AbortWhileWaitingForAReplyResynchronises",
                 QV_HOST="127.0.8.1", QV_PASSIVE=passive)
        case("trickled transfers", "FtpLiar.TrickledTransfersStall", QV_HOST="127.0.8.1")

    return cases.finish("scripted-server")


if __name__ == "__main__":
    sys.exit(main())
