#!/usr/bin/env python3
"""A gallery (marlview --gallery=DIR/) in Debian's headless Chromium: made from the corpus, the
samples' pack and small fixtures, with the web page copied into DIR/viewer/ by --gallery-viewer, served from
127.0.0.1, and opened from file:// as well.

usage: gallery_test.py SITE MARLVIEW CORPUS [unittest options]
SITE is tools/web.sh's build-web/site, MARLVIEW the native program, CORPUS the corpus folder."""
import functools
import http.server
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.error
import urllib.parse
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import cdp  # noqa: E402
import web_test  # noqa: E402

SITE = MARLVIEW = CORPUS = None
ROOT = Path(__file__).resolve().parents[2]

# The SAUCE record after a piece's bytes: 1Ah, then the 128-byte record (character, ANSi, 80x25).
def sauce(title, author, group, date):
    def field(text, size):
        return text[:size].ljust(size, b" ")
    return (b"\x1a" + b"SAUCE00" + field(title, 35) + field(author, 20) + field(group, 20) + field(date, 8) +
            (0).to_bytes(4, "little") + bytes([1, 1]) + (80).to_bytes(2, "little") + (25).to_bytes(2, "little") +
            bytes(4) + bytes([0, 0]) + field(b"IBM VGA", 22))


HOSTILE_FOLDER = "<img src=x onerror=\"window.hacked=1\">'\x01"
HOSTILE_TITLE = b"<script>window.hacked=2</script>\"'\x07"

LINKS = """[...document.querySelectorAll('a[href], img[src], link[href], script[src]')]
  .map((e) => e.href || e.src)"""


class GalleryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="marl-gallery-"))
        signed, hostile = cls.work / "in" / "signed", cls.work / "in" / HOSTILE_FOLDER
        signed.mkdir(parents=True)
        hostile.mkdir(parents=True)
        (signed / "SIGNED.ANS").write_bytes(b"\x1b[1;33;44mHarbour\r\n\x1b[0;36mlights\r\n" +
                                            sauce(b"Harbour Lights", b"Marl", b"Ours", b"19960412"))
        (signed / "PLAIN.ANS").write_bytes(b"\x1b[35mno record here\r\n")
        (hostile / "TITLE.ANS").write_bytes(b"\x1b[31mhostile\r\n" + sauce(HOSTILE_TITLE, b"x\"<b>", b"", b""))
        cls.site = cls.work / "site"
        made = subprocess.run([str(MARLVIEW), f"--gallery={cls.site}/", f"--gallery-viewer={SITE}", str(CORPUS),
                               str(signed), str(hostile),
                               str(ROOT / "samples" / "THEPACK.ZIP")], capture_output=True, timeout=120)
        assert made.returncode == 0, made.stderr.decode()
        cls.server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(web_test.QuietHandler, directory=str(cls.site)))
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = f"http://127.0.0.1:{cls.server.server_address[1]}/"
        cls.browser = cdp.Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.server.shutdown()
        shutil.rmtree(cls.work)

    def setUp(self):
        self.page = self.browser.open_page()
        self.scratch = Path(tempfile.mkdtemp(prefix="marl-gallery-run-", dir=self.work))

    def open(self, address):
        self.page.go(address)
        self.assertTrue(self.page.wait_for("document.readyState === 'complete' && !!document.querySelector('h1')"),
                        f"{address} did not load")

    def pages(self):
        self.open(self.base + "index.html")
        return [self.base + "index.html"] + self.page.evaluate(
            "[...document.querySelectorAll('#pages a')].map((a) => a.href)")

    def test_every_link_and_image_resolves_served_and_from_files(self):
        pages = self.pages()
        self.assertEqual(len(pages), 5, "the index and a page for each pack and folder given")
        checked = set()
        for page in pages:
            self.open(page)
            for link in self.page.evaluate(LINKS):
                self.assertTrue(link.startswith(self.base), f"{page}: {link} leaves the site")
                target = urllib.parse.urlsplit(link)
                plain = target._replace(query="", fragment="").geturl()
                targets = [plain]
                query = urllib.parse.parse_qs(target.query)
                if "url" in query:  # the live viewer reads this file of the site
                    targets.append(urllib.parse.urljoin(plain, query["url"][0]))
                for address in targets:
                    if address in checked:
                        continue
                    checked.add(address)
                    with urllib.request.urlopen(address) as reply:
                        self.assertEqual(reply.status, 200, f"{page}: {address}")
        for address in ["THEPACK.ZIP/pack/THEPACK.ZIP", "THEPACK.ZIP/thumb/MORE/TILES.ANS.png",
                        "signed/png/SIGNED.ANS.png", "signed/art/SIGNED.ANS", "corpus/thumb/ELM.ANS.png",
                        "viewer/index.html", "gallery.js", "gallery.css"]:
            self.assertIn(self.base + address, checked)
        # From file://, every address is a file beside the page.
        prefix = self.site.as_uri() + "/"
        for page in pages:
            self.open(prefix + page[len(self.base):])
            for link in self.page.evaluate(LINKS):
                self.assertTrue(link.startswith(prefix), f"{page}: {link} leaves the site's folder")
                path = urllib.parse.unquote(urllib.parse.urlsplit(link).path)
                self.assertTrue(Path(path).is_file(), f"{page}: {link}")

    def test_a_tile_shows_its_sauce_fields_and_a_piece_without_one_its_name(self):
        self.open(self.base + "signed.html")
        tiles = self.page.evaluate("""[...document.querySelectorAll('.tile')].map((t) => ({
          fields: [...t.querySelectorAll('.fields span')].map((s) => [s.className, s.textContent]),
          alt: t.querySelector('img').alt }))""")
        self.assertIn({"fields": [["title", "Harbour Lights"], ["author", "Marl"], ["group", "Ours"],
                                  ["date", "1996-04-12"], ["name", "SIGNED.ANS"]],
                       "alt": "Harbour Lights by Marl (Ours)"}, tiles)
        self.assertIn({"fields": [["title", "PLAIN.ANS"]], "alt": "PLAIN.ANS"}, tiles)
        # The thumbnails load: 160 pixels wide.
        self.assertTrue(self.page.wait_for(
            "[...document.images].every((i) => i.complete && i.naturalWidth === 160)"))

    def visible(self):
        return self.page.evaluate("[...document.querySelectorAll('.tile')].filter((t) => !t.hidden)"
                                  ".map((t) => t.dataset.filter)")

    def test_the_filter_narrows_the_grid_by_name_author_or_group(self):
        self.open(self.base + "corpus.html")
        everything = self.visible()
        self.page.evaluate("document.getElementById('filter').focus()")
        for words in ["elm", "cia", "skin dezign"]:
            with self.subTest(words=words):
                self.page.evaluate("(() => { const f = document.getElementById('filter'); f.value = '';"
                                   " f.dispatchEvent(new Event('input')); })()")
                self.page.send("Input.insertText", {"text": words})
                shown = self.visible()
                self.assertTrue(0 < len(shown) < len(everything), f"{words}: {len(shown)} of {len(everything)}")
                for text in shown:
                    self.assertTrue(all(w in text for w in words.split()), text)
        self.page.press("Escape")
        self.assertEqual(len(self.visible()), len(everything))

    def test_arrow_keys_move_between_tiles_by_column_and_row(self):
        self.open(self.base + "corpus.html")
        focused = "[...document.querySelectorAll('.tile')].findIndex((t) => t.contains(document.activeElement))"
        across = self.page.evaluate("""(() => { const t = [...document.querySelectorAll('.tile')];
          return t.findIndex((x) => x.offsetTop !== t[0].offsetTop); })()""")
        self.assertGreater(across, 1)
        for key, expected in [("ArrowRight", 0), ("ArrowRight", 1), ("ArrowDown", 1 + across), ("ArrowLeft", across),
                              ("ArrowUp", 0)]:
            self.page.press(key)
            self.assertEqual(self.page.evaluate(focused), expected, key)

    def live(self, page, name):
        self.open(self.base + page)
        return self.page.evaluate(f"""[...document.querySelectorAll('.tile')]
          .find((t) => t.querySelector('.name, .title:only-child') &&
                       [...t.querySelectorAll('span')].some((s) => s.textContent === {name!r}))
          .querySelector('a.live').href""")

    def test_the_live_viewer_from_a_tile_shows_the_piece_as_a_headless_run(self):
        cases = [("THEPACK.ZIP.html", "MORE/TILES.ANS", self.site / "THEPACK.ZIP" / "pack",
                  ["--", "THEPACK.ZIP/MORE/TILES.ANS"]),
                 ("signed.html", "SIGNED.ANS", self.site / "signed" / "art", ["--", "SIGNED.ANS"]),
                 ("corpus.html", "ELM.ANS", self.site / "corpus" / "art", ["--", "ELM.ANS"])]
        for page, name, folder, place in cases:
            with self.subTest(piece=name):
                viewer = self.live(page, name)
                self.page.go(viewer + "&scale=1")
                self.assertTrue(self.page.wait_for("typeof marlPage === 'object' && marlPage.state.presents > 0"))
                expected = web_test.headless_screen(MARLVIEW, place, "", folder, self.scratch)
                checker = web_test.PageTest("run")
                checker.page = self.page
                checker.id = self.id
                checker.expect_screen(expected, f"{name} in the live viewer", timeout=20)

    def test_a_wide_piece_drawn_at_its_sauce_width_opens_so_in_the_live_viewer(self):
        # A gallery of --columns=auto beside the other: its 160-column piece's tile opens the
        # viewer at that width, not wrapped at 80.
        wide = self.site / "wide"
        made = subprocess.run([str(MARLVIEW), f"--gallery={wide}/", f"--gallery-viewer={SITE}", "--columns=auto",
                               str(ROOT / "samples" / "MORE")], capture_output=True, timeout=120)
        self.assertEqual(made.returncode, 0, made.stderr.decode())
        viewer = self.live("wide/MORE.html", "VISTA.ANS")
        self.assertIn("&columns=auto", viewer)
        self.page.go(viewer + "&scale=1")
        self.assertTrue(self.page.wait_for("typeof marlPage === 'object' && marlPage.state.presents > 0"))
        expected = web_test.headless_screen(MARLVIEW, ["--columns=auto", "--", "VISTA.ANS"], "",
                                            wide / "MORE" / "art", self.scratch)
        checker = web_test.PageTest("run")
        checker.page = self.page
        checker.id = self.id
        checker.work = self.scratch  # where a failure keeps the two pictures
        checker.expect_screen(expected, "VISTA.ANS at its 160 columns in the live viewer", timeout=20)

    def test_hostile_names_and_sauce_fields_are_text(self):
        pages = self.pages()
        hostile = next(p for p in pages if "onerror" in p)
        self.assertNotIn("<", hostile)
        self.open(hostile)
        shown_name = HOSTILE_FOLDER.replace("\x01", "?")
        self.assertEqual(self.page.evaluate("document.querySelector('h1').textContent"), shown_name)
        self.assertEqual(self.page.evaluate("document.title"), shown_name)
        self.assertEqual(self.page.evaluate("[...document.querySelectorAll('.tile .fields span')]"
                                            ".map((s) => s.textContent)"),
                         ["<script>window.hacked=2</script>\"'?", "x\"<b>", "TITLE.ANS"])
        self.assertEqual(self.page.evaluate("document.querySelectorAll('script').length"), 1)
        self.assertEqual(self.page.evaluate("document.querySelectorAll('b, img[src=x]').length"), 0)
        self.assertEqual(self.page.evaluate("typeof window.hacked"), "undefined")
        self.open(self.base + "index.html")
        self.assertIn(shown_name, self.page.evaluate("document.getElementById('pages').textContent"))
        self.assertEqual(self.page.evaluate("typeof window.hacked"), "undefined")


def main():
    global SITE, MARLVIEW, CORPUS
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip().splitlines()[-2])
    SITE, MARLVIEW, CORPUS = (Path(a).resolve() for a in sys.argv[1:4])
    web_test.MARLVIEW = MARLVIEW
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)


if __name__ == "__main__":
    main()
