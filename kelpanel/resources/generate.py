#!/usr/bin/env python3
"""Temporary artwork generator: blank pictures of the right sizes, no font.
Replaced by the real generator."""
import argparse, os, struct

def sizes():
    s = {}
    def put(first, count, w, h):
        for i in range(count):
            s[first + i] = (w, h)
    put(11000, 140, 15, 10); put(11140, 20, 7, 1); put(11160, 2, 15, 10); put(11162, 16, 7, 1)
    put(11178, 2, 15, 10); put(11180, 12, 24, 31); put(11192, 1, 155, 40); put(11193, 1, 155, 12)
    put(11194, 4, 7, 1); put(11198, 4, 240, 16); put(11202, 2, 7, 1); put(11204, 32, 77, 16)
    put(11236, 2, 77, 42); put(11238, 2, 7, 1); put(11240, 12, 53, 31); put(11252, 4, 7, 1)
    put(11256, 256, 6, 10); put(11512, 256, 7, 12)
    return s

def dib(w, h):
    stride = ((w + 31) // 32) * 4
    hdr = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 1, 0, stride * h, 0, 0, 2, 2)
    pal = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    return hdr + pal + b'\xff' * (stride * h)

def main():
    ap = argparse.ArgumentParser(); ap.add_argument('--out', required=True)
    a = ap.parse_args(); os.makedirs(a.out, exist_ok=True)
    out = ['#include "kelresources.h"', 'namespace kel {', 'namespace {']
    entries = []
    for rid, (w, h) in sorted(sizes().items()):
        data = dib(w, h)
        out.append('const uint8_t r%d[] = {%s};' % (rid, ','.join(str(b) for b in data)))
        entries.append('{%d, r%d, sizeof(r%d)}' % (rid, rid, rid))
    out.append('struct Entry { int32_t id; const uint8_t *data; size_t size; };')
    out.append('const Entry kEntries[] = {%s};' % ','.join(entries))
    out.append('}')
    out.append('Resource FindResource(int32_t id) { for (const auto &e : kEntries) if (e.id == id) return {e.data, e.size}; return {}; }')
    out.append('}')
    open(os.path.join(a.out, 'kelres_data.cpp'), 'w').write('\n'.join(out) + '\n')

main()
