#!/usr/bin/env python3
"""The web page in Debian's headless Chromium: what the canvas shows after each key equals, pixel
for pixel at ?scale=1, the snapshot of the same keys in a headless run of the native program. Each
test works in a folder of its own, SITE/../tests/CLASS.TEST, kept when it fails with the pictures
it compared (.ppm).

usage: web_test.py SITE MARLVIEW TAMBLO [unittest options]
SITE is tools/web.sh's build-web/site; MARLVIEW and TAMBLO are the native programs."""
import base64
import functools
import http.server
import re
import shutil
import struct
import subprocess
import sys
import threading
import time
import unittest
import zipfile
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cdp  # noqa: E402

SITE = MARLVIEW = TAMBLO = None
RUNS = None  # each test's own folder is made in here, and kept when the test fails


# --- pictures ---------------------------------------------------------------------------------
def read_png(path):
    """(width, height, RGB bytes) of a non-interlaced PNG as the native host writes them: a palette
    of 1, 2, 4 or 8 bits a pixel, or 8-bit RGB."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    at, packed, width, palette = 8, b"", 0, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            shapes = ((8, 2, 0), (8, 3, 0), (4, 3, 0), (2, 3, 0), (1, 3, 0))
            assert (depth, colour, interlace) in shapes, f"{path}: not RGB or palette"
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            packed += body
        at += 12 + length
    bits = depth * (3 if colour == 2 else 1)
    raw, stride, unit = zlib.decompress(packed), (width * bits + 7) // 8, max(1, bits // 8)
    rows, above = [], bytearray(stride)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = row[x - unit] if x >= unit else 0
            up, corner = above[x], above[x - unit] if x >= unit else 0
            if kind == 1:
                row[x] = (row[x] + left) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + up) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        above = row
        if colour == 2:
            rows.append(bytes(row))
            continue
        per_byte, mask = 8 // depth, (1 << depth) - 1
        indices = row if depth == 8 else bytes((byte >> (8 - depth * (k + 1))) & mask
                                               for byte in row for k in range(per_byte))[:width]
        rows.append(b"".join(palette[3 * i:3 * i + 3] for i in indices[:width]))
    return width, height, b"".join(rows)


def enlarged(picture):
    """A 320x200 mode-13h picture as the 640x400 monitor shows it: each pixel 2x2."""
    width, height, rgb = picture
    out = []
    for y in range(height):
        row = rgb[y * width * 3:(y + 1) * width * 3]
        wide = b"".join(row[x:x + 3] * 2 for x in range(0, len(row), 3))
        out += [wide, wide]
    return width * 2, height * 2, b"".join(out)


def first_difference(a, b, width):
    for i in range(0, min(len(a), len(b)), 3):
        if a[i:i + 3] != b[i:i + 3]:
            return f"pixel ({i // 3 % width}, {i // 3 // width}): {a[i:i + 3].hex()} shown, {b[i:i + 3].hex()} expected"
    return "sizes differ"


# --- the native programs headless -------------------------------------------------------------
# Page key codes and the key script tokens of the same keys.
SCRIPT = {"ArrowUp": "<Up>", "ArrowDown": "<Down>", "ArrowLeft": "<Left>", "ArrowRight": "<Right>",
          "Enter": "<Enter>", "Escape": "<Esc>", "Home": "<Home>", "End": "<End>", "Space": "<Space>",
          "Period": "."}


def script_of(codes):
    return " ".join(SCRIPT.get(c) or c[-1].lower() for c in codes)


def headless_screen(program, arguments, keys, gallery, work):
    """The screen at the end of a headless run in the gallery, as a 640x400 RGB picture; packs show
    as folders there as they do on the page."""
    script, shot = work / "keys.txt", work / "screen.png"
    script.write_text(keys)
    run = subprocess.run([program, "--display=headless", "--drive=C=" + str(gallery),
                          "--keys=" + str(script),
                          "--snapshot=" + str(shot), *arguments], cwd=gallery, capture_output=True, timeout=60)
    assert run.returncode in (0, 124), f"headless run: status {run.returncode}: {run.stderr.decode()}"
    picture = read_png(shot)
    return enlarged(picture) if picture[0] == 320 else picture


# --- the page -----------------------------------------------------------------------------------
class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


# The canvas as base64 RGBA with the phase it shows; null before the first screen or, unless
# `any`, outside the visible blink phase.
CANVAS = """((any) => {
  const s = marlPage.state;
  if ((!s.blinkOn && !any) || s.presents === 0) return null;
  const c = document.getElementById('screen');
  const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let text = '';
  for (let i = 0; i < rgba.length; i += 32768) text += String.fromCharCode(...rgba.subarray(i, i + 32768));
  return { width: c.width, height: c.height, cursor: s.cursorOn, data: btoa(text) };
})(%s)"""

# Watches every screen the page shows for one picture (base64 RGB) in the visible blink phase and
# without the cursor, as a snapshot draws it; marlPage.watch.seen turns true when one was. A screen
# that stands for only a moment (a highlight running along a line) is caught as surely as one that
# stays.
WATCH = """((width, height, expected) => {
  const page = marlPage, canvas = document.getElementById('screen');
  const want = Uint8Array.from(atob(expected), (c) => c.charCodeAt(0));
  const look = () => {
    const s = page.state;
    if (page.watch.seen || s.presents === 0 || !s.blinkOn || s.cursorOn) return;
    if (canvas.width !== width || canvas.height !== height) return;
    const rgba = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    for (let i = 0, j = 0; j < want.length; i += 4, j += 3) {
      if (rgba[i] !== want[j] || rgba[i + 1] !== want[j + 1] || rgba[i + 2] !== want[j + 2]) return;
    }
    page.watch.seen = true;
  };
  if (!page.watch) {
    const show = page.show;
    page.show = (...args) => { show(...args); page.watch.look(); };
  }
  page.watch = { seen: false, look };
  look();
  return true;
})(%d, %d, '%s')"""


def ppm(picture):
    width, height, rgb = picture
    return b"P6 %d %d 255\n" % (width, height) + rgb


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(QuietHandler, directory=str(SITE)))
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = f"http://127.0.0.1:{cls.server.server_address[1]}/"
        cls.browser = cdp.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.shutdown()

    def setUp(self):
        self.work = RUNS / self.id().split(".", 1)[1]
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.gallery = self.work / "gallery"
        shutil.copytree(SITE / "gallery", self.gallery)
        self.page = self.browser.open_page()

    def tearDown(self):
        # A failed test keeps its folder: the pictures it compared, its files and snapshots.
        if getattr(self._outcome, "success", False):
            shutil.rmtree(self.work)
        else:
            print(f"\n{self.id()}: its files are kept in {self.work}", file=sys.stderr)

    def open(self, address):
        self.page.go(self.base + address)
        self.assertTrue(self.page.wait_for("typeof marlPage === 'object' && marlPage.state.presents > 0"),
                        f"{address}: nothing was drawn")

    def canvas(self, cursor, any_phase=False):
        """The canvas as (width, height, RGB) in the visible blink phase, with the BIOS cursor drawn
        or not as `cursor` says; None when it is not in that phase now. `any_phase`: as it is."""
        shot = self.page.evaluate(CANVAS % ("true" if any_phase else "false"))
        if not shot or (shot["cursor"] != cursor and not any_phase):
            return None
        rgba = base64.b64decode(shot["data"])
        rgb = bytearray(len(rgba) // 4 * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rgba[0::4], rgba[1::4], rgba[2::4]
        return shot["width"], shot["height"], bytes(rgb)

    def expect_screen(self, expected, what, timeout=60):
        """Waits until the page shows `expected`: in the visible blink phase and without the cursor,
        as a snapshot draws the screen. On failure both pictures are kept in the test's folder."""
        width, height, rgb = expected
        self.page.evaluate(WATCH % (width, height, base64.b64encode(rgb).decode()))
        if self.page.wait_for("marlPage.watch.seen", timeout):
            return
        shown = self.canvas(cursor=False, any_phase=True)
        self.assertIsNotNone(shown, f"{what}: nothing shown")
        name = re.sub(r"[^A-Za-z0-9]+", "-", what).strip("-")
        (self.work / f"{name}.shown.ppm").write_bytes(ppm(shown))
        (self.work / f"{name}.expected.ppm").write_bytes(ppm(expected))
        self.assertEqual(shown[:2], expected[:2], f"{what}: canvas size")
        self.fail(f"{what}: never shown in {timeout} s; now {first_difference(shown[2], expected[2], expected[0])}")

    def ready(self, timeout=60):
        """Waits until the program can do nothing but wait for a key (no view still scrolling in,
        a drop taken), so that the next key reaches what a headless run gave it to."""
        self.assertTrue(self.page.wait_for("marlPage.state.waitingForKey", timeout),
                        "the program never waited for a key")

    def expect_cursor(self, expected, col, row, what, timeout=60):
        """In its other phase the canvas differs from `expected` only by the BIOS cursor: the
        underline (scan lines 13 and 14) of cell `col`, `row` (0-based) in one colour."""
        deadline, shown = time.monotonic() + timeout, None
        while time.monotonic() < deadline and not shown:
            shown = self.canvas(cursor=True)
            time.sleep(0.02)
        self.assertIsNotNone(shown, f"{what}: the cursor never showed")
        width, _, rgb = shown
        changed, cursor = set(), set()
        for i in range(0, len(rgb), 3):
            if rgb[i:i + 3] != expected[2][i:i + 3]:
                changed.add((i // 3 % width, i // 3 // width))
        for y in (row * 16 + 13, row * 16 + 14):
            cursor |= {(x, y) for x in range(col * 8, col * 8 + 8)}
        self.assertTrue(changed <= cursor and changed, f"{what}: {len(changed - cursor)} pixels outside the cursor")
        colours = {rgb[(y * width + x) * 3:(y * width + x) * 3 + 3] for x, y in cursor}
        self.assertEqual(len(colours), 1, f"{what}: the cursor is not in one colour")

    def type(self, codes):
        for code in codes:
            self.page.press(code)

    def follow(self, steps, arguments=(), typed=()):
        """Types each step's keys on the page and compares the canvas after it with the headless
        run of every key so far (after `typed`, already typed), with the same `arguments`. A step
        (keys, what, BUSY) leaves the program taking keys while it is busy (the prompt's running
        highlight): the next keys go at once. After any other step they wait for the program to
        wait for a key, as a view's scroll-in would take a key that came during its last step."""
        typed, busy = list(typed), False
        for codes, what, *after in steps:
            if codes:
                if not busy:
                    self.ready()
                self.type(codes)
            typed += codes
            self.expect_screen(headless_screen(MARLVIEW, list(arguments), script_of(typed), self.gallery, self.work),
                               what)
            busy = after == [BUSY]
        return typed

    def ended(self, timeout=60):
        """Whether the program ends within `timeout` seconds."""
        return self.page.wait_for("marlPage.state.ended !== null", timeout) is True


SIZE = "[document.getElementById('screen').width, document.getElementById('screen').height]"
BUSY = "busy"


class MarlviewPage(PageTest):
    def test_browse_view_in_three_modes_and_quit_as_headless(self):
        self.open("index.html?scale=1")
        start = self.page.evaluate("marlPage.state.firstScreenMs")
        print(f"\nfirst screen {start:.0f} ms after the navigation began", file=sys.stderr)
        steps = [
            ([], "the browser on the gallery"),
            (["ArrowDown", "ArrowDown", "Enter"], "MORE entered"),
            (["ArrowDown", "ArrowDown", "ArrowDown", "ArrowDown"], "the highlight on TILES.ANS"),
            (["Enter"], "TILES.ANS viewed in 80x25"),
            (["Escape"], "back in the list"),
            (["ArrowRight", "ArrowDown", "ArrowLeft", "Enter"], "TILES.ANS viewed in 80x25F", BUSY),
            (["Escape"], "back from 80x25F"),
            (["ArrowRight", "ArrowDown", "ArrowLeft", "Enter"], "TILES.ANS viewed in 320x200"),
            (["Escape"], "back from 320x200"),
            (["Escape"], "the goodbye screen"),
        ]
        typed = self.follow(steps[:-1])
        self.ready()
        self.type(steps[-1][0])
        self.assertTrue(self.ended(), "marlview did not end after the goodbye screen")
        # The page keeps the last screen with the cursor where the program left it: at the start of
        # line 24, under the goodbye text.
        expected = headless_screen(MARLVIEW, [], script_of(typed + steps[-1][0]), self.gallery, self.work)
        self.expect_cursor(expected, 0, 23, steps[-1][1])
        self.assertEqual(self.page.evaluate("marlPage.state.ended"), 0)
        self.assertIn("has ended", self.page.evaluate("document.getElementById('status').textContent"))

    def test_place_in_the_address_starts_there_as_marlview_place(self):
        # A file is shown at once, a folder or a pack is where the browser starts, a file inside a
        # pack is shown from it: as `marlview PLACE` does natively.
        for place, what in [("NEON.ANS", "a gallery file shown at once"), ("MORE", "the browser in MORE"),
                            ("THESCENE/HARBOUR.XB", "an XBin piece in its own font and colours"),
                            ("THESCENE/HARBOUR.TND", "a TundraDraw piece in its colours fitted to the DAC"),
                            ("THEPACK.ZIP", "the browser inside the pack"),
                            ("THEPACK.ZIP/MORE/TILES.ANS", "a file of the pack shown at once")]:
            with self.subTest(place=place):
                self.open("index.html?scale=1&file=" + place)
                self.expect_screen(headless_screen(MARLVIEW, ["--", place], "", self.gallery, self.work), what)
        self.open("index.html?scale=1&file=NEON.ANS")
        self.assertEqual(self.page.wait_for("document.title === 'marlview - NEON.ANS' && document.title"),
                         "marlview - NEON.ANS")

    def test_columns_in_the_address_is_marlview_columns(self):
        # ?columns=auto: the gallery's 160-column piece wraps at its SAUCE width, and Right pans it.
        self.open("index.html?scale=1&columns=auto&file=MORE/VISTA.ANS")
        arguments = ["--columns=auto", "--", "MORE/VISTA.ANS"]
        self.expect_screen(headless_screen(MARLVIEW, arguments, "", self.gallery, self.work),
                           "the wide piece's first 80 columns")
        self.ready()
        self.type(["ArrowRight"])
        self.expect_screen(headless_screen(MARLVIEW, arguments, "<wait 5000> <Right>", self.gallery, self.work),
                           "the wide piece 8 columns on")
        self.assertIn("[columns 9-88 of 160]", self.page.evaluate("document.title"))

    def test_fifty_rows_and_code_pages_in_debians_fonts_as_headless(self):
        # TOWER.ANS asks SAUCE for the 8x8 font: 50 rows drawn in Debian's 8x8 font, and 25 rows
        # again in the browser after Escape.
        self.open("index.html?scale=1&file=TOWER.ANS")
        self.follow([([], "TOWER.ANS in 50 rows by its SAUCE font"), (["Escape"], "the browser after Escape")],
                    ["--", "TOWER.ANS"])
        # ?font= asks for 50 rows or a code page's font; SNOW.ANS's SAUCE asks for code page 866's.
        # Each piece has characters whose glyphs differ from the VGA font's.
        for address, arguments, what in [
                ("font=80x50&file=MORE/TILES.ANS", ["--font=80x50", "--", "MORE/TILES.ANS"], "?font=80x50"),
                ("font=cp850&file=SKYLINE.ANS", ["--font=cp850", "--", "SKYLINE.ANS"], "?font=cp850"),
                ("file=SNOW.ANS", ["--", "SNOW.ANS"], "the Cyrillic of SAUCE's IBM VGA 866")]:
            with self.subTest(what):
                self.open("index.html?scale=1&" + address)
                self.expect_screen(headless_screen(MARLVIEW, arguments, "", self.gallery, self.work), what)

    def test_gallery_pack_is_a_folder_and_its_files_are_viewed(self):
        self.open("index.html?scale=1")
        self.follow([
            # The gallery's last entries: THEPACK.ZIP, THESCENE, TOPAZ.ASC, TOWER.ANS, WELCOME.ANS.
            (["End", "ArrowUp", "ArrowUp", "ArrowUp", "ArrowUp"], "the highlight on THEPACK.ZIP, a folder"),
            (["Enter"], "THEPACK.ZIP entered"),
            (["End", "Enter"], "SKYLINE.ANS of the pack viewed"),
            (["Escape"], "back in the pack"),
            (["ArrowUp", "Enter"], "MORE of the pack entered"),
            (["End", "Enter"], "TILES.ANS of the pack's MORE viewed"),
            (["Escape", "Home", "ArrowDown", "Enter", "Home", "ArrowDown", "Enter"], "out of the pack again"),
        ])

    def test_file_not_in_the_gallery_leaves_the_browser(self):
        self.open("index.html?scale=1&file=..%2F..%2Fetc%2Fpasswd")
        self.expect_screen(headless_screen(MARLVIEW, [], "", self.gallery, self.work), "the browser")
        self.assertIn("No file", self.page.evaluate("document.getElementById('status').textContent"))

    def test_picked_file_is_a_new_drive_and_is_viewed(self):
        self.open("index.html?scale=1")
        mine = self.work / "mine"
        mine.mkdir()
        (mine / "PICKED.ANS").write_bytes(b"\x1b[1;31mpicked\x1b[0m from the \x1b[44mdisk\x1b[0m\r\n")
        self.page.pick_files("#pick-files", [mine / "PICKED.ANS"])
        self.assertTrue(self.page.wait_for("marlPage.state.drives.length === 1"), "no drive for the picked file")
        self.assertEqual(self.page.evaluate("marlPage.state.drives[0]"), "D")
        # To the drive field (Left from the list), D, then the file.
        self.ready()
        self.type(["ArrowLeft", "KeyD"])
        self.expect_screen(headless_screen(MARLVIEW, ["--drive=D=" + str(mine)], "<Left> d", self.gallery, self.work),
                           "drive D: listed")
        self.type(["Enter"])
        self.expect_screen(headless_screen(MARLVIEW, ["--drive=D=" + str(mine)], "<Left> d <Enter>", self.gallery,
                                           self.work), "PICKED.ANS viewed")

    def test_picked_pack_and_picked_folder_are_drives_as_headless(self):
        self.open("index.html?scale=1")
        picked = self.work / "picked"
        (picked / "FOLDER" / "IN").mkdir(parents=True)
        (picked / "FOLDER" / "IN" / "THERE.ANS").write_bytes(b"\x1b[1;36mpicked with its folder\x1b[0m\r\n")
        with zipfile.ZipFile(picked / "PICKED.ZIP", "w", zipfile.ZIP_DEFLATED) as pack:
            pack.writestr("ONE.ANS", b"\x1b[1;31mone of a picked pack\x1b[0m\r\n" * 20)
        self.page.pick_files("#pick-files", [picked / "PICKED.ZIP"])
        self.assertTrue(self.page.wait_for("marlPage.state.drives.length === 1"), "no drive for the picked pack")
        # A folder picked as a whole: its files come with their paths below it.
        self.page.pick_files("#pick-folder", [picked / "FOLDER"])
        self.assertTrue(self.page.wait_for("marlPage.state.drives.length === 2"), "no drive for the picked folder")
        self.assertEqual(self.page.evaluate("Module.FS.readdir('/drop/2/FOLDER/IN')"), [".", "..", "THERE.ANS"])
        self.ready()
        pack_only, folder_only = self.work / "pack-only", self.work / "folder-only"
        pack_only.mkdir()
        shutil.copy(picked / "PICKED.ZIP", pack_only)
        folder_only.mkdir()
        shutil.copytree(picked / "FOLDER", folder_only / "FOLDER")
        drives = ["--drive=D=" + str(pack_only), "--drive=E=" + str(folder_only)]
        self.follow([
            (["ArrowLeft", "KeyD", "Enter"], "PICKED.ZIP entered"),
            (["End", "Enter"], "ONE.ANS of the picked pack viewed"),
            (["Escape", "ArrowLeft", "KeyE", "Enter", "End", "Enter"], "FOLDER/IN on E: entered"),
            (["End", "Enter"], "THERE.ANS viewed"),
        ], drives)

    def test_names_in_a_dropped_pack_as_native(self):
        # The page's libarchive has no iconv: names stored as code page 437 (no UTF-8 flag) and as
        # UTF-8 must still come out as the native build reads them. Two names that share their
        # 8.3 form get ~1 and ~2 in the order of their UTF-8 names, so a name read wrongly shows
        # the other file's text under ~1.
        self.open("index.html?scale=1")
        mine = self.work / "mine"
        mine.mkdir()
        with zipfile.ZipFile(mine / "NAMES.ZIP", "w", zipfile.ZIP_DEFLATED) as pack:
            pack.writestr("CAF#.ANS", b"\x1b[33mE acute, stored as code page 437\x1b[0m\r\n")  # made 0x90 below
            pack.writestr("CAF\u00c0.ANS", b"\x1b[32mA grave, stored as UTF-8\x1b[0m\r\n")  # zipfile flags it
            pack.writestr("\u017b\u00d3\u0141W/IN.ANS", b"\x1b[36min a folder named in UTF-8\x1b[0m\r\n")
        raw = (mine / "NAMES.ZIP").read_bytes()
        self.assertEqual(raw.count(b"CAF#.ANS"), 2)  # the local header and the central directory
        (mine / "NAMES.ZIP").write_bytes(raw.replace(b"CAF#.ANS", b"CAF\x90.ANS"))
        self.page.drop_files([mine / "NAMES.ZIP"])
        self.assertTrue(self.page.wait_for("marlPage.state.drives.length === 1"), "no drive for the drop")
        self.ready()
        self.follow([
            (["ArrowLeft", "KeyD", "Enter"], "NAMES.ZIP entered, its names listed"),
            (["ArrowDown", "ArrowDown", "Enter"], "CAF~1.ANS viewed"),
            (["Escape", "ArrowDown", "Enter"], "CAF~2.ANS viewed"),
            (["Escape", "End", "Enter", "End", "Enter"], "the file in the UTF-8-named folder viewed"),
        ], ["--drive=D=" + str(mine)])

    def test_dropped_pack_folder_and_file_are_one_drive_browsed_as_headless(self):
        self.open("index.html?scale=1")
        mine = self.work / "mine"
        (mine / "MYFOLDER" / "NESTED").mkdir(parents=True)
        (mine / "LOOSE.ANS").write_bytes(b"\x1b[1;33mloose\x1b[0m file\r\n")
        (mine / "MYFOLDER" / "INNER.ANS").write_bytes(b"\x1b[36minner\x1b[0m\r\n" * 30)
        (mine / "MYFOLDER" / "NESTED" / "LOW.ANS").write_bytes(b"\x1b[1;35mlow down\x1b[0m\r\n")
        with zipfile.ZipFile(mine / "ART.ZIP", "w", zipfile.ZIP_DEFLATED) as pack:
            pack.writestr("HELLO.ANS", b"\x1b[1;32mhello from a dropped pack\x1b[0m\r\n" * 40)
            pack.writestr("SUB/DEEP.ANS", b"\x1b[41mdeep\x1b[0m\r\n")
        # One real drop of three items: a pack, a folder (read through its directory entry) and a file.
        self.page.drop_files([mine / "ART.ZIP", mine / "MYFOLDER", mine / "LOOSE.ANS"])
        self.assertTrue(self.page.wait_for("marlPage.state.drives.length === 1"), "no drive for the drop")
        tree = """(() => { const FS = Module.FS, out = [];
          const walk = (dir) => { for (const name of FS.readdir(dir).filter((n) => n !== '.' && n !== '..').sort()) {
            const path = dir + '/' + name;
            if (FS.isDir(FS.stat(path).mode)) walk(path); else out.push(path.slice(8) + ' ' + FS.stat(path).size);
          } };
          walk('/drop/1'); return out; })()"""
        self.assertEqual(self.page.evaluate(tree),
                         sorted(f"{p.relative_to(mine)} {p.stat().st_size}" for p in mine.rglob("*") if p.is_file()))
        self.ready()
        drive = ["--drive=D=" + str(mine)]
        self.follow([
            (["ArrowLeft", "KeyD"], "drive D: listed, the pack as a folder"),
            (["Enter"], "ART.ZIP entered"),
            (["End", "ArrowUp", "Enter"], "HELLO.ANS of the dropped pack viewed"),
            (["Escape", "End", "Enter"], "SUB of the pack entered"),
            (["End", "Enter"], "DEEP.ANS viewed"),
        ], drive)

    def test_dropped_folder_alone_is_a_drive_with_its_tree(self):
        self.open("index.html?scale=1")
        mine = self.work / "mine"
        (mine / "ONLY" / "DOWN").mkdir(parents=True)
        (mine / "ONLY" / "DOWN" / "FOUND.ANS").write_bytes(b"\x1b[1;34mfound\x1b[0m in a folder\r\n")
        self.page.drop_files([mine / "ONLY"])
        self.assertTrue(self.page.wait_for("marlPage.state.drives.length === 1"), "no drive for the folder")
        self.assertEqual(self.page.evaluate("Module.FS.readdir('/drop/1/ONLY/DOWN')"), [".", "..", "FOUND.ANS"])
        self.ready()
        self.follow([
            (["ArrowLeft", "KeyD", "Enter"], "ONLY entered"),
            (["End", "Enter"], "DOWN entered"),
            (["End", "Enter"], "FOUND.ANS viewed"),
        ], ["--drive=D=" + str(mine)])

    def test_dropped_files_are_the_next_drives_and_unsafe_names_are_left_out(self):
        # Names a real drop from this system cannot carry ("..", control characters) come through
        # a drop event made in the page.
        self.open("index.html?scale=1")
        drop = """((names) => {
          const files = new DataTransfer();
          for (const name of names) files.items.add(new File(['\\x1b[32mdropped\\r\\n'], name));
          document.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true }));
        })(%s)"""
        self.page.evaluate(drop % '["DROP.ANS", "..", "a\\u0001b"]')
        self.assertTrue(self.page.wait_for("marlPage.state.drives.length === 1"), "no drive for the dropped file")
        self.assertEqual(self.page.evaluate("Module.FS.readdir('/drop/1')"), [".", "..", "DROP.ANS"])
        status = "document.getElementById('status').textContent"
        self.assertIn("Left out: 2 with a name a drive cannot hold.", self.page.evaluate(status))
        self.page.evaluate(drop % '["SECOND.ANS"]')
        self.assertTrue(self.page.wait_for("marlPage.state.drives.length === 2"), "no drive for the second drop")
        mine = self.work / "mine"
        mine.mkdir()
        (mine / "SECOND.ANS").write_bytes(b"\x1b[32mdropped\r\n")
        self.ready()
        self.type(["ArrowLeft", "KeyE", "Enter"])
        self.expect_screen(headless_screen(MARLVIEW, ["--drive=E=" + str(mine)], "<Left> e <Enter>", self.gallery,
                                           self.work), "SECOND.ANS on E: viewed")

    def test_a_drop_past_its_limit_says_what_it_left_out(self):
        self.open("index.html?scale=1")
        self.page.evaluate("""(() => {
          const files = new DataTransfer();
          for (let i = 0; i < 4099; i++) files.items.add(new File(['x'], 'F' + i + '.TXT'));
          document.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true }));
        })()""")
        self.assertTrue(self.page.wait_for("marlPage.state.drives.length === 1"), "no drive for the drop")
        self.assertEqual(len(self.page.evaluate("Module.FS.readdir('/drop/1')")), 4096 + 2)
        self.assertIn("Left out: 3 past the limit of 4096 files or 64 MiB a drop.",
                      self.page.evaluate("document.getElementById('status').textContent"))

    def test_keys_stay_on_the_page(self):
        self.open("index.html?scale=1")
        self.type(["ArrowDown", "PageDown", "Space", "Tab"])
        self.assertEqual(self.page.evaluate("[window.scrollY, document.activeElement.id]"), [0, "screen"])

    def test_scale_and_aspect_size_the_canvas(self):
        self.open("index.html?scale=2&aspect=1")
        self.assertEqual(self.page.evaluate(SIZE), [1280, 960])
        self.open("index.html?scale=3")
        self.assertEqual(self.page.evaluate(SIZE), [1920, 1200])
        # No scale given: the largest whole one that fits the window above the page's controls,
        # again when the window changes.
        self.window(1400, 1000)
        self.open("index.html")
        self.assertEqual(self.page.evaluate(SIZE), [1280, 800])
        self.window(1400, 700)
        self.assertEqual(self.page.wait_for(f"{SIZE}[0] === 640 && {SIZE}"), [640, 400])

    def window(self, width, height):
        self.page.send("Emulation.setDeviceMetricsOverride",
                       {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})


class TambloPage(PageTest):
    def test_last_frame_as_headless_and_a_key_ends_the_pause(self):
        frames = self.work / "frames"
        dump = subprocess.run([TAMBLO, "--dump-frames=" + str(frames), "ORBIT.FLI", "0"], cwd=self.gallery,
                              capture_output=True, timeout=60)
        self.assertEqual(dump.returncode, 0, dump.stderr.decode())
        last = enlarged(read_png(sorted(frames.glob("*.png"))[-1]))
        self.open("tamblo.html?scale=1&file=ORBIT.FLI&pause=30")
        self.expect_screen(last, "ORBIT.FLI's last frame")
        self.assertEqual(self.page.evaluate("document.title"), "tamblo - ORBIT.FLI")
        pacing = self.page.evaluate("marlPage.state.frameTimes")
        print(f"\n{len(pacing)} frames shown in {pacing[-1] - pacing[0]:.0f} ms", file=sys.stderr)
        # Keys typed before the pause begins are dropped by it, and the page cannot see it begin:
        # a key goes now and then until the program ends, long before its 30 s are over.
        shown = time.monotonic()
        self.type(["Space"])
        while not self.ended(timeout=1) and time.monotonic() - shown < 15:
            self.type(["Space"])
        self.assertEqual(self.page.evaluate("marlPage.state.ended"), 0, "the pause did not end on a key")
        self.assertLess(time.monotonic() - shown, 15)

    def last_dumped_frame(self, path):
        frames = self.work / "frames"
        shutil.rmtree(frames, ignore_errors=True)
        dump = subprocess.run([TAMBLO, "--dump-frames=" + str(frames), path.name, "0"], cwd=path.parent,
                              capture_output=True, timeout=60)
        self.assertEqual(dump.returncode, 0, dump.stderr.decode())
        return read_png(sorted(frames.glob("*.png"))[-1])

    def test_a_dropped_flc_plays_in_its_vesa_mode(self):
        # Dropped on a page that plays nothing: the page loads again to play it, at its own size.
        mine = self.work / "mine"
        mine.mkdir()
        shutil.copy(self.gallery / "RIPPLE.FLC", mine / "my ripple.flc")
        last = self.last_dumped_frame(mine / "my ripple.flc")
        self.assertEqual(last[:2], (640, 480))
        self.open("tamblo.html?scale=1&pause=30")
        self.page.drop_files([mine / "my ripple.flc"])
        self.assertTrue(self.page.wait_for("location.search.includes('opened=') && typeof marlPage === 'object' && "
                                           "marlPage.state.presents > 0", 20), "the dropped file was not played")
        self.expect_screen(last, "the dropped FLC's last frame", timeout=20)
        self.assertEqual(self.page.evaluate(SIZE), [640, 480])
        self.assertEqual(self.page.evaluate("document.title"), "tamblo - my ripple.flc")

    def test_a_picked_fli_plays_in_mode_13h(self):
        shutil.copy(self.gallery / "PLASMA.FLI", self.work / "PICKED.FLI")
        last = enlarged(self.last_dumped_frame(self.work / "PICKED.FLI"))
        self.open("tamblo.html?scale=1&file=ORBIT.FLI&pause=30")
        self.page.pick_files("#pick-animation", [self.work / "PICKED.FLI"])
        self.assertTrue(self.page.wait_for("location.search.includes('opened=PICKED.FLI') && "
                                           "typeof marlPage === 'object' && marlPage.state.presents > 0", 20))
        self.expect_screen(last, "the picked FLI's last frame", timeout=20)
        self.assertEqual(self.page.evaluate(SIZE), [640, 400])


def main():
    global SITE, MARLVIEW, TAMBLO, RUNS
    if len(sys.argv) < 4:
        sys.exit(next(line for line in __doc__.splitlines() if line.startswith("usage:")))
    SITE, MARLVIEW, TAMBLO = (Path(a).resolve() for a in sys.argv[1:4])
    RUNS = SITE.parent / "tests"
    shutil.rmtree(RUNS, ignore_errors=True)
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)


if __name__ == "__main__":
    main()
