#!/usr/bin/python3
"""Draws the program's icon, a small wall keypad: a silver rounded body, the
lilac display with two lines of text and a bar, four soft keys on each side
and a row of function buttons below. Writes the SVG and PNG renderings of the
same shapes into packaging/icons/ (run it again after changing a shape; the
output is kept in the repository).

    /usr/bin/python3 packaging/make_icon.py
"""
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "icons")

# Shapes on a 256 x 256 canvas: (kind, x, y, w, h, radius, fill, stroke).
BODY = "#c0c0c0"
EDGE = "#202020"
KEY = "#808080"
POWER = "#800000"
DISPLAY = "#c0c0ff"
INK = "#000000"

def shapes():
    s = [("rect", 8, 44, 240, 168, 22, BODY, EDGE)]
    s.append(("rect", 52, 62, 152, 90, 4, DISPLAY, INK))
    # Display contents: a title line, a text line and a volume bar.
    s.append(("rect", 64, 74, 88, 10, 0, INK, None))
    s.append(("rect", 64, 94, 120, 8, 0, INK, None))
    s.append(("rect", 64, 132, 128, 8, 0, None, INK))
    s.append(("rect", 64, 132, 80, 8, 0, INK, None))
    for i in range(4):
        y = 64 + i * 22
        s.append(("rect", 20, y, 24, 16, 4, KEY, EDGE))
        s.append(("rect", 212, y, 24, 16, 4, KEY, EDGE))
    for i in range(8):
        x = 24 + i * 27
        s.append(("rect", x, 168, 22, 26, 5, POWER if i == 0 else KEY, EDGE))
    return s

def svg():
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">']
    for _, x, y, w, h, r, fill, stroke in shapes():
        attrs = f'x="{x}" y="{y}" width="{w}" height="{h}"'
        if r:
            attrs += f' rx="{r}"'
        attrs += f' fill="{fill or "none"}"'
        if stroke:
            attrs += f' stroke="{stroke}" stroke-width="3"'
        parts.append(f"  <rect {attrs}/>")
    parts.append("</svg>")
    return "\n".join(parts) + "\n"

def png(size):
    scale = 4 * size / 256  # drawn four times larger, then reduced
    big = Image.new("RGBA", (size * 4, size * 4), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    for _, x, y, w, h, r, fill, stroke in shapes():
        box = [round(x * scale), round(y * scale), round((x + w) * scale) - 1, round((y + h) * scale) - 1]
        width = max(1, round(3 * scale)) if stroke else 0
        d.rounded_rectangle(box, radius=round(r * scale), fill=fill, outline=stroke, width=width)
    return big.resize((size, size), Image.LANCZOS)

def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "brenlo.svg"), "w") as f:
        f.write(svg())
    for size in (16, 32, 48, 64, 128, 256):
        png(size).save(os.path.join(OUT, f"brenlo-{size}.png"), optimize=True)

if __name__ == "__main__":
    main()
