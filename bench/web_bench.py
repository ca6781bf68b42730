#!/usr/bin/env python3
"""The web page's figures, in Debian's headless Chromium on this machine, against their targets:
transfer size (gzip) of each page's program, the time from navigation to the first screen, the CPU
the page uses while marlview waits for a key, and tamblo's pacing error as the page measures it.
Exits 1 when a target is missed.

usage: web_bench.py SITE   (tools/web.sh bench builds the site and runs this)"""
import functools
import gzip
import http.server
import statistics
import struct
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "web"))
import cdp  # noqa: E402

MAX_TRANSFER_BYTES = 1_500_000
MAX_FIRST_SCREEN_MS = 1000
MAX_IDLE_CPU = 0.02        # share of one core while waiting for a key
MAX_MEAN_PACING_MS = 5.0   # mean lateness of a frame against the FLI's speed
LOADS = 5
TIME_UNIT_S = 256 / 1_193_182  # the player's time unit, 256 timer clocks; a speed unit is 65 of them


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def transfer(site, program):
    files = [site / f"{program}.wasm", site / f"{program}.js", site / "page.js"]
    return sum(len(gzip.compress(f.read_bytes(), 9)) for f in files)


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

    def report(what, value, unit, limit):
        ok = value <= limit
        print(f"{what:<44} {value:>10.2f} {unit:<3} (target <= {limit}) {'ok' if ok else 'MISSED'}")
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
    finally:
        browser.close()
        server.shutdown()
    if missed:
        print("missed: " + ", ".join(missed))
        sys.exit(1)


if __name__ == "__main__":
    main()
