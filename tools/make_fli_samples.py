#!/usr/bin/env python3
"""Writes the bundled FLI animations of samples/, with an FLI writer of our own.

    tools/make_fli_samples.py            write samples/ORBIT.FLI and samples/PLASMA.FLI
    tools/make_fli_samples.py --check    exit 1 when the files are not what this script gives

Both animations use all five chunk types the player draws, at different speeds:

    ORBIT.FLI   speed 3 (about 42 ms a frame): a ball circling over rings whose colours cycle.
                FLI_BRUN background, FLI_LC for the ball, FLI_COLOR packets with skips for the
                cycling, an FLI_BLACK flash and an FLI_COPY frame that brings the picture back.
    PLASMA.FLI  speed 6 (about 84 ms a frame): a plasma whose whole palette rotates. FLI_COPY
                picture, FLI_COLOR of 256 colours split in two packets, an FLI_LC curtain, an
                FLI_BRUN stripe card and an FLI_BLACK fade-out.

Each file ends with a ring frame leading from the last picture back to the first, as FLI files
do. Everything is integer arithmetic or rounded once, so the output is the same on every host.
"""

import argparse
import math
import struct
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SAMPLES = ROOT / "samples"

W, H = 320, 200
COLOR, LC, BLACK, BRUN, COPY = 11, 12, 13, 15, 16
# A frame body must fit one 64 KiB block: 65,535 bytes at most.
LARGEST_BODY = 0xFFFF


def chunk(kind, payload=b""):
    return struct.pack("<IH", len(payload) + 6, kind) + bytes(payload)


def color_chunk(packets):
    """packets: (skip, [(r, g, b), ...]) with 1 to 256 colours each, components 0-63."""
    out = bytearray(struct.pack("<H", len(packets)))
    for skip, colours in packets:
        assert 1 <= len(colours) <= 256
        out += bytes([skip, len(colours) & 0xFF])  # 256 colours are stored as a count of 0
        for r, g, b in colours:
            out += bytes([r, g, b])
    return chunk(COLOR, out)


def run_length(row, at, end, limit):
    n = 1
    while at + n < end and n < limit and row[at + n] == row[at]:
        n += 1
    return n


def brun_line(row):
    """One row as FLI_BRUN packets: positive size = a run, negative size = literal bytes."""
    packets, count, x = bytearray(), 0, 0
    while x < W:
        run = run_length(row, x, W, 127)
        if run >= 3:
            packets += bytes([run, row[x]])
            x += run
        else:
            start = x
            while x < W and x - start < 128 and run_length(row, x, W, 3) < 3:
                x += 1
            packets += bytes([(-(x - start)) & 0xFF]) + bytes(row[start:x])
        count += 1
    return bytes([count]) + packets


def brun_chunk(picture):
    return chunk(BRUN, b"".join(brun_line(picture[y * W:(y + 1) * W]) for y in range(H)))


def lc_line(before, after):
    """One row as FLI_LC packets: a skip, then positive size = literal bytes, negative = a run."""
    packets, count, x, pos = bytearray(), 0, 0, 0
    while True:
        while x < W and before[x] == after[x]:
            x += 1
        if x == W:
            break
        skip = x - pos
        while skip > 255:  # a skip too long for one byte rides on an empty literal packet
            packets += bytes([255, 0])
            count += 1
            skip -= 255
        packets.append(skip)
        run = run_length(after, x, W, 128)
        if run >= 3:
            packets += bytes([(-run) & 0xFF, after[x]])
            x += run
        else:
            start = x
            while x < W and x - start < 127 and before[x] != after[x] and run_length(after, x, W, 3) < 3:
                x += 1
            packets += bytes([x - start]) + bytes(after[start:x])
        pos = x
        count += 1
    assert count <= 255
    return bytes([count]) + packets


def lc_chunk(before, after):
    """FLI_LC taking `before` to `after`, or None when nothing changed."""
    rows = [y for y in range(H) if before[y * W:(y + 1) * W] != after[y * W:(y + 1) * W]]
    if not rows:
        return None
    first, last = rows[0], rows[-1]
    lines = b"".join(lc_line(before[y * W:(y + 1) * W], after[y * W:(y + 1) * W])
                     for y in range(first, last + 1))
    return chunk(LC, struct.pack("<HH", first, last - first + 1) + lines)


def picture_chunk(picture):
    """The whole picture as FLI_BRUN, or FLI_COPY when run-length coding would not save space."""
    brun = brun_chunk(picture)
    return brun if len(brun) < W * H else chunk(COPY, bytes(picture))


def frame(chunks):
    chunks = [c for c in chunks if c is not None]
    body = b"".join(chunks)
    assert len(body) <= LARGEST_BODY, "frame body too large for one block"
    return struct.pack("<IHH8x", len(body) + 16, 0xF1FA, len(chunks)) + body


def fli_file(frames, speed):
    """`frames` holds frames 1..N followed by the ring frame; the header counts N."""
    body = b"".join(frames)
    header = struct.pack("<IHHHHHHH", 128 + len(body), 0xAF11, len(frames) - 1, W, H, 8, 0, speed)
    return header.ljust(128, b"\0") + body


# --- ORBIT.FLI -------------------------------------------------------------------------------

RING_COLOURS = 64  # the cycling ring colours live in entries 16..47 and 56..87; 48..55 are unused
BALL_FIRST, BALL_SHADES = 200, 16  # entries 200..215 shade the ball


def ring_colour(i):
    """Colour i of the ring cycle: a blue-violet wave, 6-bit components."""
    t = 2 * math.pi * i / RING_COLOURS
    return (round(20 + 18 * math.sin(t)), round(8 + 8 * math.sin(t + 2.0)), round(40 + 22 * math.sin(t + 4.0)))


def ring_entry(i):
    return 16 + i if i < 32 else 24 + i


def ring_cycle(step):
    """The ring colours turned by `step`: two packets, the second skipping the unused entries."""
    turned = [ring_colour((i + step) % RING_COLOURS) for i in range(RING_COLOURS)]
    return color_chunk([(16, turned[:32]), (8, turned[32:])])


def orbit_palette():
    pal = [(0, 0, 0)] * 256
    for i in range(RING_COLOURS):
        pal[ring_entry(i)] = ring_colour(i)
    for s in range(BALL_SHADES):  # dark orange to a near-white highlight
        pal[BALL_FIRST + s] = (min(63, 20 + s * 3), min(63, 6 + s * 3 + (s * s) // 8), min(63, s * s // 5))
    return pal


def orbit_background():
    pic = bytearray(W * H)
    for y in range(H):
        for x in range(W):
            d = math.isqrt((x - 160) ** 2 * 4 + (y - 100) ** 2 * 9)  # rings squashed to the screen
            pic[y * W + x] = ring_entry((d // 8) % RING_COLOURS)
    return pic


def draw_ball(pic, cx, cy, radius=14):
    for y in range(max(0, cy - radius), min(H, cy + radius + 1)):
        for x in range(max(0, cx - radius), min(W, cx + radius + 1)):
            if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius:
                light = math.isqrt((x - cx + 5) ** 2 + (y - cy + 5) ** 2)
                pic[y * W + x] = BALL_FIRST + max(0, BALL_SHADES - 1 - light * BALL_SHADES // (2 * radius))


def orbit():
    pal = orbit_palette()
    background = orbit_background()
    frames, pictures = [], []
    steps = 48
    for k in range(steps):
        angle = 2 * math.pi * k / steps
        pic = bytearray(background)
        draw_ball(pic, 160 + round(110 * math.cos(angle)), 100 + round(62 * math.sin(angle)))
        pictures.append(pic)

    first = frame([color_chunk([(0, pal)]), picture_chunk(pictures[0])])
    frames.append(first)
    shown = pictures[0]
    for k in range(1, steps):
        cycle = ring_cycle(k)
        if k == 20:
            frames.append(frame([chunk(BLACK)]))  # a flash: the screen to colour 0
            shown = bytearray(W * H)
        elif k == 21:
            frames.append(frame([cycle, chunk(COPY, bytes(pictures[k]))]))  # the picture back at once
            shown = pictures[k]
        else:
            frames.append(frame([cycle, lc_chunk(shown, pictures[k])]))
            shown = pictures[k]
    for _ in range(3):
        frames.append(frame([]))  # a short hold: frames with no chunks
    frames.append(frame([color_chunk([(0, pal)]), lc_chunk(shown, pictures[0])]))  # ring frame
    return fli_file(frames, speed=3)


# --- PLASMA.FLI ------------------------------------------------------------------------------

def plasma_colour(i):
    t = 2 * math.pi * i / 256
    return (round(31.5 + 31.5 * math.sin(t)), round(31.5 + 31.5 * math.sin(t + 2.094)),
            round(31.5 + 31.5 * math.sin(t + 4.189)))


def plasma_picture():
    pic = bytearray(W * H)
    for y in range(H):
        for x in range(W):
            v = (math.sin(x / 23.0) + math.sin(y / 13.0) + math.sin((x + y) / 31.0) +
                 math.sin(math.hypot(x - 200, y - 60) / 17.0))
            pic[y * W + x] = int((v + 4) * 32) & 0xFF
    return pic


def stripe_card():
    pic = bytearray(W * H)
    for y in range(H):
        for x in range(W):
            pic[y * W + x] = ((x + y // 2) // 20 * 37) & 0xFF
    return pic


def plasma():
    rotations = 20
    pic = plasma_picture()
    palette_at = lambda step: [plasma_colour((i + step * 8) % 256) for i in range(256)]
    frames = [frame([color_chunk([(0, palette_at(0))]), chunk(COPY, bytes(pic))])]
    for k in range(1, rotations):
        p = palette_at(k)
        # All 256 colours in two packets: 0..99, then a skip of 0 and 100..255.
        frames.append(frame([color_chunk([(0, p[:100]), (0, p[100:])])]))
    # A curtain drops over the plasma, 20 rows a frame, drawn as line-compressed deltas.
    shown = pic
    for k in range(1, 6):
        after = bytearray(shown)
        for y in range((k - 1) * 20, k * 20):
            for x in range(W):
                after[y * W + x] = (k * 40 + x // 40) & 0xFF
        frames.append(frame([lc_chunk(shown, after)]))
        shown = after
    card = stripe_card()
    frames.append(frame([brun_chunk(card)]))
    shown = card
    for k in range(1, 6):  # fade the stripes' colours down
        fade = [tuple(c * (6 - k) // 6 for c in plasma_colour(i)) for i in range(256)]
        frames.append(frame([color_chunk([(0, fade)])]))
    frames.append(frame([chunk(BLACK)]))
    frames.append(frame([color_chunk([(0, palette_at(0))]), chunk(COPY, bytes(pic))]))  # ring frame
    return fli_file(frames, speed=6)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    stale = False
    for name, make in (("ORBIT.FLI", orbit), ("PLASMA.FLI", plasma)):
        data = make()
        path = SAMPLES / name
        if args.check:
            if not path.exists() or path.read_bytes() != data:
                print(f"{path} is not what tools/make_fli_samples.py gives", file=sys.stderr)
                stale = True
        else:
            path.write_bytes(data)
            print(f"wrote {path} ({len(data)} bytes)")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
