#!/usr/bin/env python3
"""Crunches marlview's screen sources into the built-in screen images.

    tools/crunch_screen.py            write marlview/browser/screens_data.cpp from the sources
    tools/crunch_screen.py --check    exit 1 when screens_data.cpp is not what the sources give
    tools/crunch_screen.py --preview OUT.png FILE.screen
                                      draw a source as the decoded image looks on a VGA screen

A screen source is UTF-8 text in three sections (see docs/screens.md):

    [colours]         one line per key: KEY HEX-ATTRIBUTE [words that describe it]
    [chars]           up to 25 rows of |80 characters|, CP437 shown as Unicode
    [attrs]           as many rows of |80 keys|; a space is a cell the image leaves alone,
                      allowed only at the end of a row

Lines starting with '#' are comments. The image paints the rows top to bottom, one new-line code
after each row; cells left alone keep what the cleared screen holds.
"""

import argparse
import gzip
import struct
import sys
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SCREENS = [("MAIN_MNU", ROOT / "marlview/browser/screens/main.screen"),
           ("BYEBYE_MNU", ROOT / "marlview/browser/screens/byebye.screen")]
OUTPUT = ROOT / "marlview/browser/screens_data.cpp"
COLUMNS, ROWS = 80, 25

# CP437 codes 01h-1Fh and 7Fh show as these glyphs on a PC; the rest is the cp437 codec's.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
CP437 = [LOW_GLYPHS[i] if i < 32 else ("⌂" if i == 0x7F else bytes([i]).decode("cp437"))
         for i in range(256)]
CODE_OF = {ch: code for code, ch in enumerate(CP437) if code != 0}

# Image codes.
NEW_LINE, SPACE_RUN, CHAR_RUN, BLINK = 24, 25, 26, 27


class SourceError(Exception):
    pass


def read_source(path):
    """Returns the rows of a screen source: lists of (character code, attribute) or None."""
    sections = {"colours": [], "chars": [], "attrs": []}
    current = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if line.startswith("#") or not line.strip():
            continue
        if line.strip() in ("[colours]", "[chars]", "[attrs]"):
            current = line.strip()[1:-1]
            continue
        if current is None:
            raise SourceError(f"{path}:{number}: text before the first section")
        sections[current].append((number, line))

    colours = {}
    for number, line in sections["colours"]:
        words = line.split()
        if len(words) < 2 or len(words[0]) != 1:
            raise SourceError(f"{path}:{number}: expected KEY HEX-ATTRIBUTE")
        try:
            colours[words[0]] = int(words[1], 16)
        except ValueError:
            raise SourceError(f"{path}:{number}: {words[1]} is not a hexadecimal attribute")
        if not 0 <= colours[words[0]] <= 0xFF:
            raise SourceError(f"{path}:{number}: attribute {words[1]} is beyond FF")

    def framed(rows, what):
        out = []
        for number, line in rows:
            if len(line) != COLUMNS + 2 or line[0] != "|" or line[-1] != "|":
                raise SourceError(f"{path}:{number}: a {what} row is |80 cells| between bars")
            out.append((number, line[1:-1]))
        return out

    chars = framed(sections["chars"], "chars")
    attrs = framed(sections["attrs"], "attrs")
    if len(chars) != len(attrs) or len(chars) > ROWS:
        raise SourceError(f"{path}: {len(chars)} chars rows and {len(attrs)} attrs rows "
                          f"(the same number, at most {ROWS})")

    rows = []
    for (cnum, crow), (anum, arow) in zip(chars, attrs):
        cells = []
        for col, (ch, key) in enumerate(zip(crow, arow), 1):
            if key == " ":
                cells.append(None)
                continue
            if cells and cells[-1] is None:
                raise SourceError(f"{path}:{anum}: column {col} is drawn after a cell left alone")
            if key not in colours:
                raise SourceError(f"{path}:{anum}: column {col}: key {key!r} is not in [colours]")
            if ch not in CODE_OF:
                raise SourceError(f"{path}:{cnum}: column {col}: {ch!r} is no CP437 character")
            cells.append((CODE_OF[ch], colours[key]))
        rows.append(cells)
    return rows


def crunch(rows):
    """The image codes painting `rows`, one new-line code after every row."""
    out = []
    attr = 0
    for cells in rows:
        drawn = [c for c in cells if c is not None]
        i = 0
        while i < len(drawn):
            ch, a = drawn[i]
            if (a ^ attr) & 0x0F:
                out.append(a & 0x0F)
            if (a ^ attr) & 0x70:
                out.append(16 + ((a >> 4) & 7))
            if (a ^ attr) & 0x80:
                out.append(BLINK)
            attr = a
            n = 1
            while i + n < len(drawn) and drawn[i + n] == drawn[i] and n < 256:
                n += 1
            if ch == 32 and n >= 2:
                out += [SPACE_RUN, n - 1]
            elif ch < 32 or n >= 4:
                out += [CHAR_RUN, n - 1, ch]  # codes below 32 are never literals
            else:
                out += [ch] * n
            i += n
        out.append(NEW_LINE)
    return out


def uncrunch(data, screen):
    """Decodes image codes into `screen` (4000 bytes) as the program does."""
    pos = row_start = 0
    attr = 0
    i = 0

    def put(ch):
        nonlocal pos
        if pos + 1 < len(screen):
            screen[pos], screen[pos + 1] = ch, attr
        pos += 2

    while i < len(data):
        b = data[i]
        if b <= 15:
            attr = (attr & 0xF0) | b
        elif b <= 23:
            attr = (attr & 0x8F) | ((b - 16) << 4)
        elif b == NEW_LINE:
            row_start += 2 * COLUMNS
            pos = row_start
        elif b == SPACE_RUN:
            for _ in range(data[i + 1] + 1):
                put(32)
            i += 1
        elif b == CHAR_RUN:
            for _ in range(data[i + 1] + 1):
                put(data[i + 2])
            i += 2
        elif b == BLINK:
            attr ^= 0x80
        elif b >= 32:
            put(b)
        i += 1


def check_round_trip(name, rows, data):
    screen = bytearray(2 * COLUMNS * ROWS)
    uncrunch(data, screen)
    for r, cells in enumerate(rows):
        for c, cell in enumerate(cells):
            if cell is not None and tuple(screen[2 * (r * COLUMNS + c):2 * (r * COLUMNS + c) + 2]) != cell:
                raise SourceError(f"{name}: row {r + 1} column {c + 1} does not decode as drawn")
    if len(data) > 0xFFFF:
        raise SourceError(f"{name}: {len(data)} bytes, more than an image length can count")


def generated_source():
    parts = ["// Generated by tools/crunch_screen.py from marlview/browser/screens/*.screen: edit those",
             "// and run the tool again (docs/screens.md).",
             '#include "marlview/browser/screens.h"',
             "",
             "#include <array>",
             "",
             "namespace marl::browser {",
             "",
             "namespace {"]
    spans = []
    for name, path in SCREENS:
        rows = read_source(path)
        data = crunch(rows)
        check_round_trip(name, rows, data)
        parts.append("")
        parts.append(f"// {path.relative_to(ROOT)}")
        parts.append(f"constexpr std::array<uint8_t, {len(data)}> {name.lower()}_data = {{")
        for k in range(0, len(data), 16):
            parts.append("    " + ", ".join(f"0x{b:02X}" for b in data[k:k + 16]) + ",")
        parts.append("};")
        spans.append(f"const std::span<const uint8_t> {name}{{{name.lower()}_data}};")
    parts += ["", "}  // namespace", ""] + spans + ["", "}  // namespace marl::browser", ""]
    return "\n".join(parts)


# --- preview -------------------------------------------------------------------------------------

# The 16 text colours in PC attribute order, 6-bit DAC units.
COLOURS = [(0, 0, 0), (0, 0, 42), (0, 42, 0), (0, 42, 42), (42, 0, 0), (42, 0, 42), (42, 21, 0),
           (42, 42, 42), (21, 21, 21), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21),
           (63, 21, 63), (63, 63, 21), (63, 63, 63)]
FONT = Path("/usr/share/consolefonts/default8x16.psf.gz")


def read_font():
    raw = gzip.decompress(FONT.read_bytes())
    if raw[:2] == b"\x36\x04":  # PSF 1: 4-byte header, glyphs of `height` bytes
        height = raw[3]
        return [raw[4 + g * height:4 + (g + 1) * height] for g in range(256)], height
    if raw[:4] == b"\x72\xb5\x4a\x86":  # PSF 2
        header_size, _, _, bytes_per_glyph, height = struct.unpack("<IIIII", raw[8:28])
        return [raw[header_size + g * bytes_per_glyph:header_size + (g + 1) * bytes_per_glyph]
                for g in range(256)], height
    raise SourceError(f"{FONT}: not a PSF font")


def write_png(path, width, height, rgb_rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\0" + bytes(row) for row in rgb_rows)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def preview(out, source):
    rows = read_source(source)
    screen = bytearray(2 * COLUMNS * ROWS)
    for i in range(0, len(screen), 2):
        screen[i], screen[i + 1] = 32, 0x07  # as the console's clear leaves it
    uncrunch(crunch(rows), screen)
    glyphs, height = read_font()
    pixel_rows = []
    for r in range(ROWS):
        for y in range(height):
            line = []
            for c in range(COLUMNS):
                ch, a = screen[2 * (r * COLUMNS + c)], screen[2 * (r * COLUMNS + c) + 1]
                bits = glyphs[ch][y]
                fg = [v * 4 + v // 16 for v in COLOURS[a & 0x0F]]
                bg = [v * 4 + v // 16 for v in COLOURS[(a >> 4) & 7]]
                for x in range(8):
                    line += fg if bits & (0x80 >> x) else bg
            pixel_rows.append(line)
    write_png(out, 8 * COLUMNS, height * ROWS, pixel_rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    parser.add_argument("--preview", nargs=2, metavar=("OUT.png", "FILE.screen"), type=Path)
    args = parser.parse_args()
    try:
        if args.preview:
            preview(*args.preview)
            return 0
        text = generated_source()
    except (SourceError, OSError) as e:
        print(f"crunch_screen: {e}", file=sys.stderr)
        return 1
    if args.check:
        if not OUTPUT.exists() or OUTPUT.read_text(encoding="utf-8") != text:
            print(f"crunch_screen: {OUTPUT.relative_to(ROOT)} is out of date; run tools/crunch_screen.py",
                  file=sys.stderr)
            return 1
        return 0
    OUTPUT.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
