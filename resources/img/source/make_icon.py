#!/usr/bin/env python3
"""Draws the standalone program's application icon, in the panel's own colours: a graphite
plate holding one of the panel's knobs, its amber arc near the top of its travel, over the
sawtooth of a tone generator.

    make_icon.py OUTDIR     writes vantrel-48.png, vantrel-128.png and vantrel-256.png

Needs pycairo (Debian: python3-cairo). Like the panel's artwork, the output depends only on
this script, make_artwork.py and pycairo: no clock, no fonts, no random numbers.
"""

import math
import os
import sys

import cairo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_artwork as art  # noqa: E402

SIZES = (48, 128, 256)
# Where the knob's pointer rests: 80 % of its 300-degree sweep.
KNOB_VALUE = 0.8


def rounded_plate(c, size):
    """The plate: a rounded square with the panel's section colours and edge."""
    margin = size * 0.06
    radius = size * 0.18
    art.rounded_rect(c, margin, margin, size - 2 * margin, size - 2 * margin, radius)
    grad = cairo.LinearGradient(0, margin, 0, size - margin)
    grad.add_color_stop_rgb(0, *art.CELL_TOP)
    grad.add_color_stop_rgb(1, *art.PANEL)
    c.set_source(grad)
    c.fill_preserve()
    c.set_line_width(max(1.0, size / 96.0))
    c.set_source_rgb(*art.CELL_EDGE)
    c.stroke()


def sawtooth(c, size):
    """Two periods of a sawtooth across the plate's lower part, in the titles' amber."""
    left = size * 0.18
    right = size * 0.82
    base = size * 0.85
    height = size * 0.09
    period = (right - left) / 2.0
    c.set_line_width(max(1.2, size / 64.0))
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.set_source_rgb(*art.TITLE)
    c.move_to(left, base)
    for k in range(2):
        start = left + k * period
        c.line_to(start + period, base - height)
        c.line_to(start + period, base)
    c.stroke()


def knob(c, size):
    """A panel knob, scaled up: track, amber value arc, body, cap and pointer."""
    centre_x = size / 2.0
    centre_y = size * 0.41
    ring = size * 0.27
    body = size * 0.21
    cap = body * 0.88
    start = math.radians(120)
    sweep = math.radians(300)
    angle = start + sweep * KNOB_VALUE
    c.set_line_cap(cairo.LINE_CAP_BUTT)
    c.set_line_width(size * 0.045)
    c.set_source_rgb(*art.rgb(16, 17, 20))
    c.arc(centre_x, centre_y, ring, start, start + sweep)
    c.stroke()
    c.set_source_rgb(*art.AMBER)
    c.arc(centre_x, centre_y, ring, start, angle)
    c.stroke()
    c.set_source_rgba(0, 0, 0, 0.45)
    c.arc(centre_x + size * 0.006, centre_y + size * 0.014, body, 0, 2 * math.pi)
    c.fill()
    grad = cairo.LinearGradient(0, centre_y - body, 0, centre_y + body)
    grad.add_color_stop_rgb(0, *art.rgb(92, 96, 104))
    grad.add_color_stop_rgb(1, *art.rgb(22, 23, 26))
    c.set_source(grad)
    c.arc(centre_x, centre_y, body, 0, 2 * math.pi)
    c.fill()
    grad = cairo.RadialGradient(centre_x - cap * 0.3, centre_y - cap * 0.4, 0.5, centre_x,
                                centre_y, cap)
    grad.add_color_stop_rgb(0, *art.rgb(70, 73, 80))
    grad.add_color_stop_rgb(1, *art.rgb(34, 36, 40))
    c.set_source(grad)
    c.arc(centre_x, centre_y, cap, 0, 2 * math.pi)
    c.fill()
    c.set_line_cap(cairo.LINE_CAP_ROUND)
    c.set_line_width(max(1.6, size * 0.035))
    c.set_source_rgb(*art.rgb(245, 245, 240))
    c.move_to(centre_x + cap * 0.25 * math.cos(angle), centre_y + cap * 0.25 * math.sin(angle))
    c.line_to(centre_x + cap * 0.9 * math.cos(angle), centre_y + cap * 0.9 * math.sin(angle))
    c.stroke()


def icon(size):
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    c = cairo.Context(s)
    rounded_plate(c, size)
    sawtooth(c, size)
    knob(c, size)
    return s


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    os.makedirs(argv[1], exist_ok=True)
    for size in SIZES:
        icon(size).write_to_png(os.path.join(argv[1], "vantrel-%d.png" % size))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
