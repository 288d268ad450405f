#!/usr/bin/python3
"""The program's icon: PNGs in six sizes and one .ico holding them.

usage: make_icons.py OUT_DIR     writes OUT_DIR/quillora.ico and OUT_DIR/icons/icon_N.png

Every .ico entry is a 32-bit PNG (not a BMP), so Cairo can read it on Linux.
"""
import io
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from emblem import draw_emblem  # noqa: E402

SIZES = (16, 32, 48, 64, 128, 256)


def png_bytes(image):
    buf = io.BytesIO()
    image.save(buf, format="PNG", optimize=False, compress_level=9)
    return buf.getvalue()


def ico_bytes(pngs):
    """ICONDIR, one ICONDIRENTRY per size, then the PNG payloads in order."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries, payload = b"", b""
    for size, data in pngs:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        payload += data
        offset += len(data)
    return header + entries + payload


def main():
    out = Path(sys.argv[1])
    (out / "icons").mkdir(parents=True, exist_ok=True)
    pngs = []
    for size in SIZES:
        # tiny sizes drop the barbs, which would only blur into noise
        image = draw_emblem(size, plate=True, detail=size >= 48)
        data = png_bytes(image.convert("RGBA"))
        (out / "icons" / f"icon_{size}.png").write_bytes(data)
        pngs.append((size, data))
    (out / "quillora.ico").write_bytes(ico_bytes(pngs))


if __name__ == "__main__":
    main()
