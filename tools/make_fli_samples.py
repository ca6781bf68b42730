#!/usr/bin/env python3
"""Writes the bundled FLI and FLC animations of samples/, with a writer of our own.

    tools/make_fli_samples.py            write samples/ORBIT.FLI, PLASMA.FLI and RIPPLE.FLC
    tools/make_fli_samples.py --check    exit 1 when the files are not what this script gives

The two FLI animations use all five chunk types of FLI, at different speeds:

    ORBIT.FLI   speed 3 (about 42 ms a frame): a ball circling over rings whose colours cycle.
                FLI_BRUN background, FLI_LC for the ball, FLI_COLOR packets with skips for the
                cycling, an FLI_BLACK flash and an FLI_COPY frame that brings the picture back.
    PLASMA.FLI  speed 6 (about 84 ms a frame): a plasma whose whole palette rotates. FLI_COPY
                picture, FLI_COLOR of 256 colours split in two packets, an FLI_LC curtain, an
                FLI_BRUN stripe card and an FLI_BLACK fade-out.

The FLC animation is 640x480, played in a VESA mode, and small:

    RIPPLE.FLC  40 ms a frame: ripples spreading from the middle (COLOR_256 packets turning the
                ring colours, after a BYTE_RUN picture with a postage stamp) under a tile that
                sweeps a figure of eight (DELTA_FLC words). One lap turns the colours round once
                and brings the tile back, so that --loop plays it without a seam.

Each file ends with a ring frame leading from the last picture back to the first, as FLI and FLC
files do. Everything is integer arithmetic or rounded once, so the output is the same on every
host.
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


def brun_line(row, width=W):
    """One row as FLI_BRUN packets after their count: positive size = a run, negative = literal bytes."""
    packets, count, x = bytearray(), 0, 0
    while x < width:
        run = run_length(row, x, width, 127)
        if run >= 3:
            packets += bytes([run, row[x]])
            x += run
        else:
            start = x
            while x < width and x - start < 128 and run_length(row, x, width, 3) < 3:
                x += 1
            packets += bytes([(-(x - start)) & 0xFF]) + bytes(row[start:x])
        count += 1
    return bytes([count & 0xFF]) + packets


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


# --- RIPPLE.FLC ------------------------------------------------------------------------------

FW, FH = 640, 480
COLOR_256, DELTA_FLC, PSTAMP = 4, 7, 18
RIPPLE_COLOURS, RIPPLE_FIRST = 32, 16  # entries 16..47 cycle
TILE, TILE_EDGE, TILE_SIZE = 240, 241, 40
RIPPLE_FRAMES = RIPPLE_COLOURS  # one turn of the colours a lap


def color_256_chunk(packets):
    """packets: (skip, [(r, g, b), ...]), components 0-255."""
    out = bytearray(struct.pack("<H", len(packets)))
    for skip, colours in packets:
        out += bytes([skip, len(colours) & 0xFF])
        for r, g, b in colours:
            out += bytes([r, g, b])
    return chunk(COLOR_256, out)


def ripple_colour(i):
    """Colour i of the ripple cycle: deep to light water, 8-bit components."""
    t = 2 * math.pi * i / RIPPLE_COLOURS
    return (round(30 + 28 * math.sin(t)), round(110 + 60 * math.sin(t + 0.6)), round(190 + 60 * math.sin(t + 0.9)))


def ripple_cycle(step):
    return color_256_chunk([(RIPPLE_FIRST, [ripple_colour((i + RIPPLE_COLOURS - step % RIPPLE_COLOURS) % RIPPLE_COLOURS)
                                            for i in range(RIPPLE_COLOURS)])])


def ripple_palette():
    pal = [(0, 0, 0)] * 256
    for i in range(RIPPLE_COLOURS):
        pal[RIPPLE_FIRST + i] = ripple_colour(i)
    pal[TILE], pal[TILE_EDGE] = (250, 210, 60), (160, 70, 20)
    return color_256_chunk([(0, pal)])


def ripple_background():
    pic = bytearray(FW * FH)
    for y in range(FH):
        for x in range(FW):
            pic[y * FW + x] = RIPPLE_FIRST + (math.isqrt((x - 320) ** 2 + (y - 240) ** 2) // 24) % RIPPLE_COLOURS
    return pic


def tile_at(k):
    """The tile's top-left corner in frame k: a figure of eight round the middle, once a lap."""
    t = 2 * math.pi * k / RIPPLE_FRAMES
    return 300 + round(230 * math.sin(t)), 220 + round(150 * math.sin(2 * t))


def draw_tile(pic, left, top):
    for y in range(top, top + TILE_SIZE):
        edge = y in (top, top + TILE_SIZE - 1)
        row = bytes([TILE_EDGE]) + bytes([TILE_EDGE if edge else TILE]) * (TILE_SIZE - 2) + bytes([TILE_EDGE])
        pic[y * FW + left:y * FW + left + TILE_SIZE] = row


def byte_run_chunk(pic):
    """BYTE_RUN: each line a packet count byte, then FLI_BRUN's packets, the line filled to its width."""
    return chunk(BRUN, b"".join(brun_line(pic[y * FW:(y + 1) * FW], FW) for y in range(FH)))


def delta_flc_line(before, after):
    """One even-width row as DELTA_FLC packets of words: a byte skip, then a positive count of words
    copied or a negative count of one word repeated."""
    packets, count, x, pos = bytearray(), 0, 0, 0
    changed = lambda i: before[i:i + 2] != after[i:i + 2]
    while True:
        while x < FW and not changed(x):
            x += 2
        if x >= FW:
            break
        skip = x - pos
        while skip > 254:
            packets += bytes([254, 0])
            count += 1
            skip -= 254
        packets.append(skip)
        run = 1
        while x + 2 * run < FW and run < 128 and after[x + 2 * run:x + 2 * run + 2] == after[x:x + 2]:
            run += 1
        if run >= 2:
            packets += bytes([(-run) & 0xFF]) + bytes(after[x:x + 2])
            x += 2 * run
        else:
            start = x
            while x < FW and (x - start) // 2 < 127 and changed(x) and after[x + 2:x + 4] != after[x:x + 2]:
                x += 2
            x = max(x, start + 2)
            packets += bytes([(x - start) // 2]) + bytes(after[start:x])
        pos = x
        count += 1
    return count, bytes(packets)


def delta_flc_chunk(before, after):
    """DELTA_FLC taking `before` to `after`: unchanged rows as skip words."""
    out, lines, skipped = bytearray(), 0, 0
    for y in range(FH):
        b, a = before[y * FW:(y + 1) * FW], after[y * FW:(y + 1) * FW]
        if b == a:
            skipped += 1
            continue
        if skipped:
            out += struct.pack("<H", (-skipped) & 0xFFFF)
            skipped = 0
        count, packets = delta_flc_line(b, a)
        out += struct.pack("<H", count) + packets
        lines += 1
    return chunk(DELTA_FLC, struct.pack("<H", lines) + out)


def postage_stamp(pic):
    """A 40x30 picture of the first frame, every 16th pixel, which players pass over."""
    small = bytes(pic[(y * 16) * FW + x * 16] for y in range(30) for x in range(40))
    return chunk(PSTAMP, struct.pack("<HHH", 30, 40, 1) + chunk(COPY, small))


def flc_frame(chunks):
    body = b"".join(chunks)
    return struct.pack("<IHH8x", len(body) + 16, 0xF1FA, len(chunks)) + body


def flc_file(frames, speed_ms):
    """`frames` holds frames 1..N followed by the ring frame; the header counts N and says where
    frames 1 and 2 begin."""
    body = b"".join(frames)
    header = bytearray(struct.pack("<IHHHHHHI", 128 + len(body), 0xAF12, len(frames) - 1, FW, FH, 8, 3, speed_ms))
    header = header.ljust(80, b"\0") + struct.pack("<II", 128, 128 + len(frames[0]))
    return bytes(header.ljust(128, b"\0")) + body


def ripple():
    background = ripple_background()
    pictures = []
    for k in range(RIPPLE_FRAMES):
        pic = bytearray(background)
        draw_tile(pic, *tile_at(k))
        pictures.append(pic)
    frames = [flc_frame([ripple_palette(), postage_stamp(pictures[0]), byte_run_chunk(pictures[0])])]
    for k in range(1, RIPPLE_FRAMES):
        frames.append(flc_frame([ripple_cycle(k), delta_flc_chunk(pictures[k - 1], pictures[k])]))
    frames.append(flc_frame([ripple_palette(), delta_flc_chunk(pictures[-1], pictures[0])]))  # ring frame
    return flc_file(frames, speed_ms=40)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    stale = False
    for name, make in (("ORBIT.FLI", orbit), ("PLASMA.FLI", plasma), ("RIPPLE.FLC", ripple)):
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
