#!/usr/bin/env python3
"""Makes the tiny shot of the roto-farm tests in a folder: 8 source frames of 48 x 32 pixels
("plates/src.0001.rgb" ..., SGI images) and the document "shot.mp" with two keyed paths and
motion blur, so that frames near a chunk's ends depend on keys outside the chunk. The document
"shot_bg.mp" holds the same paths over a background sequence ("bgs/bg.11.rgb", "bgs/bg.13.rgb",
... for frames 1, 2, ...) whose frames depend on where the run's range starts.

    mkshot.py FOLDER
"""

import os
import struct
import sys

WIDTH, HEIGHT, FRAMES = 48, 32, 8


def sgi_image(frame, salt=0):
    """An uncompressed 8-bit RGB SGI image whose colours change with the frame."""
    header = struct.pack(">HBBHHHHii4x80sI", 474, 0, 1, 3, WIDTH, HEIGHT, 3, 0, 255,
                         b"farm test", 0)
    header += bytes(512 - len(header))
    planes = []
    for c in range(3):
        rows = bytearray()
        for y in range(HEIGHT):  # bottom row first
            for x in range(WIDTH):
                v = (5 * x + 7 * y + 31 * frame) if c == 0 else (9 * y + 3 * frame) if c == 1 \
                    else (x * y + 17 * frame + salt * x)
                rows.append(v % 256)
        planes.append(bytes(rows))
    return header + b"".join(planes)


def text(s):
    b = s.encode()
    return struct.pack(">I", len(b)) + b


def path_block(name, constants, tracks, points, closed=1, last=False):
    """One path of a .mp file; points are lists of track values, all of curve type Pblend. The
    link word is 0 in the last path of the file only: a reader stops there."""
    out = struct.pack(">IBBHIiii20x", 0, closed, 0, 0, 0 if last else 1, len(constants),
                      len(tracks), len(points))
    out += text(name)
    out += b"".join(text(n) for n, _ in constants)
    out += b"".join(text(t) for t in tracks)
    out += b"".join(struct.pack(">f", v) for _, v in constants)
    for p in points:
        out += struct.pack(">BBH4x", 0, 3, 0) + b"".join(struct.pack(">f", v) for v in p)
    return out


def key(path, frame, xy, blur):
    constants = [("interior", 0), ("blur", blur), ("valid", 1), ("blur_flag", 1)]
    tracks = ["x", "y", "x-", "y-", "x+", "y+"]
    points = [[x, y, x, y, x, y] for x, y in xy]
    return path_block("%s.%d" % (path, frame), constants, tracks, points)


def preferences(over_background):
    # The names of constants 0, 1 and 2 are the source prefix, background and output prefix.
    constants = [
        ("plates/src.", 0), ("bgs/bg.", 0), ("out/doc.", 0),
        ("bg_type", 1 if over_background else 4), ("bg_min", 11), ("bg_step", 2),
        ("generate_type", 1 if over_background else 2), ("generate_min", 1),
        ("generate_max", FRAMES),
        ("generate_step", 1), ("preview_type", 1), ("preview_speed", 24), ("minframe", 1),
        ("maxframe", FRAMES), ("step", 1), ("other_red", 192), ("other_grn", 0),
        ("other_blu", 0), ("cur_red", 255), ("cur_grn", 0), ("cur_blu", 0), ("key_red", 0),
        ("key_grn", 255), ("key_blu", 0), ("Motion blur", 1), ("Exposure time", 0.5),
        ("Number of samples", 3),
    ]
    return path_block("preferences", constants, [], [], closed=0, last=True)


def main(folder):
    os.makedirs(os.path.join(folder, "plates"), exist_ok=True)
    os.makedirs(os.path.join(folder, "out"), exist_ok=True)
    os.makedirs(os.path.join(folder, "bgs"), exist_ok=True)
    for f in range(1, FRAMES + 1):
        with open(os.path.join(folder, "plates", "src.%04d.rgb" % f), "wb") as out:
            out.write(sgi_image(f))
        b = 11 + 2 * (f - 1)
        with open(os.path.join(folder, "bgs", "bg.%d.rgb" % b), "wb") as out:
            out.write(sgi_image(b, salt=3))
    doc = struct.pack(">II", 0xBAFF, 0)
    # A blob that moves right and grows over three keys, and a blurred diamond keyed at both
    # ends of the range.
    doc += key("blob", 1, [(6, 6), (16, 5), (18, 14), (8, 16)], 0)
    doc += key("blob", 4, [(14, 8), (26, 6), (28, 18), (12, 20)], 0)
    doc += key("blob", 8, [(24, 6), (40, 4), (44, 24), (22, 26)], 0)
    doc += key("diamond", 1, [(30, 4), (38, 12), (30, 20), (22, 12)], 2)
    doc += key("diamond", 8, [(12, 10), (22, 18), (12, 28), (4, 18)], 2)
    for name, over_background in (("shot.mp", False), ("shot_bg.mp", True)):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(doc + preferences(over_background))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
