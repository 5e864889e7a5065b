#!/usr/bin/env python3
"""Checks the generated display font: names, metrics, glyph set, character
map and the advance widths that the renderer relies on. Exits non-zero with
a list of faults."""
import sys

from fontTools.ttLib import TTFont

UPEM, ASCENT, DESCENT = 2048, 1500, 200
ADVANCES = {0xA3: 450, 0xA7: 450, 0xA8: 450, 0xA9: 500, 0xAF: 300, 0xDF: 1000}
ADVANCES.update({c: 1400 for c in range(0xAA, 0xAF)})
ADVANCES.update({0xF000 + k: 1500 for k in range(70)})
# Big digits 0 to 9, dash and blank: 24 pixels of 2048 / 42 units.
BIG = range(0xF100, 0xF10C)
ADVANCES.update({c: 1170 for c in BIG})


def check(path):
    faults = []

    def expect(what, got, want):
        if got != want:
            faults.append('%s: %r, expected %r' % (what, got, want))

    font = TTFont(path)
    expect('sfnt version', font.sfntVersion, '\x00\x01\x00\x00')
    head, os2, hhea, name = font['head'], font['OS/2'], font['hhea'], font['name']
    expect('units per em', head.unitsPerEm, UPEM)
    expect('glyph count', font['maxp'].numGlyphs, 364)
    expect('Windows ascent', os2.usWinAscent, ASCENT)
    expect('Windows descent', os2.usWinDescent, DESCENT)
    expect('typo ascender', os2.sTypoAscender, ASCENT)
    expect('typo descender', os2.sTypoDescender, -DESCENT)
    expect('typo line gap', os2.sTypoLineGap, 205)
    expect('width class', os2.usWidthClass, 3)
    expect('weight class', os2.usWeightClass, 400)
    expect('created == modified (fixed date)', head.created, head.modified)
    for nid, want in ((1, 'Orvanta Dunmar'), (2, 'Regular'), (4, 'Orvanta Dunmar')):
        rec = name.getName(nid, 3, 1, 0x409)
        expect('Windows name %d' % nid, rec.toUnicode() if rec else None, want)

    sub = font['cmap'].getcmap(3, 1)
    if sub is None:
        faults.append('no Windows Unicode character map')
        return faults
    want_codes = set(range(0x21, 0x100)) | set(range(0xF000, 0xF080)) | set(BIG)
    expect('mapped codes', set(sub.cmap) == want_codes, True)
    names = [sub.cmap.get(c) for c in sorted(want_codes)]
    expect('one glyph per code', len(set(names)), len(want_codes))
    expect('.notdef first', font.getGlyphOrder()[0], '.notdef')

    hmtx, glyf = font['hmtx'], font['glyf']
    expect('space advance (.notdef)', hmtx['.notdef'][0] > 0, True)
    for code, adv in sorted(ADVANCES.items()):
        if code in sub.cmap:
            expect('advance of U+%04X' % code, hmtx[sub.cmap[code]][0], adv)

    def contours(code):
        return glyf[sub.cmap[code]].numberOfContours

    for code in range(0xF000, 0xF046):
        if contours(code) == 0:
            faults.append('symbol U+%04X is empty' % code)
    for code in (0xF059,) + tuple(range(0xF05D, 0xF07F)):
        expect('U+%04X empty' % code, contours(code), 0)
    expect('U+F10B (big blank) empty', contours(0xF10B), 0)
    for code in list(range(0x21, 0x7F)) + [0xF050, 0xFF, 0xF07F] + list(range(0xF100, 0xF10B)):
        if contours(code) == 0:
            faults.append('U+%04X is empty' % code)
    a, b = glyf[sub.cmap[0xFF]], glyf[sub.cmap[0xF07F]]
    expect('U+00FF and U+F07F the same logotype', (a.coordinates == b.coordinates, hmtx[sub.cmap[0xFF]] == hmtx[sub.cmap[0xF07F]]), (True, True))
    for gname in font.getGlyphOrder():
        g = glyf[gname]
        if g.numberOfContours and (g.yMax > ASCENT or g.yMin < -DESCENT):
            faults.append('%s reaches %d..%d, outside the ascent and descent' % (gname, g.yMin, g.yMax))
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: check_font.py FONT.ttf')
    faults = check(sys.argv[1])
    for f in faults:
        print('FAULT', f)
    if faults:
        sys.exit(1)
    print('font ok')


if __name__ == '__main__':
    main()
