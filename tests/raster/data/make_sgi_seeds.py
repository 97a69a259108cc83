#!/usr/bin/env python3
"""Writes the seed corpora of the SGI fuzz targets: small valid SGI image files of every kind
(8 and 16 bit; 1, 3 and 4 channels; run-length and verbatim), some with a position word.

Written from the published file format, independently of our writer. The sub-rectangle target
takes its box from the last 8 bytes of an input (four big-endian 16-bit values x0, y0, x1, y1),
so its seeds carry a box after the file.

Usage: make_sgi_seeds.py <tests/fuzz/corpus directory>
"""
import os
import struct
import sys


def sample(c, x, y, bpc):
    v = (c * 40 + y * 7) if (x // 5) % 3 == 0 else (x * 13 + y * 3 + c)
    return (v * 2654435761 >> 16) & 0xFFFF if bpc == 2 else v & 0xFF


def encode(row):
    """One row in the format's run-length packets, closed by 0."""
    out, p, n = [], 0, len(row)
    while p < n:
        q, run = p, 0
        while q - p < 127 and q < n:
            run = 1
            while run < min(n - q, 127) and row[q + run] == row[q]:
                run += 1
            if run >= 3:
                break
            q += 1
        if q > p:
            out += [0x80 | (q - p)] + row[p:q]
        if run >= 3 and q < n and q - p < 127:
            out += [run, row[q]]
            p = q + run
        else:
            p = q
    return out + [0]


def sgi(w, h, z, bpc, rle, word=0):
    fmt = ">B" if bpc == 1 else ">H"
    pack = lambda vals: b"".join(struct.pack(fmt, v) for v in vals)
    header = struct.pack(">HBBHHHHIII", 474, 1 if rle else 0, bpc, 3 if z > 1 else 2, w, h, z,
                         0, 255 if bpc == 1 else 65535, word)
    header += b"no name".ljust(80, b"\0") + struct.pack(">I", 0)
    header = header.ljust(512, b"\0")
    rows = [[sample(c, x, y, bpc) for x in range(w)] for c in range(z) for y in range(h)]
    if not rle:
        return header + b"".join(pack(r) for r in rows)
    data, starts, lengths = b"", [], []
    base = 512 + 8 * h * z
    for r in rows:
        enc = pack(encode(r))
        starts.append(base + len(data))
        lengths.append(len(enc))
        data += enc
    tables = b"".join(struct.pack(">I", v) for v in starts + lengths)
    return header + tables + data


def main():
    root = sys.argv[1]
    whole, sub = os.path.join(root, "sgi"), os.path.join(root, "sgi_sub")
    os.makedirs(whole, exist_ok=True)
    os.makedirs(sub, exist_ok=True)
    word = 0x80004000 + (16374 << 16) + 5  # origin (-10, 5)
    for bpc in (1, 2):
        for z in (1, 3, 4):
            for rle in (True, False):
                name = "%s%d-%d" % ("rle" if rle else "verbatim", 8 * bpc, z)
                data = sgi(40, 12, z, bpc, rle, word if z == 4 else 0)
                with open(os.path.join(whole, name + ".rgb"), "wb") as f:
                    f.write(data)
                x0, y0 = (-5, 8) if z == 4 else (3, 2)
                box = struct.pack(">hhhh", x0, y0, x0 + 20, y0 + 6)
                with open(os.path.join(sub, name + ".rgb"), "wb") as f:
                    f.write(data + box)


if __name__ == "__main__":
    main()
