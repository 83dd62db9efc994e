#!/usr/bin/env python3
"""Draws the program's icon (128) and the weekday dialog's button faces (163-166).

Run from this folder; writes kuraban.ico and the four .bmp files next to it.
"""
import struct

BEIGE = (251, 225, 183)
BLUE = (40, 70, 170)
BLUE_EDGE = (20, 40, 110)
WHITE = (255, 255, 255)
YELLOW = (255, 230, 40)

# 5 x 7 glyphs, '#' = ink
GLYPHS = {
    "O": [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    "K": ["#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"],
    "C": [" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"],
    "a": ["     ", "     ", " ### ", "    #", " ####", "#   #", " ####"],
    "n": ["     ", "     ", "# ## ", "##  #", "#   #", "#   #", "#   #"],
    "c": ["     ", "     ", " ####", "#    ", "#    ", "#    ", " ####"],
    "e": ["     ", "     ", " ### ", "#   #", "#####", "#    ", " ####"],
    "l": [" ##  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "],
}


def button_face(text, ink, width=134, height=39):
    px = [[BEIGE] * width for _ in range(height)]
    # rounded blue bar with a darker edge
    left, top, right, bottom, r = 3, 4, width - 4, height - 5, 7
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            cx = min(max(x, left + r), right - r)
            cy = min(max(y, top + r), bottom - r)
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if d2 <= r * r:
                px[y][x] = BLUE_EDGE if d2 > (r - 2) ** 2 or y in (top, bottom) else BLUE
    scale = 3
    text_w = len(text) * 6 * scale - scale
    x0 = (width - text_w) // 2
    y0 = (height - 7 * scale) // 2
    for i, ch in enumerate(text):
        for gy, row in enumerate(GLYPHS[ch]):
            for gx, cell in enumerate(row):
                if cell == "#":
                    for dy in range(scale):
                        for dx in range(scale):
                            px[y0 + gy * scale + dy][x0 + (i * 6 + gx) * scale + dx] = ink
    return px


def write_bmp8(path, px):
    height, width = len(px), len(px[0])
    palette = []
    for row in px:
        for c in row:
            if c not in palette:
                palette.append(c)
    index = {c: i for i, c in enumerate(palette)}
    stride = (width + 3) & ~3
    pixels = bytearray()
    for row in reversed(px):
        line = bytes(index[c] for c in row)
        pixels += line + b"\0" * (stride - width)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    pal += b"\0\0\0\0" * (256 - len(palette))
    offset = 14 + 40 + len(pal)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + pal + pixels)


def icon_image(size):
    """A yellow folder with a green arrow going into it, on transparent ground."""
    px = [[(0, 0, 0, 0)] * size for _ in range(size)]
    s = size / 48.0

    def fill(x0, y0, x1, y1, c):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                if 0 <= x < size and 0 <= y < size:
                    px[y][x] = c

    fill(4, 12, 20, 18, (200, 150, 30, 255))    # tab
    fill(4, 16, 44, 42, (200, 150, 30, 255))    # folder edge
    fill(6, 18, 42, 40, (250, 200, 60, 255))    # folder face
    green = (30, 150, 60, 255)
    fill(20, 4, 28, 22, green)                  # arrow shaft
    for k in range(8):                          # arrow head
        fill(14 + k, 22 + k, 34 - k, 23 + k, green)
    return px


def write_ico(path, sizes):
    images = []
    for size in sizes:
        px = icon_image(size)
        xor = bytearray()
        for row in reversed(px):
            for (r, g, b, a) in row:
                xor += bytes((b, g, r, a))
        and_stride = ((size + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(px):
            bits = bytearray(and_stride)
            for x, (_, _, _, a) in enumerate(row):
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append((size, info + xor + mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, blob in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    with open(path, "wb") as f:
        f.write(out + entries + data)


if __name__ == "__main__":
    write_ico("kuraban.ico", [48, 32, 24, 16])
    write_bmp8("ok_normal.bmp", button_face("OK", WHITE))
    write_bmp8("ok_pressed.bmp", button_face("OK", YELLOW))
    write_bmp8("cancel_normal.bmp", button_face("Cancel", WHITE))
    write_bmp8("cancel_pressed.bmp", button_face("Cancel", YELLOW))
