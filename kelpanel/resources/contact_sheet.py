#!/usr/bin/env python3
"""Draws every display picture and every font glyph onto one PNG for review.

usage: contact_sheet.py --art <folder written by generate.py> --out sheet.png

Pictures are shown enlarged, each in a thin grey box and labelled with its
id; font glyphs at em 12 (actual size and enlarged) and at em 42, labelled
with their code. Labels are set with the display's own normal text set.
Needs python3 with PIL (Debian python3-pil).
"""
import argparse
import os
import sys

from PIL import Image, ImageDraw, ImageFont

BG = (236, 238, 242)
PAPER = (214, 220, 255)   # the display's default background
INK = (20, 20, 40)
GRID = (170, 170, 180)
HEAD = (150, 40, 40)


def read_pictures(path):
    pics = {}
    cur = None
    with open(path) as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('='):
                rid = int(line.split()[1])
                cur = pics[rid] = []
            elif line and cur is not None:
                cur.append(line)
    return pics


class Sheet:
    def __init__(self, width, pics):
        self.width = width
        self.img = Image.new('RGB', (width, 20000), BG)
        self.draw = ImageDraw.Draw(self.img)
        self.pics = pics
        self.sections = []
        self.y = 10
        self.x = 10
        self.row_h = 0

    def picture(self, rows, x, y, scale, ink=INK, paper=PAPER):
        h = len(rows)
        w = len(rows[0]) if rows else 0
        self.draw.rectangle([x - 1, y - 1, x + w * scale, y + h * scale], outline=GRID, fill=paper)
        for j, r in enumerate(rows):
            for i, c in enumerate(r):
                if c == '#':
                    self.draw.rectangle([x + i * scale, y + j * scale, x + (i + 1) * scale - 1, y + (j + 1) * scale - 1], fill=ink)
        return w * scale, h * scale

    def label_rows(self, text):
        """Rows of `text` set in the normal text set (pictures 11256 + code)."""
        rows = [''] * 10
        for ch in text:
            g = self.pics.get(11256 + ord(ch))
            if g is None:
                continue
            for j in range(10):
                rows[j] += g[j]
        return rows

    def label(self, text, x, y, scale=1, ink=INK):
        rows = self.label_rows(text)
        for j, r in enumerate(rows):
            for i, c in enumerate(r):
                if c == '#':
                    self.draw.rectangle([x + i * scale, y + j * scale, x + (i + 1) * scale - 1, y + (j + 1) * scale - 1], fill=ink)
        return len(rows[0]) * scale

    def heading(self, text):
        self.newline()
        self.y += 8
        self.label(text, 10, self.y, 2, HEAD)
        self.sections.append((text, self.y))
        self.y += 26

    def newline(self):
        if self.x > 10:
            self.y += self.row_h + 6
        self.x = 10
        self.row_h = 0

    def place(self, w, h):
        if self.x + w > self.width - 10:
            self.newline()
        x, y = self.x, self.y
        self.x += w + 8
        self.row_h = max(self.row_h, h)
        return x, y

    def item(self, rows, label, scale):
        w = max(len(rows[0]) * scale if rows else 0, len(self.label_rows(label)[0]))
        h = len(rows) * scale + 14
        x, y = self.place(w + 2, h)
        self.label(label, x, y)
        self.picture(rows, x + 1, y + 13, scale)

    def image(self, im, label):
        w = max(im.width, len(self.label_rows(label)[0]))
        x, y = self.place(w + 2, im.height + 14)
        self.label(label, x, y)
        self.draw.rectangle([x, y + 12, x + im.width + 1, y + 13 + im.height], outline=GRID)
        self.img.paste(im, (x + 1, y + 13))

    def finish(self, path):
        self.newline()
        self.img.crop((0, 0, self.width, self.y + 10)).save(path)


def glyph_image(font, ch, em, scale=1):
    asc, desc = font.getmetrics()
    adv = max(1, int(round(font.getlength(ch))))
    w = max(adv, 1) + 4
    im = Image.new('RGB', (w, asc + desc + 2), PAPER)
    d = ImageDraw.Draw(im)
    d.text((2, 1), ch, font=font, fill=INK)
    # Mark the advance width with two ticks on the top and bottom edge.
    for x in (2, 2 + adv):
        im.putpixel((min(x, w - 1), 0), HEAD)
        im.putpixel((min(x, w - 1), im.height - 1), HEAD)
    if scale != 1:
        im = im.resize((im.width * scale, im.height * scale), Image.NEAREST)
    return im


def main():
    ap = argparse.ArgumentParser(description='Contact sheet of the display artwork.')
    ap.add_argument('--art', required=True, help='folder written by generate.py')
    ap.add_argument('--out', required=True, help='PNG to write')
    ap.add_argument('--width', type=int, default=1800)
    a = ap.parse_args()
    pics = read_pictures(os.path.join(a.art, 'pictures.txt'))
    if len(pics) != 768:
        sys.exit('expected 768 pictures in %s, found %d' % (a.art, len(pics)))
    s = Sheet(a.width, pics)

    groups = [
        ('SOFT-KEY TABS  11000-11179', range(11000, 11180), 3),
        ('BIG DIGITS  11180-11191', range(11180, 11192), 3),
        ('LOGO AND CAPTION  11192-11193', range(11192, 11194), 3),
        ('SEPARATORS AND BARS  11198-11201', range(11198, 11202), 2),
        ('PLACEHOLDERS  11194-11197 11202-11203 11238-11239 11252-11255',
         list(range(11194, 11198)) + [11202, 11203, 11238, 11239] + list(range(11252, 11256)), 3),
        ('LAYOUT TOP AND BOTTOM  11204-11235', range(11204, 11236), 3),
        ('LAYOUT MIDDLE  11236-11237', range(11236, 11238), 3),
        ('DIALS  11240-11251', range(11240, 11252), 3),
        ('NORMAL TEXT SET  11256-11511', range(11256, 11512), 4),
        ('BOLD TEXT SET  11512-11767', range(11512, 11768), 4),
    ]
    for title, ids, scale in groups:
        s.heading(title)
        for rid in ids:
            lab = str(rid)
            if rid >= 11256:
                lab = '%02X' % ((rid - 11256) % 256)
            s.item(pics[rid], lab, scale)

    s.heading('SAMPLES  NORMAL AND BOLD SETS')
    samples = ['Main Room   Kitchen   Living Room', 'The quick brown fox jumps over the lazy dog 0123456789',
               'Caf\x82 Espa\x9Aol Gr\x97\x8De Fran\x9Bais \x8Aandu M\x91dchen \x8BA\x9D', '\xA0\xB2\xB4\xA0 \xA0\xC6\xCD\xA0 \xA0\xD2\xCF\xCC\xCC\xA0   Very long text that is cu\xDF',
               '\xA9' + '\xAE\xAE\xAD\xAC\xAB\xAA\xAA\xAA\xAA\xAA' + '\xAF   \xA8\xA3\xA3\xA3\xA7\xA3\xA3\xA3\xA8\xA3\xA3\xA3\xA3\xA8',
               '\xE0 Marked \xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0']
    for base in (11256, 11512):
        for text in samples:
            rows = None
            for ch in text:
                g = pics[base + ord(ch)]
                rows = g if rows is None else [a + b for a, b in zip(rows, g)]
            s.newline()
            s.x, s.y = 10, s.y
            s.picture(rows, 11, s.y, 3)
            s.y += len(rows) * 3 + 8

    ttf = os.path.join(a.art, 'display.ttf')
    codes = list(range(0x21, 0x100)) + list(range(0xF000, 0xF080))
    big = list(range(0xF100, 0xF10C))  # big digits, dash and blank
    for em, scale in ((12, 1), (12, 4), (42, 1)):
        s.heading('FONT AT EM %d%s' % (em, '  ENLARGED' if scale > 1 else ''))
        font = ImageFont.truetype(ttf, em, layout_engine=ImageFont.Layout.BASIC)
        for c in codes + (big if em == 42 else []):
            s.image(glyph_image(font, chr(c), em, scale), '%04X' % c if c >= 0x100 else '%02X' % c)
    s.heading('FONT SAMPLES AT EM 12 AND 24')
    for em in (12, 24):
        font = ImageFont.truetype(ttf, em, layout_engine=ImageFont.Layout.BASIC)
        for text in samples[:4]:
            im = Image.new('RGB', (int(font.getlength(text)) + 8, em + 6), PAPER)
            ImageDraw.Draw(im).text((4, 2), text, font=font, fill=INK)
            if em == 12:
                im = im.resize((im.width * 3, im.height * 3), Image.NEAREST)
            s.newline()
            s.img.paste(im, (10, s.y))
            s.y += im.height + 6
    s.finish(a.out)
    for title, y in s.sections:
        print('%6d  %s' % (y, title))


if __name__ == '__main__':
    main()
