#!/usr/bin/env python3
"""Draws the editor's twenty bitmaps: the panel background and every control's frames.

    make_artwork.py OUTDIR                 writes the twenty PNGs into OUTDIR at every zoom
    make_artwork.py --preview IMGDIR OUT   composes the whole panel from IMGDIR into OUT
    make_artwork.py --zoom PNG FACTOR OUT  enlarges a bitmap (nearest neighbour) for checking

Needs pycairo and the DejaVu and Liberation fonts (Debian: python3-cairo, fonts-dejavu-core,
fonts-dejavu-extra, fonts-liberation). The output depends only on this script and those
packages: no clock, no random numbers, fixed font options. Multi-frame bitmaps hold their
frames stacked vertically, frame 1 on top.

Every bitmap is drawn for each zoom of the editor (100 %, 150 %, 200 %) from the same drawing:
the paths and the type are laid out in panel pixels and rasterised at the zoom's resolution, so
a larger set has detail, not enlarged pixels. The 100 % set is "NAME.png", the others
"NAME_150.png" and "NAME_200.png". Positions that the 100 % drawing rounds to whole pixels are
rounded to whole pixels of the zoomed bitmap instead, so text stays on the pixel grid. Exits with status 1, after writing, when a label
would lie under a control, cross a section's edge or touch another label.
"""

import math
import os
import subprocess
import sys

import cairo

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_layout as layout  # noqa: E402

FONT_LABEL = "DejaVu Sans Condensed"
FONT_LEGEND = "Liberation Sans Narrow"  # switch positions and scales, where room is scarce
FONT_TITLE = "Liberation Sans"
FONT_LOGO = "DejaVu Sans"

def rgb(r, g, b):
    """A colour from 0..255 components, as cairo takes it."""
    return (r / 255.0, g / 255.0, b / 255.0)


# Palette: graphite panel, slightly lighter section plates, amber for titles and values.

PANEL = rgb(30, 32, 36)
CELL_TOP = rgb(52, 55, 61)
CELL_BOTTOM = rgb(42, 45, 50)
CELL_EDGE = rgb(78, 83, 92)
CELL_SHADOW = rgb(18, 19, 22)
TITLE = rgb(242, 163, 46)
LABEL = rgb(222, 222, 214)
LEGEND = rgb(160, 166, 176)
FIELD = rgb(8, 9, 11)
FIELD_EDGE = rgb(70, 74, 82)
AMBER = rgb(255, 160, 0)
LED_RED = rgb(255, 60, 40)


def font_options():
    # Fixed rasterisation settings so every machine with the same packages draws the same
    # pixels, whatever its desktop settings say.
    options = cairo.FontOptions()
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    options.set_hint_style(cairo.HINT_STYLE_SLIGHT)
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    options.set_subpixel_order(cairo.SUBPIXEL_ORDER_DEFAULT)
    return options


def check_fonts():
    """Refuses to draw with a substitute face: the labels are laid out for these fonts."""
    for family in (FONT_LABEL, FONT_LEGEND, FONT_TITLE, FONT_LOGO):
        try:
            found = subprocess.run(["fc-match", "-f", "%{family}", family], check=True,
                                   capture_output=True, text=True).stdout
        except (OSError, subprocess.CalledProcessError):
            sys.exit("make_artwork: fc-match (fontconfig) is needed to check the fonts")
        if family not in found.split(","):
            sys.exit("make_artwork: font '%s' is not installed (found '%s'); install "
                     "fonts-dejavu-core, fonts-dejavu-extra and fonts-liberation" % (family, found))


# The zoom being drawn, in device pixels per panel pixel; make_all sets it for each set.
SCALE = 1
# File-name suffix of each zoom's set, by percent (from resources/artwork.txt).
ZOOMS = layout.ZOOMS


def snap(v):
    """v rounded to a whole pixel of the bitmap being drawn, in panel pixels."""
    if SCALE == 1:
        return round(v)
    return round(v * SCALE) / SCALE


def surface(width, height):
    """A surface of width x height panel pixels at the current zoom."""
    s = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(round(width * SCALE)),
                           int(round(height * SCALE)))
    if SCALE != 1:
        s.set_device_scale(SCALE, SCALE)
    c = cairo.Context(s)
    c.set_font_options(font_options())
    return s, c


def set_font(c, family, size, bold=True):
    c.select_font_face(family, cairo.FONT_SLANT_NORMAL,
                       cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    c.set_font_size(size)


def rounded_rect(c, x, y, w, h, r):
    c.new_sub_path()
    c.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    c.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    c.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    c.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    c.close_path()


def polygon_rounded(c, points, r):
    """A closed path through the corners, each corner rounded with radius r."""
    n = len(points)
    c.new_sub_path()
    for i in range(n):
        p0 = points[i - 1]
        p1 = points[i]
        p2 = points[(i + 1) % n]
        d0 = (p0[0] - p1[0], p0[1] - p1[1])
        d1 = (p2[0] - p1[0], p2[1] - p1[1])
        l0 = math.hypot(*d0)
        l1 = math.hypot(*d1)
        a = (p1[0] + d0[0] / l0 * r, p1[1] + d0[1] / l0 * r)
        b = (p1[0] + d1[0] / l1 * r, p1[1] + d1[1] / l1 * r)
        if i == 0:
            c.move_to(*a)
        else:
            c.line_to(*a)
        c.curve_to(p1[0], p1[1], p1[0], p1[1], *b)
    c.close_path()


# ---------------------------------------------------------------------------------------------
# Control bitmaps


def knob_frames(size, frames=65):
    """A knob: a dark ring track with an amber value arc, a black cap with a white pointer.

    The pointer sweeps 300 degrees, from 7 o'clock (frame 1, the minimum) to 5 o'clock."""
    s, c = surface(size, size * frames)
    centre = size / 2.0
    ring = size / 2.0 - 1.6
    body = size / 2.0 - (4.5 if size >= 32 else 3.6)
    start = math.radians(120)  # cairo angles: 0 = 3 o'clock, clockwise
    sweep = math.radians(300)
    for f in range(frames):
        c.save()
        c.translate(0, f * size)
        # Track.
        c.set_line_width(2.2 if size >= 32 else 1.8)
        c.set_line_cap(cairo.LINE_CAP_BUTT)
        c.set_source_rgb(*rgb(16, 17, 20))
        c.arc(centre, centre, ring, start, start + sweep)
        c.stroke()
        value = f / float(frames - 1)
        if f > 0:
            c.set_source_rgb(*AMBER)
            c.arc(centre, centre, ring, start, start + sweep * value)
            c.stroke()
        # Shadow and body.
        c.set_source_rgba(0, 0, 0, 0.45)
        c.arc(centre + 0.6, centre + 1.2, body + 0.6, 0, 2 * math.pi)
        c.fill()
        grad = cairo.LinearGradient(0, centre - body, 0, centre + body)
        grad.add_color_stop_rgb(0, *rgb(92, 96, 104))
        grad.add_color_stop_rgb(1, *rgb(22, 23, 26))
        c.set_source(grad)
        c.arc(centre, centre, body, 0, 2 * math.pi)
        c.fill()
        cap = body - 1.6
        grad = cairo.RadialGradient(centre - cap * 0.3, centre - cap * 0.4, 0.5, centre, centre,
                                    cap)
        grad.add_color_stop_rgb(0, *rgb(70, 73, 80))
        grad.add_color_stop_rgb(1, *rgb(34, 36, 40))
        c.set_source(grad)
        c.arc(centre, centre, cap, 0, 2 * math.pi)
        c.fill()
        # A light catching the cap's upper rim.
        c.set_line_width(0.8)
        c.set_source_rgba(1, 1, 1, 0.18)
        c.arc(centre, centre, cap - 0.4, math.radians(200), math.radians(340))
        c.stroke()
        # Pointer.
        angle = start + sweep * value
        c.set_line_cap(cairo.LINE_CAP_ROUND)
        c.set_line_width(2.0 if size >= 32 else 1.6)
        c.set_source_rgb(*rgb(245, 245, 240))
        inner = cap * 0.25
        c.move_to(centre + inner * math.cos(angle), centre + inner * math.sin(angle))
        c.line_to(centre + (cap - 0.4) * math.cos(angle), centre + (cap - 0.4) * math.sin(angle))
        c.stroke()
        c.restore()
    return s


def rotary_angles(positions):
    """Pointer angles (degrees from 12 o'clock, clockwise) of an N-position rotary switch."""
    step = 50.0
    first = -step * (positions - 1) / 2.0
    return [first + step * i for i in range(positions)]


def rotary_frames(positions):
    """A pointer-type rotary selector in a 40 x 40 frame, position dots around its skirt."""
    size = 40
    s, c = surface(size, size * positions)
    centre = size / 2.0
    angles = rotary_angles(positions)
    for f in range(positions):
        c.save()
        c.translate(0, f * size)
        # Position dots, the chosen one lit.
        for i, a in enumerate(angles):
            t = math.radians(a)
            x = centre + 17.2 * math.sin(t)
            y = centre - 17.2 * math.cos(t)
            c.set_source_rgb(*(AMBER if i == f else rgb(120, 125, 134)))
            c.arc(x, y, 1.5 if i == f else 1.1, 0, 2 * math.pi)
            c.fill()
        # Skirt.
        c.set_source_rgba(0, 0, 0, 0.5)
        c.arc(centre + 0.7, centre + 1.4, 13.6, 0, 2 * math.pi)
        c.fill()
        grad = cairo.LinearGradient(0, centre - 13, 0, centre + 13)
        grad.add_color_stop_rgb(0, *rgb(88, 92, 100))
        grad.add_color_stop_rgb(1, *rgb(20, 21, 24))
        c.set_source(grad)
        c.arc(centre, centre, 13, 0, 2 * math.pi)
        c.fill()
        # Pointer bar across the knob, the pointing end tapered and marked white.
        t = math.radians(angles[f])
        c.save()
        c.translate(centre, centre)
        c.rotate(t)
        c.set_source_rgb(*rgb(40, 42, 47))
        c.move_to(-4.2, 9)
        c.line_to(4.2, 9)
        c.line_to(2.6, -12.5)
        c.line_to(-2.6, -12.5)
        c.close_path()
        grad = cairo.LinearGradient(-4, 0, 4, 0)
        grad.add_color_stop_rgb(0, *rgb(58, 61, 67))
        grad.add_color_stop_rgb(0.5, *rgb(86, 90, 98))
        grad.add_color_stop_rgb(1, *rgb(40, 42, 47))
        c.set_source(grad)
        c.fill_preserve()
        c.set_source_rgb(*rgb(14, 15, 17))
        c.set_line_width(0.8)
        c.stroke()
        c.set_source_rgb(*rgb(245, 245, 240))
        c.set_line_width(1.6)
        c.set_line_cap(cairo.LINE_CAP_ROUND)
        c.move_to(0, -4)
        c.line_to(0, -11.5)
        c.stroke()
        c.restore()
        c.restore()
    return s


def toggle_frames(width, height, positions, tip, horizontal=False):
    """A bat-handle toggle in a slot. Vertical: frame 1 lever at the bottom, then upwards
    (the three-way switch: frame 1 at the top, then downwards). Horizontal: frame 1 left."""
    s, c = surface(width, height * positions)
    for f in range(positions):
        c.save()
        c.translate(0, f * height)
        if horizontal:
            # Drawn as a vertical slot turned a quarter to the left: the slot's bottom end
            # becomes the panel's left, where frame 1 puts the lever.
            c.translate(0, height)
            c.rotate(-math.pi / 2)
            w, h = height, width
        else:
            w, h = width, height
        # Slot.
        rounded_rect(c, 0.5, 0.5, w - 1, h - 1, 2.2)
        c.set_source_rgb(*rgb(10, 11, 13))
        c.fill_preserve()
        c.set_source_rgb(*rgb(96, 100, 108))
        c.set_line_width(1)
        c.stroke()
        # Lever position along the slot.
        travel = h - w
        if positions == 3:
            along = travel * f / 2.0
        elif horizontal:
            along = 0 if f == 0 else travel
        else:
            along = travel if f == 0 else 0
        y = along
        grad = cairo.LinearGradient(0, 0, w, 0)
        grad.add_color_stop_rgb(0, *rgb(150, 154, 160))
        grad.add_color_stop_rgb(0.45, *rgb(236, 236, 232))
        grad.add_color_stop_rgb(1, *rgb(110, 114, 120))
        rounded_rect(c, 1.5, y + 1.5, w - 3, w - 3, 1.6)
        c.set_source(grad)
        c.fill()
        if tip:
            rounded_rect(c, 2.5, y + 2.5, w - 5, w - 5, 1.2)
            c.set_source_rgb(*tip)
            c.fill()
        c.restore()
    return s


def led_on():
    s, c = surface(8, 8)
    grad = cairo.RadialGradient(3.4, 3.2, 0.3, 4, 4, 4)
    grad.add_color_stop_rgb(0, *rgb(255, 236, 210))
    grad.add_color_stop_rgb(0.35, *rgb(255, 90, 50))
    grad.add_color_stop_rgb(0.8, *rgb(220, 30, 20))
    grad.add_color_stop_rgba(1, 180, 20 / 255.0, 10 / 255.0, 0.0)
    c.set_source(grad)
    c.arc(4, 4, 4, 0, 2 * math.pi)
    c.fill()
    return s


def plug(on):
    """Patch socket: "off" an empty jack, "on" a cream plug cap under black text."""
    s, c = surface(22, 18)
    if not on:
        rounded_rect(c, 1.5, 1.5, 19, 15, 3)
        c.set_source_rgb(*rgb(20, 21, 24))
        c.fill_preserve()
        c.set_source_rgb(*rgb(90, 95, 104))
        c.set_line_width(1)
        c.stroke()
        grad = cairo.RadialGradient(11, 9, 1, 11, 9, 5)
        grad.add_color_stop_rgb(0, *rgb(0, 0, 0))
        grad.add_color_stop_rgb(1, *rgb(70, 74, 80))
        c.arc(11, 9, 4.6, 0, 2 * math.pi)
        c.set_source(grad)
        c.fill()
        c.arc(11, 9, 4.6, 0, 2 * math.pi)
        c.set_source_rgb(*rgb(150, 154, 160))
        c.set_line_width(0.8)
        c.stroke()
    else:
        rounded_rect(c, 0.5, 0.5, 21, 17, 3.5)
        grad = cairo.LinearGradient(0, 0, 0, 18)
        grad.add_color_stop_rgb(0, *rgb(255, 214, 130))
        grad.add_color_stop_rgb(1, *rgb(236, 170, 60))
        c.set_source(grad)
        c.fill_preserve()
        c.set_source_rgb(*rgb(120, 76, 10))
        c.set_line_width(1)
        c.stroke()
        c.set_source_rgba(1, 1, 1, 0.55)
        c.move_to(3, 1.5)
        c.line_to(19, 1.5)
        c.stroke()
    return s


def button(on):
    """Selector button: "off" dark (white text of the controller selectors reads on it),
    "on" a lit amber face under black text."""
    s, c = surface(34, 18)
    rounded_rect(c, 0.5, 0.5, 33, 17, 3)
    grad = cairo.LinearGradient(0, 0, 0, 18)
    if on:
        grad.add_color_stop_rgb(0, *rgb(255, 214, 130))
        grad.add_color_stop_rgb(1, *rgb(236, 170, 60))
        edge = rgb(120, 76, 10)
    else:
        grad.add_color_stop_rgb(0, *rgb(54, 57, 63))
        grad.add_color_stop_rgb(1, *rgb(24, 25, 28))
        edge = rgb(100, 105, 114)
    c.set_source(grad)
    c.fill_preserve()
    c.set_source_rgb(*edge)
    c.set_line_width(1)
    c.stroke()
    c.set_source_rgba(1, 1, 1, 0.5 if on else 0.12)
    c.move_to(3, 1.5)
    c.line_to(31, 1.5)
    c.stroke()
    return s


def push_button_frames(width, height, draw_face):
    """Two frames: up, then pressed (darker, face one pixel lower, face lit)."""
    s, c = surface(width, height * 2)
    for f in range(2):
        c.save()
        c.translate(0, f * height)
        rounded_rect(c, 0.5, 0.5, width - 1, height - 1, 3.5)
        c.set_source_rgb(*rgb(12, 13, 15))
        c.fill()
        grad = cairo.LinearGradient(0, 0, 0, height)
        if f == 0:
            grad.add_color_stop_rgb(0, *rgb(84, 88, 96))
            grad.add_color_stop_rgb(1, *rgb(40, 42, 47))
            rounded_rect(c, 1.5, 1.5, width - 3, height - 3.5, 3)
        else:
            grad.add_color_stop_rgb(0, *rgb(34, 36, 40))
            grad.add_color_stop_rgb(1, *rgb(56, 59, 65))
            rounded_rect(c, 1.5, 2.5, width - 3, height - 3.5, 3)
        c.set_source(grad)
        c.fill_preserve()
        c.set_source_rgb(*rgb(110, 115, 124))
        c.set_line_width(0.8)
        c.stroke()
        draw_face(c, f == 1)
        c.restore()
    return s


def arrow_face(direction):
    def draw(c, pressed):
        dy = 1 if pressed else 0
        c.set_source_rgb(*(AMBER if pressed else rgb(230, 230, 224)))
        cx, cy = 11, 10.5 + dy
        if direction < 0:
            c.move_to(cx + 3, cy - 5)
            c.line_to(cx - 4, cy)
            c.line_to(cx + 3, cy + 5)
        else:
            c.move_to(cx - 3, cy - 5)
            c.line_to(cx + 4, cy)
            c.line_to(cx - 3, cy + 5)
        c.close_path()
        c.fill()
    return draw


def learn_font_size(c):
    """The largest size at which the longer of the two learn-switch words fits its face, so
    both bitmaps use the same type."""
    size = 9.0
    while size > 6:
        set_font(c, FONT_LABEL, size)
        if c.text_extents("UNLEARN").x_advance <= 35:
            break
        size -= 0.25
    return size


def text_face(text):
    def draw(c, pressed):
        dy = 1 if pressed else 0
        # Indicator lamp at the left, lit while learning is armed.
        c.arc(7, 10.5 + dy, 2.4, 0, 2 * math.pi)
        c.set_source_rgb(*(LED_RED if pressed else rgb(70, 24, 20)))
        c.fill()
        set_font(c, FONT_LABEL, learn_font_size(c))
        ext = c.text_extents(text)
        x = 11 + (50 - 11 - 3 - ext.x_advance) / 2.0
        c.move_to(snap(x), 14 + dy)
        c.set_source_rgb(*(rgb(255, 236, 200) if pressed else rgb(225, 225, 218)))
        c.show_text(text)
    return draw


def kick_face(c, pressed):
    dy = 1 if pressed else 0
    c.arc(8, 7.5 + dy, 3.2, 0, 2 * math.pi)
    c.set_source_rgb(*(AMBER if pressed else rgb(110, 80, 30)))
    c.fill()


# ---------------------------------------------------------------------------------------------
# Background


class Background:
    def __init__(self):
        self.surface, self.c = surface(1072, 456)
        self.texts = []  # (text, l, t, r, b) of everything written, for the overlap check
        self.controls = layout.control_rects()
        self.cell_areas = []

    # -- primitives ----------------------------------------------------------------------------

    def text(self, text, x, y, align="c", size=7.5, colour=LABEL, family=FONT_LABEL, bold=True,
             spacing=0.0):
        """Writes text with its cap tops at y; x is the left, centre or right per align."""
        c = self.c
        set_font(c, family, size, bold)
        width = self.text_width(text, size, family, bold, spacing)
        cap = size * 0.72  # cap height of these faces
        if align == "c":
            left = x - width / 2.0
        elif align == "r":
            left = x - width
        else:
            left = x
        left = snap(left)
        baseline = snap(y + cap)
        c.set_source_rgb(*colour)
        pen = left
        if spacing:
            for ch in text:
                c.move_to(pen, baseline)
                c.show_text(ch)
                pen += c.text_extents(ch).x_advance + spacing
        else:
            c.move_to(left, baseline)
            c.show_text(text)
        self.texts.append((text, left, baseline - cap, left + width, baseline + size * 0.22))
        return left, left + width

    def text_width(self, text, size, family=FONT_LABEL, bold=True, spacing=0.0):
        set_font(self.c, family, size, bold)
        if spacing:
            return sum(self.c.text_extents(ch).x_advance for ch in text) + spacing * (len(text) - 1)
        return self.c.text_extents(text).x_advance

    def label(self, text, x, y, align="c"):
        return self.text(text, x, y, align)

    def legend(self, text, x, y, align="c"):
        return self.text(text, x, y, align, size=7.5, colour=LEGEND, family=FONT_LEGEND)

    def title(self, text, x, y, align="l"):
        return self.text(text, x, y, align, size=8.5, colour=TITLE, family=FONT_TITLE,
                         spacing=0.8)

    def cell(self, l, t, r, b, points=None, parts=None):
        """A section's panel: a rounded rectangle, or a rounded polygon whose area is the
        union of the rectangles in parts (for the containment check)."""
        self.cell_areas.append(parts if parts else [(l, t, r, b)])
        c = self.c
        for dx, dy, colour, fill in ((1, 1.5, CELL_SHADOW, True), (0, 0, None, True)):
            if points:
                polygon_rounded(c, [(x + 0.5 + dx, y + 0.5 + dy) for x, y in points], 5)
            else:
                rounded_rect(c, l + 0.5 + dx, t + 0.5 + dy, r - l - 1, b - t - 1, 5)
            if colour:
                c.set_source_rgb(*colour)
                c.fill()
            else:
                grad = cairo.LinearGradient(0, t, 0, b)
                grad.add_color_stop_rgb(0, *CELL_TOP)
                grad.add_color_stop_rgb(1, *CELL_BOTTOM)
                c.set_source(grad)
                c.fill_preserve()
                c.set_source_rgb(*CELL_EDGE)
                c.set_line_width(1)
                c.stroke()
                # A faint bevel along the plate's top edge.
                if not points:
                    c.move_to(l + 5, t + 1.5)
                    c.line_to(r - 5, t + 1.5)
                    c.set_source_rgba(1, 1, 1, 0.07)
                    c.stroke()

    def field(self, l, t, r, b, radius=3):
        """A dark display window (the editor writes translucent white text into it)."""
        c = self.c
        rounded_rect(c, l + 0.5, t + 0.5, r - l - 1, b - t - 1, radius)
        c.set_source_rgb(*FIELD)
        c.fill_preserve()
        c.set_source_rgb(*FIELD_EDGE)
        c.set_line_width(1)
        c.stroke()
        c.set_source_rgba(0, 0, 0, 0.6)
        c.move_to(l + 2, t + 1.5)
        c.line_to(r - 2, t + 1.5)
        c.stroke()

    def led_socket(self, x, y):
        """The unlit LED the lit bitmap covers."""
        c = self.c
        c.arc(x + 4, y + 4, 4, 0, 2 * math.pi)
        c.set_source_rgb(*rgb(12, 12, 14))
        c.fill()
        c.arc(x + 4, y + 4, 3, 0, 2 * math.pi)
        c.set_source_rgb(*rgb(74, 22, 18))
        c.fill()

    def drawn_button(self, l, t, r, b, text):
        """A button printed on the panel over an invisible hot spot."""
        c = self.c
        rounded_rect(c, l + 0.5, t + 0.5, r - l - 1, b - t - 1, 3)
        c.set_source_rgb(*rgb(12, 13, 15))
        c.fill()
        rounded_rect(c, l + 1.5, t + 1.5, r - l - 3, b - t - 3.5, 2.5)
        grad = cairo.LinearGradient(0, t, 0, b)
        grad.add_color_stop_rgb(0, *rgb(84, 88, 96))
        grad.add_color_stop_rgb(1, *rgb(40, 42, 47))
        c.set_source(grad)
        c.fill_preserve()
        c.set_source_rgb(*rgb(110, 115, 124))
        c.set_line_width(0.8)
        c.stroke()
        if text:
            set_font(c, FONT_LABEL, 8.5)
            w = c.text_extents(text).x_advance
            c.move_to(snap((l + r - w) / 2.0), snap((t + b) / 2.0 + 3))
            c.set_source_rgb(*LABEL)
            c.show_text(text)

    # -- labelling helpers ---------------------------------------------------------------------

    def rect_of(self, name):
        for n, l, t, r, b in self.controls:
            if n == name:
                return l, t, r, b
        raise KeyError(name)

    def below(self, name, text, gap=2):
        l, t, r, b = self.rect_of(name)
        self.label(text, (l + r) / 2.0, b + gap)

    def above(self, name, text, gap=2):
        l, t, r, b = self.rect_of(name)
        self.label(text, (l + r) / 2.0, t - gap - 6.2)

    def left_of(self, name, text, gap=3, dy=0):
        l, t, r, b = self.rect_of(name)
        self.label(text, l - gap, (t + b) / 2.0 - 3 + dy, "r")

    def right_of(self, name, text, gap=3, dy=0):
        l, t, r, b = self.rect_of(name)
        self.label(text, r + gap, (t + b) / 2.0 - 3 + dy, "l")

    def toggle_legends(self, name, top, bottom, side="r"):
        """Position names beside a vertical two-way switch: lever up, lever down."""
        l, t, r, b = self.rect_of(name)
        x, align = (r + 1, "l") if side == "r" else (l - 1, "r")
        self.legend(top, x, t + 1, align)
        self.legend(bottom, x, b - 6.5, align)

    def horiz_legends(self, name, left, right):
        l, t, r, b = self.rect_of(name)
        self.legend(left, l - 2, (t + b) / 2.0 - 2.7, "r")
        self.legend(right, r + 2, (t + b) / 2.0 - 2.7, "l")

    def rotary_legends(self, name, texts, icons=None):
        """Position names in two columns beside a rotary selector: the first half on the left
        from the bottom up, the second half on the right from the top down, as the pointer
        sweeps. Beside rather than around it: the sections above and below are close."""
        l, t, r, b = self.rect_of(name)
        cy = (t + b) / 2.0
        half = len(texts) // 2
        levels = [cy + 12, cy - 1, cy - 14][:half] if half == 3 else [cy + 5, cy - 9]
        for i in range(len(texts)):
            if i < half:
                x, align, y = l - 1, "r", levels[i]
            else:
                x, align, y = r + 1, "l", levels[len(texts) - 1 - i]
            if icons and icons[i]:
                self.icon(icons[i], x, y, align)
            elif texts[i]:
                self.legend(texts[i], x, y - 3, align)

    def icon(self, kind, x, y, align):
        """Small waveform pictograms for the waveform selectors (10 x 7 pixels)."""
        w, h = 8.0, 6.0
        left = x - w if align == "r" else (x - w / 2.0 if align == "c" else x)
        top = y - h / 2.0
        c = self.c
        c.save()
        c.translate(snap(left), snap(top))
        c.set_source_rgb(*LEGEND)
        c.set_line_width(1.1)
        c.set_line_join(cairo.LINE_JOIN_MITER)
        pts = {
            "tri": [(0, h), (w / 4, 0), (3 * w / 4, h), (w, 0)],
            "saw": [(0, h), (w / 2, 0), (w / 2, h), (w, 0), (w, h)],
            "sawdn": [(0, 0), (w / 2, h), (w / 2, 0), (w, h)],
            "square": [(0, h), (0, 0), (w / 2, 0), (w / 2, h), (w, h), (w, 0)],
            "rect": [(0, h), (0, 0), (w * 0.3, 0), (w * 0.3, h), (w, h), (w, 0)],
            "pulse": [(0, h), (1, h), (1, 0), (2.5, 0), (2.5, h), (w, h)],
        }
        if kind in pts:
            p = pts[kind]
            c.move_to(p[0][0] + 0.5, p[0][1] + 0.5)
            for px, py in p[1:]:
                c.line_to(px + 0.5, py + 0.5)
            c.stroke()
        elif kind in ("noise", "pink"):
            # White noise: even jagged line; pink: the same with its highs softened.
            ys = [3, 0, 5, 1, 6, 2, 4, 0, 6] if kind == "noise" else [3, 1, 2, 0, 3, 5, 4, 6, 4]
            c.move_to(0.5, ys[0] + 0.5)
            for i, py in enumerate(ys[1:], 1):
                c.line_to(i + 0.5, py + 0.5)
            c.set_line_width(0.9)
            c.stroke()
        elif kind == "pwm":
            c.move_to(0.5, h + 0.5)
            c.line_to(0.5, 0.5)
            c.line_to(3.5, 0.5)
            c.line_to(3.5, h + 0.5)
            c.line_to(w + 0.5, h + 0.5)
            c.stroke()
            c.set_source_rgb(*AMBER)
            c.move_to(4.5, 2.5)
            c.line_to(7.5, 2.5)
            c.stroke()
        c.restore()
        self.texts.append((kind, snap(left), snap(top), snap(left) + w + 1, snap(top) + h + 1))

    # -- the panel ----------------------------------------------------------------------------

    def draw(self):
        c = self.c
        c.set_source_rgb(*PANEL)
        c.paint()
        # Faint brushed texture: fixed horizontal lines, no randomness.
        for y in range(0, 456, 2):
            c.set_source_rgba(1, 1, 1, 0.012 if (y // 2) % 3 else 0.022)
            c.rectangle(0, y, 1072, 1)
            c.fill()
        self.cells()
        self.logo()
        self.tuning()
        self.generators()
        self.filter()
        self.envelope()
        self.resonators()
        self.sample_hold()
        self.am()
        self.ensemble_and_amplifiers()
        self.output()
        self.mg_geg_vp()
        self.patch_bay()
        self.clocks()
        self.bottom_row()
        for name, bitmap, left, top, _frame in layout.CONTROLS:
            if bitmap == "led_on":
                self.led_socket(left, top)

    def cells(self):
        self.cell(4, 6, 80, 346)  # tuning
        self.cell(82, 6, 187, 346)  # generators
        self.cell(189, 6, 247, 346)  # filter
        self.cell(249, 6, 314, 250)  # envelope
        self.cell(316, 6, 410, 250)  # resonators
        self.cell(249, 252, 410, 346)  # sample and hold
        self.cell(412, 6, 491, 121)  # AM
        self.cell(493, 64, 561, 121)  # ensemble
        self.cell(563, 64, 700, 121)  # amplifiers
        self.cell(702, 6, 1068, 121)  # output
        self.cell(412, 123, 482, 346)  # MG1
        self.cell(0, 0, 0, 0, points=[(484, 123), (610, 123), (610, 346), (550, 346), (550, 232),
                                      (484, 232)],
                  parts=[(484, 123, 610, 232), (550, 123, 610, 346)])  # GEG
        self.cell(484, 234, 548, 346)  # MG2
        self.cell(612, 123, 684, 346)  # voltage processors
        self.cell(686, 123, 1068, 298)  # patch bay
        self.cell(686, 300, 1068, 346)  # clocks and triggers
        self.cell(4, 350, 414, 412)  # program
        # Performance, its lower left corner left free for the version plate.
        self.cell(0, 0, 0, 0, points=[(416, 350), (770, 350), (770, 452), (516, 452), (516, 419),
                                      (416, 419)],
                  parts=[(416, 350, 770, 419), (516, 350, 770, 452)])
        self.cell(772, 350, 880, 452)  # effect input mix
        self.cell(882, 350, 1068, 452)  # info

    def logo(self):
        c = self.c
        set_font(c, FONT_LOGO, 30, True)
        text = "VANTREL"
        spacing = 5.0
        widths = [c.text_extents(ch).x_advance for ch in text]
        total = sum(widths) + spacing * (len(text) - 1)
        x = snap(597 - total / 2.0)
        y = 40
        pen = x
        for ch, w in zip(text, widths):
            c.move_to(pen + 1, y + 1.5)
            c.set_source_rgba(0, 0, 0, 0.7)
            c.show_text(ch)
            grad = cairo.LinearGradient(0, y - 22, 0, y)
            grad.add_color_stop_rgb(0, *rgb(255, 226, 170))
            grad.add_color_stop_rgb(1, *rgb(236, 150, 30))
            c.move_to(pen, y)
            c.set_source(grad)
            c.show_text(ch)
            pen += w + spacing
        self.texts.append((text, x, y - 22, x + total, y + 2))
        self.text("POLYPHONIC DIVIDER SYNTHESIZER", 597, 49, size=7.5, colour=LEGEND,
                  family=FONT_TITLE, spacing=1.6)

    def tuning(self):
        self.title("TUNING", 10, 12)
        notes = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
        for i, note in enumerate(notes):
            top = 296 - 24 * i
            self.field(10, top + 4, 35, top + 20)
            self.label(note, 63, top + 9, "l")
        self.legend("CENTS", 22, 24)
        self.drawn_button(38, 324, 58, 336, "")
        c = self.c
        c.set_source_rgb(*LABEL)
        c.move_to(44, 328)
        c.line_to(52, 328)
        c.line_to(48, 333)
        c.close_path()
        c.fill()
        self.label("SCALE", 35, 327, "r")

    def generators(self):
        self.title("GENERATORS", 88, 12)
        self.above("Waveform", "WAVEFORM", gap=12)
        self.rotary_legends("Waveform", [""] * 6,
                            icons=["tri", "saw", "square", "rect", "pulse", "pwm"])
        self.right_of("PWM Int", "PWM", gap=4)
        self.above("Fine", "FINE")
        self.above("Coarse", "COARSE")
        self.rotary_legends("Octave", ["16'", "8'", "4'", "2'"])
        self.below("Octave", "OCTAVE", gap=1)
        # Frequency modulation: switch names above, positions beside, depths to the right.
        l, t, r, b = self.rect_of("FM rev")
        self.label("POL", l, b + 2, "l")
        self.legend("\u2212", r + 2, t + 1, "l")
        self.legend("+", r + 2, b - 6.5, "l")
        self.below("FM Mod", "FM", gap=2)
        self.toggle_legends("FM Mod", "ON", "OFF", side="r")
        self.right_of("FM MG1", "MG1", gap=3, dy=3)
        self.right_of("FM GEG", "GEG", gap=3)

    def filter(self):
        self.title("FILTER", 193, 12)
        self.above("Cutoff", "CUTOFF", gap=4)
        self.above("Peak", "PEAK")
        l, t, r, b = self.rect_of("fC Bal")
        self.label("KBD TRACK", (l + r) / 2.0 + 2, t - 8.2)
        self.above("Expand", "EXPAND")
        # The modulation switch sits in a tight corner: its positions above and below it.
        l, t, r, b = self.rect_of("fC Mod")
        self.legend("ON", l + 1, t - 8, "l")
        self.legend("OFF", l + 1, b + 2, "l")
        self.label("MOD", l - 4, t + 6, "r")
        self.right_of("fC MG1", "MG1", gap=0.5, dy=4)
        self.right_of("fC GEG", "GEG", gap=0.5, dy=0)

    def envelope(self):
        self.title("ENVELOPE", 255, 12)
        self.above("EM Atk", "ATTACK", gap=4)
        self.above("EM Dcy", "DECAY")
        self.above("EM Sus", "SUSTAIN")
        l, t, r, b = self.rect_of("EM Rel")
        self.label("RELEASE", l - 4, t - 10, "l")
        self.legend("DAMP", 268, 209, "l")
        self.legend("HALF", 268, 218, "l")
        self.legend("REL", 268, 227, "l")
        self.toggle_legends("EM Hold", "ON", "OFF", side="r")
        self.below("EM Hold", "HOLD", gap=3)

    def resonators(self):
        self.title("RESONATORS", 321, 12)
        self.above("RS Int", "INTENSITY", gap=4)
        self.above("RS Freq1", "FREQ 1")
        self.above("RS Freq2", "FREQ 2")
        self.above("RS Freq3", "FREQ 3")
        self.above("RS Ext", "MOD DEPTH")
        self.above("RS Mod", "MOD", gap=3)
        self.toggle_legends("RS Mod", "ON", "OFF", side="r")

    def sample_hold(self):
        self.title("SAMPLE & HOLD", 255, 258)
        self.left_of("S/H Freq", "RATE", gap=4, dy=-8)
        self.below("led S/H", "CLOCK", gap=3)
        self.left_of("S/H Host", "TEMPO", gap=4)
        self.toggle_legends("S/H Sync", "ON", "OFF", side="r")
        self.below("S/H Sync", "SYNC", gap=3)

    def am(self):
        self.title("AM", 418, 12)
        self.above("AM Int", "DEPTH", gap=4)
        self.left_of("AM Mod", "MOD", gap=4)
        self.toggle_legends("AM Mod", "ON", "OFF", side="r")

    def ensemble_and_amplifiers(self):
        self.title("ENSEMBLE", 499, 68)
        self.horiz_legends("Ensembl", "OFF", "ON")
        self.title("AMPLIFIERS", 569, 68)
        self.above("VCA1 GEG", "VCA1 GEG", gap=3)
        self.toggle_legends("VCA1 GEG", "ON", "OFF", side="r")
        self.above("VCA2 VP1", "VCA2 VP1", gap=3)
        self.toggle_legends("VCA2 VP1", "ON", "OFF", side="r")

    def output(self):
        self.title("OUTPUT", 708, 12)
        self.above("KBD Bal", "KBD BALANCE", gap=4)
        self.above("Final", "FINAL", gap=4)
        self.above("Direct", "DIRECT", gap=4)
        self.above("Pan Fin", "PAN FINAL", gap=4)
        self.above("Pan Drct", "PAN DIRECT", gap=4)
        self.legend("LOW", 711, 91, "l")
        self.legend("HIGH", 753, 91, "r")
        for name in ("Pan Fin", "Pan Drct"):
            l, t, r, b = self.rect_of(name)
            self.legend("L", l + 3, b + 1, "l")
            self.legend("R", r - 3, b + 1, "r")
        self.below("led active", "ACTIVE", gap=4)

    def mg_geg_vp(self):
        # MG 1: waveform pictograms around its selector, name beside its rate lamp.
        self.rotary_legends("MG1 Wave", [""] * 6,
                            icons=["tri", "sawdn", "saw", "square", "noise", "pink"])
        self.below("MG1 Wave", "WAVE", gap=8)
        self.title("MG 1", 451, 240)
        self.above("MG1 Freq", "RATE", gap=3)
        self.title("MG 2", 519, 240)
        self.above("MG2 Freq", "RATE", gap=3)
        # The tempo selectors under the rate knobs, marked with a note.
        for name in ("MG1 Host", "MG2 Host"):
            l, t, r, b = self.rect_of(name)
            self.text("\u2669", r + 3, t + 3, "l", size=12, colour=LABEL, family=FONT_LOGO,
                      bold=False)
        # GEG: the trigger key count beside its selector ("OFF" under its lower left dot),
        # the name beside its running lamp, the knobs named below.
        l, t, r, b = self.rect_of("GEG Trig")
        self.rotary_legends("GEG Trig", ["", "1", "2", "3", "4", "5"])
        self.legend("OFF", l + 1, b + 1, "l")
        self.label("KEYS", (l + r) / 2.0, b + 12)
        self.title("GEG", 541, 170, "r")
        self.below("GEG Dly", "DELAY")
        self.below("GEG Atk", "ATTACK")
        self.below("GEG Rel", "RELEASE")
        self.toggle_legends("GEG Auto", "ON", "OFF", side="r")
        self.below("GEG Auto", "AUTO", gap=3)
        self.toggle_legends("GEG Pol", "\u2212", "+", side="r")
        self.below("GEG Pol", "POL", gap=3)
        self.below("VP1 A", "VP1 A")
        self.below("VP1 B", "VP1 B")
        self.below("VP2 A", "VP2 A")
        self.below("VP2 B", "VP2 B")
        self.title("VOLT PROC", 648, 330, "c")

    def patch_bay(self):
        self.title("MODULATION ROUTING", 692, 127)
        for name, text in (("FM Src", "FM"), ("PWM Src", "PWM"), ("fC Src", "CUTOFF"),
                           ("EM A Src", "ATK"), ("EM R Src", "REL"), ("RfC Src", "FREQ"),
                           ("VCA1 Src", "VCA1"), ("VCA2 Src", "VCA2"),
                           ("MG1 MSrc", "MG AMT"), ("S/H In", "S/H IN"),
                           ("MG1 FSrc", "MG1 FREQ"), ("GEG Src", "GEG TRIG"),
                           ("VP1 Src", "VP1 IN"), ("VP2 Src", "VP2 IN")):
            if name == "MG1 MSrc":
                l, t, r, b = self.rect_of(name)
                self.label(text, l - 2, b + 2, "l")
            else:
                self.below(name, text, gap=2)
        # Which section each destination of the first row belongs to.
        for first, last, text in (("FM Src", "PWM Src", "GENERATORS"), ("fC Src", "fC Src",
                                  "FILTER"), ("EM A Src", "EM R Src", "ENVELOPE"),
                                  ("RfC Src", "RfC Src", "RES"),
                                  ("VCA1 Src", "VCA2 Src", "AMPLIFIERS")):
            l = self.rect_of(first)[0]
            r = self.rect_of(last)[2]
            self.bracket(l, r, 180, text)
        self.source_key(800, 197)
        self.toggle_legends("MG1 Sel", "MG1", "S/H", side="r")
        self.above("MG1 Sel", "MG SIGNAL", gap=3)
        self.horiz_legends("VP2 Sel", "VP1", "VP2")
        self.above("VP2 Sel", "VP2 INPUT", gap=2)

    def source_key(self, x, y):
        """The sources a socket can take, as printed on a patch panel's legend strip."""
        rows = (("INTERN", "GEG  GE+  MG  MG1  MG2  S/H  VP1  VP2"),
                ("EXTERN", "KEY  PB  PB+  MW  MW+"),
                ("MIDI", "VC1  VC2  VC3  VC4"),
                ("TRIGGER", "SNG  MLT  MG1  MG2  S/H  CLK1  CLK2  TRG1  TRG2"))
        c = self.c
        rounded_rect(c, x + 0.5, y + 0.5, 258, 40, 3)
        c.set_source_rgb(*rgb(96, 101, 110))
        c.set_line_width(1)
        c.stroke()
        self.text("SOURCES", x + 129, y - 8, size=7, colour=LEGEND, family=FONT_TITLE,
                  spacing=1.2)
        for i, (group, names) in enumerate(rows):
            self.legend(group, x + 6, y + 6 + 9 * i, "l")
            self.legend(names, x + 46, y + 6 + 9 * i, "l")

    def bracket(self, l, r, y, text):
        """A thin bracket under a group of sockets with the group's name below it."""
        c = self.c
        c.set_source_rgb(*rgb(96, 101, 110))
        c.set_line_width(1)
        c.move_to(l + 1.5, y - 3)
        c.line_to(l + 1.5, y + 0.5)
        c.line_to(r - 1.5, y + 0.5)
        c.line_to(r - 1.5, y - 3)
        c.stroke()
        self.legend(text, (l + r) / 2.0, y + 3)

    def clocks(self):
        self.title("CLOCKS &", 692, 314)
        self.title("TRIGGERS", 692, 325)
        for name, text in (("Clk1 Src", "CLK1"), ("Clk2 Src", "CLK2"), ("Trg1 Src", "TRG1"),
                           ("Trg2 Src", "TRG2"), ("VC1 Src", "VC1"), ("VC2 Src", "VC2"),
                           ("VC3 Src", "VC3"), ("VC4 Src", "VC4")):
            self.above(name, text, gap=2)
        self.legend("HOST TEMPO", 818, 337, "c")
        self.legend("MIDI CONTROLLER", 970, 337, "c")

    def bottom_row(self):
        self.title("PROGRAM", 10, 354)
        self.field(52, 377, 79, 400)
        self.field(104, 377, 299, 400)
        self.drawn_button(304, 377, 352, 397, "OPTIONS")
        self.label("MIDI", 384, 366)
        self.title("PERFORMANCE", 422, 354)
        self.above("PB Range", "BEND", gap=3)
        self.above("Use Hold", "USE HOLD", gap=3)
        self.toggle_legends("Use Hold", "ON", "OFF", side="r")
        self.below("kick", "KICK TRG1", gap=3)
        self.above("Over Rel", "OVER REL", gap=3)
        self.toggle_legends("Over Rel", "ON", "OFF", side="r")
        self.left_of("EM O.Rel", "RELEASE", gap=4)
        self.title("INPUT MIX", 778, 354)
        self.legend("VOICES", 779, 414, "l")
        self.legend("HOST", 846, 414, "r")
        self.title("MODULATION INFO", 888, 354)
        self.field(884, 367, 1054, 449, radius=4)
        self.field(396, 422, 512, 442)
        self.text("VANTREL", 16, 421, "l", size=12, colour=TITLE, family=FONT_TITLE, spacing=3)
        self.text("POLYPHONIC DIVIDER SYNTHESIZER", 16, 437, "l", size=7, colour=LEGEND,
                  family=FONT_TITLE, spacing=1.2)

    # -- checks --------------------------------------------------------------------------------

    def overlaps(self):
        problems = []
        for text, l, t, r, b in self.texts:
            for name, cl, ct, cr, cb in self.controls:
                if l < cr and r > cl and t < cb and b > ct:
                    problems.append("'%s' (%d,%d,%d,%d) under %s" % (text, l, t, r, b, name))
            if l < 0 or t < 0 or r > 1072 or b > 456:
                problems.append("'%s' off the panel" % text)
        for text, l, t, r, b in self.texts:
            inside = [any(cl + 2 <= l and r <= cr - 2 and ct + 2 <= t and b <= cb - 2
                          for cl, ct, cr, cb in parts) for parts in self.cell_areas]
            touching = [any(l < cr and r > cl and t < cb and b > ct for cl, ct, cr, cb in parts)
                        for parts in self.cell_areas]
            if any(touching) and not any(inside):
                problems.append("'%s' (%d,%d,%d,%d) crosses a section's edge" % (text, l, t, r, b))
        for i, (ta, la, tpa, ra, ba) in enumerate(self.texts):
            for tb, lb, tpb, rb, bb in self.texts[i + 1:]:
                if la < rb and ra > lb and tpa < bb and ba > tpb:
                    problems.append("'%s' overlaps '%s'" % (ta, tb))
        return problems


def draw_set():
    """The twenty bitmaps at the current zoom, and the layout problems of the panel."""
    bg = Background()
    bg.draw()
    images = {
        "back": bg.surface,
        "plug_off": plug(False),
        "plug_on": plug(True),
        "knob": knob_frames(32),
        "knob_big": knob_frames(40),
        "knob_small": knob_frames(24),
        "switch2": toggle_frames(10, 20, 2, None),
        "switch3": toggle_frames(10, 26, 3, None),
        "switch4": rotary_frames(4),
        "switch6": rotary_frames(6),
        "switch2orange": toggle_frames(10, 20, 2, AMBER),
        "switch2horiz": toggle_frames(20, 10, 2, None, horizontal=True),
        "led_on": led_on(),
        "button_off": button(False),
        "button_on": button(True),
        "prev": push_button_frames(22, 22, arrow_face(-1)),
        "next": push_button_frames(22, 22, arrow_face(1)),
        "learn": push_button_frames(50, 22, text_face("LEARN")),
        "unlearn": push_button_frames(50, 22, text_face("UNLEARN")),
        "kick": push_button_frames(16, 16, kick_face),
    }
    return images, bg.overlaps()


def make_all(outdir):
    global SCALE
    check_fonts()
    os.makedirs(outdir, exist_ok=True)
    status = 0
    for percent, suffix in ZOOMS:
        SCALE = percent / 100.0 if percent != 100 else 1
        images, problems = draw_set()
        # The layout is one drawing: its problems are reported once, from the 100 % set.
        if percent == 100:
            for p in problems:
                print("make_artwork: " + p, file=sys.stderr)
            status = 1 if problems else 0
        for _number, name in layout.RESOURCES:
            s = images[name]
            width, height, frames = layout.BITMAPS[name]
            expected = (width * percent // 100, height * frames * percent // 100)
            assert (s.get_width(), s.get_height()) == expected, name + suffix
            s.write_to_png(os.path.join(outdir, name + suffix + ".png"))
    SCALE = 1
    return status


def preview(imgdir, out):
    """The whole panel as the editor will show it: background plus every control's frame."""
    panel = cairo.ImageSurface.create_from_png(os.path.join(imgdir, "back.png"))
    c = cairo.Context(panel)
    for name, bitmap, left, top, frame in layout.CONTROLS:
        width, height, frames = layout.BITMAPS[bitmap]
        # A few selectors shown chosen, so both looks of the buttons and sockets are judged.
        if bitmap in ("button_off",) and name in ("S/H Host", "MG2 Host"):
            bitmap = "button_on"
        if bitmap == "plug_off" and name in ("FM Src", "S/H In", "GEG Src"):
            bitmap = "plug_on"
        image = cairo.ImageSurface.create_from_png(os.path.join(imgdir, bitmap + ".png"))
        c.save()
        c.rectangle(left, top, width, height)
        c.clip()
        c.set_source_surface(image, left, top - frame * height)
        c.paint()
        c.restore()
    # Sample texts the editor draws, in its styles, so the fields can be judged.
    c.set_font_options(font_options())
    samples = [
        ("Liberation Sans", 15, (1, 1, 1, 160 / 255.0), 66, 380, "c", "05"),
        ("Liberation Sans", 15, (1, 1, 1, 160 / 255.0), 201, 380, "c", "Strings Ensemble"),
        ("DejaVu Sans", 12, (1, 1, 1, 0.5), 400, 426, "l", "VERSION 1.2.2.0"),
        ("Liberation Sans", 12, (1, 1, 1, 0.5), 888, 372, "l", "Filter Cutoff"),
        ("Liberation Sans", 12, (1, 1, 1, 0.5), 888, 383, "l", "Input: -5 to 5 Volt"),
        ("Liberation Sans", 12, (1, 1, 1, 0.5), 888, 412, "l", "Sample & Hold"),
        ("Liberation Sans", 12, (1, 1, 1, 0.5), 888, 423, "l", "Output: -5 to 5 Volt"),
        ("DejaVu Sans", 11, (0, 0, 0, 1), 702, 152, "c", "S/H"),
        ("DejaVu Sans", 11, (0, 0, 0, 1), 754, 272, "c", "Rnd"),
        ("DejaVu Sans", 11, (0, 0, 0, 1), 926, 272, "c", "Sng"),
        ("DejaVu Sans", 11, (0, 0, 0, 1), 337, 320, "c", "1/4"),
        ("DejaVu Sans", 11, (0, 0, 0, 1), 513, 320, "c", "1/8T"),
        ("DejaVu Sans", 11, (1, 1, 1, 160 / 255.0), 869, 320, "c", "64"),
    ]
    for i in range(12):
        samples.append(("DejaVu Sans", 12, (1, 160 / 255.0, 0, 64 / 255.0), 24, 296 - 24 * i + 6,
                        "c", "0"))
    for family, size, colour, x, y, align, text in samples:
        c.select_font_face(family, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
        c.set_font_size(size)
        w = c.text_extents(text).x_advance
        left = x - w / 2.0 if align == "c" else x
        c.move_to(round(left), y + round(c.font_extents()[0]))
        c.set_source_rgba(*colour)
        c.show_text(text)
    panel.write_to_png(out)


def zoom(path, factor, out):
    src = cairo.ImageSurface.create_from_png(path)
    w, h = src.get_width(), src.get_height()
    dst = cairo.ImageSurface(cairo.FORMAT_ARGB32, w * factor, h * factor)
    c = cairo.Context(dst)
    c.set_source_rgb(0.5, 0.5, 0.5)
    c.paint()
    c.scale(factor, factor)
    c.set_source_surface(src, 0, 0)
    c.get_source().set_filter(cairo.FILTER_NEAREST)
    c.paint()
    dst.write_to_png(out)


def main(argv):
    if len(argv) == 2 and not argv[1].startswith("--"):
        return make_all(argv[1])
    if len(argv) == 4 and argv[1] == "--preview":
        preview(argv[2], argv[3])
        return 0
    if len(argv) == 5 and argv[1] == "--zoom":
        zoom(argv[2], int(argv[3]), argv[4])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
