#!/usr/bin/env python3
"""Writes hui_bitmaps.h and hui_bitmaps.cpp: the palette-index maps of the panel toolkit's arrow,
check-box and radio-button images (normal, highlight, pressed) and the 58 x 78 Logo image.
Run from anywhere: python3 panel/data/mkbitmaps.py. The output is committed beside this script."""
import math
import os

# palette indices (the toolkit expands them with hui_fill)
BLACK, G47, G76, G115, G153, G204, G225, G193, RED, BLUE, BLUE64, BLUE80, BLUE221 = range(13)

# bevel rings (outer top-left, outer bottom-right, inner top-left, inner bottom-right) and fill
LOOKS = {
    "": (G225, G47, G204, G115, G153),
    "_lh": (G225, G76, G225, G153, G204),
    "_press": (G47, G225, G115, G204, G204),
}


def square(w, h, look):
    otl, obr, itl, ibr, fill = LOOKS[look]
    m = [[fill] * w for _ in range(h)]
    for ring, (tl, br) in enumerate(((otl, obr), (itl, ibr))):
        x0, y0, x1, y1 = ring, ring, w - 1 - ring, h - 1 - ring
        for x in range(x0, x1 + 1):
            m[y0][x] = tl  # top row (rows are top first)
            m[y1][x] = br
        for y in range(y0, y1 + 1):
            m[y][x0] = tl
            m[y][x1] = br
        m[y1][x0] = br if ring == 0 else m[y1][x0]
        m[y0][x1] = tl
    return m


def triangle_up(m, top, rows, cx, colour, shift):
    """An upward triangle with its apex at row `top`, centred between columns cx and cx + 1."""
    for r in range(rows):
        for x in range(cx - r, cx + 2 + r):
            y = top + r + shift
            xx = x + shift
            if 0 <= y < len(m) and 0 <= xx < len(m[0]):
                m[y][xx] = colour


def transpose(m):
    return [list(col) for col in zip(*m)]


def flip_v(m):
    return m[::-1]


def arrow(direction, look, double=False):
    """A raised square button with one (or two overlapping) dark triangles pointing `direction`;
    pressed images show the triangles one pixel down and to the right."""
    w, h = 20, 24 if double else 20
    m = square(w, h, look)
    if double:
        triangle_up(m, 4, 7, 9, G76, 0)   # the one behind
        triangle_up(m, 11, 7, 9, G47, 0)  # the one in front
    else:
        triangle_up(m, 6, 7, 9, G47, 0)
    if direction == "down":
        m = flip_v(m)
    elif direction == "left":
        m = transpose(m)
    elif direction == "right":
        m = [row[::-1] for row in transpose(m)]
    if look == "_press":
        m = shift_cols(shift_rows(m, 1), 1)
    return rebevel(m, look)


def shift_rows(m, k):
    fill = LOOKS["_press"][4]
    return [[fill] * len(m[0])] * k + [list(r) for r in m[:-k]]


def shift_cols(m, k):
    fill = LOOKS["_press"][4]
    return [[fill] * k + list(r[:-k]) for r in m]


def rebevel(m, look):
    """Puts the bevel of `look` back around a picture whose content may have been turned."""
    h, w = len(m), len(m[0])
    b = square(w, h, look)
    for y in range(2, h - 2):
        for x in range(2, w - 2):
            b[y][x] = m[y][x]
    return b


def check_box(on, look):
    m = square(16, 16, look)
    if on:
        s = 1 if look == "_press" else 0
        tick = [(3, 8), (4, 9), (5, 10), (6, 11), (7, 10), (8, 9), (9, 8), (10, 7), (11, 6),
                (12, 5), (13, 4)]
        for x, y in tick:  # black shadow one pixel down and right, then the red tick
            for dy in (0, 1):
                if x + 1 + s < 15 and y + 1 + dy + s < 15:
                    m[y + 1 + dy + s][x + 1 + s] = BLACK
        for x, y in tick:
            for dy in (0, 1):
                m[y + dy + s][x + s] = RED
    return m


def radio(on, look):
    otl, obr, itl, ibr, fill = LOOKS[look]
    m = [[G193] * 16 for _ in range(16)]
    for y in range(16):
        for x in range(16):
            d = abs(x - 7.5) + abs(y - 7.5)
            upper_left = (x - 7.5) + (y - 7.5) < 0
            if d <= 5.5:
                m[y][x] = fill
            elif d <= 6.5:
                m[y][x] = itl if upper_left else ibr
            elif d <= 8.0:
                m[y][x] = otl if upper_left else obr
    if on:
        s = 1 if look == "_press" else 0
        for y in range(16):
            for x in range(16):
                d = abs(x - 10.0 - s) + abs(y - 7.5 - s)
                if d <= 2.6:
                    m[y][x] = BLUE if d > 1.2 else BLUE80
        m[6 + s][10 + s] = BLUE64
    return m


def logo():
    """A film frame with a soft matte and its red outline: 58 x 78, packed 0x00BBGGRR."""
    W, H = 58, 78
    px = [[0] * W for _ in range(H)]  # top row first while drawing

    def pack(r, g, b):
        return r | (g << 8) | (b << 16)

    for y in range(H):
        for x in range(W):
            v = 52
            if x < 8 or x >= W - 8:
                v = 24
                if (y % 10) in range(3, 8) and (2 <= x <= 5 or W - 6 <= x <= W - 3):
                    v = 210  # sprocket holes
            px[y][x] = pack(v, v, v)
    cx, cy, rx, ry = 29.0, 36.0, 14.0, 22.0
    for y in range(4, H - 12):
        for x in range(8, W - 8):
            d = math.hypot((x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry)
            a = min(1.0, max(0.0, (1.15 - d) / 0.3))  # soft edge of the matte
            if a > 0:
                v = int(52 + (235 - 52) * a)
                px[y][x] = pack(v, v, v)
            if abs(d - 1.0) < 0.045:
                px[y][x] = pack(255, 0, 0)
    for t in range(8):  # control points on the outline
        ang = t * math.pi / 4
        x = int(cx + rx * math.cos(ang))
        y = int(cy + ry * math.sin(ang))
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                px[y + dy][x + dx] = pack(255, 255, 0)
    # a short underline bar: the frame counter
    for y in range(H - 9, H - 6):
        for x in range(12, W - 12):
            px[y][x] = pack(255, 0, 0) if x < 30 else pack(150, 150, 150)
    return [px[H - 1 - y] for y in range(H)]  # bottom row first, as lrectwrite takes it


def emit():
    here = os.path.dirname(os.path.abspath(__file__))
    maps = []
    for d in ("up", "down", "left", "right"):
        for look in ("", "_lh", "_press"):
            maps.append(("arrow_%s%s_map" % (d, look), arrow(d, look)))
    for d in ("up", "down", "left", "right"):
        for look in ("", "_lh", "_press"):
            maps.append(("double_arrow_%s%s_map" % (d, look), arrow(d, look, True)))
    for state in ("off", "on"):
        for look in ("", "_lh", "_press"):
            maps.append(("check_box_%s%s_map" % (state, look), check_box(state == "on", look)))
    for state in ("off", "on"):
        for look in ("", "_lh", "_press"):
            maps.append(("radio_button_%s%s_map" % (state, look), radio(state == "on", look)))
    head = ["// Generated by panel/data/mkbitmaps.py; do not edit.",
            "// The panel toolkit's widget images: palette indices, one byte a pixel, top row first",
            "// (the toolkit's hui_fill expands them), and the Logo as packed pixels, bottom row first.",
            "#ifndef ROTO_PANEL_DATA_HUI_BITMAPS_H", "#define ROTO_PANEL_DATA_HUI_BITMAPS_H", "",
            "#include <cstdint>", ""]
    body = ["// Generated by panel/data/mkbitmaps.py; do not edit.", '#include "hui_bitmaps.h"', ""]
    for name, m in maps:
        h, w = len(m), len(m[0])
        head.append("extern const unsigned char %s[%d]; // %d x %d" % (name, w * h, w, h))
        body.append("const unsigned char %s[%d] = {" % (name, w * h))
        for row in m:
            body.append("    " + ", ".join("%2d" % v for v in row) + ",")
        body.append("};")
        body.append("")
    lg = logo()
    head.append("extern const uint32_t hui_logo_image[58 * 78];")
    head += ["", "#endif", ""]
    body.append("const uint32_t hui_logo_image[58 * 78] = {")
    for row in lg:
        for i in range(0, 58, 8):
            body.append("    " + ", ".join("0x%06x" % v for v in row[i:i + 8]) + ",")
    body.append("};")
    body.append("")
    with open(os.path.join(here, "hui_bitmaps.h"), "w") as f:
        f.write("\n".join(head))
    with open(os.path.join(here, "hui_bitmaps.cpp"), "w") as f:
        f.write("\n".join(body))


if __name__ == "__main__":
    emit()
