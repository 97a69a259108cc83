#!/usr/bin/env python3
"""Writes the seed corpus of the OpenEXR, DPX and PNG fuzz target (fuzz_oiio): small files made by
oiiotool (OpenImageIO's own tool, independent of our writers), and damaged copies of them, each
named for its fault: truncated, bytes flipped, sizes in the header far beyond what the file holds.

Usage: make_oiio_seeds.py <tests/fuzz/corpus directory>
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

OIIOTOOL = "oiiotool"
# A gradient with a checker over it: samples differ from their neighbours.
PATTERN = ("--pattern fill:topleft=.1,.2,.3,.4:topright=.9,.5,.1,1:bottomleft=0,1,.5,0:"
           "bottomright=1,0,1,.5 {size} 4 --pattern checker:width=2:height=2:color1=.1:color2=0 "
           "{size} 4 --add --ch {channels}")
CHANNELS = {1: "R", 3: "R,G,B", 4: "R,G,B,A"}

# name, channels, size, oiiotool options before -o
GOOD = [
    ("exr-half-scanline-rgba.exr", 4, "8x6", "-d half"),
    ("exr-float-tiled-rgb.exr", 3, "9x7", "-d float --tile 4 4"),
    ("exr-half-piz-grey.exr", 1, "8x5", "-d half --compression piz"),
    ("exr-half-data-in-display.exr", 4, "6x4", "--origin +2+1 --fullsize 10x8+0+0 -d half"),
    ("exr-half-tiled-overscan.exr", 3, "8x8", "--origin -1-1 --fullsize 6x6+0+0 -d half --tile 4 4"),
    ("dpx-10-rgb.dpx", 3, "7x3", "-d uint10"),
    ("dpx-10-rgba-w7.dpx", 4, "7x2", "-d uint10"),
    ("dpx-16-rgba.dpx", 4, "5x3", "-d uint16"),
    ("dpx-8-grey.dpx", 1, "6x2", "-d uint8"),
    ("png-8-grey.png", 1, "9x5", "-d uint8"),
    ("png-8-rgb.png", 3, "7x6", "-d uint8"),
    ("png-16-rgba.png", 4, "6x5", "-d uint16"),
]


def make(path, channels, size, options):
    cmd = ("{tool} --nosoftwareattrib " + PATTERN + " {options} -o {path}").format(
        tool=OIIOTOOL, size=size, channels=CHANNELS[channels], options=options, path=path)
    subprocess.check_call(cmd.split())
    with open(path, "rb") as f:
        return bytearray(f.read())


def exr_box(data, name):
    """Offset of the value of a box2i attribute of an OpenEXR header."""
    key = name.encode() + b"\0box2i\0"
    return data.index(key) + len(key) + 4


def exr_table(data):
    """Offset of the chunk offset table: just after the header's attributes."""
    at = 8
    while data[at] != 0:
        at = data.index(b"\0", at) + 1  # name
        at = data.index(b"\0", at) + 1  # type
        size = struct.unpack_from("<i", data, at)[0]
        at += 4 + size
    return at + 1


def png_ihdr(data, width, height):
    """The PNG with its IHDR size replaced and its CRC made right again."""
    out = bytearray(data)
    struct.pack_into(">II", out, 16, width, height)
    struct.pack_into(">I", out, 29, zlib.crc32(bytes(out[12:29])) & 0xFFFFFFFF)
    return out


def dpx_u32(data, at, value):
    """A 32-bit DPX header field in the file's own byte order."""
    out = bytearray(data)
    struct.pack_into(">I" if data[:4] == b"SDPX" else "<I", out, at, value)
    return out


def dpx_compact(data):
    """The DPX without the unused space oiiotool leaves between header and pixels (a smaller
    seed): the pixels follow the 2048-byte header."""
    fmt = ">I" if data[:4] == b"SDPX" else "<I"
    offset = struct.unpack_from(fmt, data, 4)[0]
    out = bytearray(data[:2048] + data[offset:])
    for at, value in ((4, 2048), (808, 2048), (16, len(out)), (28, 0)):
        struct.pack_into(fmt, out, at, value)
    return out


def flipped(data, at, count):
    out = bytearray(data)
    for i in range(at, min(at + count, len(out))):
        out[i] ^= 0x5A
    return out


def main():
    root = os.path.join(sys.argv[1], "oiio")
    os.makedirs(root, exist_ok=True)
    files = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, channels, size, options in GOOD:
            files[name] = make(os.path.join(tmp, name), channels, size, options)
            if name.endswith(".dpx"):
                files[name] = dpx_compact(files[name])

    exr = files["exr-half-scanline-rgba.exr"]
    tiled = files["exr-float-tiled-rgb.exr"]
    dpx = files["dpx-10-rgb.dpx"]
    png = files["png-8-rgb.png"]
    bad = {}
    bad["bad-exr-truncated-header.exr"] = exr[:80]
    bad["bad-exr-truncated-pixels.exr"] = exr[:len(exr) - 30]
    bad["bad-exr-flipped-pixels.exr"] = flipped(exr, len(exr) - 40, 16)
    bad["bad-exr-tiled-flipped-offsets.exr"] = flipped(tiled, exr_table(tiled), 24)
    huge = bytearray(exr)
    struct.pack_into("<iiii", huge, exr_box(huge, "displayWindow"), 0, 0, 32000, 32000)
    bad["bad-exr-display-window-huge.exr"] = huge
    huge = bytearray(exr)
    struct.pack_into("<iiii", huge, exr_box(huge, "dataWindow"), 0, 0, 7, 1 << 28)
    bad["bad-exr-data-window-huge.exr"] = huge
    huge = bytearray(exr)
    struct.pack_into("<iiii", huge, exr_box(huge, "dataWindow"), -100000, 0, 100000, 5)
    bad["bad-exr-data-window-wide.exr"] = huge
    huge = bytearray(tiled)
    key = b"tiles\0tiledesc\0"
    struct.pack_into("<II", huge, huge.index(key) + len(key) + 4, 1 << 20, 1 << 11)
    bad["bad-exr-tiles-huge.exr"] = huge
    bad["bad-dpx-truncated.dpx"] = dpx[:len(dpx) - 20]
    bad["bad-dpx-width-huge.dpx"] = dpx_u32(dpx, 772, 0x01010101)
    bad["bad-dpx-data-offset-past-end.dpx"] = dpx_u32(dpx, 808, 0x7FFFFFF0)
    bad["bad-dpx-flipped-header.dpx"] = flipped(dpx, 768, 40)
    bad["bad-dpx-user-data-huge.dpx"] = dpx_u32(dpx, 32, 0xE2FFFFFF)
    bad["bad-png-truncated.png"] = png[:len(png) // 2]
    bad["bad-png-flipped-data.png"] = flipped(png, 60, 12)
    bad["bad-png-size-huge.png"] = png_ihdr(png, 30000, 30000)
    bad["bad-png-size-zero.png"] = png_ihdr(png, 0, 6)

    for name in os.listdir(root):
        os.remove(os.path.join(root, name))
    for name, data in list(files.items()) + list(bad.items()):
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
