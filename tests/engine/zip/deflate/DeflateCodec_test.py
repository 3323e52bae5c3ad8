"""Runs the codec tests with every compressed stream dumped, then checks each
stream with zlib (raw deflate) against its input."""
import argparse, os, subprocess, sys, tempfile, zlib

ap = argparse.ArgumentParser()
ap.add_argument("--exe", required=True)
ap.add_argument("--wine", required=True)
a = ap.parse_args()

with tempfile.TemporaryDirectory() as d:
    env = dict(os.environ, QV_DEFLATE_DUMP="Z:" + d.replace("/", "\\"))
    r = subprocess.run([a.wine, a.exe], env=env)
    if r.returncode != 0:
        sys.exit("codec tests failed")
    streams = sorted(f for f in os.listdir(d) if f.endswith(".deflate"))
    if len(streams) < 100:
        sys.exit(f"only {len(streams)} streams dumped")
    bad = []
    for f in streams:
        raw = open(os.path.join(d, f[:-8] + ".bin"), "rb").read()
        packed = open(os.path.join(d, f), "rb").read()
        try:
            out = zlib.decompress(packed, -15)
        except zlib.error as e:
            bad.append(f"{f}: {e}")
            continue
        if out != raw:
            bad.append(f"{f}: differs from its input")
    if bad:
        sys.exit("zlib disagrees:\n" + "\n".join(bad))
    print(f"zlib inflated all {len(streams)} streams back to their inputs")
