#!/usr/bin/env python3
"""Writes the seed corpora of the Cineon, TIFF, JPEG, Alias and RLA fuzz targets: small valid
files of each kind, written from the published layouts (Cineon, Alias, RLA) or by ImageMagick
(TIFF, JPEG), independently of our writers.

Usage: make_fmt_seeds.py <tests/fuzz/corpus directory>
"""
import os
import struct
import subprocess
import sys

CONVERT = "/usr/bin/convert"


def sample(c, x, y):
    return (x * 13 + y * 7 + c * 40) & 0xFF


# ---- Cineon ----

def cineon(w, h, orientation=0, packing=5, channels=3, xoff=0, yoff=0):
    hdr = bytearray(2048)
    n = w * h
    words = []
    if channels == 4:
        samples = [(sample(c, i % w, i // w) * 4) for i in range(n) for c in range(4)]
        samples += [0] * (-len(samples) % 12)
        for k in range(0, len(samples), 3):
            words.append(samples[k] << 22 | samples[k + 1] << 12 | samples[k + 2] << 2)
    else:
        shift = (22, 12, 2) if packing == 5 else (20, 10, 0)
        for i in range(n):
            v = [sample(c, i % w, i // w) * 4 for c in range(3)]
            words.append(v[0] << shift[0] | v[1] << shift[1] | v[2] << shift[2])
    struct.pack_into(">IIIIII", hdr, 0, 0x802A5FD7, 2048, 1024, 1024, 0, 2048 + 4 * n)
    hdr[24:28] = b"V4.5"
    hdr[192] = orientation
    hdr[193] = channels
    for k in range(3):
        o = 196 + 28 * k
        hdr[o + 1] = k + 1
        hdr[o + 2] = 10
        struct.pack_into(">IIffff", hdr, o + 4, w, h, 0.0, 0.0, 1023.0, 2.0)
    hdr[681] = packing
    struct.pack_into(">ii", hdr, 712, xoff, yoff)
    return bytes(hdr) + b"".join(struct.pack(">I", v) for v in words)


# ---- Alias ----

def alias(w, h, xoff, yoff):
    out = bytearray(struct.pack(">hhhhh", w, h, xoff, yoff, 24))
    for t in range(h):
        x = 0
        while x < w:
            n = min(1 + (x + t) % 4, w - x)
            out += bytes([n, sample(2, x, t), sample(1, x, t), sample(0, x, t)])
            x += n
    return bytes(out)


# ---- RLA ----

def rla_encode(row):
    out, i = bytearray(), 0
    while i < len(row):
        run = 1
        while i + run < len(row) and row[i + run] == row[i] and run < 128:
            run += 1
        if run >= 2:
            out += bytes([run - 1, row[i]])
            i += run
            continue
        lit = 1
        while i + lit < len(row) and lit < 128 and not (
                i + lit + 1 < len(row) and row[i + lit] == row[i + lit + 1]):
            lit += 1
        out += bytes([256 - lit]) + bytes(row[i:i + lit])
        i += lit
    return bytes(out)


def rla(left, right, bottom, top, nchan, nmatte):
    w, h = right - left + 1, top - bottom + 1
    hdr = bytearray(740)
    struct.pack_into(">hhhhhhhh", hdr, 0, left, right, bottom, top, left, right, bottom, top)
    struct.pack_into(">hhhh", hdr, 20, nchan, nmatte, 0, -2)
    struct.pack_into(">h", hdr, 658, 8)
    chans = ([0, 1, 2] if nchan else []) + ([3] if nmatte else [])
    body, offsets = bytearray(), []
    base = 740 + 4 * h
    for y in range(h):
        offsets.append(base + len(body))
        for c in chans:
            row = [sample(c, x // 3 * 3, y) for x in range(w)]
            enc = rla_encode(row)
            body += struct.pack(">H", len(enc)) + enc
    return bytes(hdr) + b"".join(struct.pack(">I", o) for o in offsets) + bytes(body)


def main():
    root = sys.argv[1]

    def put(kind, name, data):
        with open(os.path.join(root, kind, name), "wb") as f:
            f.write(data)

    put("cineon", "rgb-5x4.cin", cineon(5, 4, xoff=3, yoff=-2))
    put("cineon", "rgb-packing6.cin", cineon(4, 3, packing=6))
    put("cineon", "rgb-orient4.cin", cineon(3, 5, orientation=4))
    put("cineon", "rgb-orient7.cin", cineon(6, 2, orientation=7))
    put("cineon", "rgba-4x3.cin", cineon(4, 3, channels=4))
    put("alias", "a-7x5.als", alias(7, 5, 2, 9))
    put("alias", "a-1x1.als", alias(1, 1, 0, 0))
    put("rla", "rgbm-9x6.rla", rla(1, 9, 2, 7, 3, 1))
    put("rla", "rgb-5x3.rla", rla(0, 4, 0, 2, 3, 0))
    put("rla", "m-12x4.rla", rla(3, 14, 0, 3, 0, 1))

    # ImageMagick writes the TIFF and JPEG seeds from a small raw picture.
    def raw(w, h, n, depth):
        out = bytearray()
        for t in range(h):
            for x in range(w):
                for c in range(n):
                    v = sample(c, x, t)
                    out += bytes([v, (v * 7) & 0xFF]) if depth == 16 else bytes([v])
        return bytes(out)

    tmp = os.path.join(root, "tiff", "in.raw")
    tiffs = [("rgb8-strips.tif", 8, "rgb", 3, []),
             ("rgba16-tiled.tif", 16, "rgba", 4, ["-define", "tiff:tile-geometry=16x16"]),
             ("grey8-botleft.tif", 8, "gray", 1, ["-orient", "bottom-left"]),
             ("grey16-lzw.tif", 16, "gray", 1, ["-compress", "LZW"]),
             ("rgb8-rows2.tif", 8, "rgb", 3, ["-define", "tiff:rows-per-strip=2"])]
    for name, depth, mp, n, extra in tiffs:
        with open(tmp, "wb") as f:
            f.write(raw(18, 11, n, depth))
        subprocess.check_call([CONVERT, "-size", "18x11", "-depth", str(depth), "-endian", "MSB",
                               mp + ":" + tmp] + extra +
                              (["-type", "Grayscale"] if n == 1 else []) +
                              [os.path.join(root, "tiff", name)])
    os.remove(tmp)
    tmp = os.path.join(root, "jpeg", "in.raw")
    with open(tmp, "wb") as f:
        f.write(raw(24, 16, 3, 8))
    jpegs = [("baseline.jpg", []), ("progressive.jpg", ["-interlace", "JPEG"]),
             ("444.jpg", ["-sampling-factor", "4:4:4"])]
    for name, extra in jpegs:
        subprocess.check_call([CONVERT, "-size", "24x16", "-depth", "8", "rgb:" + tmp,
                               "-quality", "80", "-strip"] + extra +
                              [os.path.join(root, "jpeg", name)])
    os.remove(tmp)


if __name__ == "__main__":
    main()
