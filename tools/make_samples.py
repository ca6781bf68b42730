#!/usr/bin/env python3
"""Writes the art and text files of the bundled gallery in samples/.

    tools/make_samples.py            write the files
    tools/make_samples.py --check    exit 1 when the files are not what this script gives

The gallery, all of it drawn here:

    WELCOME.ANS   one screen: a title and a guide to the gallery
    SKYLINE.ANS   a city at dusk and its reflection, 61 lines: longer than a screen, so it scrolls
    NEON.ANS      a neon sign on a brick wall; its lights use the blink bit
    COMET.ANS     an animation drawn with cursor save and restore, one frame a line: meant for
                  "80x25F" (press '-' while it plays to slow it down)
    RAINBOW.ANS   hides the cursor first (ESC[?25l), a sequence the interpreter does not take,
                  so it is always streamed
    GALLERY.NFO   an info file in code page 437 frames
    SUNSET.ASC    plain ASCII art
    TOWER.ANS     a lighthouse of 50 lines whose SAUCE asks for the 8x8 font ("IBM VGA50")
    SNOW.ANS      a winter card in code page 866 ("IBM VGA 866"): Cyrillic letters
    TOPAZ.ASC     ASCII art whose SAUCE names an Amiga font ("Amiga Topaz 2+")
    MORE\\        a sub-directory: TILES.ANS, HAIKU.LIT and NOTES.TXT
    THEPACK.ZIP   a few of these pieces as an art pack, which the browser shows as a folder
    THESCENE\\    the scene's other formats, one piece each: HARBOUR.BIN (binary text, 100 columns
                  by its SAUCE), HARBOUR.XB (XBin in runs, its own palette and font), HARBOUR.ADF
                  (ArtWorx), HARBOUR.IDF (iCE Draw), HARBOUR.TND (TundraDraw, 24-bit colours),
                  HARBOUR.PCB (PCBoard @ codes) and FILE_ID.DIZ (the folder's description)

The FLI and FLC animations beside them come from tools/make_fli_samples.py. Lines end in CR LF as on DOS;
rows that fill all 80 columns end without one, since the screen wraps there by itself.
"""

import argparse
import io
import random
import struct
import sys
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SAMPLES = ROOT / "samples"
ESC = "\x1b"

# PC colour numbers (1 = blue, 4 = red) to ANSI colour numbers (1 = red, 4 = blue).
ANSI_OF_PC = [0, 4, 2, 6, 1, 5, 3, 7]
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, BRIGHT_BLUE, BRIGHT_GREEN, BRIGHT_CYAN, BRIGHT_RED, BRIGHT_MAGENTA, YELLOW, WHITE = range(8, 16)


class Canvas:
    """Rows of 80 cells: (CP437 character, PC text attribute)."""

    def __init__(self, rows, attr=0x07):
        self.cells = [[(" ", attr) for _ in range(80)] for _ in range(rows)]

    @property
    def rows(self):
        return len(self.cells)

    def put(self, row, col, text, fg, bg=BLACK, blink=False):
        """Writes `text` from 0-based (row, col); cells outside the canvas are dropped."""
        attr = (0x80 if blink else 0) | (bg << 4) | fg
        for i, ch in enumerate(text):
            if 0 <= row < self.rows and 0 <= col + i < 80:
                self.cells[row][col + i] = (ch, attr)

    def fill(self, row, col, width, ch, fg, bg=BLACK):
        self.put(row, col, ch * width, fg, bg)

    def centre(self, row, text, fg, bg=BLACK):
        self.put(row, (80 - len(text)) // 2, text, fg, bg)


# CP437 codes 01h-1Fh and 7Fh as the glyphs a PC shows for them; the codec knows only the rest.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437(text):
    out = bytearray()
    for ch in text:
        code = LOW_GLYPHS.find(ch, 1)
        out += bytes([code]) if code > 0 and ch not in "\r\n\x1b" else ch.encode("cp437")
    return bytes(out)


def sgr(attr):
    """A full SGR for `attr`: reset, colours, then bright and blink (40-47 would clear blink)."""
    codes = ["0", str(30 + ANSI_OF_PC[attr & 7]), str(40 + ANSI_OF_PC[(attr >> 4) & 7])]
    if attr & 0x08:
        codes.append("1")
    if attr & 0x80:
        codes.append("5")
    return f"{ESC}[{';'.join(codes)}m"


def ansi(canvas, start="", end="", encode=None):
    """The canvas as an ANSI file: colours changed only where they change, trailing blanks cut."""
    out = [start]
    current = None
    for row in canvas.cells:
        last = max((i for i, (ch, a) in enumerate(row) if ch != " " or a & 0x70), default=-1)
        for ch, a in row[:last + 1]:
            if a != current:
                out.append(sgr(a))
                current = a
            out.append(ch)
        if last < 79:
            if current is not None and current & 0x70:
                out.append(sgr(0x07))  # no background colour runs on into the next line
                current = 0x07
            out.append("\r\n")
    out.append(f"{ESC}[0m" + end)
    return (encode or cp437)("".join(out))


def sauce(title, font, lines, data_type=1, file_type=1, flags=0):
    """1Ah and a SAUCE record: the piece's title, its width (80) and lines, the font it names."""
    def field(text, size):
        return text.encode("cp437").ljust(size, b" ")[:size]
    record = (b"SAUCE00" + field(title, 35) + field("Marl", 20) + field("Ours", 20) + b"19960412" +
              (0).to_bytes(4, "little") + bytes([data_type, file_type]) + (80).to_bytes(2, "little") +
              lines.to_bytes(2, "little") + bytes(4) + bytes([0, flags]) + font.encode("cp437").ljust(22, b"\0"))
    return b"\x1a" + record


def text_file(lines):
    return cp437("\r\n".join(lines) + "\r\n")


# --- block letters -------------------------------------------------------------------------------

FONT = {
    "A": [" ███ ", "█   █", "█████", "█   █", "█   █"],
    "C": [" ████", "█    ", "█    ", "█    ", " ████"],
    "E": ["█████", "█    ", "████ ", "█    ", "█████"],
    "G": [" ████", "█    ", "█  ██", "█   █", " ████"],
    "L": ["█    ", "█    ", "█    ", "█    ", "█████"],
    "M": ["█   █", "██ ██", "█ █ █", "█   █", "█   █"],
    "N": ["█   █", "██  █", "█ █ █", "█  ██", "█   █"],
    "O": [" ███ ", "█   █", "█   █", "█   █", " ███ "],
    "P": ["████ ", "█   █", "████ ", "█    ", "█    "],
    "R": ["████ ", "█   █", "████ ", "█  █ ", "█   █"],
    "W": ["█   █", "█   █", "█ █ █", "██ ██", "█   █"],
    "Y": ["█   █", " █ █ ", "  █  ", "  █  ", "  █  "],
    " ": ["   ", "   ", "   ", "   ", "   "],
}


def big_text(word):
    rows = ["", "", "", "", ""]
    for k, letter in enumerate(word):
        for r in range(5):
            rows[r] += FONT[letter][r] + (" " if k < len(word) - 1 else "")
    return rows


def draw_big(canvas, top, word, colours, bg=BLACK, shadow=None):
    rows = big_text(word)
    left = (80 - len(rows[0])) // 2
    for r, line in enumerate(rows):
        for c, ch in enumerate(line):
            if ch != " ":
                if shadow is not None:
                    canvas.put(top + r + 1, left + c + 1, "▓", shadow, bg)
    for r, line in enumerate(rows):
        for c, ch in enumerate(line):
            if ch != " ":
                canvas.put(top + r, left + c, "█", colours[r], bg)


# --- the pieces ----------------------------------------------------------------------------------

def welcome():
    c = Canvas(24)
    for col in range(80):
        shade = "░▒▓█▓▒░ "[col % 8]
        c.put(0, col, shade, BLUE)
        c.put(23, col, shade, BLUE)
    draw_big(c, 2, "WELCOME", [WHITE, YELLOW, YELLOW, BROWN, RED], shadow=DARK_GREY)
    c.centre(8, "· to the marlview gallery ·", BRIGHT_CYAN)
    guide = [
        ("SKYLINE.ANS", "a city at dusk, longer than one screen"),
        ("NEON.ANS", "a sign that blinks in the night"),
        ("COMET.ANS", "an animation: view it in 80x25F"),
        ("RAINBOW.ANS", "always streamed, whatever the mode"),
        ("GALLERY.NFO", "the notes of this gallery"),
        ("SUNSET.ASC", "plain ASCII, seven bits only"),
        ("MORE", "tiles, a short poem and some notes"),
    ]
    for i, (name, what) in enumerate(guide):
        c.put(11 + i, 16, "►", BRIGHT_RED)
        c.put(11 + i, 18, name, YELLOW)
        c.put(11 + i, 31, "─" * 3, DARK_GREY)
        c.put(11 + i, 35, what, GREY)
    c.centre(19, "Up and Down choose, Enter shows, Escape comes back.", WHITE)
    c.centre(20, "Left and Right reach the viewing mode, the mask and the drive.", GREY)
    return ansi(c)


def skyline():
    rnd = random.Random(1990)
    c = Canvas(62)
    # The sky: night at the top, dusk towards the horizon, in bands blended with shade blocks.
    bands = [(BLACK, BLACK), (BLACK, BLUE), (BLUE, BLUE), (BLUE, MAGENTA), (MAGENTA, MAGENTA),
             (MAGENTA, RED), (RED, RED), (RED, BROWN), (BROWN, BROWN)]
    horizon = 30
    for row in range(horizon):
        band = bands[min(len(bands) - 1, row * len(bands) // horizon)]
        within = (row * len(bands)) % horizon
        for col in range(80):
            if band[0] == band[1]:
                c.put(row, col, " ", GREY, band[0])
            else:
                c.put(row, col, "░▒▓"[min(2, within * 3 // max(1, horizon // len(bands)))], band[1], band[0])
    for _ in range(60):
        row, col = rnd.randrange(0, 14), rnd.randrange(80)
        if c.cells[row][col][0] == " ":  # stars only where the sky is plain
            c.put(row, col, rnd.choice("·.*+"), rnd.choice([WHITE, GREY, BRIGHT_CYAN]), c.cells[row][col][1] >> 4)
    for r, line in enumerate([" ▄██▄ ", "██████", " ▀██▀ "]):
        for k, ch in enumerate(line):
            if ch != " ":
                c.put(3 + r, 62 + k, ch, YELLOW, BLACK if r != 2 else BLUE)
    # The city: towers with lit windows, standing on the horizon.
    col = 0
    heights = []
    while col < 80:
        width = rnd.randrange(4, 10)
        height = rnd.randrange(5, 19)
        heights.append((col, width, height))
        col += width + rnd.randrange(0, 2)
    for left, width, height in heights:
        for row in range(horizon - height, horizon):
            for k in range(width):
                lit = (row - horizon) % 2 == 0 and 0 < k < width - 1 and k % 2 == 1 and rnd.random() < 0.55
                c.put(row, left + k, "■" if lit else "█", YELLOW if lit else DARK_GREY, BLACK)
        c.put(horizon - height - 1, left + width // 2, "│" if height > 14 else " ",
              BRIGHT_RED, c.cells[max(0, horizon - height - 1)][0][1] >> 4)
    # The water: the city upside down, broken by waves.
    for row in range(horizon, horizon + 24):
        mirror = 2 * horizon - 1 - row
        for col in range(80):
            ch, a = c.cells[mirror][col]
            bg = (a >> 4) & 7
            wave = rnd.random() < 0.25 + 0.02 * (row - horizon)
            if ch in "█■":
                c.put(row, col, "≈" if wave else "▒", YELLOW if ch == "■" and not wave else BLUE, BLACK)
            else:
                c.put(row, col, "~" if wave else " ", CYAN, BLUE if bg else BLACK)
    c.fill(horizon, 0, 80, "▀", DARK_GREY, BLUE)
    # The shore and a caption.
    c.fill(horizon + 24, 0, 80, "▄", BROWN, BLUE)
    for row in range(horizon + 25, horizon + 28):
        for col in range(80):
            c.put(row, col, rnd.choice("░░░▒"), BROWN, BLACK)
    c.centre(horizon + 30, "skyline  ·  drawn for the marlview gallery  ·  scroll with the arrows", GREY)
    return ansi(c)


def neon():
    c = Canvas(24)
    for row in range(24):
        offset = 0 if row % 2 == 0 else 3
        for col in range(80):
            c.put(row, col, "▄" if (col + offset) % 6 else "│", RED if (col + offset) % 6 else BROWN, BROWN if (col + offset) % 6 else BLACK)
    # The sign: a frame of double lines, its word blinking.
    top, left, width, height = 5, 18, 44, 11
    for row in range(top, top + height):
        c.fill(row, left, width, " ", GREY, BLACK)
    c.put(top, left, "╔" + "═" * (width - 2) + "╗", BRIGHT_MAGENTA)
    c.put(top + height - 1, left, "╚" + "═" * (width - 2) + "╝", BRIGHT_MAGENTA)
    for row in range(top + 1, top + height - 1):
        c.put(row, left, "║", BRIGHT_MAGENTA)
        c.put(row, left + width - 1, "║", BRIGHT_MAGENTA)
    rows = big_text("OPEN")
    for r, line in enumerate(rows):
        for k, ch in enumerate(line):
            if ch != " ":
                c.put(top + 2 + r, left + (width - len(line)) // 2 + k, "█", BRIGHT_CYAN, BLACK, blink=True)
    c.centre(top + 8, "n i g h t   c a f é", BRIGHT_MAGENTA)
    for col in (left + 3, left + width - 4):
        c.put(top + 8, col, "*", YELLOW, BLACK, blink=True)
    c.centre(20, " the lights blink: the PC's blink bit ", WHITE, BLACK)
    return ansi(c)


def comet():
    """Frames on one row, each drawn from the saved cursor and followed by a line feed."""
    rnd = random.Random(7)
    out = [f"{ESC}[0m{ESC}[2J{ESC}[1;1H"]
    for _ in range(40):
        out.append(f"{ESC}[{rnd.randrange(2, 23)};{rnd.randrange(1, 80)}H{ESC}[{rnd.choice(['0;37', '0;1;37', '0;1;30'])}m·")
    out.append(f"{ESC}[2;28H{ESC}[0;1;33mc o m e t{ESC}[0;37m   press - to slow it down")
    out.append(f"{ESC}[12;1H{ESC}[s\r\n")
    tail = [("█", "1;37"), ("▓", "1;33"), ("▒", "0;33"), ("░", "0;31"), ("·", "1;30")]
    for step in range(110):
        x = 2 + (step * 70) // 109
        frame = [f"{ESC}[u{ESC}[s"]
        # The comet's head last, so that the tail runs behind it.
        for k, (ch, colour) in reversed(list(enumerate(tail))):
            if x - k >= 0:
                frame.append(f"{ESC}[u{ESC}[{x - k}C{ESC}[{colour}m{ch}" if x - k > 0 else f"{ESC}[u{ESC}[{colour}m{ch}")
        frame.append(f"{ESC}[u{ESC}[{max(1, x - 6)}C{ESC}[0m  ")
        out.append("".join(frame) + "\r\n")
    out.append(f"{ESC}[u{ESC}[72C{ESC}[1;37m*{ESC}[1;33m*{ESC}[0m{ESC}[20;30H{ESC}[0;36mit got away.{ESC}[0m\r\n")
    return cp437("".join(out))


def rainbow():
    c = Canvas(23)
    arcs = [MAGENTA, BLUE, CYAN, GREEN, YELLOW, BROWN, RED]  # violet inside, red outside
    for row in range(23):
        for col in range(80):
            x, y = (col - 40) / 2.0, 22 - row
            d = (x * x + y * y) ** 0.5
            band = int(d) - 11
            if 0 <= band < len(arcs):
                c.put(row, col, "█", arcs[band], BLACK)
            elif d < 11:
                c.put(row, col, " ", GREY, BLUE)
            else:
                c.put(row, col, " ", GREY, BLACK)
    c.centre(21, " r a i n b o w ", WHITE, BLUE)
    # The cursor is hidden for the drawing and shown again after it.
    return ansi(c, start=f"{ESC}[?25l{ESC}[2J{ESC}[1;1H", end=f"{ESC}[?25h")


def gallery_nfo():
    width = 76
    def boxed(text=""):
        return "║ " + text.ljust(width - 4) + " ║"
    lines = ["╔" + "═" * (width - 2) + "╗",
             boxed("T H E   M A R L V I E W   G A L L E R Y".center(width - 4)),
             "╠" + "═" * (width - 2) + "╣",
             boxed(),
             boxed("Every piece here was drawn for this gallery, to show what the viewer"),
             boxed("does with the files that text-mode artists made for the PC:"),
             boxed()]
    for name, what in [("WELCOME.ANS", "a guide, one screen"),
                       ("SKYLINE.ANS", "61 lines: it scrolls in, then scroll it yourself"),
                       ("NEON.ANS", "blinking characters"),
                       ("COMET.ANS", "cursor save and restore, one frame a line"),
                       ("RAINBOW.ANS", "ESC[?25l, so it is streamed through the console"),
                       ("SUNSET.ASC", "seven-bit ASCII art"),
                       ("MORE", "a directory: Enter goes in, '..' comes back"),
                       ("*.FLI *.FLC", "animations for the player; list them with the mask *.FL?")]:
        lines.append(boxed(f"  {name:<12} {what}"))
    lines += [boxed(),
              boxed("Viewing modes: 80x25 scrolls, 80x25F streams, 320x200 draws pixels."),
              boxed(),
              "╚" + "═" * (width - 2) + "╝"]
    return text_file(lines)


def sunset_asc():
    return text_file([
        r"                                   \   |   /",
        r"                                 '. \  |  / .'",
        r"                              -- --  .-'''-.  -- --",
        r"                                   /         \ ",
        r"         /\                 ______|           |______            /\ ",
        r"        /  \      /\       /       \         /       \      /\  /  \ ",
        r"       /    \    /  \     /    /\   '-.___.-'    /\   \    /  \/    \ ",
        r"      /  /\  \  /    \   /    /  \              /  \   \  /          \ ",
        r"     /  /  \  \/      \_/    /    \____________/    \   \/     /\     \ ",
        r"  __/__/____\__\______/_____/______\__________/______\___\____/__\_____\__",
        r"  ~  ~~   ~~~  ~   ~~~~   ~~   ~  ~~~~  ~   ~~   ~~~~  ~   ~~~   ~  ~~   ~",
        r"    ~~~   ~  ~~~~   ~   ~~~~  ~~   ~  ~~~~   ~  ~~   ~~~~  ~  ~~~   ~~",
        r"       ~~    ~~~   ~~  ~   ~~~    ~~  ~  ~~~   ~~   ~   ~~~  ~~   ~",
        r"",
        r"                       sunset, in seven-bit ASCII",
    ])


def tiles():
    c = Canvas(24)
    colours = [(CYAN, BLUE), (BRIGHT_MAGENTA, MAGENTA), (YELLOW, BROWN), (BRIGHT_GREEN, GREEN)]
    pattern = ["▄▀▄▀", "▀▄▀▄", "█  █", "▀██▀"]
    for row in range(24):
        for col in range(80):
            tile = (row // 4 + col // 8) % len(colours)
            fg, bg = colours[tile]
            c.put(row, col, pattern[row % 4][(col // 2) % 4], fg, bg)
    c.centre(11, "   t i l e s   ", WHITE, BLACK)
    return ansi(c)


def haiku_lit():
    return text_file([
        "",
        "     eighty columns wide",
        "     a picture made of letters",
        "     waits for its screen",
        "",
        "     the cursor goes back",
        "     to where it was saved before",
        "     and the comet moves",
        "",
    ])


def notes_txt():
    return text_file([
        "Notes on the gallery",
        "====================",
        "",
        "In the list, Up and Down move the highlight, Page Up and Page Down move",
        "by eight, Home and End go to the first and the last entry. Enter shows a",
        "file or enters a directory; Delete removes the file under the highlight,",
        "without asking, so try it on a copy.",
        "",
        "Left and Right move to the status bar. On the viewing mode, Up and Down",
        "choose between 80x25, 80x25F and 320x200. On the file mask, type a DOS",
        "pattern such as *.FLI and press Enter; Enter on an empty mask goes back",
        "to the usual art and text files. On the drive, type a drive letter.",
        "",
        "While a file scrolls in, '+' and '-' change the speed and Space stops it.",
        "Escape in the list leaves the program where it was started.",
    ])


def tower():
    """50 lines for the 8x8 font: a lighthouse on a rock, its beam over the water."""
    c = Canvas(50)
    for row in range(50):
        sky = BLUE if row < 30 else BLACK
        for col in range(80):
            c.put(row, col, " ", GREY, sky)
    for row, col in [(2, 10), (5, 55), (8, 30), (3, 70), (11, 5), (6, 44), (13, 64), (1, 22)]:
        c.put(row, col, "*", WHITE, BLUE)
    for row in range(30, 50):
        for col in range(80):
            c.put(row, col, "░▒"[(row + col) % 2] if (row * 7 + col * 3) % 11 == 0 else " ", BLUE, BLACK)
    for row in range(14, 38):
        half = 2 + (row - 14) // 8
        for col in range(40 - half, 40 + half):
            stripe = RED if (row // 4) % 2 == 0 else WHITE
            c.put(row, col, "█", stripe, BLUE if row < 30 else BLACK)
    c.fill(12, 37, 6, "▄", YELLOW, BLUE)
    c.fill(13, 37, 6, "█", YELLOW, BLUE)
    for k in range(1, 30):
        c.put(13 - k // 6, 43 + k, "▀", YELLOW, BLUE)
    for row in range(38, 44):
        width = 8 + (row - 38) * 3
        c.fill(row, 40 - width // 2, width, "▓", DARK_GREY, BLACK)
    c.centre(47, " tower, 80x50: drawn for the marlview gallery ", WHITE, BLACK)
    return ansi(c) + sauce("Tower", "IBM VGA50", 50)


def snow():
    """A winter card in code page 866: the greeting in Cyrillic, snow in blocks."""
    c = Canvas(20)
    for row in range(20):
        for col in range(80):
            c.put(row, col, "·" if (row * 13 + col * 7) % 17 == 0 else " ", WHITE, BLUE)
    c.fill(15, 0, 80, "▄", WHITE, BLUE)
    for row in range(16, 20):
        c.fill(row, 0, 80, "█", WHITE, BLUE)
    for i, line in enumerate(["С Новым годом!", "Зима, снег и тишина.", "кодовая страница 866"]):
        c.centre(5 + 3 * i, "  " + line + "  ", YELLOW if i == 0 else WHITE, RED if i == 0 else BLUE)
    c.centre(18, " snow: drawn for the marlview gallery ", BLUE, WHITE)
    return ansi(c, encode=lambda text: text.encode("cp866")) + sauce("Snow", "IBM VGA 866", 20)


def topaz_asc():
    """Seven-bit art in the manner of the Amiga's, naming its Topaz font."""
    art = [
        "",
        "         ___________     _____________     __________     __________",
        "        /          /    /            /    /         /    /         /",
        "       /___    ___/    /    ____    /    /    __   /    /____     /",
        "          /   /       /    /   /   /    /    /_/  /    ___  /    /",
        "         /   /       /    /___/   /    /    _____/    /  /_/    /__",
        "        /___/       /____________/    /____/         /_________/  /",
        "                                                     \___________/",
        "",
        "              drawn for the marlview gallery, in the Amiga's way",
        "",
    ]
    return text_file(art) + sauce("Topaz", "Amiga Topaz 2+", len(art) + 1, file_type=0)


def pack_zip():
    """A small pack of gallery pieces, stored as they are so every zlib gives the same bytes; the
    browser shows it as a folder."""
    members = [("SKYLINE.ANS", skyline), ("COMET.ANS", comet), ("GALLERY.NFO", gallery_nfo),
               ("MORE/", None), ("MORE/TILES.ANS", tiles), ("MORE/NOTES.TXT", notes_txt)]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as pack:
        for name, make in members:
            info = zipfile.ZipInfo(name, date_time=(1994, 6, 1, 12, 0, 0))
            info.create_system = 0  # MS-DOS
            info.external_attr = 0x10 if make is None else 0x20
            pack.writestr(info, b"" if make is None else make())
    return out.getvalue()


# ---- The scene's other formats: one harbour at night, written by each format's own layout ----

def harbour(width=80):
    """A harbour at night, 25 rows of `width` cells: a moon, a lighthouse and its beam, the water."""
    rnd = random.Random(1997)
    rows = []
    for row in range(25):
        line = []
        for col in range(width):
            if row < 15:
                sky = BLUE if row > 9 else BLACK
                ch = "·" if rnd.random() < 0.03 and row < 9 else " "
                line.append((ch, (sky << 4) | rnd.choice([WHITE, GREY, BRIGHT_CYAN])))
            else:
                ch = "░▒▓"[(row + col // 3) % 3] if (col + row) % 5 else "≈"
                line.append((ch, (BLUE << 4) | (CYAN if row % 2 else BRIGHT_BLUE)))
        rows.append(line)

    def put(row, col, text, attr):
        for i, ch in enumerate(text):
            if 0 <= col + i < width:
                rows[row][col + i] = (ch, attr)

    for r, text in enumerate(["▄███▄", "█████", "▀███▀"]):  # the moon
        put(2 + r, width - 14, text, YELLOW)
    for r in range(6, 15):  # the lighthouse
        put(r, 10, "█▌", (RED if r % 3 == 0 else WHITE) | (BLACK << 4))
    put(5, 9, "▄██▄", YELLOW)
    put(5, 14, "▬" * 18, YELLOW | (BLUE << 4) | 0x80)  # its beam, blinking or bright
    put(14, 24, "▄▄▄▄▄▄▄▄▄▄▄▄", BROWN)  # the quay
    put(20, 32, " marlview harbour ", WHITE | (BLUE << 4))
    return rows


def cells_of(rows):
    return b"".join(cp437(ch) + bytes([attr]) for row in rows for ch, attr in row)


def scene_palette():
    """The 16 colours, 6-bit R, G, B, a little towards the blue of a night."""
    base = [(0, 0, 8), (0, 0, 42), (0, 42, 0), (0, 42, 48), (42, 0, 0), (42, 0, 42), (42, 21, 0), (44, 44, 52),
            (21, 21, 30), (21, 21, 63), (21, 63, 21), (21, 63, 63), (63, 21, 21), (63, 21, 63), (63, 60, 24),
            (63, 63, 63)]
    return bytes(v for rgb in base for v in rgb)


def scene_font(height=16):
    """A font of our own: every glyph a rounded box of its code's bits, the blocks and shades drawn
    as the pictures use them (so the harbour reads in it)."""
    glyphs = []
    for code in range(256):
        if code in (0x20, 0x00):
            lines = [0] * height
        elif code == 0xDB:
            lines = [0x7E] + [0xFF] * (height - 2) + [0x7E]
        elif code == 0xDC:
            lines = [0] * (height // 2) + [0x7E] + [0xFF] * (height // 2 - 1)
        elif code == 0xDF:
            lines = [0xFF] * (height // 2 - 1) + [0x7E] + [0] * (height // 2)
        elif code == 0xDD:
            lines = [0xF0] * height
        elif code == 0xDE:
            lines = [0x0F] * height
        elif code in (0xB0, 0xB1, 0xB2):
            pattern = {0xB0: (0x88, 0x22), 0xB1: (0xAA, 0x55), 0xB2: (0xEE, 0xBB)}[code]
            lines = [pattern[i % 2] for i in range(height)]
        else:
            lines = [0, 0x3C] + [0x42 | ((code >> (i % 8)) & 1) << 3 for i in range(height - 6)] + [0x3C, 0, 0, 0]
        glyphs.append(bytes(lines))
    return b"".join(glyphs)


def harbour_sauce(data_type, file_type, width, lines, flags=0):
    def field(text, n, pad=b" "):
        return text[:n].ljust(n, pad)

    record = b"SAUCE00" + field(b"Harbour", 35) + field(b"Marl", 20) + field(b"Ours", 20) + b"19970601"
    record += struct.pack("<IBBHHHHBB", 0, data_type, file_type, width, lines, 0, 0, 0, flags)
    return b"\x1a" + record + field(b"IBM VGA", 22, b"\0")


def harbour_bin():
    return cells_of(harbour(100)) + harbour_sauce(5, 50, 100, 25, flags=0x01)


def xbin_runs(cells):
    """Cells as XBin runs: a pair repeated, else an attribute kept, else plain pairs."""
    out = bytearray()
    n = len(cells) // 2
    i = 0
    while i < n:
        same = 1
        while i + same < n and same < 64 and cells[2 * (i + same):2 * (i + same) + 2] == cells[2 * i:2 * i + 2]:
            same += 1
        attr = 1
        while i + attr < n and attr < 64 and cells[2 * (i + attr) + 1] == cells[2 * i + 1]:
            attr += 1
        if same >= 3:
            out += bytes([0xC0 | (same - 1)]) + cells[2 * i:2 * i + 2]
            i += same
        elif attr >= 3:
            out += bytes([0x80 | (attr - 1), cells[2 * i + 1]]) + bytes(cells[2 * (i + k)] for k in range(attr))
            i += attr
        else:
            out += bytes([0x00]) + cells[2 * i:2 * i + 2]
            i += 1
    return bytes(out)


def harbour_xb():
    head = b"XBIN\x1a" + struct.pack("<HHBB", 80, 25, 16, 0x0F)  # palette, font, runs, no blink
    return head + scene_palette() + scene_font() + xbin_runs(cells_of(harbour()))


def harbour_adf():
    ega = bytearray(192)
    for index, entry in enumerate([0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63]):
        ega[entry * 3:entry * 3 + 3] = scene_palette()[index * 3:index * 3 + 3]
    return b"\x01" + bytes(ega) + scene_font() + cells_of(harbour())


def harbour_idf():
    cells = cells_of(harbour())
    out = bytearray(b"\x041.4" + struct.pack("<4H", 0, 0, 79, 24))
    n = len(cells) // 2
    i = 0
    while i < n:
        run = 1
        while i + run < n and run < 255 and cells[2 * (i + run):2 * (i + run) + 2] == cells[2 * i:2 * i + 2]:
            run += 1
        if run >= 3:
            out += struct.pack("<HH", 1, run) + cells[2 * i:2 * i + 2]
            i += run
        else:
            out += cells[2 * i:2 * i + 2]
            i += 1
    return bytes(out) + scene_font() + scene_palette()


def harbour_tnd():
    """The harbour in 24-bit colours: the sky and the water shaded row by row."""
    out = bytearray(b"\x18TUNDRA24")
    fg = bg = None
    for row, line in enumerate(harbour()):
        for col, (ch, attr) in enumerate(line):
            pc_fg, pc_bg = attr & 0x0F, (attr >> 4) & 0x0F
            shade = row * 6
            new_bg = (0x000010 + shade) if pc_bg == BLACK else (0x001040 + (shade << 8) + shade) if pc_bg == BLUE else 0
            pal = scene_palette()
            new_fg = (pal[pc_fg * 3] * 4 << 16) | (pal[pc_fg * 3 + 1] * 4 << 8) | pal[pc_fg * 3 + 2] * 4
            code = cp437(ch)
            if code[0] in (1, 2, 4, 6):
                code = b" "
            if new_fg != fg and new_bg != bg:
                out += b"\x06" + code + struct.pack(">II", new_fg, new_bg)
            elif new_fg != fg:
                out += b"\x02" + code + struct.pack(">I", new_fg)
            elif new_bg != bg:
                out += b"\x04" + code + struct.pack(">I", new_bg)
            else:
                out += code
            fg, bg = new_fg, new_bg
    return bytes(out)


def harbour_pcb():
    """The harbour as a PCBoard screen: @X codes where the colour changes, @CLS@ first."""
    out = ["@CLS@"]
    current = None
    for line in harbour():
        for ch, attr in line:
            attr &= 0x7F  # PCBoard screens blink no lights here
            if attr != current:
                out.append("@X%02X" % attr)
                current = attr
            out.append(ch)
        out.append("\r\n")
    return cp437("".join(out))


def file_id_diz():
    return text_file(["  The scene's other", "  formats, one piece", "  each: BIN XB ADF", "  IDF TND PCB.",
                      "  Drawn by marlview's", "  own sample script."])


# --- a wide piece ----------------------------------------------------------------------------------
VISTA_WIDTH = 160


def vista():
    """160 columns of blocks, every row filled to its end (the loader wraps it at --columns=auto)."""
    import math
    rnd = random.Random(1996)
    width, rows = VISTA_WIDTH, 30
    cells = [[(" ", 0x07) for _ in range(width)] for _ in range(rows)]

    def put(row, col, ch, fg, bg=BLACK):
        if 0 <= row < rows and 0 <= col < width:
            cells[row][col] = (ch, (bg << 4) | fg)

    def bg_at(row, col):
        """The colour the cell shows in its upper half."""
        ch, attr = cells[row][col]
        return attr & 0x0F if ch in "█▀" else attr >> 4
    # The sky: night at the top, dusk lower down, each band's edge a row of half blocks.
    bands = [(0, BLACK), (5, BLUE), (10, MAGENTA), (14, RED), (17, BROWN)]
    for row in range(rows):
        colour = [c for start, c in bands if start <= row][-1]
        below = [c for start, c in bands if start <= row + 1][-1]
        for col in range(width):
            put(row, col, "▄" if below != colour else " ", below, colour)
    for _ in range(60):
        row, col = rnd.randrange(0, 9), rnd.randrange(width)
        if cells[row][col][0] == " ":
            put(row, col, "▀", rnd.choice([WHITE, GREY, YELLOW]), bg_at(row, col))
    # The sun going down two thirds of the way across.
    for r, line in enumerate([" ▄▄████▄▄ ", "██████████", "██████████"]):
        for k, ch in enumerate(line):
            if ch != " ":
                put(14 + r, 104 + k, ch, YELLOW, bg_at(14 + r, 104 + k))
    # Three ranges of hills, each nearer one lower and brighter, their tops in half rows.
    for base, amplitude, colour, period, phase in [(19, 5.0, DARK_GREY, 41.0, 0.5), (22, 4.0, GREEN, 29.0, 2.0),
                                                   (25, 3.0, BRIGHT_GREEN, 19.0, 4.0)]:
        for col in range(width):
            top = base * 2 - amplitude * (1 + math.sin(col / period * 2 * math.pi + phase))
            half_rows = int(round(top))
            row = half_rows // 2
            if half_rows % 2:
                upper = bg_at(row, col)
                # A bright colour cannot be a background without iCE: the upper half drawn instead.
                if upper >= 8:
                    put(row, col, "▀", upper, colour)
                else:
                    put(row, col, "▄", colour, upper)
                row += 1
            for r in range(row, 27):
                put(r, col, "█", colour, BLACK)
    # A road across the whole width.
    for col in range(width):
        put(27, col, "▄", GREY, cells[26][col][1] & 0x0F)
        put(28, col, "▄" if col % 10 < 5 else " ", YELLOW, BLACK)
        put(29, col, "▀", GREY, BLACK)
    out = [ESC + "[0m"]
    current = None
    for row in cells:
        for ch, a in row:
            if a != current:
                out.append(sgr(a))
                current = a
            out.append(ch)
    out.append(ESC + "[0m")
    return cp437("".join(out)) + wide_sauce("Vista", width, rows)


def wide_sauce(title, width, lines):
    """sauce() with the piece's own width in TInfo1."""
    record = bytearray(sauce(title, "IBM VGA", lines))
    record[1 + 96:1 + 98] = width.to_bytes(2, "little")
    return bytes(record)


FILES = {
    "WELCOME.ANS": welcome,
    "SKYLINE.ANS": skyline,
    "NEON.ANS": neon,
    "COMET.ANS": comet,
    "RAINBOW.ANS": rainbow,
    "GALLERY.NFO": gallery_nfo,
    "SUNSET.ASC": sunset_asc,
    "TOWER.ANS": tower,
    "SNOW.ANS": snow,
    "TOPAZ.ASC": topaz_asc,
    "MORE/TILES.ANS": tiles,
    "MORE/HAIKU.LIT": haiku_lit,
    "MORE/NOTES.TXT": notes_txt,
    "MORE/VISTA.ANS": vista,
    "THEPACK.ZIP": pack_zip,
    "THESCENE/HARBOUR.BIN": harbour_bin,
    "THESCENE/HARBOUR.XB": harbour_xb,
    "THESCENE/HARBOUR.ADF": harbour_adf,
    "THESCENE/HARBOUR.IDF": harbour_idf,
    "THESCENE/HARBOUR.TND": harbour_tnd,
    "THESCENE/HARBOUR.PCB": harbour_pcb,
    "THESCENE/FILE_ID.DIZ": file_id_diz,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    stale = []
    for name, make in FILES.items():
        path = SAMPLES / name
        data = make()
        if args.check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(name)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    if stale:
        print("make_samples: out of date: " + ", ".join(stale) + "; run tools/make_samples.py", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
