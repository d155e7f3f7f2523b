#!/usr/bin/env python3
# Redraws the application's pictures: run `python3 tools/art/draw_art.py` from the repository root.
import math
import os
import struct
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# Pixel-map letters; '.' is always transparent.
PALETTE = {
    "K": (0, 0, 0), "W": (255, 255, 255), "w": (200, 200, 200), "g": (128, 128, 128),
    "d": (64, 64, 64), "R": (224, 24, 24), "r": (128, 0, 0), "B": (40, 90, 220),
    "b": (0, 0, 128), "c": (140, 200, 255), "Y": (255, 224, 0), "y": (192, 128, 0),
    "O": (160, 96, 32), "o": (228, 180, 110), "G": (32, 168, 32), "h": (0, 96, 0),
    "S": (248, 200, 150), "s": (200, 136, 80), "n": (96, 56, 16), "p": (255, 150, 150),
}


class Canvas:
    def __init__(self, w, h, background=None):
        self.w, self.h = w, h
        self.px = [[background] * w for _ in range(h)]

    def put(self, x, y, colour):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = colour

    def get(self, x, y):
        return self.px[y][x] if 0 <= x < self.w and 0 <= y < self.h else None

    def draw_map(self, rows, dx=0, dy=0):
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch != ".":
                    self.put(dx + x, dy + y, PALETTE[ch])

    def shape(self, inside, fill, edge=None):
        """Fills the pixels whose centre satisfies inside(x, y); edge colours its 4-connected border."""
        mask = {(x, y) for y in range(self.h) for x in range(self.w) if inside(x + 0.5, y + 0.5)}
        for (x, y) in mask:
            border = any((x + a, y + b) not in mask for a, b in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            self.put(x, y, edge if (edge and border) else fill)
        return mask

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def transformed(self, fn):
        out = Canvas(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                sx, sy = fn(x, y, self.w, self.h)
                out.px[y][x] = self.px[sy][sx]
        return out


def from_map(rows):
    assert len(rows) == 16 and all(len(r) == 16 for r in rows), rows
    c = Canvas(16, 16)
    c.draw_map(rows)
    return c


def poly(points):
    def inside(px, py):
        hit = False
        n = len(points)
        for i in range(n):
            x0, y0 = points[i]
            x1, y1 = points[(i + 1) % n]
            if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
                hit = not hit
        return hit
    return inside


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def segment(x0, y0, x1, y1, half_width):
    def inside(px, py):
        vx, vy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((px - x0) * vx + (py - y0) * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - x0 - t * vx, py - y0 - t * vy) <= half_width
    return inside


# ---------------------------------------------------------------- PNG output

def write_png(path, canvas, bit_depth=8):
    colours = []
    index = {}
    for row in canvas.px:
        for p in row:
            if p not in index:
                index[p] = len(colours)
                colours.append(p)
    if None in index:  # transparent entry first, so tRNS stays one byte long
        colours.remove(None)
        colours.insert(0, None)
        index = {p: i for i, p in enumerate(colours)}
    assert len(colours) <= (1 << bit_depth), (path, len(colours))
    raw = bytearray()
    per_byte = 8 // bit_depth
    for row in canvas.px:
        raw.append(0)
        idx = [index[p] for p in row]
        for i in range(0, len(idx), per_byte):
            v = 0
            for j in range(per_byte):
                v = (v << bit_depth) | (idx[i + j] if i + j < len(idx) else 0)
            raw.append(v)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    plte = b"".join(bytes(p if p else (0, 0, 0)) for p in colours)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, bit_depth, 3, 0, 0, 0))
    png += chunk(b"PLTE", plte)
    if colours[0] is None:
        png += chunk(b"tRNS", b"\x00")
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------- main menu pictures

COMPANY = [
    "................",
    "..KKKKKKKKK.....",
    "..KwwwwwwwK.....",
    "..KwcwcwcwK.....",
    "..KwcwcwcwKKKKK.",
    "..KwwwwwwwKgggK.",
    "..KwcwcwcwKgcgK.",
    "..KwcwcwcwKgcgK.",
    "..KwwwwwwwKgggK.",
    "..KwcwcwcwKgcgK.",
    "..KwcwcwcwKgcgK.",
    "..KwwwwwwwKgggK.",
    "..KwwKKKwwKgcgK.",
    "..KwwKOKwwKgggK.",
    "dddddddddddddddd",
    "................",
]

PRODUCTS = [
    "................",
    "................",
    "......BB..RR....",
    ".....BBBBRRRR...",
    "KK...BBBBRRRRYKK",
    "KoK.GGGBBRRRYKoK",
    ".KoKGGGGYYYYKoK.",
    "..KKKKKKKKKKKK..",
    "..KOOOOOOOOOOK..",
    "..KOOOOOOOOOOK..",
    "..KOOOKKKKOOOK..",
    "..KOOOKWWKOOOK..",
    "..KOOOKKKKOOOK..",
    "..KOOOOOOOOOOK..",
    "..KKKKKKKKKKKK..",
    "................",
]

REPRESENTATIVE = [
    "................",
    ".....KKKKKK.....",
    "....KddddddK....",
    "....KddddddK....",
    "....KrrrrrrK....",
    "..KKKKKKKKKKKK..",
    ".....SSSSSS.....",
    ".....SKSSKS.....",
    ".....SSSSSS.....",
    "......SssS......",
    "...bbbbWWbbbb...",
    "..bbbbbWRbbbbb..",
    ".bbbbbbWRbbbbbb.",
    ".bbbbbbWRbbbbbb.",
    ".bbbbbbbbbbbbbb.",
    "................",
]

REPORTS = [
    "...........Y....",
    "...........Y....",
    "..........YWY...",
    "........YYWWWYY.",
    "..........YWY...",
    "..KKKKKKKKKYKK..",
    ".dKWWWWWWWWWWK..",
    "..KWccccccWWWK..",
    ".dKWWWWWWWWWWK..",
    "..KWcccccccWWK..",
    ".dKWWWWWWWWWWK..",
    "..KWccccccccWK..",
    ".dKWWWWWWWWWWK..",
    "..KWcccccWWWWK..",
    ".dKKKKKKKKKKKK..",
    "................",
]

EXIT = [
    "................",
    ".KKKKKKKKK......",
    ".KOddddddK......",
    ".KOOdddddK......",
    ".KOOOddddK......",
    ".KOOOddddK.R....",
    ".KOOOddddK.RR...",
    ".KOOORRRRRRRRR..",
    ".KOYORRRRRRRRRR.",
    ".KOOORRRRRRRRR..",
    ".KOOOddddK.RR...",
    ".KOOOddddK.R....",
    ".KOOOddddK......",
    ".KOOdddddK......",
    "KKKKKKKKKKKK....",
    "................",
]

LETTERHEAD = [
    "KKKKKKKKK.......",
    "KWWWWWWWKK......",
    "KWBBBBWWKWK.....",
    "KWWWWWWWKKKK....",
    "KWggggggWWWK....",
    "KWWWWWKKKWWK....",
    "KWgggKcccKWK....",
    "KWWWKcWcccKK....",
    "KWggKcccccKK....",
    "KWWWKcccccKK....",
    "KWggWKcccKWK....",
    "KWWWWWKKKWnK....",
    "KWggggWWWWnn....",
    "KWWWWWWWWWWnn...",
    "KKKKKKKKKKKKnn..",
    ".............nn.",
]

ABOUT = [
    "................",
    "..KKKKKKKKKKKK..",
    ".KbBBBBBBBBBBK..",
    ".KbBBBBYYYBBBK..",
    ".KbBBBYYBYYBBK..",
    ".KbBBBBBBYYBBK..",
    ".KbBBBBBYYBBBK..",
    ".KbBBBBYYBBBBK..",
    ".KbBBBBYYBBBBK..",
    ".KbBBBBBBBBBBK..",
    ".KbBBBBYYBBBBK..",
    ".KbBBBBYYBBBBK..",
    ".KbKKKKKKKKKKKK.",
    ".KbWWWWWWWWWWWK.",
    "..KKKKKKKKKKKKK.",
    "................",
]

# ---------------------------------------------------------------- navigation pictures

HAND_RIGHT = [
    "................",
    "................",
    "................",
    ".....KKKKKKKKKK.",
    "....KSSSSSSSSSSK",
    "KKKKSSSSSSSSSSSK",
    "KBBKSSSSKKKKKKK.",
    "KBBKSSSSSSSSK...",
    "KBBKSSSSssssK...",
    "KBBKSSSSSSSK....",
    "KBBKSSSSsssK....",
    "KBBKSSSSSSK.....",
    "KKKKKSSSsKK.....",
    ".....KKKK.......",
    "................",
    "................",
]


def hands():
    right = from_map(HAND_RIGHT)
    left = right.transformed(lambda x, y, w, h: (w - 1 - x, y))
    down = right.transformed(lambda x, y, w, h: (y, x))
    up = left.transformed(lambda x, y, w, h: (y, x))
    return up, left, right, down


STAR = [
    ".......bb.......",
    ".......bb.......",
    "......bBBb......",
    "......bBBb......",
    ".....bBcBBb.....",
    "bbbbbbBcBBbbbbbb",
    ".bBBBBcBBBBBBBb.",
    "..bBBBBBBBBBBb..",
    "...bBBBBBBBBb...",
    "....bBBBBBBb....",
    "....bBBBBBBb....",
    "...bBBBBBBBBb...",
    "...bBBBbbBBBb...",
    "..bBBBb..bBBBb..",
    "..bBBb....bBBb..",
    "..bbb......bbb..",
]


BIN = [
    "................",
    "......KKKK......",
    "......K..K......",
    "..KKKKKKKKKKKK..",
    ".KWwwwwwwwwwwwK.",
    ".KKKKKKKKKKKKKK.",
    "..KwWgwWgwWgwK..",
    "..KwWgwWgwWgwK..",
    "..KwWgwWgwWgwK..",
    "..KwWgwWgwWgwK..",
    "..KwWgwWgwWgwK..",
    "..KwWgwWgwWgwK..",
    "..KwWgwWgwWgwK..",
    "..KwWgwWgwWgwK..",
    "...KKKKKKKKKK...",
    "................",
]


def edit_picture():
    c = Canvas(16, 16)
    c.draw_map([
        "................",
        "................",
        "................",
        "KKKKKKKKKK......",
        "KWWWWWWWWK......",
        "KWggggWWWK......",
        "KWWWWWWWWK......",
        "KWgggWWWWK......",
        "KWWWWWWWWK......",
        "KWggWWWWWK......",
        "KWWWWWWWWK......",
        "KWgggggWWK......",
        "KWWWWWWWWK......",
        "KWggggggWK......",
        "KKKKKKKKKK......",
        "................",
    ])
    # pencil from the hand down to its point on the sheet
    c.shape(segment(10.5, 4.5, 6.2, 9.2, 1.2), PALETTE["Y"], PALETTE["y"])
    c.put(5, 10, PALETTE["o"])
    c.put(4, 11, PALETTE["K"])
    # the hand holding it, its sleeve off the top right corner
    c.draw_map([
        "...........KKKK.",
        "..........KBBBBK",
        ".........KKBBBBK",
        "........KSSKBBK.",
        ".......KSSSSKK..",
        ".......KSsSSSK..",
        "........KSsSSK..",
        ".........KSSK...",
        "..........KK....",
    ])
    return c


def check(size, fill, edge):
    c = Canvas(size, size)
    s = size / 16.0
    pts = [(1.0, 8.5), (3.5, 6.0), (6.5, 9.0), (12.5, 2.0), (15.0, 4.5), (6.5, 14.0)]
    c.shape(poly([(x * s, y * s) for x, y in pts]), fill, edge)
    return c


def prohibition():
    c = Canvas(16, 16)
    cx = cy = 8.0
    c.shape(disc(cx, cy, 5.2), PALETTE["W"])
    c.shape(ring(cx, cy, 5.0, 7.8), PALETTE["R"], PALETTE["r"])
    bar = segment(cx - 4.6, cy - 4.6, cx + 4.6, cy + 4.6, 1.6)
    c.shape(lambda x, y: bar(x, y) and disc(cx, cy, 5.5)(x, y), PALETTE["R"])
    return c


RELOAD = [
    "........r.......",
    "....rrrrRr......",
    "...rRRRRRRr.....",
    "..rRRRRRRRRr....",
    ".rRRRrrrRRr.....",
    ".rRRr...Rr......",
    "rRRr....r...rr..",
    "rRRr.......rRRr.",
    "rRRr.......rRRr.",
    "rRRr.......rRRr.",
    ".rRRr.....rRRr..",
    ".rRRRrrrrrRRRr..",
    "..rRRRRRRRRRr...",
    "...rrRRRRRrr....",
    ".....rrrrrr.....",
    "................",
]


# ---------------------------------------------------------------- preview tool bar

def triangle_buttons():
    def tri(points, bars):
        c = Canvas(16, 16)
        for b in bars:
            c.shape(poly(b), PALETTE["B"], PALETTE["b"])
        for p in points:
            c.shape(poly(p), PALETTE["B"], PALETTE["b"])
        return c
    first = tri([[(5.0, 8.0), (13.0, 1.5), (13.0, 14.5)]], [[(1.5, 2.0), (4.5, 2.0), (4.5, 14.0), (1.5, 14.0)]])
    prior = tri([[(3.0, 8.0), (12.0, 1.0), (12.0, 15.0)]], [])
    nxt = prior.transformed(lambda x, y, w, h: (w - 1 - x, y))
    last = first.transformed(lambda x, y, w, h: (w - 1 - x, y))
    return first, prior, nxt, last


def magnifier(sign):
    c = Canvas(16, 16)
    cx, cy = 6.0, 6.0
    c.shape(disc(cx, cy, 5.6), PALETTE["c"])
    c.shape(ring(cx, cy, 4.4, 6.0), PALETTE["d"], PALETTE["K"])
    c.shape(segment(10.2, 10.2, 14.3, 14.3, 1.5), PALETTE["n"], PALETTE["K"])
    c.rect(3, 5, 8, 6, PALETTE["K"])
    if sign == "+":
        c.rect(5, 3, 6, 8, PALETTE["K"])
    return c


def page(x0, y0, x1, y1, c, lines=True):
    c.rect(x0, y0, x1, y1, PALETTE["K"])
    c.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, PALETTE["W"])
    if lines:
        for y in range(y0 + 3, y1 - 1, 2):
            c.rect(x0 + 2, y, x1 - 2 - (y % 3), y, PALETTE["g"])


def whole_page():
    c = Canvas(16, 16)
    page(4, 2, 11, 13, c)
    # corner marks: the page fits the window
    for x, y, sx, sy in ((0, 0, 1, 1), (15, 0, -1, 1), (0, 15, 1, -1), (15, 15, -1, -1)):
        for i in range(3):
            c.put(x + sx * i, y, PALETTE["B"])
            c.put(x, y + sy * i, PALETTE["B"])
    return c


PAGE_WIDTH = [
    "................",
    ".KKKKKKKKKKKKKK.",
    ".KWWWWWWWWWWWWK.",
    ".KWggggggggggWK.",
    ".KWWWWWWWWWWWWK.",
    ".KWWBWWWWWWBWWK.",
    ".KWBBWWWWWWBBWK.",
    ".KBBBBBBBBBBBBK.",
    ".KWBBWWWWWWBBWK.",
    ".KWWBWWWWWWBWWK.",
    ".KWWWWWWWWWWWWK.",
    ".KWggggggggggWK.",
    ".KWWWWWWWWWWWWK.",
    ".KWggggggWWWWWK.",
    ".KKKKKKKKKKKKKK.",
    "................",
]


PRINTER = [
    "................",
    "....KKKKKKKK....",
    "....KWWWWWWK....",
    "....KWggggWK....",
    "....KWWWWWWK....",
    "..KKKKKKKKKKKK..",
    ".KwwwwwwwwwwwwK.",
    ".KWWWWWWWWWWWWK.",
    ".KwwwwwwwwwGwwK.",
    ".KggggggggggggK.",
    ".KgKKKKKKKKKKgK.",
    ".KgKWWWWWWWWKgK.",
    ".KKKWggggggWKKK.",
    "...KWWWWWWWWK...",
    "...KKKKKKKKKK...",
    "................",
]

FLOPPY = [
    "................",
    ".KKKKKKKKKKKKKK.",
    ".KbKwwwwwwwwKbK.",
    ".KbKwwwwwwwwKbK.",
    ".KbKwwwwwwwwKbK.",
    ".KbKwwwwwwwwKbK.",
    ".KbbKKKKKKKKbbK.",
    ".KbbbbbbbbbbbbK.",
    ".KbbKKKKKKKKbbK.",
    ".KbbKWWWWWWKbbK.",
    ".KbbKWggggWKbbK.",
    ".KbbKWWWWWWKbbK.",
    ".KbbKWggggWKbbK.",
    ".KbbKWWWWWWKbbK.",
    ".KKKKKKKKKKKKKK.",
    "................",
]

# ---------------------------------------------------------------- window icon

def catalogue_box(size):
    """An open carton in three-quarter view with a blue catalogue standing in it."""
    c = Canvas(size, size)
    s = size / 32.0
    P = lambda pts: [(x * s, y * s) for x, y in pts]
    edge = PALETTE["n"]
    # the open top: the carton's dark inside, the catalogue standing in it
    c.shape(poly(P([(2, 13), (16, 8.5), (30, 12), (18, 17)])), PALETTE["d"], edge)
    c.shape(poly(P([(10, 1), (22, 3.5), (22, 20), (10, 18)])), PALETTE["B"], PALETTE["b"])
    c.shape(poly(P([(12, 5), (20, 6.6), (20, 9.4), (12, 7.8)])), PALETTE["W"])
    # front and side walls in front of it
    c.shape(poly(P([(2, 13), (18, 17), (18, 31), (2, 26)])), PALETTE["O"], edge)
    c.shape(poly(P([(18, 17), (30, 12), (30, 25), (18, 31)])), PALETTE["o"], edge)
    # "M" on the front face
    if size >= 32:
        c.draw_map([
            "K...K",
            "KK.KK",
            "K.K.K",
            "K.K.K",
            "K...K",
        ], 7, 20)
    return c


# ---------------------------------------------------------------- logo and OK glyph

FONT = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "a": [".....", ".....", ".XXX.", "....X", ".XXXX", "X...X", ".XXXX"],
    "l": [".XX..", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX."],
    "v": [".....", ".....", "X...X", "X...X", "X...X", ".X.X.", "..X.."],
    "e": [".....", ".....", ".XXX.", "X...X", "XXXXX", "X....", ".XXX."],
    "n": [".....", ".....", "XXXX.", "X...X", "X...X", "X...X", "X...X"],
    "o": [".....", ".....", ".XXX.", "X...X", "X...X", "X...X", ".XXX."],
    "r": [".....", ".....", "X.XX.", "XX..X", "X....", "X....", "X...."],
    "I": [".XXX.", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX."],
    "f": ["..XX.", ".X...", "XXXX.", ".X...", ".X...", ".X...", ".X..."],
    "m": [".....", ".....", "XX.X.", "X.X.X", "X.X.X", "X.X.X", "X.X.X"],
    "á": ["...X.", "..X..", ".XXX.", "....X", ".XXXX", "X...X", ".XXXX"],
    "t": [".X...", ".X...", "XXXX.", ".X...", ".X...", ".X..X", "..XX."],
    "i": ["..X..", ".....", ".XX..", "..X..", "..X..", "..X..", ".XXX."],
    "c": [".....", ".....", ".XXX.", "X....", "X....", "X...X", ".XXX."],
}


def text_width(text, scale):
    return (len(text) * 6 - 1) * scale


def draw_text(c, text, x, y, scale, colour):
    for ch in text:
        for gy, row in enumerate(FONT[ch]):
            for gx, bit in enumerate(row):
                if bit == "X":
                    c.rect(x + gx * scale, y + gy * scale, x + gx * scale + scale - 1,
                           y + gy * scale + scale - 1, colour)
        x += 6 * scale


def k_mark(c, x0, y0, h):
    """The maker's mark: a K of three strokes, each in its own colour."""
    u = h / 10.0
    P = lambda pts: [(x0 + x * u, y0 + y * u) for x, y in pts]
    c.shape(poly(P([(0, 0), (2.6, 0), (2.6, 10), (0, 10)])), (40, 150, 255))
    c.shape(poly(P([(3.4, 5.2), (7.4, 0), (10.4, 0), (5.2, 6.6)])), (255, 140, 0))
    c.shape(poly(P([(3.4, 6.0), (4.9, 4.2), (10.4, 10), (7.2, 10)])), (255, 210, 0))


def logo(w, h, mark_h, name_scale, sub_scale, gaps):
    c = Canvas(w, h, (0, 0, 0))
    top, gap1, gap2 = gaps
    mark_w = int(round(mark_h * 1.04))
    k_mark(c, (w - mark_w) // 2, top, mark_h)
    y = top + mark_h + gap1
    draw_text(c, "Kalvenor", (w - text_width("Kalvenor", name_scale)) // 2, y, name_scale, (255, 255, 255))
    y += 7 * name_scale + gap2
    sub = "Informática"
    draw_text(c, sub, (w - text_width(sub, sub_scale)) // 2, y, sub_scale, (255, 170, 40))
    return c


def ok_glyphs():
    strip = Canvas(36, 18)
    normal = check(18, (0, 160, 0), (0, 96, 0))
    mask = check(18, (128, 128, 128), None)
    for y in range(18):
        for x in range(18):
            strip.px[y][x] = normal.px[y][x]
    # disabled: grey mark over its white emboss shadow, as buttons show a greyed glyph
    for y in range(18):
        for x in range(18):
            if mask.px[y][x] is not None:
                strip.put(18 + x + 1, y + 1, (255, 255, 255))
    for y in range(18):
        for x in range(18):
            if mask.px[y][x] is not None:
                strip.put(18 + x, y, (128, 128, 128))
    return strip


# ---------------------------------------------------------------- output

def main():
    img = os.path.join(ROOT, "shell", "images")
    ui = os.path.join(ROOT, "platform", "ui", "images")

    menu = [from_map(m) for m in (COMPANY, PRODUCTS, REPRESENTATIVE, REPORTS, EXIT)]
    letterhead, about = from_map(LETTERHEAD), from_map(ABOUT)
    # unused slots repeat a neighbour so the list keeps its thirteen entries
    menu += [menu[4], letterhead, letterhead, letterhead, letterhead, letterhead, letterhead, about]
    for i, pic in enumerate(menu):
        write_png(os.path.join(img, "menu_%02d.png" % i), pic)

    up, left, right, down = hands()
    naveg = [up, left, right, down,
             from_map(STAR),
             from_map(BIN), edit_picture(),
             check(16, PALETTE["R"], PALETTE["r"]), prohibition(), from_map(RELOAD)]
    naveg += [naveg[9], naveg[9]]
    for i, pic in enumerate(naveg):
        write_png(os.path.join(img, "naveg_%02d.png" % i), pic)

    write_png(os.path.join(img, "logo_100x75.png"), logo(100, 75, 34, 2, 1, (6, 6, 6)))
    write_png(os.path.join(img, "logo_169x127.png"), logo(169, 127, 58, 3, 2, (8, 8, 8)))
    write_png(os.path.join(img, "ok_glyph.png"), ok_glyphs(), bit_depth=4)
    write_png(os.path.join(img, "mercalis.png"), catalogue_box(32))
    write_png(os.path.join(img, "mercalis_16.png"), catalogue_box(16))

    first, prior, nxt, last = triangle_buttons()
    preview = {
        "first": first, "prior": prior, "next": nxt, "last": last,
        "zoom_in": magnifier("+"), "zoom_out": magnifier("-"),
        "whole_page": whole_page(), "page_width": from_map(PAGE_WIDTH),
        "print": from_map(PRINTER), "save": from_map(FLOPPY), "close": from_map(EXIT),
    }
    for name, pic in preview.items():
        write_png(os.path.join(ui, "preview_%s.png" % name), pic)


if __name__ == "__main__":
    main()
