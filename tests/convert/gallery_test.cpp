// --gallery=DIR/: text from the art reaches the pages only as text, the pages hold what a visitor
// needs of each piece, and a run writes each piece's thumbnail, picture and bytes, which a rerun
// leaves alone until its source changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "marlview/convert/gallery_html.h"
#include "platform/picture/picture.h"
#include "support/archive_writer.h"
#include "support/piece_writer.h"
#include "support/process.h"
#include "support/sauce_writer.h"

namespace display_tests {
namespace {

namespace fs = std::filesystem;
using namespace marl::display;
using testing_support::archive_bytes;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;

// Each row pairs raw input with the exact text html_text has to give. The five characters < > " '
// & become entities, so one result serves both as element text and inside a quoted attribute. Text
// that is already escaped is escaped again ("&amp;" to "&amp;amp;"), so the visitor reads what the
// source held. A control character becomes one '?', even a C1 one that takes two bytes in UTF-8,
// and so does a stray byte of broken UTF-8. Line feed and tab pass, a carriage return does not.
TEST(GalleryText, HtmlTextCannotOpenMarkupOrEndAnAttribute) {
    struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"plain ASCII 0-9", "plain ASCII 0-9"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\"double\" 'single'", "&quot;double&quot; &#39;single&#39;"},
        {"a & b &amp;", "a &amp; b &amp;amp;"},
        {"bell\x07 escape\x1b[2J nul", "bell? escape?[2J nul"},
        {"del\x7f", "del?"},
        {"C1 \xc2\x85 in UTF-8", "C1 ? in UTF-8"},
        {"broken \xc3 UTF-8 \xff", "broken ? UTF-8 ?"},
        {"line\nfeed\tand tab\r", "line\nfeed\tand tab?"},
        {"\xe2\x96\x91 CP437 shades", "\xe2\x96\x91 CP437 shades"},
    };
    for (const auto& r : rows) EXPECT_EQ(html_text(r.in), r.out) << r.in;
}

// The two encoders differ in the slash alone: url_part turns it into %2F, which a query value or
// single name needs, while url_path leaves it as a separator. Encoding goes byte by byte, so a
// two-byte UTF-8 letter becomes two escapes. Neither resolves "..", so "../up" stays usable as a
// relative path.
TEST(GalleryText, AddressPartsArePercentEncodedButPathsKeepTheirSlashes) {
    struct {
        const char* in;
        const char* part;
        const char* path;
    } rows[] = {
        {"ART.ANS", "ART.ANS", "ART.ANS"},
        {"A-B_C.~", "A-B_C.~", "A-B_C.~"},
        {"SUB/X.ANS", "SUB%2FX.ANS", "SUB/X.ANS"},
        {"100%#?&=", "100%25%23%3F%26%3D", "100%25%23%3F%26%3D"},
        {"a b\"'<", "a%20b%22%27%3C", "a%20b%22%27%3C"},
        {"\xc3\xa9\x01", "%C3%A9%01", "%C3%A9%01"},
        {"../up", "..%2Fup", "../up"},
        {"", "", ""},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(url_part(r.in), r.part) << r.in;
        EXPECT_EQ(url_path(r.in), r.path) << r.in;
    }
}

// Anything but exactly eight digits comes back unchanged. "1996-4-1" is eight characters long but
// not all digits, so a check of the length alone would fail here, and the trailing space of
// "19960412 " is not trimmed.
TEST(GalleryText, SauceDatesAreShownWithDashesOnlyWhenTheyAreEightDigits) {
    EXPECT_EQ(shown_date("19960412"), "1996-04-12");
    EXPECT_EQ(shown_date(""), "");
    EXPECT_EQ(shown_date("1996041"), "1996041");
    EXPECT_EQ(shown_date("1996-4-1"), "1996-4-1");
    EXPECT_EQ(shown_date("19960412 "), "19960412 ");
}

// Three tiles: one with its fields filled, one with a name alone, and one whose title and author
// are markup. The viewer addresses are given already percent-encoded, so page_html has just the
// HTML escaping left to do on them. With `pack` false, page.pack is empty, which is how a page
// made from a folder is told from one made from a pack.
gallery_page sample_page(bool pack) {
    gallery_page page;
    page.name = "my <pack>";
    page.folder = "my__pack_";
    page.pack = pack ? "pack/ART.ZIP" : "";
    page.about = "FILE_ID <b>bold</b>\nline two";
    gallery_tile signed_piece{"SUB/A#1.ANS",
                              "SUB/A#1.ANS",
                              "Sky & Sea",
                              "Marl",
                              "Ours",
                              "1996-04-12",
                              "viewer/index.html?url=..%2Fx&file=SUB%2FA%231.ANS",
                              ""};
    gallery_tile plain{"B.ANS", "B.ANS", "", "", "", "", "viewer/index.html?url=..%2Fb", ""};
    gallery_tile hostile{"C.ANS", "C.ANS", "<script>x()</script>\"'", "<img src=x onerror=y()>", "", "", "v", ""};
    page.tiles = {signed_piece, plain, hostile};
    return page;
}

// Lets a test ask for an exact number of occurrences where find() could show just that there is
// one. The search resumes one byte after each hit, so overlapping matches count too: "aa" is in
// "aaa" twice.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(GalleryPage, EachTileHoldsItsFieldsAndLinksAndNothingFromTheArtIsMarkup) {
    const std::string html = page_html(sample_page(true));
    // The opening of the tag is matched without its '>', so a tile may carry further attributes.
    EXPECT_EQ(count(html, "<li class=\"tile\""), 3u);
    // The only markup is the page's own: one script, loaded from beside it.
    EXPECT_EQ(count(html, "<script"), 1u);
    EXPECT_NE(html.find("<script src=\"gallery.js\" defer></script>"), std::string::npos);
    // The page's own thumbnails begin <img src=" with a quote, so this unquoted form could come
    // from nothing but the hostile author field.
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;x()&lt;/script&gt;&quot;&#39;"), std::string::npos);
    EXPECT_NE(html.find("<title>my &lt;pack&gt;</title>"), std::string::npos);
    EXPECT_NE(html.find("<pre class=\"about\">FILE_ID &lt;b&gt;bold&lt;/b&gt;\nline two</pre>"), std::string::npos);
    // A signed piece: its fields each in their place, its name below them.
    EXPECT_NE(html.find("<span class=\"title\">Sky &amp; Sea</span><span class=\"author\">Marl</span><span "
                        "class=\"group\">Ours</span><span class=\"date\">1996-04-12</span><span "
                        "class=\"name\">SUB/A#1.ANS</span>"),
              std::string::npos);
    // The alt text is put together from title, author and group, and is escaped like the visible
    // text because it sits in an attribute.
    EXPECT_NE(html.find("alt=\"Sky &amp; Sea by Marl (Ours)\""), std::string::npos);
    // Its outputs by their percent-encoded paths, the viewer's address with its '&' escaped.
    EXPECT_NE(html.find("<img src=\"my__pack_/thumb/SUB/A%231.ANS.png\" loading=\"lazy\" width=\"160\""),
              std::string::npos);
    // The '#' of the name has to be written %23: left as it is, a browser would take the rest of
    // the path for a fragment and ask for the wrong file.
    EXPECT_NE(html.find("href=\"my__pack_/png/SUB/A%231.ANS.png\">picture</a>"), std::string::npos);
    EXPECT_NE(html.find("href=\"my__pack_/art/SUB/A%231.ANS\">file</a>"), std::string::npos);
    EXPECT_NE(html.find("href=\"viewer/index.html?url=..%2Fx&amp;file=SUB%2FA%231.ANS\""), std::string::npos);
    // Every tile of a pack's page links to the same copy, so three tiles give three links.
    EXPECT_EQ(count(html, "href=\"my__pack_/pack/ART.ZIP\">pack</a>"), 3u);
    // An unsigned piece is titled by its name, and its alt text is the name.
    EXPECT_NE(html.find("<span class=\"title\">B.ANS</span></div>"), std::string::npos);
    EXPECT_NE(html.find("alt=\"B.ANS\""), std::string::npos);
    // The filter's text: lower case, every field it searches.
    EXPECT_NE(html.find("data-filter=\"sub/a#1.ans\nsky &amp; sea\nmarl\nours\""), std::string::npos);
}

TEST(GalleryPage, AFolderHasNoPackLinkAndTheIndexListsPagesInOrder) {
    const std::string html = page_html(sample_page(false));
    EXPECT_EQ(html.find(">pack</a>"), std::string::npos);
    EXPECT_EQ(html.find("download the pack"), std::string::npos);
    // Given out of alphabetical order, so an index that sorted its entries would fail the
    // comparison of positions below.
    const std::vector<gallery_entry> entries = {{"b <pack>", "b__pack_.html", true},
                                                {"a folder", "a_folder.html", false}};
    const std::string index = index_html(entries);
    const size_t first = index.find("<li class=\"pack\"><a href=\"b__pack_.html\">b &lt;pack&gt;</a></li>");
    const size_t second = index.find("<li class=\"folder\"><a href=\"a_folder.html\">a folder</a></li>");
    // Both finds have to succeed before the positions are compared: npos is the largest size_t, so
    // a missing second entry would otherwise pass as coming after the first.
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
}

// The last-change time of every file beneath `dir`.
std::map<std::string, fs::file_time_type> times_beneath(const fs::path& dir) {
    // Keys are paths relative to `dir`, and directories are left out. Two of these maps are equal
    // when the same files exist with the same times, so a comparison also notices a file that was
    // added or removed. The map keeps its names sorted, and the rerun test depends on that order.
    std::map<std::string, fs::file_time_type> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = e.last_write_time();
    return out;
}

// Author and title are the fields set here; tests vary the title to change what a page shows of a
// piece.
std::string sauce_of(const std::string& title) {
    testing_support::sauce_fields f;
    f.title = title;
    f.author = "Marl";
    return testing_support::sauce_tail(f);
}

// Sources and output share one temporary directory: the folder art/, PACK.ZIP and the web page in
// web/ go in, and site/ comes out. Tests change the sources between runs to see what is made
// again. `dir` has to stay the first member, since members are built in order of declaration and
// the constructor writes beneath it. The art is kept in members so that copies can be compared
// with it byte for byte.
struct gallery_tree {
    testing_support::temp_dir dir;
    const std::string signed_art = "\x1b[1;33;44msigned\r\n" + sauce_of("Dawn <b>");
    std::string tall_art;
    gallery_tree() {
        fs::create_directories(dir / "art");
        // Ninety lines at 16 pixels a line are 1440 pixels high, and a quarter of that is 360. The
        // piece has to stay long enough for its thumbnail to reach thumb_height_max, which the
        // site test expects.
        for (int i = 0; i < 90; ++i) tall_art += "\x1b[" + std::to_string(31 + i % 7) + "m\xdb\xdb line\r\n";
        write_file(dir / "art/SIGNED.ANS", signed_art);
        write_file(dir / "art/TALL.ANS", tall_art);
        // The length is passed because the literal holds NUL bytes: without it the string would
        // end after "GIF89a". A bare header is enough for a file that must get no thumbnail.
        write_file(dir / "art/PIC.GIF", std::string("GIF89a\0\0\0", 9));
        // FILE_ID.DIZ supplies the text at the head of the pack's page, SUB/IN.ANS a piece in a
        // subfolder, and INNER.ZIP a pack within the pack.
        write_file(dir / "PACK.ZIP", archive_bytes({{"FILE_ID.DIZ", "the pack's <own> words\r\n"},
                                                    {"SUB/IN.ANS", "\x1b[32min the pack"},
                                                    {"INNER.ZIP", archive_bytes({{"DEEP.ANS", "deep"}})}}));
        // A binary piece and a pack in the folder.
        write_file(dir / "art/PIECE.XB",
                   testing_support::xbin_file({.width = 4, .height = 2, .cells = testing_support::sample_cells(8, 7)}));
        write_file(dir / "art/NEST.ZIP", archive_bytes({{"N.ANS", "\x1b[35mnested"}}));
        // A built web page: the gallery copies its files as they are.
        fs::create_directories(dir / "web");
        // Each file's content names the file, so a copy that landed under another name would show.
        for (const char* file : {"index.html", "page.js", "page.css", "marlview.js", "marlview.wasm", "tamblo.html"})
            write_file(dir / "web" / file, std::string("the page's ") + file);
    }
    std::string viewer() const { return "--gallery-viewer=" + (dir / "web").string(); }
    // The sources are passed in a fixed order, the folder and then the pack, and give the pages
    // art.html and PACK.ZIP.html. The viewer option is a parameter so that a test can run without
    // a viewer by putting another option in its place. Repeated calls write into the same site/,
    // which makes every call after the first a rerun.
    testing_support::run_result run(const std::string& viewer_option) const {
        return run_program({MARLVIEW_EXE, "--gallery=" + (dir / "site/").string(), viewer_option,
                            (dir / "art").string(), (dir / "PACK.ZIP").string()});
    }
    testing_support::run_result run() const { return run(viewer()); }
};

// Outputs lie under the name of their source, sorted by kind: thumb/ and png/ hold pictures, art/
// the bytes of the pieces, pack/ the packs. The piece's own path follows, so SUB/IN.ANS of
// PACK.ZIP is at PACK.ZIP/art/SUB/IN.ANS.
TEST(GallerySite, EachTextPieceHasItsThumbnailPictureAndBytesAndEachPackIsCopied) {
    const gallery_tree tree;
    const auto r = tree.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path site = tree.dir / "site";
    for (const char* file : {"index.html", "gallery.css", "gallery.js", "art.html", "PACK.ZIP.html"})
        EXPECT_TRUE(fs::is_regular_file(site / file)) << file;
    EXPECT_FALSE(fs::exists(site / "art/thumb/PIC.GIF.png"));  // not text
    EXPECT_EQ(read_file(site / "art/art/SIGNED.ANS"), tree.signed_art);
    EXPECT_EQ(read_file(site / "PACK.ZIP/pack/PACK.ZIP"), read_file(tree.dir / "PACK.ZIP"));
    EXPECT_EQ(read_file(site / "PACK.ZIP/art/SUB/IN.ANS"), "\x1b[32min the pack");
    // A pack within a pack becomes a directory on the path of its pieces, so DEEP.ANS keeps
    // INNER.ZIP in its address and cannot collide with a file of that name one level up.
    EXPECT_EQ(read_file(site / "PACK.ZIP/art/INNER.ZIP/DEEP.ANS"), "deep");
    EXPECT_EQ(read_file(site / "art/pack/NEST.ZIP"), read_file(tree.dir / "art/NEST.ZIP"));
    EXPECT_EQ(read_file(site / "art/art/NEST.ZIP/N.ANS"), "\x1b[35mnested");
    for (const char* file : {"index.html", "page.js", "page.css", "marlview.js", "marlview.wasm", "tamblo.html"})
        EXPECT_EQ(read_file(site / "viewer" / file), read_file(tree.dir / "web" / file)) << file;

    // The whole picture is the one --render makes of the file, a binary piece's by its own loader.
    for (const char* piece : {"TALL.ANS", "PIECE.XB"}) {
        // The piece's full name is kept before ".png", as the gallery does, so pieces that differ
        // only in extension get separate pictures.
        const fs::path alone = tree.dir / (std::string(piece) + ".png");
        ASSERT_EQ(run_program({MARLVIEW_EXE, "--render=" + alone.string(), (tree.dir / "art" / piece).string()}).status,
                  0);
        EXPECT_EQ(read_file(site / "art/png" / (std::string(piece) + ".png")), read_file(alone)) << piece;
    }
    // Thumbnails: 160 wide, a quarter of the height, the top of a tall piece, palette PNGs.
    struct {
        const char* file;
        // The width is fixed and the height follows in proportion. A picture 640 by 400 is divided
        // by four to 160 by 100, while the 32 by 32 one of PIECE.XB is enlarged five times to 160
        // by 160.
        int height;
    } thumbs[] = {{"art/thumb/SIGNED.ANS.png", 100},
                  {"art/thumb/TALL.ANS.png", thumb_height_max},
                  {"art/thumb/PIECE.XB.png", 160}};  // 4 by 2 cells: 32 by 32 pixels
    for (const auto& t : thumbs) {
        const std::string png = read_file(site / t.file);
        ASSERT_GT(png.size(), 26u) << t.file;
        // Byte 25 of a PNG is the colour type in IHDR: 8 bytes of signature, 8 of chunk length and
        // type, 8 of width and height and 1 of bit depth come before it. The value 3 means
        // palette. The size check above keeps the index in range.
        EXPECT_EQ(png[25], 3) << t.file << ": not a palette PNG";
        const auto image = pc::decode_png(testing_support::bytes_of(png));
        ASSERT_TRUE(image) << t.file;
        EXPECT_EQ(image->width, thumb_width) << t.file;
        EXPECT_EQ(image->height, t.height) << t.file;
    }

    const std::string pack_page = read_file(site / "PACK.ZIP.html");
    // The line end that closes FILE_ID.DIZ is dropped, so </pre> follows the last word directly.
    EXPECT_NE(pack_page.find("<pre class=\"about\">the pack&#39;s &lt;own&gt; words</pre>"), std::string::npos);
    // A piece in a pack is addressed by two values: url names the pack's copy, relative to viewer/
    // and hence starting with "..", and file names the piece inside it. Slashes are %2F because
    // both are query values.
    EXPECT_NE(pack_page.find("href=\"viewer/index.html?url=..%2FPACK.ZIP%2Fpack%2FPACK.ZIP&amp;file=SUB%2FIN.ANS\""),
              std::string::npos);
    const std::string folder_page = read_file(site / "art.html");
    EXPECT_NE(folder_page.find("<span class=\"title\">Dawn &lt;b&gt;</span><span class=\"author\">Marl</span>"),
              std::string::npos);
    EXPECT_NE(folder_page.find("href=\"viewer/index.html?url=..%2Fart%2Fart%2FSIGNED.ANS\""), std::string::npos)
        << "a folder's piece is read by its own address";
    // Only the piece of the pack in the folder links to a pack: that pack's copy.
    EXPECT_EQ(count(folder_page, ">pack</a>"), 1u);
    EXPECT_NE(folder_page.find("<a href=\"art/pack/NEST.ZIP\">pack</a>"), std::string::npos);
}

// Three runs over one site, whose order matters: first without a viewer, then with one, then with
// a folder that has stopped being a built page. Each starts from the pages the run before it left.
TEST(GallerySite, TilesOpenTheViewerOnlyWhenABuiltPageWasCopiedIn) {
    const gallery_tree tree;
    const fs::path site = tree.dir / "site";
    const std::string live = "href=\"viewer/index.html?url=", note = "This site has no live viewer";
    // Without a viewer a tile still opens something: the whole picture.
    const std::string whole = "<a class=\"whole\" href=\"PACK.ZIP/png/SUB/IN.ANS.png\"";

    const auto without = tree.run("--pack-budget=1G");  // any option in the viewer's place
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_FALSE(fs::exists(site / "viewer"));
    EXPECT_EQ(read_file(site / "PACK.ZIP.html").find(live), std::string::npos);
    EXPECT_NE(read_file(site / "PACK.ZIP.html").find(whole), std::string::npos);
    EXPECT_NE(read_file(site / "index.html").find(note), std::string::npos);

    // The viewer added by a rerun: every page gains its links, the unchanged pack's too.
    const auto with = tree.run();
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_NE(read_file(site / "PACK.ZIP.html").find(live), std::string::npos);
    EXPECT_NE(read_file(site / "art.html").find(live), std::string::npos);
    EXPECT_EQ(read_file(site / "index.html").find(note), std::string::npos);

    // A folder that is no built page: said, nothing of it copied, and the pages lose their links.
    fs::remove(tree.dir / "web/marlview.wasm");
    // Changed so that a copy made before the folder was checked would show: the site must still
    // hold the old page.js below. The earlier viewer/ stays on disk, yet the pages no longer link
    // to it.
    write_file(tree.dir / "web/page.js", "changed");
    const auto broken = tree.run();
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("holds no built web page (no marlview.wasm)"), std::string::npos) << broken.err;
    EXPECT_EQ(read_file(site / "viewer/page.js"), "the page's page.js");
    EXPECT_EQ(read_file(site / "PACK.ZIP.html").find(live), std::string::npos);
    EXPECT_NE(read_file(site / "index.html").find(note), std::string::npos);
    // The viewer option goes with --gallery. Beside --render it is an error of usage, status 2, as
    // distinct from status 1 for a folder that holds no built page.
    EXPECT_EQ(run_program({MARLVIEW_EXE, tree.viewer(), "--render=" + (tree.dir / "x.png").string(),
                           (tree.dir / "art/SIGNED.ANS").string()})
                  .status,
              2);
}

// The viewer shows a piece as its picture was drawn: a wide one whole, one in another font in it
// ('+' escaped, which an address would read as a space).
TEST(GallerySite, TheViewersAddressCarriesTheColumnsAndFontThePicturesWereDrawnWith) {
    const gallery_tree tree;
    struct {
        std::vector<std::string> options;
        // The expected end of the address as it stands in the HTML, hence &amp; between the
        // values.
        const char* look;
    } cases[] = {{{"--columns=auto"}, "&amp;columns=auto"},
                 {{"--columns=132", "--font=microknight+"}, "&amp;columns=132&amp;font=microknight%2B"},
                 {{"--font=80x50"}, "&amp;font=80x50"}};
    // All cases write to the same site from unchanged sources, so from the second on they also
    // show that a change of options alone reaches the page.
    for (const auto& c : cases) {
        std::vector<std::string> args{MARLVIEW_EXE, "--gallery=" + (tree.dir / "site/").string(), tree.viewer()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back((tree.dir / "art").string());
        const auto r = run_program(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // The closing quote after the expected text pins the end of the address: a font added
        // where none was asked for would fail.
        EXPECT_NE(read_file(tree.dir / "site/art.html")
                      .find("href=\"viewer/index.html?url=..%2Fart%2Fart%2FSIGNED.ANS" + std::string(c.look) + "\""),
                  std::string::npos)
            << c.look;
    }
}

TEST(GallerySite, APackIsWalkedWithinTheUnpackingBudgetAndWhatIsPastItCounted) {
    testing_support::temp_dir dir;
    // Against the budget of 4096 bytes the 5 of SMALL.ANS fit and the 6000 of BIG.ANS do not. A
    // skipped piece is reported but is no failure, so the status stays 0.
    write_file(dir / "P.ZIP", archive_bytes({{"SMALL.ANS", "small"}, {"BIG.ANS", std::string(6000, 'x')}}));
    const auto r = run_program(
        {MARLVIEW_EXE, "--gallery=" + (dir / "site/").string(), "--pack-budget=4096", (dir / "P.ZIP").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 skipped: past the unpacking budget"), std::string::npos) << r.out;
    const std::string page = read_file(dir / "site/P.ZIP.html");
    EXPECT_NE(page.find("SMALL.ANS"), std::string::npos);
    EXPECT_EQ(page.find("BIG.ANS"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "site/P.ZIP/art/BIG.ANS"));
}

TEST(GallerySite, ARerunWritesNothingUntilASourceChangesThenOnlyWhatItMakes) {
    const gallery_tree tree;
    ASSERT_EQ(tree.run().status, 0);
    const fs::path site = tree.dir / "site";
    const auto before = times_beneath(site);
    const auto again = tree.run();
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("0 pieces written"), std::string::npos) << again.out;
    // Equal maps mean that no file was rewritten, added or removed, the pages and the index
    // included.
    EXPECT_EQ(times_beneath(site), before);

    // A piece changed in the folder: its outputs again, and its page, whose title changed.
    write_file(tree.dir / "art/SIGNED.ANS", "\x1b[1;33;44msigned\r\n" + sauce_of("Dusk"));
    ASSERT_EQ(tree.run().status, 0);
    const auto after = times_beneath(site);
    std::vector<std::string> changed;
    // Collects files that are new or have a new time. One that disappeared would not be noticed by
    // this loop.
    for (const auto& [name, when] : after)
        if (!before.count(name) || before.at(name) != when) changed.push_back(name);
    // In the order of the map, where "art.html" comes before "art/" because '.' sorts below '/'.
    // The index is absent since it lists names of pages, not titles of pieces.
    EXPECT_EQ(changed, (std::vector<std::string>{"art.html", "art/art/SIGNED.ANS", "art/png/SIGNED.ANS.png",
                                                 "art/thumb/SIGNED.ANS.png"}));
    EXPECT_NE(read_file(site / "art.html").find("Dusk"), std::string::npos);

    // The pack changed: all of it again.
    write_file(tree.dir / "PACK.ZIP", archive_bytes({{"NEW.ANS", "new"}}));
    ASSERT_EQ(tree.run().status, 0);
    EXPECT_NE(read_file(site / "PACK.ZIP.html").find("NEW.ANS"), std::string::npos);
    // A piece that left the pack has to leave the page as well, so the page is made from the new
    // contents and not added to.
    EXPECT_EQ(read_file(site / "PACK.ZIP.html").find("IN.ANS"), std::string::npos);
    EXPECT_EQ(read_file(site / "PACK.ZIP/pack/PACK.ZIP"), read_file(tree.dir / "PACK.ZIP"));
}

TEST(GallerySite, HostileNamesBecomeSiteNamesAndStayTextOnThePages) {
    testing_support::temp_dir dir;
    // Every character here other than a letter becomes one '_' in the site's name: the seven
    // between x and script give seven underscores. The pages show the name itself, escaped, with
    // the bell as '?'.
    const std::string hostile = "<b onclick=x()>\"'\x07<script>";
    fs::create_directories(dir / "in" / hostile);
    write_file(dir / "in" / hostile / "A.ANS", "a");
    // Two folders with the same last name, ONE, would write to the same place, so the second gets
    // ONE-2 for its directory and its page.
    fs::create_directories(dir / "in/TWO/ONE");
    fs::create_directories(dir / "in/ONE");
    write_file(dir / "in/ONE/A.ANS", "one");
    write_file(dir / "in/TWO/ONE/A.ANS", "two");
    const auto r = run_program({MARLVIEW_EXE, "--gallery=" + (dir / "site/").string(), (dir / "in" / hostile).string(),
                                (dir / "in/ONE").string(), (dir / "in/TWO/ONE").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "site")) names.insert(e.path().filename().string());
    // The whole set is compared, so a stray file or a directory under an unaltered name would fail
    // too.
    EXPECT_EQ(names,
              (std::set<std::string>{"index.html", "gallery.css", "gallery.js", "_b_onclick_x_______script_",
                                     "_b_onclick_x_______script_.html", "ONE", "ONE.html", "ONE-2", "ONE-2.html"}));
    const std::string index = read_file(dir / "site/index.html");
    EXPECT_NE(index.find(">&lt;b onclick=x()&gt;&quot;&#39;?&lt;script&gt;</a>"), std::string::npos) << index;
    EXPECT_EQ(index.find("<script>"), std::string::npos);
}

// Status 2 answers a command line that cannot be carried out as written: no source at all, or
// --gallery together with --render. Status 1 answers a well-formed one whose source does not
// exist.
TEST(GallerySite, NeedsAPlaceAndGoesWithoutRender) {
    testing_support::temp_dir dir;
    EXPECT_EQ(run_program({MARLVIEW_EXE, "--gallery=" + (dir / "site/").string()}).status, 2);
    // Has to exist so that the next command can be refused for its options alone and not for a
    // missing source.
    write_file(dir / "A.ANS", "a");
    EXPECT_EQ(run_program({MARLVIEW_EXE, "--gallery=" + (dir / "site/").string(), "--render=" + (dir / "x/").string(),
                           (dir / "A.ANS").string()})
                  .status,
              2);
    const auto missing = run_program({MARLVIEW_EXE, "--gallery=" + (dir / "site/").string(), (dir / "NONE").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("is no pack, folder or file"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace display_tests
