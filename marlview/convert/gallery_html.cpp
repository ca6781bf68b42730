// The gallery's HTML, style and script. Every piece of text from the art passes html_text, every
// address part url_part; the script reads the tiles' data attributes and never writes markup.
#include "marlview/convert/gallery_html.h"

#include <cstdint>

#include "platform/text/visible_text.h"

namespace marl::display {
namespace {

// Tests ASCII ranges by hand, so the locale has no say. '/' is not among them, which is why a path
// has to go through url_path rather than straight through url_part.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The lower-case text the filter compares with: name, title, author and group.
std::string filter_text(const gallery_tile& t) {
    // The line feeds keep the fields apart: the script splits what is typed at white space, so no
    // typed word can match across the end of one field and the start of the next.
    std::string all = t.name + "\n" + t.title + "\n" + t.author + "\n" + t.group;
    // Lowers ASCII letters only; the bytes of a multi-byte UTF-8 character lie above 7Fh and pass
    // untouched.
    for (char& c : all)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return all;
}

// The picture's alternative text: what its SAUCE says of it, or its name.
std::string alt_text(const gallery_tile& t) {
    // A title "X" by author "Y" of group "Z" gives "X by Y (Z)"; an empty author or group drops
    // its part. The result is still raw text, which tile_html escapes.
    std::string alt = t.title.empty() ? t.name : t.title;
    if (!t.author.empty()) alt += " by " + t.author;
    if (!t.group.empty()) alt += " (" + t.group + ")";
    return alt;
}

// An empty field leaves no element at all, so it takes no line in the tile. `text` is escaped here
// and must come in raw; `cls` is not, so callers pass plain literals.
void append_field(std::string& out, const char* cls, const std::string& text) {
    if (!text.empty()) out += "<span class=\"" + std::string(cls) + "\">" + html_text(text) + "</span>";
}

// The script depends on this markup: it reads data-filter, finds tiles by the class "tile", and
// focuses the first link inside one, so the thumbnail's link has to stay ahead of the others.
std::string tile_html(const gallery_page& page, const gallery_tile& t) {
    // Addresses are relative to the site's root, where the pages lie beside their folders. Folder
    // "ART" and path "A/B C.ANS" give "ART/png/A/B%20C.ANS.png": ".png" follows the whole file
    // name, as write_piece names its outputs.
    const std::string at = url_part(page.folder) + "/";
    const std::string piece = url_path(t.path);
    std::string out = "<li class=\"tile\" data-filter=\"" + html_text(filter_text(t)) + "\">";
    // Without the viewer in the site, the thumbnail opens the whole picture.
    const bool live = !t.viewer.empty();
    // t.viewer arrives as a finished address with its parts already percent-encoded, so it gets
    // only html_text, for the '&' between its parameters; url_part would also encode its '?' and
    // '='. The other addresses hold nothing that HTML needs escaped once url_part and url_path
    // have made them.
    out += "<a class=\"" + std::string(live ? "live" : "whole") + "\" href=\"" +
           (live ? html_text(t.viewer) : at + "png/" + piece + ".png") + "\" title=\"" +
           (live ? "play in the viewer" : "the whole picture") + "\"><img src=\"" + at + "thumb/" + piece +
           ".png\" loading=\"lazy\" width=\"" + std::to_string(thumb_width) + "\" alt=\"" + html_text(alt_text(t)) +
           "\"></a>";
    out += "<div class=\"fields\">";
    // Without a title the name takes the title's place and style, and the last line of the fields
    // is then left out, so the name shows once either way.
    if (t.title.empty()) append_field(out, "title", t.name);
    append_field(out, "title", t.title);
    append_field(out, "author", t.author);
    append_field(out, "group", t.group);
    append_field(out, "date", t.date);
    if (!t.title.empty()) append_field(out, "name", t.name);
    out += "</div><div class=\"links\"><a href=\"" + at + "png/" + piece + ".png\">picture</a> <a href=\"" + at +
           "art/" + piece + "\">file</a>";
    // A piece from a pack inside a folder has its own pack, which wins over the page's. Both paths
    // are relative to the page's folder; with neither, as for a plain file in a folder, there is
    // no link.
    const std::string& pack = t.pack.empty() ? page.pack : t.pack;
    if (!pack.empty()) out += " <a href=\"" + at + url_path(pack) + "\">pack</a>";
    return out + "</div></li>\n";
}

// Shared by the index and the pages, which all lie in the site's root, so the bare names of style
// and script resolve. "defer" runs the script once the document is parsed, when the filter and
// tiles exist; on the index it finds neither and stops.
std::string head(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" "
           "content=\"width=device-width\">\n<title>" +
           html_text(title) +
           "</title>\n<link rel=\"stylesheet\" href=\"gallery.css\">\n<script src=\"gallery.js\" "
           "defer></script>\n</head>\n";
}

}  // namespace

// Fit for element text and quoted attributes alike, since both kinds of quote are escaped. Apply
// it once only: a second pass would turn "&amp;" into "&amp;amp;".
std::string html_text(std::string_view utf8) {
    // Line feeds and tabs stay (a pack's text keeps its lines); every other control is '?'.
    std::string shown;
    size_t from = 0;
    for (;;) {
        const size_t end = utf8.find_first_of("\n\t", from);
        // Only the stretches between line feeds and tabs go through visible_text; the separators
        // are copied back below. "a\n\tb" is taken as "a", "" and "b".
        shown += pc::visible_text(utf8.substr(from, end == std::string_view::npos ? end : end - from));
        if (end == std::string_view::npos) break;
        shown += utf8[end];
        // After a separator at the very end, `from` equals the size; substr then gives an empty
        // view and the loop ends.
        from = end + 1;
    }
    // Escaping comes second, so visible_text sees the text itself and not entities. Going byte by
    // byte is sound for UTF-8, as no byte of a multi-byte character equals one of these five.
    std::string out;
    for (char c : shown) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string url_part(std::string_view name) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : name) {
        // Where char is signed, a byte above 7Fh would be negative and index outside `hex`.
        const auto c = static_cast<unsigned char>(ch);
        if (unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            // High half first: byte E9h gives 14 and 9, so "%E9". A multi-byte character becomes
            // one such triple for each byte.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Splits before encoding, so the slashes between folders survive while each name is encoded: "A/B
// C.ANS" becomes "A/B%20C.ANS". An empty path gives an empty string.
std::string url_path(std::string_view path) {
    std::string out;
    size_t from = 0;
    for (;;) {
        const size_t slash = path.find('/', from);
        out += url_part(path.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from));
        if (slash == std::string_view::npos) return out;
        out += '/';
        from = slash + 1;
    }
}

// "19960401" becomes "1996-04-01". Only the length and digits are checked, not the calendar;
// anything else comes back unchanged and unescaped, for append_field to escape.
std::string shown_date(std::string_view date) {
    const bool digits = date.size() == 8 && date.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits) return std::string(date);
    return std::string(date.substr(0, 4)) + "-" + std::string(date.substr(4, 2)) + "-" + std::string(date.substr(6, 2));
}

// The text depends on `page` alone, so an unchanged page gives the same bytes and write_text can
// leave its file alone. The ids "filter", "shown" and "tiles" are those the script looks up.
std::string page_html(const gallery_page& page) {
    std::string out = head(page.name) + "<body class=\"page\">\n<nav><a href=\"index.html\">all packs</a>";
    if (!page.pack.empty())
        out += " <a href=\"" + url_part(page.folder) + "/" + url_path(page.pack) + "\">download the pack</a>";
    out += "</nav>\n<h1>" + html_text(page.name) + "</h1>\n";
    if (!page.about.empty()) out += "<pre class=\"about\">" + html_text(page.about) + "</pre>\n";
    out +=
        "<p><input id=\"filter\" type=\"search\" placeholder=\"name, author or group\" aria-label=\"filter "
        "by name, author or group\"> <span id=\"shown\"></span></p>\n<ul id=\"tiles\">\n";
    // Tiles keep the order in which they were added, which is also the order the arrow keys
    // follow.
    for (const gallery_tile& t : page.tiles) out += tile_html(page, t);
    return out + "</ul>\n</body>\n</html>\n";
}

// Entries are listed in the order given. e.page is a single file name in the site's root, so
// url_part suits it; e.pack changes only the class.
std::string index_html(std::span<const gallery_entry> entries, bool viewer) {
    std::string out = head("gallery") + "<body class=\"index\">\n<h1>gallery</h1>\n";
    if (!viewer)
        out +=
            "<p class=\"note\">This site has no live viewer: each thumbnail opens the whole picture. Made with "
            "--gallery-viewer=SITE, the folder of the built web page, each piece plays in the viewer as the PC "
            "showed it.</p>\n";
    out += "<ul id=\"pages\">\n";
    for (const gallery_entry& e : entries)
        out += "<li class=\"" + std::string(e.pack ? "pack" : "folder") + "\"><a href=\"" + url_part(e.page) + "\">" +
               html_text(e.name) + "</a></li>\n";
    return out + "</ul>\n</body>\n</html>\n";
}

// The widths belong together: 160 pixels of picture and 6 of padding on either side make the 172
// of a tile and a grid column. The column count follows the window, so the script measures it from
// the tiles' positions.
const std::string_view gallery_css = R"(body { background: #000; color: #aaa; font: 14px/1.3 monospace; margin: 1em; }
a { color: #5ff; }
a:focus, .tile:focus-within { outline: 2px solid #ff5; }
h1 { color: #fff; font-size: 1.3em; }
pre.about { color: #aaa; white-space: pre; overflow: auto; max-height: 16em; line-height: 1; }
#tiles { list-style: none; padding: 0; display: grid; grid-template-columns: repeat(auto-fill, 172px); gap: 12px; }
.tile { width: 172px; }
.tile > a { display: block; height: 200px; padding: 6px; background: #111; }
.tile img { display: block; width: 160px; max-height: 200px; }
.fields span { display: block; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.title { color: #fff; }
.author { color: #5f5; }
.group { color: #f5f; }
.date, .name { color: #777; }
.links a { margin-right: 0.5em; }
.tile[hidden] { display: none; }
)";

// The filter hides tiles whose text lacks the words typed; the arrow keys move between the tiles
// shown (up and down by a row of the grid), '/' goes to the filter and Escape empties it.
const std::string_view gallery_js = R"('use strict';
(() => {
  const filter = document.getElementById('filter');
  const list = document.getElementById('tiles');
  if (!filter || !list) return;
  const tiles = [...list.querySelectorAll('.tile')];
  const count = document.getElementById('shown');
  function apply() {
    const words = filter.value.toLowerCase().split(/\s+/).filter((w) => w !== '');
    let shown = 0;
    for (const t of tiles) {
      const text = t.dataset.filter || '';
      t.hidden = !words.every((w) => text.includes(w));
      if (!t.hidden) shown++;
    }
    count.textContent = shown + ' of ' + tiles.length;
  }
  filter.addEventListener('input', apply);
  apply();
  function visible() { return tiles.filter((t) => !t.hidden); }
  function columns(shown) {
    const top = shown.length > 0 ? shown[0].offsetTop : 0;
    const n = shown.findIndex((t) => t.offsetTop !== top);
    return n < 0 ? Math.max(1, shown.length) : n;
  }
  document.addEventListener('keydown', (e) => {
    if (e.key === '/' && document.activeElement !== filter) {
      e.preventDefault();
      filter.focus();
      return;
    }
    if (e.key === 'Escape' && document.activeElement === filter) {
      filter.value = '';
      apply();
      return;
    }
    const steps = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: 0, ArrowDown: 0 };
    if (!(e.key in steps) || e.altKey || e.ctrlKey || e.metaKey) return;
    const shown = visible();
    if (shown.length === 0) return;
    const at = shown.findIndex((t) => t.contains(document.activeElement));
    if (at < 0 && document.activeElement === filter && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) return;
    const across = columns(shown);
    const step = e.key === 'ArrowUp' ? -across : e.key === 'ArrowDown' ? across : steps[e.key];
    const next = at < 0 ? 0 : Math.min(shown.length - 1, Math.max(0, at + step));
    e.preventDefault();
    shown[next].querySelector('a').focus();
  });
})();
)";

}  // namespace marl::display
