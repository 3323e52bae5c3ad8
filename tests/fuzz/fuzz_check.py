"""Bounded fuzz runs of the inflater and the archive reader (native clang
builds with sanitizers). QV_FUZZ_SECONDS sets the time per target (60)."""
import argparse, os, subprocess, sys

ap = argparse.ArgumentParser()
ap.add_argument("--wine")
ap.add_argument("--bin", required=True)
a = ap.parse_args()
here = os.path.dirname(os.path.abspath(__file__))
secs = os.environ.get("QV_FUZZ_SECONDS", "60")
r = subprocess.run([os.path.join(here, "run_fuzz.sh"), os.path.join(a.bin, "fuzz"), secs])
sys.exit(r.returncode)
