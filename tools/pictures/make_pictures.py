#!/usr/bin/python3
"""The two splash pictures: the studio's logo and the photosensitivity warning.

usage: make_pictures.py OUT_DIR     writes OUT_DIR/logo.png and OUT_DIR/warning.png

Deterministic: no randomness, and PNGs are written without time or text chunks.
"""
import sys
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "icons"))
from emblem import draw_emblem  # noqa: E402

DEJAVU = "/usr/share/fonts/truetype/dejavu/"
NOTO_CJK = "/usr/share/fonts/opentype/noto/"
NOTO_SC_INDEX = 2  # Noto Sans CJK SC inside the collection

STUDIO = "THIMBLEWISP"
STUDIO_LINE = "S T U D I O"


def save_png(image, path):
    image.save(path, format="PNG", optimize=False, compress_level=9)


def vertical_gradient(size, top, bottom):
    w, h = size
    grad = Image.new("RGBA", (1, h))
    for y in range(h):
        t = y / max(h - 1, 1)
        grad.putpixel((0, y), tuple(int(round(a + (b - a) * t)) for a, b in zip(top, bottom)))
    return grad.resize((w, h), Image.NEAREST)


def make_logo():
    scale = 2
    w, h = 693 * scale, 354 * scale
    logo = Image.new("RGBA", (w, h), (0, 0, 0, 0))

    emblem = draw_emblem(150 * scale, plate=False)
    logo.alpha_composite(emblem, ((w - emblem.width) // 2, 8 * scale))

    font = ImageFont.truetype(DEJAVU + "DejaVuSans-Bold.ttf", 84 * scale)
    small = ImageFont.truetype(DEJAVU + "DejaVuSans.ttf", 30 * scale)

    mask = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(mask)
    box = d.textbbox((0, 0), STUDIO, font=font)
    tx = (w - (box[2] - box[0])) // 2 - box[0]
    ty = 168 * scale - box[1]
    d.text((tx, ty), STUDIO, font=font, fill=255)

    # soft glow and a dark rim keep the lettering legible on any background
    glow = mask.filter(ImageFilter.GaussianBlur(9 * scale))
    glow_layer = Image.new("RGBA", (w, h), (255, 150, 70, 0))
    glow_layer.putalpha(glow.point(lambda v: int(v * 0.55)))
    logo.alpha_composite(glow_layer)

    rim = mask.filter(ImageFilter.MaxFilter(5))
    rim_layer = Image.new("RGBA", (w, h), (40, 18, 30, 0))
    rim_layer.putalpha(rim)
    logo.alpha_composite(rim_layer)

    fill = vertical_gradient((w, h), (255, 226, 140, 255), (240, 110, 90, 255))
    letters = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    letters.paste(fill, (0, 0), mask)
    logo.alpha_composite(letters)

    d2 = ImageDraw.Draw(logo)
    box = d2.textbbox((0, 0), STUDIO_LINE, font=small)
    sx = (w - (box[2] - box[0])) // 2 - box[0]
    sy = 290 * scale - box[1]
    d2.text((sx, sy), STUDIO_LINE, font=small, fill=(250, 236, 214, 255))
    line_y = sy + box[1] + (box[3] - box[1]) // 2
    for x0, x1 in ((sx - 120 * scale, sx - 24 * scale), (sx + box[2] + 24 * scale, sx + box[2] + 120 * scale)):
        d2.line((x0, line_y, x1, line_y), fill=(250, 236, 214, 200), width=2 * scale)

    return logo.resize((693, 354), Image.LANCZOS)


WARNINGS = [
    ("English", "Photosensitive seizure warning",
     "A very small percentage of people may experience a seizure when exposed to certain "
     "flashing lights or patterns, including those in video games, even with no history of "
     "epilepsy. Play in a well-lit room and keep a comfortable distance from the screen. "
     "Take a break of 10 to 15 minutes every hour. Stop playing at once and see a doctor if "
     "you feel dizzy or notice altered vision, eye or muscle twitching, loss of awareness, "
     "disorientation or convulsions."),
    ("Deutsch", "Warnung vor Anfällen durch Lichtempfindlichkeit",
     "Bei sehr wenigen Menschen können bestimmte Lichtblitze oder Muster, auch in "
     "Videospielen, epileptische Anfälle auslösen, selbst wenn zuvor keine Epilepsie bekannt "
     "war. Spiele in einem gut beleuchteten Raum und halte Abstand zum Bildschirm. Lege jede "
     "Stunde eine Pause von 10 bis 15 Minuten ein. Höre sofort auf zu spielen und suche einen "
     "Arzt auf, wenn Schwindel, Sehstörungen, Augen- oder Muskelzucken, Bewusstseinsverlust, "
     "Orientierungslosigkeit oder Krämpfe auftreten."),
    ("Français", "Avertissement sur l'épilepsie photosensible",
     "Un très faible pourcentage de personnes peut faire une crise en présence de certaines "
     "lumières clignotantes ou de certains motifs, y compris dans les jeux vidéo, même sans "
     "antécédents d'épilepsie. Jouez dans une pièce bien éclairée, à bonne distance de l'écran. "
     "Faites une pause de 10 à 15 minutes toutes les heures. Arrêtez immédiatement de jouer et "
     "consultez un médecin en cas de vertiges, de troubles de la vue, de contractions des yeux "
     "ou des muscles, de perte de conscience, de désorientation ou de convulsions."),
    ("Español", "Advertencia sobre fotosensibilidad",
     "Un porcentaje muy pequeño de personas puede sufrir una crisis al exponerse a ciertas "
     "luces parpadeantes o patrones, también en los videojuegos, aunque no tenga antecedentes "
     "de epilepsia. Juega en una habitación bien iluminada y a una distancia cómoda de la "
     "pantalla. Descansa de 10 a 15 minutos cada hora. Deja de jugar de inmediato y consulta a "
     "un médico si sientes mareos o notas alteraciones de la vista, espasmos oculares o "
     "musculares, pérdida de consciencia, desorientación o convulsiones."),
    ("Italiano", "Avvertenza sulla fotosensibilità",
     "Una percentuale molto ridotta di persone può avere una crisi se esposta a determinate "
     "luci lampeggianti o motivi, anche nei videogiochi, pur senza precedenti di epilessia. "
     "Gioca in una stanza ben illuminata e a una distanza adeguata dallo schermo. Fai una pausa "
     "di 10-15 minuti ogni ora. Smetti subito di giocare e consulta un medico in caso di "
     "vertigini, disturbi della vista, contrazioni degli occhi o dei muscoli, perdita di "
     "coscienza, disorientamento o convulsioni."),
    ("中文", "光敏性癫痫警告",
     "极少数人在看到某些闪烁的光线或图案（包括电子游戏中的画面）时可能会出现癫痫发作，即使他们"
     "从未有过癫痫病史。请在光线充足的房间内游戏，并与屏幕保持适当距离。每小时休息 10 到 15 分钟。"
     "如果出现头晕、视觉异常、眼部或肌肉抽搐、意识丧失、定向障碍或痉挛等症状，请立即停止游戏并就医。"),
]

RED = (232, 48, 48)
WHITE = (255, 255, 255)


def wrap(draw, text, font, width, cjk):
    """Greedy line breaking by pixel width; CJK text breaks between any two characters."""
    units = list(text) if cjk else text.split(" ")
    sep = "" if cjk else " "
    lines, line = [], ""
    for unit in units:
        trial = unit if not line else line + sep + unit
        if draw.textlength(trial, font=font) <= width or not line:
            line = trial
        else:
            lines.append(line)
            line = unit.lstrip() if cjk else unit
    if line:
        lines.append(line)
    return lines


def missing_glyphs(font, text):
    """Characters the font has no glyph for: they would come out as the empty box."""
    box = bytes(font.getmask("\ue000")), font.getmask("\ue000").size
    return sorted({c for c in text if not c.isspace() and (bytes(font.getmask(c)), font.getmask(c).size) == box})


def make_warning():
    w, h = 1400, 998
    img = Image.new("RGB", (w, h), (0, 0, 0))
    d = ImageDraw.Draw(img)
    latin_head = ImageFont.truetype(DEJAVU + "DejaVuSans-Bold.ttf", 23)
    latin_body = ImageFont.truetype(DEJAVU + "DejaVuSans.ttf", 18)
    cjk_head = ImageFont.truetype(NOTO_CJK + "NotoSansCJK-Bold.ttc", 25, index=NOTO_SC_INDEX)
    cjk_body = ImageFont.truetype(NOTO_CJK + "NotoSansCJK-Regular.ttc", 19, index=NOTO_SC_INDEX)

    title = "WARNING · WARNUNG · AVERTISSEMENT · ADVERTENCIA · AVVERTENZA · "
    title_cjk = "警告"
    title_size = 34
    while True:
        title_font = ImageFont.truetype(DEJAVU + "DejaVuSans-Bold.ttf", title_size)
        title_cjk_font = ImageFont.truetype(NOTO_CJK + "NotoSansCJK-Bold.ttc", title_size - 2, index=NOTO_SC_INDEX)
        if d.textlength(title, font=title_font) + d.textlength(title_cjk, font=title_cjk_font) <= w - 120:
            break
        title_size -= 1
    if missing_glyphs(title_font, title):
        raise SystemExit(f"no glyph for {missing_glyphs(title_font, title)}")
    tw = d.textlength(title, font=title_font) + d.textlength(title_cjk, font=title_cjk_font)
    x = (w - tw) / 2
    d.text((x, 34), title, font=title_font, fill=RED)
    d.text((x + d.textlength(title, font=title_font), 30), title_cjk, font=title_cjk_font, fill=RED)
    d.line((52, 92, w - 52, 92), fill=(120, 24, 24), width=2)

    margin, gap = 52, 52
    col_w = (w - 2 * margin - gap) // 2
    row_top = [126, 416, 706]
    for i, (_, heading, body) in enumerate(WARNINGS):
        cjk = i == 5
        col, row = i % 2, i // 2
        x = margin + col * (col_w + gap)
        y = row_top[row]
        head_font = cjk_head if cjk else latin_head
        body_font = cjk_body if cjk else latin_body
        for font, text in ((head_font, heading), (body_font, body)):
            if missing_glyphs(font, text):
                raise SystemExit(f"no glyph for {missing_glyphs(font, text)}")
        d.text((x, y), heading, font=head_font, fill=RED)
        y += 40
        line_h = 31 if cjk else 26
        for line in wrap(d, body, body_font, col_w, cjk):
            d.text((x, y), line, font=body_font, fill=WHITE)
            y += line_h
        if y > (row_top[row + 1] if row + 1 < len(row_top) else h) - 12:
            raise SystemExit(f"warning text {i} overflows its box")
    return img


def main():
    out = Path(sys.argv[1])
    save_png(make_logo(), out / "logo.png")
    save_png(make_warning(), out / "warning.png")


if __name__ == "__main__":
    main()
