#!/usr/bin/env python3
# Draws the fixed tab icons (page, new tab, eight spinner frames) as 16x16 32-bit .ico files.
"""Usage: tools/make_tab_icons.py [output folder, default data/icons]

The pictures are drawn from simple shapes at 8x8 samples per pixel and
averaged, so edges come out anti-aliased without any imaging library.
"""

import math
import os
import struct
import sys

SIZE = 16
SUB = 8  # samples per pixel along each axis


def inside_polygon(x, y, pts):
    hit = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def polygon(pts):
    return lambda x, y: inside_polygon(x, y, pts)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def render(layers):
    """layers: (shape, (r, g, b, a)) painted in order, later over earlier."""
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB
                    y = py + (sy + 0.5) / SUB
                    c = [0.0, 0.0, 0.0, 0.0]
                    for shape, (r, g, b, a) in layers:
                        if shape(x, y):
                            fa = a / 255.0
                            c = [r * fa + c[0] * (1 - fa), g * fa + c[1] * (1 - fa),
                                 b * fa + c[2] * (1 - fa), fa + c[3] * (1 - fa)]
                    for k in range(4):
                        acc[k] += c[k]
            n = SUB * SUB
            a = acc[3] / n
            if a <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(min(255, round(acc[k] / n / a)) for k in range(3)) +
                           (round(a * 255),))
        pixels.append(row)
    return pixels


def ico_bytes(pixels):
    """A one-image icon: BGRA rows bottom up, then the 1-bit mask (set where fully clear)."""
    mask_stride = 4
    xor = b"".join(struct.pack("<4B", b, g, r, a)
                   for row in reversed(pixels) for (r, g, b, a) in row)
    mask = b""
    for row in reversed(pixels):
        bits = 0
        for x, p in enumerate(row):
            if p[3] == 0:
                bits |= 1 << (31 - x)
        mask += bits.to_bytes(mask_stride, "big")
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    image = header + xor + mask
    return (struct.pack("<HHH", 0, 1, 1) +
            struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22) + image)


OUTLINE = (112, 118, 128, 255)
PAPER = (255, 255, 255, 255)
FOLD = (214, 220, 228, 255)
TEXT = (150, 170, 198, 255)
BLUE = (60, 120, 216, 255)


def page():
    outer = [(2.5, 0.5), (10.0, 0.5), (13.5, 4.0), (13.5, 15.5), (2.5, 15.5)]
    inner = [(3.5, 1.5), (9.6, 1.5), (12.5, 4.4), (12.5, 14.5), (3.5, 14.5)]
    fold = [(9.5, 1.0), (9.5, 4.5), (13.0, 4.5)]
    layers = [(polygon(outer), OUTLINE), (polygon(inner), PAPER), (polygon(fold), FOLD)]
    layers += [(rect(5, y, 11, y + 1), TEXT) for y in (7, 9.5, 12)]
    return render(layers)


def newtab():
    dark = (40, 96, 180, 255)
    return render([(rect(1.5, 6, 14.5, 10), dark), (rect(6, 1.5, 10, 14.5), dark),
                   (rect(2.5, 7, 13.5, 9), BLUE), (rect(7, 2.5, 9, 13.5), BLUE)])


def spinner(frame):
    """Eight dots on a circle; the head dot moves one step clockwise per frame."""
    layers = []
    for i in range(8):
        angle = 2 * math.pi * i / 8 - math.pi / 2
        age = (frame - i) % 8  # 0 is the head, 7 the oldest
        alpha = round(255 * (1.0 - 0.11 * age))
        layers.append((disc(8 + 5.2 * math.cos(angle), 8 + 5.2 * math.sin(angle), 1.7),
                       BLUE[:3] + (alpha,)))
    return render(layers)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("data", "icons")
    os.makedirs(out, exist_ok=True)
    icons = {"page.ico": page(), "newtab.ico": newtab()}
    for n in range(8):
        icons["load%d.ico" % n] = spinner(n)
    for name, pixels in icons.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(ico_bytes(pixels))


if __name__ == "__main__":
    main()
