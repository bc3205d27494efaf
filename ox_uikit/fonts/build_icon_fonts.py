#!/usr/bin/env python3
"""Draws the project's three icon fonts from outlines written here and writes them to
the folder given as the only argument: OxFontIcon.ttf, UIKitFontIcon.ttf, FASolid.ttf.

Every glyph sits at the fixed code point the views use; the shapes are our own,
drawn on a 1024-unit em with the baseline at 0 and the glyph centred at (512, 384)."""
import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

EM = 1024
CX, CY = 512, 384


def rect(pen, x0, y0, x1, y1):
    """A filled rectangle (clockwise, as TrueType fills)."""
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def hole(pen, x0, y0, x1, y1):
    """A rectangle cut out of the shape around it (counter-clockwise)."""
    pen.moveTo((x0, y0))
    pen.lineTo((x1, y0))
    pen.lineTo((x1, y1))
    pen.lineTo((x0, y1))
    pen.closePath()


def polygon(pen, points):
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def ring(pen, cx, cy, outer, inner, steps=48):
    """A circle of radius `outer` with a hole of radius `inner` (none when 0)."""
    pts = [(round(cx + outer * math.cos(-2 * math.pi * i / steps)), round(cy + outer * math.sin(-2 * math.pi * i / steps)))
           for i in range(steps)]
    polygon(pen, pts)
    if inner:
        pts = [(round(cx + inner * math.cos(2 * math.pi * i / steps)), round(cy + inner * math.sin(2 * math.pi * i / steps)))
               for i in range(steps)]
        polygon(pen, pts)


def stroke(pen, x0, y0, x1, y1, width):
    """A straight bar of `width` from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    polygon(pen, [(round(x0 - nx), round(y0 - ny)), (round(x0 + nx), round(y0 + ny)),
                  (round(x1 + nx), round(y1 + ny)), (round(x1 - nx), round(y1 - ny))])


def minimise(pen):
    rect(pen, 192, 352, 832, 416)


def close_cross(pen):
    stroke(pen, 224, 96, 800, 672, 72)
    stroke(pen, 224, 672, 800, 96, 72)


def chevron_left(pen):
    stroke(pen, 640, 736, 320, 384, 96)
    stroke(pen, 320, 384, 640, 32, 96)


def chevron_right(pen):
    stroke(pen, 384, 736, 704, 384, 96)
    stroke(pen, 704, 384, 384, 32, 96)


def cancel(pen):
    # A filled disc with a cross cut out of it: the clear action of an input.
    ring(pen, CX, CY, 448, 0)
    for x0, y0, x1, y1 in ((320, 192, 704, 576), (320, 576, 704, 192)):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)
        nx, ny = -dy / length * 40, dx / length * 40
        # Counter-clockwise, so the bar is cut out of the disc.
        polygon(pen, [(round(x0 - nx), round(y0 - ny)), (round(x1 - nx), round(y1 - ny)),
                      (round(x1 + nx), round(y1 + ny)), (round(x0 + nx), round(y0 + ny))])


def connecting(pen):
    # Two arrows chasing each other round a circle: a link being made.
    polygon(pen, [(256, 448), (512, 704), (512, 544), (768, 544), (768, 352), (512, 352), (512, 192)])
    polygon(pen, [(768, 320), (512, 64), (512, 224), (256, 224), (256, 416), (512, 416), (512, 576)][::-1])


def camera(pen):
    rect(pen, 128, 96, 896, 608)
    hole(pen, 192, 160, 832, 544)
    rect(pen, 384, 608, 640, 704)
    ring(pen, CX, 352, 160, 96)


def camera_blocked(pen):
    camera(pen)
    stroke(pen, 128, 32, 896, 736, 64)


def qrcode(pen):
    # Three finder squares and a scatter of modules.
    for x0, y0 in ((64, 448), (64, -64), (576, 448)):
        rect(pen, x0, y0, x0 + 384, y0 + 384)
        hole(pen, x0 + 64, y0 + 64, x0 + 320, y0 + 320)
        rect(pen, x0 + 128, y0 + 128, x0 + 256, y0 + 256)
    for x0, y0 in ((576, -64), (704, 64), (832, -64), (576, 192), (832, 192), (704, 320)):
        rect(pen, x0, y0, x0 + 128, y0 + 128)


FONTS = {
    "OxFontIcon": {0xE653: connecting, 0xE65E: camera, 0xE6F4: camera_blocked, 0xE6A0: minimise, 0xE6A1: close_cross},
    "UIKitFontIcon": {0xE6E1: chevron_left, 0xE6E2: chevron_right, 0xE6E3: cancel},
    "FASolid": {0xE9EF: qrcode},
}


def build(family, glyphs, path):
    names = [".notdef"] + [f"uni{cp:04X}" for cp in glyphs]
    fb = FontBuilder(EM, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({cp: f"uni{cp:04X}" for cp in glyphs})
    drawn = {".notdef": TTGlyphPen(None).glyph()}
    for cp, draw in glyphs.items():
        pen = TTGlyphPen(None)
        draw(pen)
        drawn[f"uni{cp:04X}"] = pen.glyph()
    fb.setupGlyf(drawn)
    fb.setupHorizontalMetrics({name: (EM, 0) for name in names})
    fb.setupHorizontalHeader(ascent=896, descent=-128)
    fb.setupNameTable({"familyName": family, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=896, sTypoDescender=-128, usWinAscent=896, usWinDescent=128)
    fb.setupPost()
    fb.save(path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for family, glyphs in FONTS.items():
        build(family, glyphs, os.path.join(out, family + ".ttf"))


if __name__ == "__main__":
    main()
