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

The FLI and FLC animations beside them come from tools/make_fli_samples.py. Lines end in CR LF as on DOS;
rows that fill all 80 columns end without one, since the screen wraps there by itself.
"""

import argparse
import io
import random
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
    "THEPACK.ZIP": pack_zip,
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
