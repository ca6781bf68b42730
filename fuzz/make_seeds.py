#!/usr/bin/env python3
"""Seed folders for the fuzz targets: python3 fuzz/make_seeds.py OUT [CORPUS]

OUT/<target>/ gets the art and animations of samples/ and of the corpus (CORPUS, default
$MARL_CORPUS_DIR, else ../shared/corpus) in the form each target reads, and small hand-made inputs for the decoders
whose files the corpus lacks (terminal keys, names, fonts, pictures, archives, output folders)."""
import gzip
import io
import os
import pathlib
import struct
import sys
import tarfile
import zipfile
import zlib

ART = {".ANS", ".ASC", ".NFO", ".TXT", ".DIZ"}
ANIMATIONS = {".FLI", ".FLC"}


def files(dirs, kinds):
    for d in dirs:
        if d.is_dir():
            for f in sorted(d.iterdir()):
                if f.is_file() and f.suffix.upper() in kinds:
                    yield f


def write(folder, name, data):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


# Display keys by their index in the target's table: 1 Escape, 5 up, 6 down, 8 page down, 3 +, 2 space.
DISPLAY_SCRIPTS = [bytes([0x06, 0x18, 0x15, 0x21]), bytes([0x03, 0x12, 0x22]), bytes([0x01])]


def art_seeds(out, dirs):
    for f in files(dirs, ART):
        data = f.read_bytes()
        write(out / "fuzz_ansi_loader", f.name, data)
        write(out / "fuzz_ansi_paths", f.name, data)
        # The first byte picks the width: 132 and 160 columns (fuzz_ansi_wide.cpp's table).
        write(out / "fuzz_ansi_wide", f"132-{f.name}", bytes([4]) + data[:8192])
        write(out / "fuzz_ansi_wide", f"160-{f.name}", bytes([5]) + data[:8192])
        for mode in range(3):
            script = DISPLAY_SCRIPTS[mode]
            write(out / "fuzz_display", f"{mode}-{f.name}", bytes([mode, len(script)]) + script + data[:8192])
    for f in files(dirs, ANIMATIONS):
        write(out / "fuzz_fli", f.name, b"\0" + f.read_bytes())
    flc_seeds(out, dirs)


def flc_frame_bodies(data):
    """The chunk count and body of each frame of an FLC held in `data`, prefix chunks passed over."""
    at = 128
    while at + 16 <= len(data):
        size, magic, chunks = struct.unpack_from("<IHH", data, at)
        if size < 16 or at + size > len(data):
            return
        if magic == 0xF1FA and size > 16:
            yield chunks, data[at + 16:at + size]
        at += size


def flc_seeds(out, dirs):
    """The FLC target's ways in: a small FLC in laps (0), the file as it is (1), one frame body (2)
    with the picture's size; from every FLC and FLI there is, and a few hand-made bodies."""
    for f in files(dirs, ANIMATIONS):
        data = f.read_bytes()
        if len(data) < 128:
            continue
        write(out / "fuzz_flc", "laps-" + f.name, b"\0" + data[:4096])
        write(out / "fuzz_flc", "whole-" + f.name, b"\1" + data[:4096])
        if data[4:6] == b"\x12\xaf":
            for k, (chunks, body) in enumerate(flc_frame_bodies(data)):
                if k < 4 and len(body) <= 4096:
                    write(out / "fuzz_flc", f"body{k}-{f.name}", bytes([2, 63, 47]) + struct.pack("<H", chunks) + body)
    # DELTA_FLC with a skip word, a last-byte word and both kinds of packet; BYTE_RUN; COPY.
    ss2 = struct.pack("<HHHHBBBBBBBB", 2, 0xFFFE, 0x8007, 2, 1, 2, 9, 9, 0, 0xFE, 5, 6)
    for chunk_type, payload in ((7, ss2), (15, bytes([2, 4, 1, 0xFC, 1, 2, 3, 4]) * 8), (16, bytes(range(256)))):
        body = struct.pack("<IH", len(payload) + 6, chunk_type) + payload
        write(out / "fuzz_flc", f"chunk{chunk_type}", bytes([2, 20, 9, 1, 0]) + body)


def reads(*chunks, flags=0):
    """Terminal reads as the key target takes them: a header byte (length, 16 ms steps) each."""
    out = bytearray([flags])
    for wait, chunk in chunks:
        out += bytes([(wait << 5) | len(chunk)]) + chunk
    return bytes(out)


def key_seeds(out):
    seeds = {
        "arrows": reads((0, b"\x1b[A\x1b[B\x1b[C\x1b[D"), (1, b"\x1bOA\x1b[1;5D")),
        "tilde": reads((0, b"\x1b[5~\x1b[6~\x1b[2~\x1b[3~\x1b[15~\x1b[24~\x1b[11^\x1b[7$")),
        "split": reads((0, b"\x1b["), (2, b"1;2"), (3, b"P")),
        "lone-escape": reads((0, b"\x1b"), (4, b"a\x1bb")),
        "utf8": reads((0, "é░▒▓█".encode()), (0, b"\xe2\x96"), (1, b"\x88")),
        "kitty": reads((0, b"\x1b[13u\x1b[27;5u\x1b[97;3u")),
        "linux": reads((0, b"\x1b[[A\x1b[[E\x1bOP\x1bOS\x1b[1~"), flags=1),
        "report": reads((0, b"\x1b[24;80R\x1b[A"), flags=2),
        "keypad": reads((0, b"\x1bOj\x1bOk\x1bOM\x1bOy")),
        "long": reads((0, b"\x1b[" + b"1;" * 14), (0, b"1;1;1;1~x")),
        "late-answer": reads((0, b"\x1b"), (3, b"[?62;4c"), (0, b"a"), flags=4 | 16),
        "late-kitty": reads((0, b"\x1b"), (2, b"_G"), (5, b"i=31;OK\x1b"), (1, b"\\"), flags=4 | 16 | 32),
        "held-then-key": reads((0, b"\x1b"), (4, b"q\x1b"), (3, b"[6;1"), flags=4),
        "late-report": reads((0, b"\x1b"), (4, b"[24;80R"), flags=8 | 16 | 96),
    }
    for name, data in seeds.items():
        write(out / "fuzz_term_keys", name, data)


def name_seeds(out):
    seeds = {
        "fit": b"\0readme.txt", "long": b"\0Long File Name.ansi",
        "dir": b"\1A.ANS\na.ans\nLong Name.ans\nLONGNA~1.ANS\n.hidden\nx.y.z\n\xe9t\xe9.txt",
        "pattern": b"\2*.AN?\nFILE.ANS", "pattern-long": b"\2TOOLONGNAME*.ABCD\nTOOLONGN.ABC",
        "path": b"\3E:\\ART\\NEW\\DEEP", "path-rel": b"\3ART\\..\\ART\\B.ANS", "path-long": b"\3E:\\LONGDI~1",
        "path-out": b"\3E:\\OUT\\ETC", "path-in": b"\3\\IN\\B.ANS", "path-dots": b"\3E:\\ART\\NEW\\..\\..\\..",
    }
    for name, data in seeds.items():
        write(out / "fuzz_dos_names", name, data)


def archive_seeds(out):
    """Small packs: nested folders and archives, odd names, a CP437 name; and the gallery's pack."""
    def pack(members, method=zipfile.ZIP_DEFLATED):
        data = io.BytesIO()
        with zipfile.ZipFile(data, "w", method) as z:
            for name, body in members:
                z.writestr(zipfile.ZipInfo(name, date_time=(1994, 1, 1, 0, 0, 0)), body)
        return data.getvalue()
    inner = pack([("DEEP.ANS", b"\x1b[1mdeep\r\n"), ("L/L.TXT", b"l")])
    seeds = {
        "folders": pack([("A.ANS", b"a"), ("ART/", b""), ("ART/NEW/N.ANS", b"n"), ("long name.nfo", b"x")]),
        "nested": pack([("INNER.ZIP", inner), ("B.ANS", b"b")]),
        "stored": pack([("S.TXT", b"stored\r\n" * 40), ("INNER.ZIP", inner)], zipfile.ZIP_STORED),
        "names": pack([("/ABS.TXT", b"a"), ("../UP.TXT", b"u"), ("A/../../B.TXT", b"b"), ("caf\u00e9.ans", b"c")]),
    }
    tar = io.BytesIO()
    with tarfile.open(fileobj=tar, mode="w:gz", format=tarfile.USTAR_FORMAT) as t:
        for name, body in [("ART/A.ANS", b"a"), ("INNER.ZIP", inner)]:
            info = tarfile.TarInfo(name)
            info.size = len(body)
            t.addfile(info, io.BytesIO(body))
    seeds["tgz"] = tar.getvalue()
    gallery = pathlib.Path("samples/THEPACK.ZIP")
    if gallery.exists():
        seeds["gallery"] = gallery.read_bytes()
    for name, data in seeds.items():
        write(out / "fuzz_archive", name, data)


def psf1(glyphs, table):
    data = bytes([0x36, 0x04, 0x02 if table else 0x00, 16]) + bytes(glyphs * 16)
    if table:
        for i in range(glyphs):
            data += struct.pack("<H", i if i != 1 else 0x263A) + b"\xff\xff"
    return data


def psf2(glyphs, table):
    header = struct.pack("<8I", 0x864AB572, 0, 32, 1 if table else 0, glyphs, 16, 16, 8)
    data = header + bytes(glyphs * 16)
    if table:
        for i in range(glyphs):
            data += chr(i if i != 1 else 0x263A).encode() + b"\xff"
    return data


def font_seeds(out):
    folder = out / "fuzz_psf"
    write(folder, "psf1-256", psf1(256, False))
    write(folder, "psf1-512-table", psf1(512, True))
    write(folder, "psf2-256-table", psf2(256, True))
    write(folder, "psf2-small", psf2(16, False))
    fonts = pathlib.Path("/usr/share/consolefonts")
    if fonts.is_dir():
        for f in sorted(fonts.glob("*8x16.psf.gz"))[:6]:
            write(folder, f.name[: -len(".gz")], gzip.decompress(f.read_bytes()))


def png(width, height, colour_type, depth, rows, palette=None):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    if palette:
        data += chunk(b"PLTE", palette)
    return data + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def picture_seeds(out):
    folder = out / "fuzz_png"
    # Each row: a filter byte (0-4 by turns) and the row's bytes.
    def rows(height, row_bytes):
        return b"".join(bytes([y % 5]) + bytes((x * 7 + y) & 255 for x in range(row_bytes)) for y in range(height))

    write(folder, "rgb8", png(8, 6, 2, 8, rows(6, 24)))
    write(folder, "rgba16", png(4, 4, 6, 16, rows(4, 32)))
    write(folder, "grey1", png(13, 3, 0, 1, rows(3, 2)))
    write(folder, "grey-alpha8", png(5, 5, 4, 8, rows(5, 10)))
    write(folder, "palette4", png(7, 2, 3, 4, rows(2, 4), palette=bytes(range(48))))
    write(folder, "grey16", png(3, 3, 0, 16, rows(3, 6)))

    # The writer's own deflate: a row-length byte, then rows as a text picture gives them (filter
    # byte 0, pixels that repeat a cell along, a row above and a text line above), and noise.
    deflate = out / "fuzz_png_deflate"
    line = 41
    glyph_rows = [bytes([0]) + bytes(((x // 4 + y) % 3) * 17 for x in range(line - 1)) for y in range(8)]
    write(deflate, "text", bytes([line - 1]) + b"".join(glyph_rows[y % 8] for y in range(48)))
    write(deflate, "noise", bytes([12]) + bytes((i * 131 + i // 7) & 255 for i in range(600)))


def sauce(title=b"Skyline", flags=0, comments=(), data_type=1):
    def field(text, n, pad=b" "):
        return text[:n].ljust(n, pad)

    block = b"COMNT" + b"".join(field(c, 64) for c in comments) if comments else b""
    record = b"SAUCE00" + field(title, 35) + field(b"Marl", 20) + field(b"Ours", 20) + b"19960412"
    record += struct.pack("<IBBHHHHBB", 0, data_type, 1, 80, 25, 0, 0, len(comments), flags)
    return b"\x1a" + block + record + field(b"IBM VGA", 22, b"\0")


def sauce_seeds(out, dirs):
    folder = out / "fuzz_sauce"
    write(folder, "plain", b"art" + sauce())
    write(folder, "ice-9dot", sauce(flags=0x05))
    write(folder, "comments", sauce(comments=(b"first", b"second line")))
    write(folder, "binary-text", sauce(data_type=5, flags=0x1B))
    write(folder, "controls", sauce(title=b"\x1b]0;x\x07\x9b2J"))
    for f in files(dirs, {".ANS"}):
        data = f.read_bytes()
        if data[-128:].startswith(b"SAUCE"):
            write(folder, f.name, data[-(128 + 5 + 64 * 4):])


# The piece targets by the extensions their files carry.
PIECES = {".BIN": "fuzz_piece_bin", ".XB": "fuzz_piece_xbin", ".ADF": "fuzz_piece_adf", ".IDF": "fuzz_piece_idf",
          ".TND": "fuzz_piece_tnd", ".PCB": "fuzz_piece_pcb"}


def xbin(width, height, flags, body, font_height=16):
    head = b"XBIN\x1a" + struct.pack("<HHBB", width, height, font_height, flags)
    if flags & 1:
        head += bytes(range(48))
    if flags & 2:
        head += bytes((g * 7 + l) & 0xFF for g in range(512 if flags & 16 else 256) for l in range(font_height))
    return head + body


def piece_seeds(out, dirs):
    """Every piece of samples/ and the corpus for its format's target (cut to the target's longest
    input, so that each seed is read whole), and small hand-made pieces of each format's features."""
    for f in files(dirs, set(PIECES)):
        write(out / PIECES[f.suffix.upper()], f.name, f.read_bytes()[:8192])
    cells = bytes(b for i in range(80 * 3) for b in (0x41 + i % 26, i & 0xFF))
    made = {
        "fuzz_piece_bin": {"plain": cells, "sauce-width": cells + sauce(data_type=5)},
        "fuzz_piece_xbin": {
            "plain": xbin(80, 3, 0, cells),
            "runs": xbin(80, 3, 4, b"\x3f" + cells[:128] + b"\x7f\x41" + cells[1:129:2] + b"\xbf\x1f" + cells[:64] + b"\xff\xdb\x4e"),
            "palette-font-512": xbin(40, 2, 0x1B, cells[:160], 8),
        },
        "fuzz_piece_adf": {"plain": b"\x01" + bytes(range(192)) + bytes(4096) + cells},
        "fuzz_piece_idf": {
            "runs": b"\x041.4" + struct.pack("<4H", 0, 0, 79, 2) + cells[:200] + struct.pack("<HH", 1, 60) + b"\xdb\x1e"
            + bytes(4096) + bytes(range(48)),
        },
        "fuzz_piece_tnd": {
            "codes": b"\x18TUNDRA24AB\x01" + struct.pack(">II", 2, 70) + b"\x02C" + struct.pack(">I", 0xFF8800)
            + b"\x04D" + struct.pack(">I", 0x123456) + b"\x06E" + struct.pack(">II", 0xFFFFFF, 0x000080) + b"F" * 20,
        },
        "fuzz_piece_pcb": {"codes": b"@X1FHello @CLS@@X07a\tb\r\n@POS:40@c @USER@ @X\x1a"},
    }
    for target, seeds in made.items():
        for name, data in seeds.items():
            write(out / target, name, data)


def output_seeds(out):
    """Steps for the output folder target: a kind byte, a path byte, then the kind's own bytes.
    A path byte names 1-3 of A, B, C.PNG, D.TXT: 0x00 is A, 0x08 is C.PNG, 0x31 is A/D.TXT."""
    put_file, put_folder, put_link, put_fifo, put_hard_link, write_out, swap = range(7)
    a, c_png, a_d = 0x00, 0x08, 0x31
    to_file_outside, to_folder_outside = 0, 1

    def step(kind, path, *extra):
        return bytes([kind, path, *extra])

    seeds = {
        "link-to-file": step(put_link, c_png, to_file_outside) + step(write_out, c_png, 5) + b"\x89PNG",
        "link-to-folder": step(put_link, a, to_folder_outside) + step(write_out, a_d, 3) + b"txt",
        "fifo": step(put_fifo, c_png) + step(write_out, c_png, 4) + b"data",
        "hard-link": step(put_hard_link, c_png) + step(write_out, c_png, 4) + b"over",
        "folder-held-then-swapped": step(write_out, a_d, 2) + b"ok" + step(swap, a) + step(write_out, a_d, 5) + b"again",
        "replace-file": step(put_file, c_png, 3) + b"old" + step(write_out, c_png, 3) + b"new",
        "folder-in-the-way": step(put_folder, c_png) + step(write_out, c_png, 1) + b"x",
    }
    for name, data in seeds.items():
        write(out / "fuzz_outputs", name, data)


def main():
    out = pathlib.Path(sys.argv[1])
    corpus = pathlib.Path(sys.argv[2] if len(sys.argv) > 2 else os.environ.get("MARL_CORPUS_DIR", "../shared/corpus"))
    art_seeds(out, [pathlib.Path("samples"), pathlib.Path("samples/MORE"), corpus])
    key_seeds(out)
    name_seeds(out)
    font_seeds(out)
    picture_seeds(out)
    sauce_seeds(out, [pathlib.Path("samples"), corpus])
    archive_seeds(out)
    output_seeds(out)
    piece_seeds(out, [pathlib.Path("samples"), corpus])


if __name__ == "__main__":
    main()
