#!/usr/bin/python3
# The peers on damaged JPEG-2000 files, each file named read three ways:
#   opj_decompress as it stands, which refuses data it finds fault with:
#     F.strict.ppm where it decodes the file;
#   opj_decompress -allow-partial, which decodes what data that end early
#     hold: F.partial.ppm where it decodes the file;
#   Pillow, which decodes tile after tile and, told to load truncated
#     files, keeps the tiles it decoded before the first it could not:
#     F.pillow ("width height alpha", a line feed, then RGBA bytes) where it
#     opens the file.
# and a line for each: "F strict=0|1 partial=0|1 pillow=0|1".
#
#   j2000_fault_probe.py FILE...
import os
import subprocess
import sys

from PIL import Image, ImageFile

ImageFile.LOAD_TRUNCATED_IMAGES = True

for f in sys.argv[1:]:
    done = {}
    for mode, options in (("strict", []), ("partial", ["-allow-partial"])):
        out = f + "." + mode + ".ppm"
        if os.path.exists(out):
            os.remove(out)
        r = subprocess.run(["/usr/bin/opj_decompress", *options, "-i", f, "-o", out],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        done[mode] = r.returncode == 0 and os.path.exists(out)
    try:
        im = Image.open(f)
        im.load()
        alpha = im.mode in ("RGBA", "LA")
        data = im.convert("RGBA").tobytes()
        with open(f + ".pillow", "wb") as dump:
            dump.write(b"%d %d %d\n" % (im.width, im.height, alpha) + data)
        done["pillow"] = True
    except Exception:
        done["pillow"] = False
    print("%s strict=%d partial=%d pillow=%d" % (f, done["strict"], done["partial"], done["pillow"]))
