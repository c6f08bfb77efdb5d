#!/usr/bin/python3
"""A peer's read of a damaged GIF, PCX, bitmap, Targa, icon, any-map or
wireless bitmap, telling where it first finds fault with the data: the rows
it had given when it first warned or failed, and how many rows it decoded.
Given the sound file as well, it tells the first row where the two reads
differ (rows not decoded count as differing). Rows are counted in the order
the file stores them: from the bottom up with "up".

  raster_fault_probe.py FORMAT down|up DAMAGED SOUND
  height=H decoded=D fault_row=R fatal=0|1 wrong_row=W

A DCX file's page (format "dcx:K", page K from 0) is judged as the PCX
file it holds, taken from its place in the page table.

The peers are netpbm's tools (giftopnm, pcxtoppm, bmptopnm, tgatoppm,
pnmtopnm, wbmptopbm), which write their rows as they decode them or say in
their message which row they met the fault in; Pillow for icons. Where a
netpbm tool decodes the whole picture before it writes a row (a bottom-up
file, a 256-colour PCX), the rows its fault left are not known, and Pillow
tells them where it reads the format: its decoder fills a picture set to two
different colours in turn, and the rows it wrote are those alike in both.
R is -1 where the peer found no fault, W -1 where every row decoded is the
sound file's.
"""
import re
import struct
import subprocess
import sys

TOOLS = {
    "gif": ["giftopnm"],
    "pcx": ["pcxtoppm"],
    "bmp": ["bmptopnm"],
    "tga": ["tgatoppm"],
    "pnm": ["pnmtopnm"],
    "wbmp": ["wbmptopbm"],
}
# What the tools say of every file, sound or not.
INFORMATION = [re.compile(p) for p in (
    r"^bmptopnm: (Windows|OS/2) .*BMP, \d+x\d+x\d+",
    r"^bmptopnm: warning: .*(bits per pixel|colors in color map|colormap)",
    r"^\w+: WRITING ",
    r"^pnmtopnm: writing",
)]


def parse_pnm(data):
    """The rows of a (perhaps partial) P4/P5/P6 file: height, width, rows."""
    tokens, i = [], 0
    while len(tokens) < 4 and i < len(data):
        while i < len(data) and chr(data[i]).isspace():
            i += 1
        if i < len(data) and data[i] == ord("#"):
            while i < len(data) and data[i] != 10:
                i += 1
            continue
        start = i
        while i < len(data) and not chr(data[i]).isspace():
            i += 1
        tokens.append(data[start:i].decode("latin-1"))
        if tokens[0] == "P4" and len(tokens) == 3:
            break
    if len(tokens) < 3 or tokens[0] not in ("P4", "P5", "P6"):
        return 0, 0, []
    i += 1
    w, h = int(tokens[1]), int(tokens[2])
    maxval = 1 if tokens[0] == "P4" else int(tokens[3])
    bps = 1 if maxval < 256 else 2
    row = (w + 7) // 8 if tokens[0] == "P4" else w * bps * (3 if tokens[0] == "P6" else 1)
    rows = [data[i + k * row:i + (k + 1) * row] for k in range((len(data) - i) // max(row, 1))][:h]
    return h, w, rows


def netpbm(fmt, path):
    p = subprocess.run(TOOLS[fmt] + [path], capture_output=True)
    said = [l for l in p.stderr.decode("latin-1").splitlines() if l and not any(r.search(l) for r in INFORMATION)]
    h, _, rows = parse_pnm(p.stdout)
    return p.returncode, said, h, rows


def pillow_rows(path, height):
    """The rows Pillow's decoder wrote, in picture order: None where Pillow
    does not read the file."""
    try:
        from PIL import Image, ImageFile
    except ImportError:
        return None, None
    ImageFile.LOAD_TRUNCATED_IMAGES = True
    reads = []
    prepare = ImageFile.ImageFile.load_prepare
    for fill in (0, 255):
        def filled(self, fill=fill):
            if not self.im or self.im.mode != self.mode or self.im.size != self.size:
                bands = len(self.getbands())
                self.im = Image.core.fill(self.mode, self.size, fill if bands == 1 else (fill,) * bands)
            if self.mode == "P":
                Image.Image.load(self)
        ImageFile.ImageFile.load_prepare = filled
        try:
            im = Image.open(path)
            im.load()
            reads.append(im.convert("RGBA"))
        except Exception:
            reads.append(None)
        finally:
            ImageFile.ImageFile.load_prepare = prepare
    if reads[0] is None or reads[1] is None or reads[0].size[1] != height:
        return None, None
    w = reads[0].size[0]
    a, b = reads[0].tobytes(), reads[1].tobytes()
    written = [a[y * w * 4:(y + 1) * w * 4] == b[y * w * 4:(y + 1) * w * 4] for y in range(height)]
    rows = [a[y * w * 4:(y + 1) * w * 4] for y in range(height)]
    return written, rows


def pillow_flags(path):
    try:
        from PIL import Image, ImageFile
    except ImportError:
        return True
    ImageFile.LOAD_TRUNCATED_IMAGES = False
    try:
        im = Image.open(path)
        im.load()
        return False
    except Exception:
        return True


def dcx_page(path, page, out):
    """Writes page Page of the DCX file at Path to Out as a PCX file of its
    own: its bytes from its offset in the page table to the next page's
    start after it, or to the end of the file. False where the table names
    no such page or puts it past the end."""
    data = open(path, "rb").read()
    if len(data) < 4 or struct.unpack("<I", data[:4])[0] != 0x3ADE68B1:
        return False
    offsets, at = [], 4
    while len(offsets) < 1024:
        entry = data[at:at + 4]
        offset = struct.unpack("<I", entry)[0] if len(entry) == 4 else 0
        if offset == 0:
            break
        offsets.append(offset)
        at += 4
    if page >= len(offsets) or offsets[page] >= len(data):
        return False
    start = offsets[page]
    end = min([o for o in offsets if o > start] + [len(data)])
    open(out, "wb").write(data[start:end])
    return True


def main():
    fmt, order, damaged, sound = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    up = order == "up"
    if fmt.startswith("dcx:"):
        # A DCX file is a list of PCX pages: the page asked for is judged
        # as the PCX file it is.
        page = int(fmt[4:])
        fmt = "pcx"
        sound_page, damaged_page = damaged + ".sound.pcx", damaged + ".page.pcx"
        dcx_page(sound, page, sound_page)
        sound = sound_page
        if not dcx_page(damaged, page, damaged_page):
            _, _, height, _ = netpbm(fmt, sound)
            print("height=%d decoded=0 fault_row=0 fatal=1 wrong_row=0" % height)
            return
        damaged = damaged_page
    if fmt == "ico":
        from PIL import Image
        height = Image.open(sound).size[1]
        _, sound_rows = pillow_rows(sound, height)
        flagged = pillow_flags(damaged)
        written, rows = pillow_rows(damaged, height)
        if written is None:  # not even opened
            written, rows = [False] * height, []
        fatal = flagged
        said = []
    else:
        rc_s, _, height, sound_rows = netpbm(fmt, sound)
        rc, said, h, rows = netpbm(fmt, damaged)
        flagged = rc != 0 or bool(said)
        fatal = rc != 0
        written = [True] * len(rows) + [False] * (height - len(rows))
        if h != height:
            rows, written = [], [False] * height
    order_rows = list(range(height))[::-1] if up else list(range(height))
    decoded = 0
    for y in order_rows:
        if not written[y]:
            break
        decoded += 1
    message = " ".join(said)
    # The row a tool names in its message, in the file's order.
    # Rows known from a message only are taken as the sound file's.
    from_message = False
    named = re.search(r"reading row (\d+)", message)
    if named and decoded == 0:
        # bmptopnm names the row of the picture, counted from the top.
        row = min(int(named.group(1)), height)
        decoded = max(height - 1 - row, 0) if up else row
        from_message = True
    named = re.search(r"compressed BMP image\.  (.*)\.  Row: (\d+)", message)
    if named and decoded == 0 and fmt == "bmp":
        # bmptopnm names the picture row, counted from the top, whose codes
        # it found at fault; codes that go on after the last row, past it.
        row = min(int(named.group(2)), height - 1)
        decoded = height if named.group(1) == "End of bitmap not marked" else height - 1 - row if up else row
        from_message = True
    named = re.search(r"\(Output row: (\d+)\)", message)
    if named and decoded == 0 and fmt == "gif":
        # giftopnm names the picture row it was writing.
        decoded = interlaced_whole(damaged, int(named.group(1)), height)
        from_message = True
    if decoded == 0 and fatal and fmt != "ico" and (up or fmt in ("pcx", "tga")):
        got, pil = pillow_rows(damaged, height)
        _, pil_sound = pillow_rows(sound, height)
        if got is not None and pil_sound is not None:
            for y in order_rows:
                if not got[y]:
                    break
                decoded += 1
            rows, sound_rows = [pil[y] if got[y] else None for y in range(height)], pil_sound
            written = got
            from_message = False
    if not flagged:
        fault_row = -1
    elif fatal or decoded < height:
        fault_row = decoded
    else:
        fault_row = height  # a warning after the last row
    wrong_row = -1
    for n, y in enumerate(order_rows):
        if from_message and n < decoded:
            continue
        if not written[y] or y >= len(rows) or rows[y] is None or y >= len(sound_rows) or rows[y] != sound_rows[y]:
            wrong_row = n
            break
    print("height=%d decoded=%d fault_row=%d fatal=%d wrong_row=%d" % (height, decoded, fault_row, 1 if fatal else 0,
                                                                        wrong_row))


def interlaced_whole(path, row, height):
    """The rows from the top whole when a GIF frame's data fail in picture
    row Row: all above it when the frame is not interlaced; else the rows
    of the passes before Row's and the odd rows above it."""
    data = open(path, "rb").read()
    at = 13 + (3 * (2 << (data[10] & 7)) if data[10] & 0x80 else 0)
    while at < len(data) and data[at] == 0x21:
        at += 2
        while at < len(data) and data[at]:
            at += 1 + data[at]
        at += 1
    interlaced = at + 9 < len(data) and data[at] == 0x2C and data[at + 9] & 0x40
    if not interlaced:
        return min(row, height)
    if row % 2:
        return row  # the last pass: every row above is whole
    return 1 if row > 0 or height == 1 else 0


if __name__ == "__main__":
    main()
