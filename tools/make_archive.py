#!/usr/bin/env python3
"""Makes an art archive to render at scale: packs of generated pieces laid out as the large
public archives are (a folder a year, a pack a group's release).

  tools/make_archive.py OUT [--packs N] [--seed S]

Each pack (a ZIP, now and then a tar.gz) holds 8 to 60 pieces: ANSI art of colour changes, shade
and block characters, cursor moves and text, from a screen to a few hundred lines (sizes spread as
real ones are, most small, a few tall), some with a SAUCE record, a FILE_ID.DIZ, an NFO of plain
text, now and then a picture or a program (not text: skipped), a sub-folder, and one pack in
twenty holds another pack. Everything follows from the seed: the same OUT twice is the same bytes.
Prints the number of packs, pieces and bytes written.
"""
import argparse
import io
import os
import random
import sys
import tarfile
import zipfile

SHADES = bytes([0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0x20, 0x20, 0x20, 0xFE, 0xC4, 0xCD])
WORDS = b"the of and to in is you that it he was for on are as with his they at be this from have or".split()


def sauce(rng, lines):
    def field(text, size):
        return text.encode("ascii")[:size].ljust(size, b" ")

    record = (b"SAUCE00" + field("piece %d" % rng.randrange(10**6), 35) + field("artist", 20) +
              field("group", 20) + b"19%02d%02d%02d" % (rng.randrange(90, 100), rng.randrange(1, 13), rng.randrange(1, 29)))
    record += (0).to_bytes(4, "little") + bytes([1, 1]) + (80).to_bytes(2, "little") + lines.to_bytes(2, "little")
    record += bytes(4) + bytes([0]) + bytes([rng.choice([0, 1])]) + bytes(22)
    return b"\x1a" + record


def ansi_piece(rng):
    # Most pieces are a screen or two; one in ten is tall.
    lines = int(min(600, max(8, rng.lognormvariate(3.7, 0.8))))
    out = bytearray(b"\x1b[0m\x1b[2J")
    for _ in range(lines):
        col = 0
        while col < 79:
            kind = rng.random()
            if kind < 0.15:
                out += b"\x1b[%d;%d;%dm" % (rng.randrange(2), 30 + rng.randrange(8), 40 + rng.randrange(8))
            elif kind < 0.22:
                step = rng.randrange(1, 8)
                out += b"\x1b[%dC" % step
                col += step
                continue
            run = rng.randrange(1, 12)
            if rng.random() < 0.8:
                out += bytes([rng.choice(SHADES)]) * run
            else:
                out += rng.choice(WORDS)[:run]
            col += run
        out += b"\r\n"
    if rng.random() < 0.4:
        out += sauce(rng, lines)
    return bytes(out)


def nfo_piece(rng):
    lines = rng.randrange(20, 120)
    return b"".join(b" ".join(rng.choice(WORDS) for _ in range(rng.randrange(3, 12))) + b"\r\n" for _ in range(lines))


def binary_piece(rng):
    return bytes([0x89]) + b"PNG\r\n\x1a\n" + bytes(rng.randrange(256) for _ in range(rng.randrange(200, 3000)))


def pack_entries(rng, group):
    entries = []
    for k in range(rng.randrange(8, 61)):
        folder = "SUB/" if rng.random() < 0.1 else ""
        entries.append((folder + "%s%03d.ANS" % (group[:4], k), ansi_piece(rng)))
    entries.append(("FILE_ID.DIZ", nfo_piece(rng)[:400]))
    if rng.random() < 0.5:
        entries.append(("%s.NFO" % group[:8], nfo_piece(rng)))
    if rng.random() < 0.2:
        entries.append(("LOGO.GIF", binary_piece(rng)))
    rng.shuffle(entries)
    return entries


def zip_bytes(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buffer.getvalue()


def tgz_bytes(entries):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as t:
        for name, data in entries:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out")
    parser.add_argument("--packs", type=int, default=4000)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    pieces = written = 0
    for n in range(args.packs):
        year = 1990 + n * 10 // max(args.packs, 1)
        group = "GRP%04d" % n
        entries = pack_entries(rng, group)
        if rng.random() < 0.05:
            inner = pack_entries(rng, "IN" + group)
            pieces += sum(name.endswith(".ANS") for name, _ in inner)
            entries.append(("INNER.ZIP", zip_bytes(inner)))
        pieces += sum(name.endswith(".ANS") for name, _ in entries)
        tgz = rng.random() < 0.1
        data = tgz_bytes(entries) if tgz else zip_bytes(entries)
        folder = os.path.join(args.out, str(year))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, group + (".TGZ" if tgz else ".ZIP")), "wb") as f:
            f.write(data)
        written += len(data)
    print("%d packs, %d pieces of art, %d bytes" % (args.packs, pieces, written))
    return 0


if __name__ == "__main__":
    sys.exit(main())
