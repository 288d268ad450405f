#!/usr/bin/python3
"""Inline the game's style sheet and scripts into one HTML document.

usage: build.py OUT_FILE      (normally assets/game.html)

The scripts are joined in dependency order inside one strict-mode function,
so they share its scope and leave only `window.quillora` behind.
"""
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCRIPTS = ["levels.js", "common.js", "sound.js", "input.js", "world.js",
           "render_gl.js", "render_2d.js", "main.js"]


def main():
    page = (HERE / "page.html").read_text(encoding="utf-8")
    style = (HERE / "style.css").read_text(encoding="utf-8").rstrip("\n")
    parts = []
    for name in SCRIPTS:
        text = (HERE / name).read_text(encoding="utf-8").rstrip("\n")
        if "</script" in text.lower():
            raise SystemExit(f"{name} would end the inline script early")
        parts.append(f"// --- {name}\n{text}")
    script = "(() => {\n'use strict';\n\n" + "\n\n".join(parts) + "\n})();"
    html = page.replace("/*@STYLE@*/", style).replace("/*@SCRIPT@*/", script)
    Path(sys.argv[1]).write_text(html, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
