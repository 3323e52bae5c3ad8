"""The configuration of the local vsftpd that the tests (qvpeers.Peers.vsftpd)
and the benchmarks (bench/vsftpd.sh) start: one anonymous account with upload
rights below its root (the root itself stays unwritable, as the server
demands), listening on one address only, in the foreground, passive ports on
that address. Its secure_chroot_dir is an empty folder of its own beside the
file: the system's (/var/run/vsftpd/empty) exists only once the system
service has started, or an init has made it at boot. Run as a script it
writes the file:

    vsftpd_conf.py CONF ADDR ROOT [--port N] [--local-time]
"""
import argparse
import os


def text(addr, root, empty_dir, port=21, local_time=False):
    """empty_dir: an empty folder that only root may write to; local_time: listings and MDTM
    in the server's own time zone (vsftpd's default is GMT)."""
    options = [
        "listen=YES", "listen_address=%s" % addr, "listen_port=%d" % port,
        "background=NO", "anonymous_enable=YES", "local_enable=NO",
        "write_enable=YES", "anon_upload_enable=YES", "anon_mkdir_write_enable=YES",
        "anon_other_write_enable=YES", "anon_umask=022", "no_anon_password=YES",
        "anon_root=%s" % root, "secure_chroot_dir=%s" % empty_dir,
        "pasv_enable=YES", "pasv_address=%s" % addr, "port_enable=YES",
        "connect_from_port_20=NO", "seccomp_sandbox=NO", "xferlog_enable=NO",
        "pasv_min_port=40000", "pasv_max_port=60000",
    ]
    if local_time:
        options.append("use_localtime=YES")
    options += ["listen_ipv6=NO", "max_per_ip=0", "pasv_promiscuous=NO"]
    return "\n".join(options) + "\n"


def write(conf, addr, root, port=21, local_time=False):
    empty = os.path.abspath(conf) + ".empty"
    os.makedirs(empty, exist_ok=True)
    os.chmod(empty, 0o755)
    with open(conf, "w") as f:
        f.write(text(addr, root, empty, port, local_time))


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("conf")
    ap.add_argument("addr")
    ap.add_argument("root")
    ap.add_argument("--port", type=int, default=21)
    ap.add_argument("--local-time", action="store_true")
    a = ap.parse_args()
    write(a.conf, a.addr, a.root, a.port, a.local_time)
