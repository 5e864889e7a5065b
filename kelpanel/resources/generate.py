#!/usr/bin/env python3
"""Builds the display artwork from the text sources beside this script.

Writes into --out:
  kelres_data.cpp   kel::FindResource for the font (24000) and the pictures
                    (11000..11767), embedded as one byte string
  display.ttf       the outline font "Orvanta Dunmar"
  pictures.txt      every picture as text ('#' lit), for reviews and checks

Pixel designs are read from *.txt here ('#' lit, '.' dark); what follows a
rule (separators, tabs, frames, dials) is drawn by the functions below.
Needs python3 with fontTools (Debian python3-fonttools). Output is
deterministic: the same sources give the same bytes.
"""
import argparse
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------------------
# Bitmaps: a list of rows, each a list of 0/1 (1 = lit), top row first.


class Bitmap:
    def __init__(self, w, h, rows=None):
        self.w, self.h = w, h
        self.px = rows if rows is not None else [[0] * w for _ in range(h)]

    @staticmethod
    def parse(lines):
        rows = [[1 if c == '#' else 0 for c in line] for line in lines]
        return Bitmap(len(rows[0]) if rows else 0, len(rows), rows)

    def copy(self):
        return Bitmap(self.w, self.h, [r[:] for r in self.px])

    def get(self, x, y):
        return self.px[y][x] if 0 <= x < self.w and 0 <= y < self.h else 0

    def set(self, x, y, v=1):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = v

    def blit(self, src, x0, y0, value=None):
        """Copies the lit pixels of src; with value given, writes that value there."""
        for y in range(src.h):
            for x in range(src.w):
                if src.px[y][x]:
                    self.set(x0 + x, y0 + y, 1 if value is None else value)

    def fill(self, x0, y0, w, h, v=1):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.set(x, y, v)

    def rows_text(self):
        return [''.join('#' if v else '.' for v in r) for r in self.px]


def blank(w, h):
    return Bitmap(w, h)


# ---------------------------------------------------------------------------
# Source files. A block starts with "= key [name]" and holds the rows that
# follow up to the next blank line; ";" starts a comment line; ":" lines are
# table rows handed back as word lists.


def read_source(name):
    blocks, table = [], []
    path = os.path.join(HERE, name)
    cur = None
    with open(path, encoding='utf-8') as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.rstrip('\n').rstrip()
            if line.startswith(';'):
                continue
            if line.startswith('='):
                words = line[1:].split()
                cur = (words, [], lineno)
                blocks.append(cur)
            elif line.startswith(':'):
                table.append(line[1:].split())
                cur = None
            elif not line:
                cur = None
            else:
                if cur is None or any(c not in '#.' for c in line):
                    sys.exit('%s:%d: stray line %r' % (name, lineno, line))
                cur[1].append(line)
    out = []
    for words, rows, lineno in blocks:
        if any(len(r) != len(rows[0]) for r in rows):
            sys.exit('%s:%d: rows of block %s differ in length' % (name, lineno, words[0]))
        out.append((words, Bitmap.parse(rows), lineno))
    return out, table


def code_of(word):
    return int(word, 16) if word.lower().startswith('0x') else int(word)


# ---------------------------------------------------------------------------
# The normal text set (10 rows).

NORMAL_ROWS = 10
BOLD_ROWS = 12


def has_bar(row):
    """True when the row carries a horizontal stroke: two lit pixels side by side."""
    return any(a and b for a, b in zip(row, row[1:]))


def six_rows(rows7):
    """Squeezes seven rows into six. Only a row without a horizontal stroke
    is dropped (a bar, a spine or a diagonal's step stays): the one of a pair
    of equal rows nearest the middle, else the one whose neighbours differ
    least. Glyphs where every row carries a bar keep the old choice among all
    rows; their framed forms are drawn in framed.txt."""
    def pick(allowed):
        best = None
        for r in allowed:
            for n in (r - 1, r + 1):
                if 0 <= n < len(rows7) and rows7[r] == rows7[n]:
                    score = abs(r - 3)
                    if best is None or score < best[0]:
                        best = (score, r)
        if best is None:
            for r in allowed:
                if 0 < r < len(rows7) - 1:
                    diff = sum(a != b for a, b in zip(rows7[r - 1], rows7[r + 1]))
                    score = diff * 10 + abs(r - 3)
                    if best is None or score < best[0]:
                        best = (score, r)
        return best
    best = pick([r for r in range(len(rows7)) if not has_bar(rows7[r])]) or pick(range(len(rows7)))
    r = best[1]
    return rows7[:r] + rows7[r + 1:]


def build_normal():
    blocks, _ = read_source('text_normal.txt')
    glyphs = {}
    for words, bm, lineno in blocks:
        code = code_of(words[0])
        if bm.h != NORMAL_ROWS:
            sys.exit('text_normal.txt:%d: glyph %s has %d rows' % (lineno, words[0], bm.h))
        glyphs[code] = bm
    glyphs[0x00] = blank(1, NORMAL_ROWS)
    for c in range(0x01, 0x08):
        glyphs[c] = blank(c, NORMAL_ROWS)
    for c in range(0x08, 0x20):
        glyphs[c] = blank(1, NORMAL_ROWS)
    glyphs[0x20] = blank(3, NORMAL_ROWS)
    for c in range(0xF1, 0x100):
        glyphs[c] = blank(3, NORMAL_ROWS)

    # Accented letters.
    ablocks, table = read_source('accents.txt')
    marks = {words[0]: bm for words, bm, _ in ablocks}
    for row in table:
        code, base, mark = code_of(row[0]), row[1], marks[row[2]]
        below = 'below' in row[3:]
        b = marks[base] if base in marks else glyphs[code_of(base)]
        g = b.copy()
        body = b.w - 1
        mx = (body - mark.w + 1) // 2
        for word in row[3:]:
            if word.startswith('at='):
                mx = int(word[3:])
        capital = any(b.px[1]) or any(b.px[2])
        if below:
            g.blit(mark, mx, 8)
        elif not capital:
            g.blit(mark, mx, max(0, 2 - mark.h))
        else:
            if mark.h != 1:
                sys.exit('accents.txt: capital 0x%02X needs a one-row mark' % code)
            g.blit(mark, mx, 0)
        glyphs[code] = g

    # Framed style: the characters 0x30..0x5E six rows high between a line
    # above (row 0) and below (row 9), one dark column each side; 0xA0 is the
    # end cap. '@' and '\' have no framed form. framed.txt holds the bodies
    # drawn by hand.
    fblocks, _ = read_source('framed.txt')
    framed = {code_of(words[0]): (bm, lineno) for words, bm, lineno in fblocks}
    for k in range(0x2F):
        code = 0xB0 + k
        if code in (0xC0, 0xDC):
            glyphs[code] = blank(3, NORMAL_ROWS)
            continue
        src = glyphs[0x30 + k]
        body = src.w - 1
        six = six_rows([r[:body] for r in src.px[1:8]])
        if code in framed:
            bm, lineno = framed[code]
            if (bm.w, bm.h) != (body, 6):
                sys.exit('framed.txt:%d: body of 0x%02X is %dx%d, not %dx6' % (lineno, code, bm.w, bm.h, body))
            six = bm.px
        g = blank(body + 2, NORMAL_ROWS)
        g.fill(0, 0, g.w, 1)
        g.fill(0, 9, g.w, 1)
        for i, r in enumerate(six):
            for x, v in enumerate(r):
                g.px[2 + i][1 + x] = v
        glyphs[code] = g

    missing = [c for c in range(256) if c not in glyphs]
    if missing:
        sys.exit('normal set lacks codes %s' % ', '.join('0x%02X' % c for c in missing))
    return glyphs


# ---------------------------------------------------------------------------
# The bold set (12 rows), derived from the normal set: one row of the letter
# body is doubled (caps 8 rows, lower case 6), a dark row goes on top, and
# every stroke is widened by one column to the right; a one-column gap stays
# open unless it is a joint of two strokes. bold_overrides.txt holds glyphs drawn by hand instead.


def embolden(g):
    rows = g.px
    pick = None
    for r in range(3, 8):
        if rows[r] == rows[r - 1] or rows[r] == rows[r + 1]:
            if pick is None or abs(r - 5) < abs(pick - 5):
                pick = r
    if pick is None:
        pick = 5
    tall = [[0] * g.w] + [r[:] for r in rows[:pick + 1]] + [rows[pick][:]] + [r[:] for r in rows[pick + 1:]]
    out = blank(g.w + 1, BOLD_ROWS)

    def at(y, x):
        return tall[y][x] if 0 <= y < len(tall) and 0 <= x < g.w else 0

    for y in range(len(tall)):
        for x in range(g.w + 1):
            if at(y, x) or not at(y, x - 1):
                out.px[y][x] = at(y, x)
                continue
            # Widening the stroke on the left would close a one-column gap:
            # close it only where the gap is a joint (lit above or below),
            # not a counter.
            if not at(y, x + 1) or at(y - 1, x) or at(y + 1, x):
                out.px[y][x] = 1
    return out


def build_bold(normal):
    bold = {}
    for c, g in normal.items():
        bold[c] = embolden(g)
    # Framed glyphs lose their left dark column, so that the widened strokes
    # keep the width of the normal form.
    for c in range(0xB0, 0xDF):
        if c not in (0xC0, 0xDC):
            g = normal[c]
            bold[c] = embolden(Bitmap(g.w - 1, g.h, [r[1:] for r in g.px]))
    bold[0x00] = blank(1, BOLD_ROWS)
    for c in range(0x01, 0x08):
        bold[c] = blank(c + 1, BOLD_ROWS)
    for c in range(0x08, 0x20):
        bold[c] = blank(1, BOLD_ROWS)
    for c in range(0xA3, 0xB0):
        bold[c] = blank(8, BOLD_ROWS)
    for c in range(0xF1, 0x100):
        bold[c] = blank(4, BOLD_ROWS)
    blocks, _ = read_source('bold_overrides.txt')
    for words, bm, lineno in blocks:
        if bm.h != BOLD_ROWS:
            sys.exit('bold_overrides.txt:%d: glyph %s has %d rows' % (lineno, words[0], bm.h))
        bold[code_of(words[0])] = bm
    return bold


# ---------------------------------------------------------------------------
# Soft-key symbols and their tabs.

TAB_W, TAB_H = 15, 10


def build_symbols():
    blocks, _ = read_source('symbols.txt')
    syms = {}
    for words, bm, lineno in blocks:
        s = code_of(words[0])
        if bm.w > 13 or bm.h > 8:
            sys.exit('symbols.txt:%d: symbol %d is %dx%d, larger than 13x8' % (lineno, s, bm.w, bm.h))
        syms[s] = bm
    for s in list(range(1, 71)) + [81]:
        if s not in syms:
            sys.exit('symbols.txt lacks symbol %d' % s)
    return syms


def tab(sym, open_left):
    """A lit tab with the symbol dark in it. open_left: the tab touches the
    left screen edge, so its rounded corners are on the right side."""
    t = blank(TAB_W, TAB_H)
    t.fill(0, 0, TAB_W, TAB_H)
    cx = TAB_W - 1 if open_left else 0
    nx = TAB_W - 2 if open_left else 1
    for y in (0, TAB_H - 1):
        t.set(cx, y, 0)
        t.set(nx, y, 0)
    t.set(cx, 1, 0)
    t.set(cx, TAB_H - 2, 0)
    if sym is not None:
        x0 = (TAB_W - sym.w) // 2
        y0 = (TAB_H - sym.h) // 2
        t.blit(sym, x0, y0, value=0)
    return t


# ---------------------------------------------------------------------------
# Big digits (24 x 31).


def build_big():
    blocks, _ = read_source('big_digits.txt')
    big = {}
    for words, bm, lineno in blocks:
        if (bm.w, bm.h) != (24, 31):
            sys.exit('big_digits.txt:%d: %s is %dx%d, not 24x31' % (lineno, words[0], bm.w, bm.h))
        big[words[0]] = bm
    for k in list('0123456789') + ['dash']:
        if k not in big:
            sys.exit('big_digits.txt lacks %s' % k)
    return big


# ---------------------------------------------------------------------------
# Logo (155 x 40) and caption (155 x 12).


def text_line(glyphs, text, spacing=0):
    w = sum(glyphs[ord(ch)].w + spacing for ch in text) - spacing
    h = glyphs[ord(text[0])].h
    out = blank(max(w, 1), h)
    x = 0
    for ch in text:
        out.blit(glyphs[ord(ch)], x, 0)
        x += glyphs[ord(ch)].w + spacing
    return out


def wordmark():
    """The logotype's letters from logo.txt, set with their own spacing."""
    blocks, table = read_source('logo.txt')
    letters = {words[0]: bm for words, bm, _ in blocks}
    word = table[0][0]
    gap = int(table[0][1])
    h = max(bm.h for bm in letters.values())
    w = sum(letters[ch].w for ch in word) + gap * (len(word) - 1)
    out = blank(w, h)
    x = 0
    for ch in word:
        out.blit(letters[ch], x, h - letters[ch].h)
        x += letters[ch].w + gap
    return out


def logo_picture(mark):
    pic = blank(155, 40)
    x0 = (155 - mark.w) // 2
    y0 = 3
    pic.blit(mark, x0, y0)
    # A rule under the word with a gap in the middle of its length.
    ry = y0 + mark.h + 3
    for x in range(x0, x0 + mark.w):
        pic.set(x, ry)
    for x in range(x0 + mark.w // 2 - 12, x0 + mark.w // 2 + 12):
        pic.set(x, ry, 0)
    for x in (x0 + mark.w // 2 - 8, x0 + mark.w // 2, x0 + mark.w // 2 + 8):
        pic.fill(x - 1, ry - 1, 3, 3)
    return pic


def caption_picture(bold):
    line = text_line(bold, 'MULTI-ROOM AUDIO', 1)
    pic = blank(155, 12)
    pic.blit(line, (155 - line.w) // 2, 0)
    return pic


# ---------------------------------------------------------------------------
# Rule-drawn pictures: separators, bars, layout parts, dials.


def separator(row):
    p = blank(240, 16)
    for x in range(0, 240, 2):
        p.set(x, row)
    return p


def solid_bar(top, bottom):
    p = blank(240, 16)
    p.fill(0, top, 240, bottom - top + 1)
    return p


LAYOUT_W = 77
FRAME_X0, FRAME_X1 = 4, 72   # the frame's left and right columns
BOX_W, BOX_H = 15, 11        # indicator boxes
BOX_LEFT_X, BOX_RIGHT_X = 8, 54

WAVES = (Bitmap.parse(['#.', '.#', '.#', '.#', '#.']),
         Bitmap.parse(['#.', '.#', '.#', '.#', '.#', '.#', '#.']))


def mirror(bm):
    return Bitmap(bm.w, bm.h, [r[::-1] for r in bm.px])


def indicator(normal, label, filled):
    """An indicator box with its letters: outlined, or filled with dark letters."""
    b = blank(BOX_W, BOX_H)
    txt = text_line(normal, label)
    lbl = Bitmap(txt.w - 1, 7, [r[:txt.w - 1] for r in txt.px[1:8]])
    lx = (BOX_W - lbl.w) // 2
    b.fill(1, 0, BOX_W - 2, 1)
    b.fill(1, BOX_H - 1, BOX_W - 2, 1)
    b.fill(0, 1, 1, BOX_H - 2)
    b.fill(BOX_W - 1, 1, 1, BOX_H - 2)
    if filled:
        b.fill(1, 1, BOX_W - 2, BOX_H - 2)
        b.blit(lbl, lx, 2, value=0)
    else:
        b.blit(lbl, lx, 2)
    return b


def layout_edge(normal, value, top):
    """Top (L, R) or bottom (LS, RS) part of the room frame, one variant per
    4-bit value:
      bit 0  left box filled (that speaker is on), else outlined
      bit 1  right box filled
      bit 2  sound waves beside the left box, towards the middle (it plays)
      bit 3  sound waves beside the right box"""
    p = blank(LAYOUT_W, 16)
    labels = ('L', 'R') if top else ('LS', 'RS')
    edge_y, step = (1, 1) if top else (14, -1)
    # The frame edge with rounded corners turning into the sides.
    p.fill(FRAME_X0 + 3, edge_y, FRAME_X1 - FRAME_X0 - 5, 1)
    p.set(FRAME_X0 + 1, edge_y + step), p.set(FRAME_X1 - 1, edge_y + step)
    p.set(FRAME_X0 + 2, edge_y), p.set(FRAME_X1 - 2, edge_y)
    side_from = edge_y + 2 * step
    for y in range(16):
        if (y - side_from) * step >= 0:
            p.set(FRAME_X0, y), p.set(FRAME_X1, y)
    by = 3 if top else 2
    cy = by + BOX_H // 2
    for i, bx in enumerate((BOX_LEFT_X, BOX_RIGHT_X)):
        p.blit(indicator(normal, labels[i], value & (1 << i)), bx, by)
        if value & (4 << i):
            small, big = WAVES if i == 0 else (mirror(WAVES[0]), mirror(WAVES[1]))
            if i == 0:
                p.blit(small, bx + BOX_W + 1, cy - 2)
                p.blit(big, bx + BOX_W + 4, cy - 3)
            else:
                p.blit(small, bx - 3, cy - 2)
                p.blit(big, bx - 6, cy - 3)
    return p


def layout_middle(screen):
    p = blank(LAYOUT_W, 42)
    p.fill(FRAME_X0, 0, 1, 42)
    p.fill(FRAME_X1, 0, 1, 42)
    if screen:
        # A screen on a stand, centred in the frame.
        cx = (FRAME_X0 + FRAME_X1) // 2
        sw, sh = 31, 19
        x0, y0 = cx - sw // 2, 9
        p.fill(x0, y0, sw, 1)
        p.fill(x0, y0 + sh - 1, sw, 1)
        p.fill(x0, y0, 1, sh)
        p.fill(x0 + sw - 1, y0, 1, sh)
        p.fill(x0 + 2, y0 + 2, sw - 4, sh - 4)
        p.fill(cx - 1, y0 + sh, 3, 3)
        p.fill(cx - 6, y0 + sh + 3, 13, 1)
    return p


def line(p, x0, y0, x1, y1):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        p.set(x0, y0)
        if x0 == x1 and y0 == y1:
            break
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


DIAL_W, DIAL_H = 53, 31
DIAL_CX, DIAL_CY = 26, 25        # needle pivot
DIAL_R = 19                      # outer radius of the scale
DIAL_FROM, DIAL_TO = 168.0, 12.0   # degrees from east, counter-clockwise: positions 0 and 11


def dial(position):
    """A framed dial with a scale of twelve marks, the needle on mark
    `position`, a minus sign under the lowest and a plus under the highest."""
    p = blank(DIAL_W, DIAL_H)
    p.fill(2, 0, DIAL_W - 4, 1)
    p.fill(2, DIAL_H - 1, DIAL_W - 4, 1)
    p.fill(0, 2, 1, DIAL_H - 4)
    p.fill(DIAL_W - 1, 2, 1, DIAL_H - 4)
    for (x, y) in ((1, 1), (DIAL_W - 2, 1), (1, DIAL_H - 2), (DIAL_W - 2, DIAL_H - 2)):
        p.set(x, y)

    def angle(i):
        return math.radians(DIAL_FROM + (DIAL_TO - DIAL_FROM) * i / 11)

    def at(a, r):
        return int(round(DIAL_CX + r * math.cos(a))), int(round(DIAL_CY - r * math.sin(a)))

    for i in range(12):
        r0 = DIAL_R - (3 if i in (0, 11) else 2)
        for r in range(r0, DIAL_R + 1):
            p.set(*at(angle(i), r))
    tip = at(angle(position), DIAL_R - 4)
    line(p, DIAL_CX, DIAL_CY, tip[0], tip[1])
    # Hub: a small half disc on the pivot.
    p.fill(DIAL_CX - 2, DIAL_CY, 5, 2)
    p.fill(DIAL_CX - 1, DIAL_CY - 1, 3, 1)
    # Minus and plus under the ends of the scale, a dark row above the frame.
    p.fill(4, 26, 5, 1)
    p.fill(DIAL_W - 9, 26, 5, 1)
    p.fill(DIAL_W - 7, 24, 1, 5)
    return p


# ---------------------------------------------------------------------------
# All 768 pictures, by glyph number 1..768.


def build_pictures(normal, bold, syms, big, logo, caption):
    pics = {}
    ph = blank(7, 1)
    for g in range(1, 257):
        pics[g] = ph
    for s in range(1, 71):
        pics[2 * s] = tab(syms[s], True)
        pics[2 * s - 1] = tab(syms[s], False)
    pics[162] = tab(syms[81], True)
    pics[161] = tab(syms[81], False)
    pics[180] = tab(None, True)
    pics[179] = tab(None, False)
    for d in range(10):
        pics[181 + d] = big[str(d)]
    pics[191] = big['dash']
    pics[192] = blank(24, 31)
    pics[193] = logo
    pics[194] = caption
    pics[199] = separator(14)
    pics[200] = separator(1)
    pics[201] = solid_bar(0, 13)
    pics[202] = solid_bar(2, 15)
    for v in range(16):
        pics[205 + v] = layout_edge(normal, v, True)
        pics[221 + v] = layout_edge(normal, v, False)
    pics[237] = layout_middle(False)
    pics[238] = layout_middle(True)
    for n in range(12):
        pics[241 + n] = dial(n)
    for c in range(256):
        pics[257 + c] = normal[c]
        pics[513 + c] = bold[c]
    return pics


def dib(bm):
    """A device-independent bitmap: 40-byte header, 1 bpp, bottom-up rows
    padded to 4 bytes, palette 0 = black (lit), 1 = white (dark)."""
    stride = ((bm.w + 31) // 32) * 4
    hdr = struct.pack('<IiiHHIIiiII', 40, bm.w, bm.h, 1, 1, 0, stride * bm.h, 0, 0, 2, 2)
    pal = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    body = bytearray()
    for y in range(bm.h - 1, -1, -1):
        row = bytearray([0xFF] * stride)
        for x in range(bm.w):
            if bm.px[y][x]:
                row[x >> 3] &= ~(0x80 >> (x & 7)) & 0xFF
        body += row
    return hdr + pal + bytes(body)


# ---------------------------------------------------------------------------
# The outline font. A design pixel is PX = 2048 / 12 font units wide, so that
# at em 12 (the renderer's text font at zoom 1) it is one screen pixel, and
# PY = 170 units high: the ten rows of the normal set fill the text cell from
# the ascent 1500 down to the descent -200 exactly, so the top row is a whole
# row like the others and no glyph reaches outside the cell. Row k has its top
# edge at 1500 - 170 k; the top of row 9 (the first row below the baseline in
# the pictures) lies 30 units under the font's baseline, a sixth of a pixel.
#
# The big digits (U+F100 to U+F109, the dash U+F10A and the blank U+F10B) are
# the 24 x 31 pictures on their own grid: 31 rows from the ascent down to the
# baseline, one pixel 2048 / 42 units wide, so that the big font (em 42) shows
# them at the size of the pictures.

UPEM = 2048
ASCENT, DESCENT = 1500, 200
PX = UPEM / 12
PY = (ASCENT + DESCENT) / 10
BIG_PX = UPEM / 42
BIG_PY = ASCENT / 31
BIG_FIRST = 0xF100
BIG_KEYS = list('0123456789') + ['dash', 'blank']


def row_y(boundary):
    """Font y of the top edge of pixel row `boundary` (0..10) of the normal set."""
    return ASCENT - boundary * PY


SYMBOL_ADVANCE = 1500
FIXED_ADVANCE = {0xA3: 450, 0xA7: 450, 0xA8: 450, 0xA9: 500, 0xAA: 1400, 0xAB: 1400,
                 0xAC: 1400, 0xAD: 1400, 0xAE: 1400, 0xAF: 300, 0xDF: 1000}


def trace(bm):
    """Outlines of the lit pixels as closed rectilinear contours, clockwise
    around filled areas and counter-clockwise around holes (y up), with the
    corner points only. Coordinates are pixel corners: (x, row from top)."""
    edges = {}

    def add(a, b):
        edges.setdefault(a, []).append(b)

    for y in range(bm.h):
        for x in range(bm.w):
            if not bm.px[y][x]:
                continue
            # Corners in (x, y-down); walking with the lit pixel on the right
            # in y-up terms means: left edge upwards, top edge rightwards, ...
            if not bm.get(x - 1, y):
                add((x, y + 1), (x, y))
            if not bm.get(x, y - 1):
                add((x, y), (x + 1, y))
            if not bm.get(x + 1, y):
                add((x + 1, y), (x + 1, y + 1))
            if not bm.get(x, y + 1):
                add((x + 1, y + 1), (x, y + 1))
    contours = []
    while edges:
        start = min(edges)
        pts = [start]
        prev = None
        cur = start
        while True:
            outs = edges[cur]
            if len(outs) == 1:
                nxt = outs.pop()
            else:
                # Two regions touch at a corner: turn right (clockwise on
                # screen) so that each keeps a contour of its own.
                d = (cur[0] - prev[0], cur[1] - prev[1])
                turn = (-d[1], d[0])
                pick = next((o for o in outs if (o[0] - cur[0], o[1] - cur[1]) == turn), outs[0])
                outs.remove(pick)
                nxt = pick
            if not outs:
                del edges[cur]
            prev, cur = cur, nxt
            if cur == start:
                break
            pts.append(cur)
        # Drop points in the middle of straight runs.
        simple = []
        n = len(pts)
        for i in range(n):
            a, b, c = pts[i - 1], pts[i], pts[(i + 1) % n]
            if (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]) != 0:
                simple.append(b)
        contours.append(simple)
    return contours


def glyph_from_bitmap(bm, x_of, y_of):
    """Outline of the lit pixels; x_of(column edge) and y_of(row edge) give
    font units."""
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    pen = TTGlyphPen(None)
    for c in trace(bm):
        pts = [(int(round(x_of(x))), int(round(y_of(y)))) for x, y in c]
        pen.moveTo(pts[0])
        for p in pts[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def grid(x0, sx, y0, sy):
    return (lambda x: x0 + x * sx), (lambda y: y0 - y * sy)


def empty_glyph():
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    return TTGlyphPen(None).glyph()


def box_bitmap(w, h):
    b = blank(w, h)
    b.fill(0, 0, w, 1)
    b.fill(0, h - 1, w, 1)
    b.fill(0, 0, 1, h)
    b.fill(w - 1, 0, 1, h)
    return b


def build_font(normal, syms, mark, big):
    from fontTools.fontBuilder import FontBuilder

    big_codes = list(range(BIG_FIRST, BIG_FIRST + len(BIG_KEYS)))
    codes = list(range(0x21, 0x100)) + list(range(0xF000, 0xF080)) + big_codes
    order = ['.notdef'] + ['uni%04X' % c for c in codes]
    cmap = {c: 'uni%04X' % c for c in codes}
    glyphs, metrics = {}, {}

    def put(name, g, adv):
        glyphs[name] = g
        metrics[name] = adv

    put('.notdef', empty_glyph(), round(3 * PX))
    box = box_bitmap(5, 7)
    logo_unit = (ASCENT + DESCENT) // (mark.h + 2)
    logo_top = ASCENT - logo_unit
    logo_adv = (mark.w + 2) * logo_unit
    for c in range(0x21, 0x100):
        name = 'uni%04X' % c
        if c == 0xFF:
            put(name, glyph_from_bitmap(mark, *grid(logo_unit, logo_unit, logo_top, logo_unit)), logo_adv)
        elif 0xF1 <= c <= 0xFE:
            put(name, glyph_from_bitmap(box, lambda x: (x + 0.5) * PX, lambda y: row_y(y + 1)), round(6 * PX))
        else:
            g = normal[c]
            adv = FIXED_ADVANCE.get(c, round(g.w * PX))
            sx = adv / g.w
            put(name, glyph_from_bitmap(g, lambda x: x * sx, row_y), adv)
    pbox = box_bitmap(7, 8)
    for k in range(0x80):
        s = k + 1
        name = 'uni%04X' % (0xF000 + k)
        if s <= 70 or s == 81:
            bm = syms[s]
        elif s == 90 or s > 93:
            bm = None
        else:
            bm = pbox
        if k == 0x7F:
            put(name, glyph_from_bitmap(mark, *grid(logo_unit, logo_unit, logo_top, logo_unit)), logo_adv)
        elif bm is None:
            put(name, empty_glyph(), SYMBOL_ADVANCE)
        else:
            x0 = (SYMBOL_ADVANCE - bm.w * PX) / 2
            dy = (NORMAL_ROWS - bm.h) // 2
            put(name, glyph_from_bitmap(bm, lambda x: x0 + x * PX, lambda y: row_y(y + dy)), SYMBOL_ADVANCE)
    big_adv = round(24 * BIG_PX)
    for code, key in zip(big_codes, BIG_KEYS):
        bm = big[key] if key in big else blank(24, 31)
        put('uni%04X' % code, glyph_from_bitmap(bm, lambda x: x * BIG_PX, lambda y: ASCENT - y * BIG_PY), big_adv)

    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    glyf = fb.font['glyf']
    hmtx = {}
    for name in order:
        g = glyf[name]
        g.recalcBounds(glyf)
        hmtx[name] = (metrics[name], getattr(g, 'xMin', 0) if g.numberOfContours else 0)
    fb.setupHorizontalMetrics(hmtx)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=205)
    fb.setupNameTable({
        'familyName': 'Orvanta Dunmar',
        'styleName': 'Regular',
        'fullName': 'Orvanta Dunmar',
        'uniqueFontIdentifier': 'Orvanta Dunmar Regular 1.000',
        'version': 'Version 1.000',
        'psName': 'OrvantaDunmar-Regular',
    }, windows=True, mac=False)
    fb.setupOS2(usWeightClass=400, usWidthClass=3, sTypoAscender=ASCENT, sTypoDescender=-DESCENT,
                sTypoLineGap=205, usWinAscent=ASCENT, usWinDescent=DESCENT, fsType=0,
                achVendID='ORVA', fsSelection=0x40)
    fb.setupPost()
    # Fixed dates keep the file the same from build to build (2020-01-01).
    stamp = 3660681600
    fb.setupHead(unitsPerEm=UPEM, fontRevision=1.0, created=stamp, modified=stamp)
    fb.font.recalcTimestamp = False
    return fb.font


# ---------------------------------------------------------------------------
# Output.


def cpp_source(resources):
    """kel::FindResource over one byte string; every resource starts at a
    multiple of 4 so that headers can be read in place."""
    blob = bytearray()
    table = []
    for rid, data in sorted(resources.items()):
        while len(blob) % 4:
            blob.append(0)
        table.append((rid, len(blob), len(data)))
        blob += data
    out = ['// Generated by kelpanel/resources/generate.py. Do not edit.',
           '#include "kelresources.h"', '',
           'namespace kel {', 'namespace {', '',
           'alignas(4) const uint8_t kBlob[%d] =' % (len(blob) + 1)]
    line = []
    width = 0
    safe = set(range(0x20, 0x7F)) - {ord('"'), ord('\\'), ord('?')}
    for b in blob:
        piece = chr(b) if b in safe else '\\%03o' % b
        line.append(piece)
        width += len(piece)
        if width >= 100:
            out.append('    "%s"' % ''.join(line))
            line, width = [], 0
    out.append('    "%s";' % ''.join(line))
    out += ['', 'struct Entry {', '    int32_t id;', '    uint32_t offset;', '    uint32_t size;', '};', '',
            'const Entry kEntries[] = {']
    for rid, off, size in table:
        out.append('    {%d, %d, %d},' % (rid, off, size))
    out += ['};', '', '}  // namespace', '',
            'Resource FindResource(int32_t id) {',
            '    size_t lo = 0, hi = sizeof(kEntries) / sizeof(kEntries[0]);',
            '    while (lo < hi) {',
            '        size_t mid = (lo + hi) / 2;',
            '        if (kEntries[mid].id < id) lo = mid + 1; else hi = mid;',
            '    }',
            '    if (lo == sizeof(kEntries) / sizeof(kEntries[0]) || kEntries[lo].id != id) return {};',
            '    return {kBlob + kEntries[lo].offset, kEntries[lo].size};',
            '}', '', '}  // namespace kel', '']
    return '\n'.join(out)


def write_if_changed(path, data):
    mode = 'wb' if isinstance(data, bytes) else 'w'
    try:
        with open(path, 'rb' if mode == 'wb' else 'r') as f:
            if f.read() == data:
                return
    except OSError:
        pass
    tmp = path + '.tmp'
    with open(tmp, mode) as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--out', required=True, help='output folder')
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)

    normal = build_normal()
    bold = build_bold(normal)
    syms = build_symbols()
    big = build_big()
    mark = wordmark()
    pics = build_pictures(normal, bold, syms, big, logo_picture(mark), caption_picture(bold))

    font = build_font(normal, syms, mark, big)
    ttf_path = os.path.join(a.out, 'display.ttf')
    tmp = ttf_path + '.tmp'
    font.save(tmp)
    with open(tmp, 'rb') as f:
        ttf = f.read()
    os.remove(tmp)
    write_if_changed(ttf_path, ttf)

    resources = {24000: ttf}
    text = []
    for g in range(1, 769):
        bm = pics[g]
        resources[10999 + g] = dib(bm)
        text.append('= %d %dx%d' % (10999 + g, bm.w, bm.h))
        text += bm.rows_text()
        text.append('')
    write_if_changed(os.path.join(a.out, 'pictures.txt'), '\n'.join(text))
    write_if_changed(os.path.join(a.out, 'kelres_data.cpp'), cpp_source(resources))


if __name__ == '__main__':
    main()
