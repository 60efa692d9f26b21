#!/usr/bin/python3
# Prints the SVG path data of a text drawn in DejaVu Sans Bold, for art that shows letters or
# numbers (art draws no <text>: docs/content-format.md). Needs Debian's python3-fonttools.
# Usage: scripts/text-to-path.py TEXT SIZE X Y [start|middle|end]
#   X, Y: where the text starts (or its middle, or its end) on its baseline, as in <text>.
import sys

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def number(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__ or "usage: text-to-path.py TEXT SIZE X Y [start|middle|end]")
    text, size, x, y = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    anchor = sys.argv[5] if len(sys.argv) == 6 else "start"
    font = TTFont(FONT)
    glyphs, cmap = font.getGlyphSet(), font.getBestCmap()
    scale = size / font["head"].unitsPerEm
    names = [cmap[ord(c)] for c in text]
    width = sum(glyphs[n].width for n in names) * scale
    pen_x = x - {"start": 0, "middle": width / 2, "end": width}[anchor]
    pen = SVGPathPen(glyphs, ntos=number)
    for n in names:
        glyphs[n].draw(TransformPen(pen, (scale, 0, 0, -scale, pen_x, y)))
        pen_x += glyphs[n].width * scale
    print(pen.getCommands())


if __name__ == "__main__":
    main()
