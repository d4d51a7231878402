#!/usr/bin/python3
"""Draws the tool's own artwork: every icon at each size it ships in, the eight frames of the wait
animation and the logo, then writes the resource file that compiles them into the program.

Run it from anywhere with /usr/bin/python3 (python3-cairo from scripts/install-deps.sh); the PNGs and
ZRKResources.qrc it writes are committed, so building the tool never needs it.

An icon is drawn on a 16-unit design grid. Shapes scale with the size; outlines keep a width in whole
device pixels and their edges sit on pixel centres, so the small sizes stay sharp instead of blurring.
"""

import math
import os
import sys

import cairo

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_DIR = os.path.join(HERE, "icons")
ICON_SIZES = (16, 20, 24, 32, 48, 64)
ANIM_SIZES = (16, 24, 32, 48, 64)


def rgb(hexcolor, alpha=1.0):
    v = int(hexcolor.lstrip("#"), 16)
    return ((v >> 16) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, alpha)


class Pen:
    """Draws in design units (16 per icon side) on a surface of `size` pixels."""

    def __init__(self, ctx, size):
        self.c = ctx
        self.size = size
        self.k = size / 16.0
        # outline width in device pixels: 1 up to 24 px, then growing slowly
        self.line_px = 1.0 if size <= 24 else (1.5 if size <= 40 else 2.0)

    # geometry helpers -------------------------------------------------------------------------------
    def s(self, v):
        """Snaps a design coordinate to the centre of the device pixel it falls in."""
        d = v * self.k
        if self.line_px == 1.0:
            return (math.floor(d) + 0.5) / self.k
        return round(d) / self.k

    def set_line(self, px=None):
        self.c.set_line_width((px or self.line_px) / self.k)

    def fill_stroke(self, fill, stroke, px=None):
        c = self.c
        if fill is not None:
            if isinstance(fill, cairo.Pattern):
                c.set_source(fill)
            else:
                c.set_source_rgba(*fill)
            if stroke is not None:
                c.fill_preserve()
            else:
                c.fill()
        if stroke is not None:
            c.set_source_rgba(*stroke)
            self.set_line(px)
            c.stroke()

    def vgrad(self, y0, y1, top, bottom):
        g = cairo.LinearGradient(0, y0, 0, y1)
        g.add_color_stop_rgba(0, *top)
        g.add_color_stop_rgba(1, *bottom)
        return g

    def lgrad(self, x0, y0, x1, y1, stops):
        g = cairo.LinearGradient(x0, y0, x1, y1)
        for pos, col in stops:
            g.add_color_stop_rgba(pos, *col)
        return g

    def rgrad(self, cx, cy, r, inner, outer):
        g = cairo.RadialGradient(cx, cy, 0, cx, cy, r)
        g.add_color_stop_rgba(0, *inner)
        g.add_color_stop_rgba(1, *outer)
        return g

    def rect(self, x0, y0, x1, y1, r=0.0):
        """A rectangle whose outline runs along pixel centres; r rounds its corners."""
        x0, y0, x1, y1 = self.s(x0), self.s(y0), self.s(x1), self.s(y1)
        c = self.c
        if r <= 0:
            c.rectangle(x0, y0, x1 - x0, y1 - y0)
            return
        c.new_sub_path()
        c.arc(x1 - r, y0 + r, r, -math.pi / 2, 0)
        c.arc(x1 - r, y1 - r, r, 0, math.pi / 2)
        c.arc(x0 + r, y1 - r, r, math.pi / 2, math.pi)
        c.arc(x0 + r, y0 + r, r, math.pi, 3 * math.pi / 2)
        c.close_path()

    def poly(self, pts, snap=False):
        c = self.c
        first = True
        for x, y in pts:
            if snap:
                x, y = self.s(x), self.s(y)
            if first:
                c.move_to(x, y)
                first = False
            else:
                c.line_to(x, y)
        c.close_path()


# palette -------------------------------------------------------------------------------------------
GREEN_HI, GREEN_LO, GREEN_LINE = rgb("8fd95a"), rgb("3f9a1b"), rgb("2a6b10")
RED_HI, RED_LO, RED_LINE = rgb("f27a6a"), rgb("c8231a"), rgb("7f1410")
BLUE_HI, BLUE_LO, BLUE_LINE = rgb("8ec3f5"), rgb("2f74c8"), rgb("1b4a86")
PAPER_HI, PAPER_LO, PAPER_LINE = rgb("ffffff"), rgb("e6e9ee"), rgb("7b8594")
FOLDER_HI, FOLDER_LO, FOLDER_LINE = rgb("ffe08a"), rgb("e9a92b"), rgb("9a6a12")
TEXT_LINE = rgb("a4adbb")
BLOCK_HI, BLOCK_LO, BLOCK_LINE = rgb("d6c4f2"), rgb("8a67c9"), rgb("553a8a")


# building blocks -----------------------------------------------------------------------------------
def page(p, x0, y0, x1, y1, fold=4.0, lines=True):
    """A sheet of paper with a folded top-right corner."""
    c = p.c
    sx0, sy0, sx1, sy1 = p.s(x0), p.s(y0), p.s(x1), p.s(y1)
    f = fold
    c.move_to(sx0, sy0)
    c.line_to(sx1 - f, sy0)
    c.line_to(sx1, sy0 + f)
    c.line_to(sx1, sy1)
    c.line_to(sx0, sy1)
    c.close_path()
    p.fill_stroke(p.vgrad(y0, y1, PAPER_HI, PAPER_LO), PAPER_LINE)
    # the fold
    c.move_to(sx1 - f, sy0)
    c.line_to(sx1 - f, sy0 + f)
    c.line_to(sx1, sy0 + f)
    c.close_path()
    p.fill_stroke(rgb("d5dae2"), PAPER_LINE)
    if lines:
        c.set_source_rgba(*TEXT_LINE)
        p.set_line()
        y = y0 + f + 2.0
        while y < y1 - 1.5:
            yy = p.s(y)
            c.move_to(p.s(x0 + 2.0), yy)
            c.line_to(p.s(x1 - 2.0), yy)
            c.stroke()
            y += 2.0 if p.size < 32 else 1.5


def plus(p, cx, cy, arm, thick, hi=GREEN_HI, lo=GREEN_LO, line=GREEN_LINE):
    """A plus sign centred on (cx, cy); arm is half its span, thick its bar width."""
    t = thick / 2.0
    pts = [(cx - t, cy - arm), (cx + t, cy - arm), (cx + t, cy - t), (cx + arm, cy - t),
           (cx + arm, cy + t), (cx + t, cy + t), (cx + t, cy + arm), (cx - t, cy + arm),
           (cx - t, cy + t), (cx - arm, cy + t), (cx - arm, cy - t), (cx - t, cy - t)]
    p.poly(pts, snap=True)
    p.fill_stroke(p.vgrad(cy - arm, cy + arm, hi, lo), line)


def cross(p, cx, cy, arm, thick):
    """A red X."""
    c = p.c
    t = thick / 2.0 / math.sqrt(2) * 2
    a = arm
    pts = [(cx - a, cy - a + t), (cx - a + t, cy - a), (cx, cy - t), (cx + a - t, cy - a), (cx + a, cy - a + t),
           (cx + t, cy), (cx + a, cy + a - t), (cx + a - t, cy + a), (cx, cy + t), (cx - a + t, cy + a),
           (cx - a, cy + a - t), (cx - t, cy)]
    p.poly(pts)
    c.save()
    p.fill_stroke(p.vgrad(cy - a, cy + a, RED_HI, RED_LO), RED_LINE)
    c.restore()


def arrow(p, up, cx, y0, y1, head_w, shaft_w, hi=BLUE_HI, lo=BLUE_LO, line=BLUE_LINE):
    """A vertical arrow from y0 (tail) to y1 (point) when pointing down, the reverse when up."""
    top, bottom = min(y0, y1), max(y0, y1)
    hh = head_w * 0.55  # head length
    hw, sw = head_w / 2.0, shaft_w / 2.0
    if up:
        pts = [(cx, top), (cx + hw, top + hh), (cx + sw, top + hh), (cx + sw, bottom), (cx - sw, bottom),
               (cx - sw, top + hh), (cx - hw, top + hh)]
    else:
        pts = [(cx, bottom), (cx - hw, bottom - hh), (cx - sw, bottom - hh), (cx - sw, top), (cx + sw, top),
               (cx + sw, bottom - hh), (cx + hw, bottom - hh)]
    p.poly([(p.s(x) if x != cx else x, p.s(y) if y not in (top, bottom) else y) for x, y in pts])
    p.fill_stroke(p.vgrad(top, bottom, hi, lo) if up else p.vgrad(top, bottom, lo, hi), line)


def block_bracket(p, x0, y0, x1, y1):
    """The block mark: a violet frame with a dog-eared tab, the look the editor gives a block of commands."""
    p.rect(x0, y0, x1, y1, r=1.2)
    p.fill_stroke(p.vgrad(y0, y1, BLOCK_HI, BLOCK_LO), BLOCK_LINE)
    c = p.c
    # two inner rows standing for the commands inside the block
    c.set_source_rgba(1, 1, 1, 0.85)
    p.set_line()
    for fy in (0.38, 0.66):
        y = p.s(y0 + (y1 - y0) * fy)
        c.move_to(p.s(x0 + 2), y)
        c.line_to(p.s(x1 - 2), y)
        c.stroke()


def folder_back(p, x0, y0, x1, y1):
    c = p.c
    tab_w = (x1 - x0) * 0.42
    sx0, sy0, sx1, sy1 = p.s(x0), p.s(y0), p.s(x1), p.s(y1)
    c.move_to(sx0, sy0 + 1.5)
    c.line_to(sx0 + 1.0, sy0)
    c.line_to(sx0 + tab_w, sy0)
    c.line_to(sx0 + tab_w + 1.5, sy0 + 1.5)
    c.line_to(sx1, sy0 + 1.5)
    c.line_to(sx1, sy1)
    c.line_to(sx0, sy1)
    c.close_path()
    p.fill_stroke(p.vgrad(y0, y1, rgb("f6cf6a"), rgb("d9951e")), FOLDER_LINE)


def folder_open_front(p, x0, y0, x1, y1):
    c = p.c
    sx0, sy0, sx1, sy1 = p.s(x0), p.s(y0), p.s(x1), p.s(y1)
    c.move_to(sx0, sy1)
    c.line_to(sx0 + 2.2, sy0)
    c.line_to(sx1 + 1.5, sy0)
    c.line_to(sx1 - 0.7, sy1)
    c.close_path()
    p.fill_stroke(p.vgrad(y0, y1, FOLDER_HI, FOLDER_LO), FOLDER_LINE)


def folder_closed_front(p, x0, y0, x1, y1):
    p.rect(x0, y0, x1, y1, r=0.6)
    p.fill_stroke(p.vgrad(y0, y1, FOLDER_HI, FOLDER_LO), FOLDER_LINE)


# the icons -----------------------------------------------------------------------------------------
def draw_edit(p):
    """A pencil lying from the bottom left to the top right."""
    c = p.c
    c.save()
    c.translate(8, 8)
    c.rotate(-math.pi / 4)
    # body along the x axis from -7.5 (point) to +7
    w = 2.6
    # wooden cone and graphite point
    c.move_to(-7.6, 0)
    c.line_to(-4.2, -w / 2)
    c.line_to(-4.2, w / 2)
    c.close_path()
    p.fill_stroke(rgb("f3d3a4"), rgb("8a6a3e"))
    c.move_to(-7.6, 0)
    c.line_to(-6.3, -0.5)
    c.line_to(-6.3, 0.5)
    c.close_path()
    c.set_source_rgba(*rgb("3a3a3a"))
    c.fill()
    # painted body
    c.rectangle(-4.2, -w / 2, 8.0, w)
    p.fill_stroke(p.lgrad(0, -w / 2, 0, w / 2, [(0, rgb("ffe27a")), (0.5, rgb("f7c21e")), (1, rgb("d08e00"))]),
                  rgb("8a5d00"))
    # metal ferrule and eraser
    c.rectangle(3.8, -w / 2, 1.4, w)
    p.fill_stroke(p.lgrad(0, -w / 2, 0, w / 2, [(0, rgb("eeeeee")), (1, rgb("9a9a9a"))]), rgb("5a5a5a"))
    c.rectangle(5.2, -w / 2, 2.0, w)
    p.fill_stroke(p.lgrad(0, -w / 2, 0, w / 2, [(0, rgb("ffb0b0")), (1, rgb("d9565a"))]), rgb("8a2a2a"))
    c.restore()


def draw_add(p):
    plus(p, 8, 8, 6.5, 4.2)


def draw_add_block(p):
    block_bracket(p, 1, 1, 11, 11)
    plus(p, 11, 11, 4.5, 3.0)


def draw_add_copy(p):
    page(p, 1, 0.5, 10, 12, fold=3.0)
    page(p, 4, 3.5, 13, 15, fold=3.0)
    plus(p, 11.5, 11.5, 4.0, 2.8)


def draw_delete(p):
    cross(p, 8, 8, 6.5, 3.6)


def draw_move(p, up):
    arrow(p, up, 8, 1 if up else 15, 15 if up else 1, 13, 5.2)


def draw_move_block(p, up):
    block_bracket(p, 0.5, 2, 7.5, 14)
    arrow(p, up, 11.5, 0.5 if up else 15.5, 15.5 if up else 0.5, 8.6, 3.4)


def draw_warning(p):
    c = p.c
    c.move_to(8, 0.8)
    c.line_to(15.4, 14.6)
    c.line_to(0.6, 14.6)
    c.close_path()
    c.set_line_join(cairo.LINE_JOIN_ROUND)
    p.fill_stroke(p.vgrad(1, 15, rgb("ffe866"), rgb("f0a800")), rgb("9a6400"))
    # exclamation mark
    c.set_source_rgba(*rgb("2a2a2a"))
    c.move_to(7.0, 5.0)
    c.line_to(9.0, 5.0)
    c.line_to(8.55, 10.4)
    c.line_to(7.45, 10.4)
    c.close_path()
    c.fill()
    c.arc(8, 12.45, 1.05, 0, 2 * math.pi)
    c.fill()


def draw_server(p):
    c = p.c
    p.rect(2.5, 0.5, 13.5, 15.5, r=1.0)
    p.fill_stroke(p.lgrad(2, 0, 14, 0, [(0, rgb("c9ced6")), (0.45, rgb("f2f4f7")), (1, rgb("9aa2ae"))]),
                  rgb("4a525e"))
    # drive bays
    for y in (2.5, 5.5, 8.5):
        p.rect(4, y, 12, y + 2)
        p.fill_stroke(p.vgrad(y, y + 2, rgb("6c7584"), rgb("3d4450")), rgb("2f343d"))
    # power light and vents
    c.arc(p.s(11), p.s(13), 0.9 if p.size < 24 else 0.75, 0, 2 * math.pi)
    p.fill_stroke(rgb("57e04a"), rgb("1f7a17"))
    c.set_source_rgba(*rgb("6c7584"))
    p.set_line()
    for x in (4.5, 6.0, 7.5):
        c.move_to(p.s(x), p.s(12))
        c.line_to(p.s(x), p.s(14))
        c.stroke()


def draw_folder_open(p):
    folder_back(p, 0.5, 2.5, 14.5, 14.5)
    # a sheet sticking out of the folder
    p.rect(2.5, 4.5, 12.5, 12, r=0)
    p.fill_stroke(rgb("ffffff"), PAPER_LINE)
    folder_open_front(p, 0.5, 7.5, 14.0, 14.5)


def draw_file(p):
    page(p, 2.5, 0.5, 13.5, 15.5, fold=4.0)


def draw_zip_file(p):
    c = p.c
    page(p, 2.5, 0.5, 13.5, 15.5, fold=4.0, lines=False)
    # zipper down the middle
    x = 8
    teeth_h = 1.0 if p.size < 32 else 0.75
    y = 1.5
    i = 0
    while y < 10:
        c.rectangle(x - (1.6 if i % 2 else 0.0), y, 1.6, teeth_h)
        c.set_source_rgba(*rgb("6d6d6d"))
        c.fill()
        y += teeth_h
        i += 1
    # pull tab
    p.rect(6.5, 10, 9.5, 14.5, r=0.8)
    p.fill_stroke(p.vgrad(10, 14.5, rgb("f4f4f4"), rgb("9c9c9c")), rgb("4a4a4a"))
    c.set_source_rgba(*rgb("4a4a4a"))
    c.rectangle(p.s(7.5) - 0.25, p.s(11.5), 2.0, 1.5)
    c.fill()


def draw_new(p):
    c = p.c
    page(p, 2.5, 1.5, 12.5, 15.5, fold=3.5)
    # the sparkle of something new
    cx, cy, r0, r1 = 12.2, 3.6, 1.2, 3.7
    pts = []
    for i in range(16):
        ang = -math.pi / 2 + i * math.pi / 8
        r = r1 if i % 2 == 0 else r0
        if i % 4 == 2:
            r = r1 * 0.62
        pts.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    p.poly(pts)
    p.fill_stroke(p.rgrad(cx, cy, r1, rgb("fffbd0"), rgb("ffc400")), rgb("c07800"), px=1.0)


def draw_open(p):
    c = p.c
    folder_back(p, 0.5, 3.5, 13.5, 14.5)
    folder_open_front(p, 0.5, 8, 13.0, 14.5)
    # a green arrow coming out of the folder
    c.save()
    c.translate(11.5, 4.6)
    c.rotate(math.pi / 4)
    pts = [(0, -4.2), (3.0, -0.9), (1.1, -0.9), (1.1, 3.2), (-1.1, 3.2), (-1.1, -0.9), (-3.0, -0.9)]
    p.poly(pts)
    p.fill_stroke(p.vgrad(-4, 3, GREEN_HI, GREEN_LO), GREEN_LINE, px=1.0)
    c.restore()


def draw_save(p):
    c = p.c
    # disk body with the cut corner
    x0, y0, x1, y1 = p.s(1), p.s(1), p.s(15), p.s(15)
    c.move_to(x0, y0)
    c.line_to(x1 - 2.0, y0)
    c.line_to(x1, y0 + 2.0)
    c.line_to(x1, y1)
    c.line_to(x0, y1)
    c.close_path()
    p.fill_stroke(p.vgrad(1, 15, rgb("5a8fd6"), rgb("1f4f98")), rgb("122f5e"))
    # metal shutter
    p.rect(4, 1, 11, 6)
    p.fill_stroke(p.lgrad(4, 0, 11, 0, [(0, rgb("e9edf2")), (1, rgb("a9b3c0"))]), rgb("4a5666"))
    c.set_source_rgba(*rgb("3a4656"))
    c.rectangle(p.s(8.5) - (0.5 if p.size <= 24 else 0.75), p.s(2) - 0.5, 1.6, 2.8)
    c.fill()
    # label
    p.rect(3, 8.5, 13, 15, r=0.5)
    p.fill_stroke(p.vgrad(8.5, 15, rgb("ffffff"), rgb("dfe4ea")), rgb("6a7a90"))
    c.set_source_rgba(*TEXT_LINE)
    p.set_line()
    for y in (10.5, 12.5):
        c.move_to(p.s(4.5), p.s(y))
        c.line_to(p.s(11.5), p.s(y))
        c.stroke()


def draw_wait(p, frame):
    """Eight dots on a ring; the lit dot moves clockwise one place per frame and leaves a fading trail."""
    c = p.c
    n = 8
    ring = 5.2
    for i in range(n):
        age = (frame - i) % n  # 0 = the dot lit in this frame
        ang = -math.pi / 2 + i * 2 * math.pi / n
        x, y = 8 + ring * math.cos(ang), 8 + ring * math.sin(ang)
        r = 1.75 - 0.08 * age
        strength = max(0.0, 1.0 - age / 5.0)
        col = (0.16 + (0.74 - 0.16) * (1 - strength), 0.42 + (0.78 - 0.42) * (1 - strength),
               0.80 + (0.84 - 0.80) * (1 - strength), 1.0)
        c.arc(x, y, r, 0, 2 * math.pi)
        c.set_source_rgba(*col)
        c.fill_preserve()
        c.set_source_rgba(col[0] * 0.7, col[1] * 0.7, col[2] * 0.7, 0.9)
        c.set_line_width(0.5 / p.k if p.size <= 24 else 0.9 / p.k)
        c.stroke()


ICONS = {
    "XEDIT": draw_edit,
    "XADD": draw_add,
    "XADDB": draw_add_block,
    "XADDCOPY": draw_add_copy,
    "XDELETE": draw_delete,
    "XMOVEUP": lambda p: draw_move(p, True),
    "XMOVEDOWN": lambda p: draw_move(p, False),
    "XMOVEUPB": lambda p: draw_move_block(p, True),
    "XMOVEDOWNB": lambda p: draw_move_block(p, False),
    "XWARNING": draw_warning,
    "XSERVER": draw_server,
    "XFOLDEROPEN": draw_folder_open,
    "XFILE": draw_file,
    "XZIPFILE": draw_zip_file,
    "XNEW": draw_new,
    "XOPEN": draw_open,
    "XSAVE": draw_save,
}
for _frame in range(8):
    ICONS["WAITANIM%d" % _frame] = (lambda f: (lambda p: draw_wait(p, f)))(_frame)


def render(draw, size):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    ctx = cairo.Context(surface)
    ctx.scale(size / 16.0, size / 16.0)
    ctx.set_line_join(cairo.LINE_JOIN_MITER)
    draw(Pen(ctx, size))
    surface.flush()
    return surface


def draw_logo(size=40):
    """The product mark: a blue tile carrying the two circling arrows of an update."""
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, size, size)
    c = cairo.Context(surface)
    c.scale(size / 40.0, size / 40.0)
    r = 7.0
    c.new_sub_path()
    c.arc(40 - 1 - r, 1 + r, r, -math.pi / 2, 0)
    c.arc(40 - 1 - r, 39 - r, r, 0, math.pi / 2)
    c.arc(1 + r, 39 - r, r, math.pi / 2, math.pi)
    c.arc(1 + r, 1 + r, r, math.pi, 3 * math.pi / 2)
    c.close_path()
    g = cairo.LinearGradient(0, 0, 0, 40)
    g.add_color_stop_rgba(0, *rgb("3f8ee8"))
    g.add_color_stop_rgba(1, *rgb("143f8c"))
    c.set_source(g)
    c.fill_preserve()
    c.set_source_rgba(*rgb("0e2c63"))
    c.set_line_width(1.0)
    c.stroke()
    # two arcs with arrow heads chasing each other
    c.set_source_rgba(1, 1, 1, 1)
    c.set_line_width(3.4)
    c.set_line_cap(cairo.LINE_CAP_BUTT)
    for start in (math.radians(200), math.radians(20)):
        end = start + math.radians(125)
        c.new_path()
        c.arc(20, 20, 10.5, start, end)
        c.stroke()
        hx, hy = 20 + 10.5 * math.cos(end), 20 + 10.5 * math.sin(end)
        tx, ty = -math.sin(end), math.cos(end)  # tangent along the turn
        nx, ny = math.cos(end), math.sin(end)
        c.move_to(hx + tx * 5.0, hy + ty * 5.0)
        c.line_to(hx + nx * 4.2, hy + ny * 4.2)
        c.line_to(hx - nx * 4.2, hy - ny * 4.2)
        c.close_path()
        c.fill()
    # the product's initial in the middle
    c.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    c.set_font_size(12.5)
    ext = c.text_extents("Q")
    c.move_to(20 - ext.x_advance / 2.0, 20 + ext.height / 2.0 - 0.5)
    c.show_text("Q")
    surface.flush()
    return surface


def write_qrc(names):
    lines = ['<!DOCTYPE RCC>', '<!-- Written by draw_resources.py. -->', '<RCC version="1.0">',
             '<qresource prefix="/GROUP_ICON">']
    for name in names:
        sizes = ANIM_SIZES if name.startswith("WAITANIM") else ICON_SIZES
        for size in sizes:
            lines.append('  <file alias="%s/%dx%d.png">icons/%s/%dx%d.png</file>' % (name, size, size, name, size, size))
    lines.append('</qresource>')
    lines.append('<qresource prefix="/RCDATA">')
    lines.append('  <file alias="aboutpng">aboutpng.png</file>')
    lines.append('</qresource>')
    lines.append('</RCC>')
    with open(os.path.join(HERE, "ZRKResources.qrc"), "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


def main():
    only = set(sys.argv[1:])
    for name, draw in ICONS.items():
        if only and name not in only:
            continue
        folder = os.path.join(ICON_DIR, name)
        os.makedirs(folder, exist_ok=True)
        sizes = ANIM_SIZES if name.startswith("WAITANIM") else ICON_SIZES
        for size in sizes:
            render(draw, size).write_to_png(os.path.join(folder, "%dx%d.png" % (size, size)))
    draw_logo().write_to_png(os.path.join(HERE, "aboutpng.png"))
    write_qrc(list(ICONS))


if __name__ == "__main__":
    main()
