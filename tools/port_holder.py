#!/usr/bin/python3
"""Which program listens on a TCP address, so that a server of ours that
cannot take its port can say who has it (a system FTP service on *:21, an
earlier run left behind, another checkout's test peer).

    port_holder.py ADDR PORT   prints "pid N (command line)" for each holder,
                               or nothing; exits 0 either way

A listener on the wildcard address (0.0.0.0, or :: which also takes IPv4)
holds the port for every address, so it counts as well.
"""
import os
import socket
import sys

LISTEN = "0A"


def _hex4(addr):
    return "%08X" % int.from_bytes(socket.inet_aton(addr), "little")


def _hex6(addr):
    raw = socket.inet_pton(socket.AF_INET6, addr)
    return "".join("%08X" % int.from_bytes(raw[i:i + 4], "little") for i in range(0, 16, 4))


def listening_inodes(addr, port):
    """Socket inodes of the listeners that keep addr:port from being bound."""
    wanted = {
        "/proc/net/tcp": {_hex4(addr), _hex4("0.0.0.0")},
        "/proc/net/tcp6": {_hex6("::ffff:" + addr), _hex6("::")},
    }
    inodes = set()
    for table, addrs in wanted.items():
        try:
            with open(table) as f:
                rows = f.readlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            local, state, inode = fields[1], fields[3], fields[9]
            host, _, hexport = local.partition(":")
            if state == LISTEN and int(hexport, 16) == port and host in addrs:
                inodes.add(inode)
    return inodes


def _holds(pid, links):
    try:
        fds = os.listdir("/proc/%s/fd" % pid)
    except OSError:
        return False
    for fd in fds:
        try:
            if os.readlink("/proc/%s/fd/%s" % (pid, fd)) in links:
                return True
        except OSError:
            pass
    return False


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            args = f.read().rstrip(b"\0").split(b"\0")
        return " ".join(" ".join(a.decode("utf-8", "replace").split()) for a in args)
    except OSError:
        return "?"


def holders(addr, port, among=None):
    """Process ids (sorted) holding a listener that covers addr:port; among
    limits the search to those ids."""
    links = {"socket:[%s]" % i for i in listening_inodes(addr, port)}
    if not links:
        return []
    pids = among if among is not None else [int(p) for p in os.listdir("/proc") if p.isdigit()]
    return sorted(p for p in pids if _holds(p, links))


def describe(pids):
    return ", ".join("pid %d (%s)" % (p, command_line(p)) for p in pids)


def main():
    if len(sys.argv) != 3:
        print("usage: port_holder.py ADDR PORT", file=sys.stderr)
        return 2
    found = holders(sys.argv[1], int(sys.argv[2]))
    if found:
        print(describe(found))
    return 0


if __name__ == "__main__":
    sys.exit(main())
