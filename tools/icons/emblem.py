"""The Quillora emblem: a glowing quill feather with a mote of manna.

Drawn at four times the wanted size and scaled down, so edges are smooth.
Shared by the icons (on a rounded plate) and the studio logo (no plate).
"""
import math

from PIL import Image, ImageDraw, ImageFilter

SUPER = 4


def bezier(p0, p1, p2, t):
    u = 1 - t
    return (u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
            u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1])


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def draw_emblem(size, plate=True, detail=True):
    s = size * SUPER
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)

    if plate:
        radius = int(s * 0.22)
        top, bottom = (52, 40, 112), (16, 12, 44)
        grad = Image.new("RGBA", (s, s))
        gd = ImageDraw.Draw(grad)
        for y in range(s):
            gd.line((0, y, s, y), fill=lerp(top, bottom, y / (s - 1)) + (255,))
        mask = Image.new("L", (s, s), 0)
        ImageDraw.Draw(mask).rounded_rectangle((0, 0, s - 1, s - 1), radius, fill=255)
        img.paste(grad, (0, 0), mask)
        ring = Image.new("L", (s, s), 0)
        ImageDraw.Draw(ring).rounded_rectangle((s * 0.03, s * 0.03, s * 0.97, s * 0.97), int(radius * 0.85),
                                               outline=255, width=max(SUPER, int(s * 0.012)))
        img.paste((150, 130, 255, 120), (0, 0), ring)

    # the feather: a curved spine with a leaf-shaped vane around it
    p0, p1, p2 = (s * 0.24, s * 0.84), (s * 0.36, s * 0.30), (s * 0.80, s * 0.14)
    steps = 64
    left, right, spine = [], [], []
    for i in range(steps + 1):
        t = i / steps
        x, y = bezier(p0, p1, p2, t)
        tx, ty = bezier(p0, p1, p2, min(t + 0.01, 1.0))
        bx, by = bezier(p0, p1, p2, max(t - 0.01, 0.0))
        dx, dy = tx - bx, ty - by
        ln = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / ln, dx / ln
        width = s * 0.15 * math.sin(math.pi * min(max((t - 0.12) / 0.88, 0), 1) ** 0.8)
        left.append((x + nx * width * 1.1, y + ny * width * 1.1))
        right.append((x - nx * width * 0.8, y - ny * width * 0.8))
        spine.append((x, y))

    vane = Image.new("L", (s, s), 0)
    ImageDraw.Draw(vane).polygon(left + right[::-1], fill=255)

    glow = vane.filter(ImageFilter.GaussianBlur(s * 0.05))
    img.paste((120, 230, 255, 255), (0, 0), glow.point(lambda v: int(v * 0.7)))

    colour = Image.new("RGBA", (s, s))
    cd = ImageDraw.Draw(colour)
    for y in range(s):
        cd.line((0, y, s, y), fill=lerp((255, 214, 120), (90, 220, 240), y / (s - 1)) + (255,))
    img.paste(colour, (0, 0), vane)

    if detail:
        barbs = ImageDraw.Draw(img)
        for i in range(10, steps - 4, 5):
            x, y = spine[i]
            lx, ly = left[min(i + 4, steps)]
            rx, ry = right[min(i + 3, steps)]
            barbs.line((x, y, lx, ly), fill=(255, 255, 255, 110), width=max(1, int(s * 0.008)))
            barbs.line((x, y, rx, ry), fill=(40, 60, 120, 90), width=max(1, int(s * 0.008)))
    d.line(spine, fill=(255, 250, 235, 255), width=max(SUPER, int(s * 0.022)), joint="curve")
    # the nib
    nx, ny = p0
    d.polygon([(nx - s * 0.02, ny - s * 0.03), (nx + s * 0.03, ny + s * 0.01), (nx - s * 0.07, ny + s * 0.1)],
              fill=(255, 250, 235, 255))

    # a mote of manna above the tip
    mx, my, mr = s * 0.74, s * 0.62, s * 0.085
    halo = Image.new("L", (s, s), 0)
    ImageDraw.Draw(halo).ellipse((mx - mr * 2, my - mr * 2, mx + mr * 2, my + mr * 2), fill=255)
    halo = halo.filter(ImageFilter.GaussianBlur(mr * 0.6))
    img.paste((255, 190, 90, 255), (0, 0), halo.point(lambda v: int(v * 0.6)))
    diamond = [(mx, my - mr * 1.3), (mx + mr, my), (mx, my + mr * 1.3), (mx - mr, my)]
    d.polygon(diamond, fill=(255, 236, 170, 255))
    d.polygon([(mx, my - mr * 0.6), (mx + mr * 0.45, my), (mx, my + mr * 0.6), (mx - mr * 0.45, my)],
              fill=(255, 255, 255, 255))

    return img.resize((size, size), Image.LANCZOS)
