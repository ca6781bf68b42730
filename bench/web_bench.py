#!/usr/bin/env python3
"""The web page's figures, in Debian's headless Chromium on this machine, against their targets:
transfer size (gzip) of each page's program, the time from navigation to the first screen, the CPU
the page uses while marlview waits for a key, marlview's 80x25F playback against the line speed
(how long it takes, and how far ahead of the line the page is: the playback's time over the time
the page was busy), tamblo's pacing error as the page measures it, and marlview on a pack of 2,000
entries dropped on the page: from the drop to its list (the keys that change to its drive and
enter it typed at once), and from Enter on its last entry to the view.
Exits 1 when a target is missed.

usage: web_bench.py SITE   (tools/web.sh bench builds the site and runs this)"""
import functools
import gzip
import http.server
import random
import statistics
import struct
import sys
import tempfile
import threading
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "web"))
import cdp  # noqa: E402

MAX_TRANSFER_BYTES = 1_500_000
MAX_FIRST_SCREEN_MS = 1000
MAX_IDLE_CPU = 0.02        # share of one core while waiting for a key
MAX_MEAN_PACING_MS = 5.0   # mean lateness of a frame against the FLI's speed
MAX_PACK_LIST_MS = 100     # a pack of 2,000 entries from its drop until its list shows
MAX_PACK_VIEW_MS = 100     # Enter on its last entry (100 KB) until the view starts to show
MAX_PLAYBACK_OVER_LINE = 1.1  # 80x25F playback time over the time its bytes take on the line
MIN_AHEAD_OF_LINE = 2.0    # the playback's time over the page's busy time in it
PLAYBACK_BAUD = 28800      # marlview's default line speed
LOADS = 5
TIME_UNIT_S = 256 / 1_193_182  # the player's time unit, 256 timer clocks; a speed unit is 65 of them


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def transfer(site, program):
    files = [site / f"{program}.wasm", site / f"{program}.js", site / "page.js"]
    return sum(len(gzip.compress(f.read_bytes(), 9)) for f in files)


def busy_ansi(size, rng):
    """ANSI art-like bytes (colours and shade blocks), deflating about as real art does."""
    out = bytearray()
    while len(out) < size:
        out += b"\x1b[1;3%dm" % rng.randrange(8) + bytes(0xB0 + rng.randrange(4) for _ in range(70)) + b"\r\n"
    return bytes(out[:size])


def write_pack(path):
    """bench/bench_dos.cpp's pack without its 32 MiB entry: 1,998 entries of 16 KiB in folders of
    100 and, last, a 100 KB one."""
    rng = random.Random(11)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as pack:
        for i in range(1998):
            pack.writestr(f"DIR{i // 100}/entry number {i}.ans", busy_ansi(16384, rng))
        pack.writestr("TYPICAL.ANS", busy_ansi(100000, rng))


def drawn_after(page, keys):
    """Milliseconds from just before `keys` are pressed until the canvas first changed after them
    by more than a cursor blink; returns when the program waits for a key again (a view's
    scroll-in over)."""
    start = page.evaluate("performance.now()")
    for key in keys:
        page.press(key)
    drawn = page.wait_for(f"marlPage.state.drawnMs > {start} && marlPage.state.drawnMs", 30)
    page.wait_for("marlPage.state.waitingForKey", 30)
    return drawn - start


def open_marlview(browser, base):
    page = browser.open_page()
    page.go(base + "index.html?scale=1")
    page.wait_for("typeof marlPage === 'object' && marlPage.state.presents > 0 && marlPage.state.waitingForKey", 10)
    return page


def playback(browser, base):
    """(seconds, busy seconds) of one 80x25F playback of MORE/TILES.ANS, from Enter to its last
    line: the time until the screen stops scrolling (the prompt's running highlight changes less
    than a row), and the time the page's main thread was busy meanwhile."""
    page = open_marlview(browser, base)
    drawn_after(page, ["ArrowDown", "ArrowDown", "Enter"])  # into MORE
    drawn_after(page, ["ArrowDown"] * 4 + ["ArrowRight", "ArrowDown", "ArrowLeft"])  # TILES.ANS, 80x25F
    page.send("Performance.enable")
    busy = metric(page, "TaskDuration")
    start = page.evaluate("performance.now()")
    page.press("Enter")
    # It has ended once the screen stood for half a second (counted as busy time, though the
    # prompt is little work).
    page.wait_for(f"marlPage.state.drawnMs > {start}", 60)
    page.wait_for("performance.now() - marlPage.state.drawnMs > 500", 60)
    ended = page.evaluate("marlPage.state.drawnMs")
    return (ended - start) / 1000, metric(page, "TaskDuration") - busy


def pack_times(browser, base, pack):
    """(list ms, its stages, view ms) of one load. The list: from the pack's drop on the page until
    its list is drawn, less the time the keys wait to be typed: the drop until the program has made
    it drive D:, D in the drive field until that drive's list is drawn, Enter on the pack until its
    list is. The view: Enter on its last entry until the view starts to show."""
    page = open_marlview(browser, base)
    page.drop_files([pack])
    made = page.wait_for("marlPage.state.driveMs !== null && marlPage.state.waitingForKey && "
                         "marlPage.state.driveMs - marlPage.state.droppedMs", 30)
    # Into the drive field first, as a user would before typing the letter: the field's one row is
    # not the list being drawn.
    page.press("ArrowLeft")
    page.wait_for("marlPage.state.waitingForKey", 30)
    changed = drawn_after(page, ["KeyD"])
    entered = drawn_after(page, ["Enter"])
    drawn_after(page, ["End"])
    viewed = drawn_after(page, ["Enter"])
    return made + changed + entered, (made, changed, entered), viewed


def metric(page, name):
    values = page.send("Performance.getMetrics")["metrics"]
    return next(m["value"] for m in values if m["name"] == name)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    site = Path(sys.argv[1]).resolve()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=str(site)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    browser = cdp.Browser()
    missed = []

    def report(what, value, unit, limit, at_least=False):
        ok = value >= limit if at_least else value <= limit
        print(f"{what:<44} {value:>10.2f} {unit:<3} (target {'>=' if at_least else '<='} {limit}) "
              f"{'ok' if ok else 'MISSED'}")
        if not ok:
            missed.append(what)

    try:
        for program in ("marlview", "tamblo"):
            report(f"transfer, {program} (wasm + js + page.js, gzip)", transfer(site, program) / 1e6, "MB",
                   MAX_TRANSFER_BYTES / 1e6)
        firsts = []
        for _ in range(LOADS):
            page = browser.open_page()
            page.go(base + "index.html")
            firsts.append(page.wait_for("typeof marlPage === 'object' && marlPage.state.firstScreenMs", 10) or 1e9)
        report(f"first screen, median of {LOADS} loads", statistics.median(firsts), "ms", MAX_FIRST_SCREEN_MS)

        page.send("Performance.enable")
        time.sleep(1)
        busy, started = metric(page, "TaskDuration"), time.monotonic()
        time.sleep(5)
        idle = (metric(page, "TaskDuration") - busy) / (time.monotonic() - started)
        report("CPU waiting for a key (share of one core)", idle, "", MAX_IDLE_CPU)

        size = (site / "gallery" / "MORE" / "TILES.ANS").stat().st_size
        line_s = size * 10 / PLAYBACK_BAUD
        plays = sorted(playback(browser, base) for _ in range(LOADS))
        played, busy = plays[LOADS // 2]
        print(f"marlview 80x25F MORE/TILES.ANS: {size} bytes, {line_s:.2f} s at {PLAYBACK_BAUD} bit/s, "
              f"played in {played:.2f} s (median of {LOADS}), the page busy {busy:.2f} s of it")
        report("80x25F playback over the line's time", played / line_s, "", MAX_PLAYBACK_OVER_LINE)
        report("80x25F, ahead of the line (played / busy)", played / busy, "x", MIN_AHEAD_OF_LINE, at_least=True)

        fli = (site / "gallery" / "ORBIT.FLI").read_bytes()
        frames, speed = struct.unpack_from("<H", fli, 6)[0], struct.unpack_from("<H", fli, 16)[0]
        period_ms = speed * 65 * TIME_UNIT_S * 1000
        page = browser.open_page()
        page.go(base + "tamblo.html?file=ORBIT.FLI&pause=0")
        page.wait_for("typeof marlPage === 'object' && marlPage.state.ended !== null", 30)
        times = page.evaluate("marlPage.state.frameTimes")
        # Frames that draw nothing new are not presented: each interval spans whole periods.
        errors = [abs((b - a) - round((b - a) / period_ms) * period_ms) for a, b in zip(times, times[1:])]
        print(f"tamblo ORBIT.FLI: {frames} frames, {len(times)} shown, period {period_ms:.2f} ms, "
              f"played in {times[-1] - times[0]:.0f} ms")
        report("pacing error, mean per shown frame", statistics.mean(errors), "ms", MAX_MEAN_PACING_MS)
        print(f"{'pacing error, largest':<44} {max(errors):>10.2f} ms")

        with tempfile.TemporaryDirectory(prefix="marl-web-bench-") as work:
            pack = Path(work) / "PACK.ZIP"
            write_pack(pack)
            print(f"pack of 1,999 deflated entries: {pack.stat().st_size / 1e6:.1f} MB, dropped on the page")
            runs = [pack_times(browser, base, pack) for _ in range(LOADS)]
        made, changed, entered = (statistics.median(r[1][i] for r in runs) for i in range(3))
        print(f"  the drop to drive D: {made:.1f} ms, D to its list {changed:.1f} ms, Enter to the pack's list "
              f"{entered:.1f} ms (medians)")
        report(f"pack dropped, to its list, median of {LOADS}", statistics.median(r[0] for r in runs), "ms",
               MAX_PACK_LIST_MS)
        report(f"its last entry, to its view, median of {LOADS}", statistics.median(r[2] for r in runs), "ms",
               MAX_PACK_VIEW_MS)
    finally:
        browser.close()
        server.shutdown()
    if missed:
        print("missed: " + ", ".join(missed))
        sys.exit(1)


if __name__ == "__main__":
    main()
