"""CRC-32 of the engine against zlib over files of many sizes, and the free
space of a drive against what Linux reports for the same file system."""
import argparse
import os
import random
import shutil
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zipfixtures as zf  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--wine", required=True)
    args = parser.parse_args()
    zf.run(args, "AzUtils.*")

    work = zf.temp_folder()
    try:
        rnd = random.Random(11)
        for i, size in enumerate([0, 1, 2, 3, 255, 4096, 32768, 65535, 65536, 65537, 200001]):
            data = bytes(rnd.randrange(256) for _ in range(size))
            with open(os.path.join(work, "%08x_%02d.bin" % (zlib.crc32(data) & 0xFFFFFFFF, i)), "wb") as f:
                f.write(data)
        zf.run(args, "AzUtilsDriver.CRCOfFilesInPieces", {"QV_CRC_DIR": zf.wine_path(work)})
        st = os.statvfs("/")    # drive Z: is the Linux root
        zf.run(args, "AzUtilsDriver.FreeSpaceOfAFolder",
               {"QV_FREE_PATH": zf.wine_path(work), "QV_FREE_BYTES": str(st.f_bavail * st.f_frsize)})
        print("ok: CRC-32 and free space")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
