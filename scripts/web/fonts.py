#!/usr/bin/env python3
"""Subsets the UI fonts (DejaVu Sans and its bold face) to the characters the game can show:
printable ASCII (every label the code builds: numbers, "BEST: ", "Lv", ...) and every
character of the content files (their comments too, which costs a glyph at most).
Usage: fonts.py CONTENT_DIR OUT_DIR"""
import pathlib
import subprocess
import sys

FONTS = {
    "DejaVuSans.ttf": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "DejaVuSans-Bold.ttf": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
}


def main():
    content, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for f in sorted(content.rglob("*.json")):
        try:
            chars.update(c for c in f.read_text(encoding="utf-8") if c >= " ")
        except UnicodeDecodeError as e:
            sys.exit(f"{f}: not UTF-8 ({e})")
    out.mkdir(parents=True, exist_ok=True)
    unicodes = ",".join(f"U+{ord(c):04X}" for c in sorted(chars))
    for name, src in FONTS.items():
        if not pathlib.Path(src).exists():
            sys.exit(f"{src}: missing (apt install fonts-dejavu-core)")
        tmp = out / (name + ".tmp")
        subprocess.run(["pyftsubset", src, f"--unicodes={unicodes}", f"--output-file={tmp}",
                        "--layout-features=kern", "--notdef-outline", "--drop-tables+=FFTM"], check=True)
        # Only a changed font replaces the old one, so the game is not packaged again for nothing.
        target = out / name
        if target.exists() and target.read_bytes() == tmp.read_bytes():
            tmp.unlink()
        else:
            tmp.replace(target)
    print(f"fonts: {len(chars)} characters", file=sys.stderr)


if __name__ == "__main__":
    main()
