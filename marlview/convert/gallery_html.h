// The pages of a gallery (--gallery=DIR/): text made safe for HTML and for addresses, the index of
// the packs and folders given, a page of thumbnails for each, and the style and script every page
// shares. Pure text in, text out: what comes from the art (names, SAUCE fields, FILE_ID.DIZ)
// reaches a page only as text, never as markup.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marl::display {

// UTF-8 text as HTML text or an attribute's value: & < > " ' as references, control characters
// (C0 but line feed and tab, DEL, C1) and broken UTF-8 as '?', so a name can neither open markup nor end an attribute.
std::string html_text(std::string_view utf8);
// One path component of an address, percent-encoded: every byte but A-Z a-z 0-9 - . _ ~.
std::string url_part(std::string_view name);
// A relative path ("a/b c/d") as an address: each component as url_part makes it, '/' between.
std::string url_path(std::string_view path);
// A SAUCE date (CCYYMMDD) as YYYY-MM-DD; other text as it is; "" for none.
std::string shown_date(std::string_view date);

// One piece on a page.
struct gallery_tile {
    std::string name;                  // where it lies in its pack or folder, UTF-8 ("SUB/X.ANS")
    std::string path;                  // its outputs' path beneath the page's folder ("SUB/X.ANS")
    std::string title, author, group;  // from its SAUCE record, printable UTF-8; "" where none
    std::string date;                  // shown_date's form
    std::string viewer;                // the live viewer's address, relative to the page; "" for none
    std::string pack;                  // the copy of the pack holding it beneath the page's folder; "" for
                                       // the page's own
};

// A page of a pack or folder given.
struct gallery_page {
    std::string name;    // as given, printable UTF-8
    std::string folder;  // the site's folder holding its pieces (a name url_part leaves alone)
    std::string pack;    // the pack's copy beneath `folder` ("pack/ART.ZIP"); "" for a folder
    std::string about;   // its FILE_ID.DIZ or NFO, printable UTF-8; "" when it has none
    std::vector<gallery_tile> tiles;
};

// What the index says of a page.
struct gallery_entry {
    std::string name;  // as given, printable UTF-8
    std::string page;  // the page's file name beside the index ("ART.ZIP.html")
    bool pack = false;
};

// The page of thumbnails: the pack's text at the top, a filter box, one tile a piece (its
// thumbnail opening the live viewer, or its whole picture when it has no viewer address, its SAUCE fields or its name,
// links to its full picture, to the file as it is and to the pack). Pieces live under `folder`/ as thumb/PATH.png,
// png/PATH.png and art/PATH.
std::string page_html(const gallery_page& page);
// The index of the pages, in the order given; without the live viewer in the site, a note saying
// how to add it.
std::string index_html(std::span<const gallery_entry> entries, bool viewer = true);
// gallery.css and gallery.js, beside the index: the style, and the filter and keys of each page.
extern const std::string_view gallery_css;
extern const std::string_view gallery_js;

// Thumbnails are this wide, and at most this tall (the top of a taller piece).
constexpr int thumb_width = 160;
constexpr int thumb_height_max = 200;

}  // namespace marl::display
