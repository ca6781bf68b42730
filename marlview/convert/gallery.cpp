// make_gallery: packs and folders walked through the DOS layer as --render=DIR/ walks them, each
// text file interpreted here and its thumbnail, picture and bytes written by the pool, then the
// pages, which the script and style beside them make a grid with a filter.
#include "marlview/convert/gallery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/sauce.h"
#include "marlview/convert/gallery_html.h"
#include "marlview/convert/piece_picture.h"
#include "marlview/convert/render.h"
#include "marlview/convert/walk.h"
#include "marlview/display/art_look.h"
#include "marlview/display/font_choice.h"
#include "platform/dos/dos.h"
#include "platform/dos/output_folder.h"
#include "platform/pc/workers.h"
#include "platform/picture/picture.h"
#include "platform/text/cp437.h"
#include "platform/text/libc.h"
#include "platform/text/visible_text.h"

namespace marl::display {
namespace {

namespace fs = std::filesystem;

// A piece or pack larger than this is left out: the site is for art, and each is held whole.
constexpr size_t piece_bytes_max = 64u << 20;
constexpr size_t pack_bytes_max = 512u << 20;
// The text at the top of a page, at most.
constexpr size_t about_bytes_max = 64u << 10;
// Pictures waiting for a worker, at most.
constexpr size_t most_waiting = 64;

void complain(const std::string& what) { std::fputs((pc::visible_text(what) + "\n").c_str(), stderr); }

// Nanoseconds since 1970 of the host file's last change; nullopt when it cannot be looked at.
std::optional<int64_t> modified_on_host(const fs::path& file) {
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) != 0) return std::nullopt;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// The bytes of the file `name` of the folder `dir` (a pack on the host, a file of the web page),
// read through one descriptor that is a regular file's, never through a link at its name; nullopt
// when it cannot be read or is larger than `most`.
std::optional<std::vector<uint8_t>> host_bytes(int dir, const fs::path& name, size_t most = pack_bytes_max) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::vector<uint8_t>> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= most) {
        out.emplace(static_cast<size_t>(st.st_size));
        size_t at = 0;
        while (at < out->size()) {
            const ssize_t n = ::read(fd, out->data() + at, out->size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        if (at != out->size()) out.reset();
    }
    ::close(fd);
    return out;
}

// A name the site can use for what the user named: A-Z a-z 0-9 . _ - kept, anything else '_',
// never hidden, at most 64 bytes.
std::string site_name(std::string_view given) {
    std::string out;
    for (char c : given.substr(0, 64)) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        out += keep ? c : '_';
    }
    if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
    return out;
}

// Text for the top of a page: CP437 to UTF-8, CR dropped, the file's end at 1Ah, other control
// bytes but tab and line feed shown as '?'.
std::string about_text(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t c : bytes.first(std::min(bytes.size(), about_bytes_max))) {
        if (c == 0x1a) break;
        if (c == '\r') continue;
        if (c == '\n' || c == '\t')
            out += static_cast<char>(c);
        else if (c < 0x20 || c == 0x7f)
            out += '?';
        else
            pc::append_utf8_of_cp437(out, c);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The average colour of each box of pixels, `width` boxes across and as many down as keep the
// aspect, from the top; at most thumb_height_max rows. Colours are held to 6x7x6 levels when
// more than 256 would remain, so the thumbnail stays a palette PNG.
pc::rgb_image thumbnail(const pc::rgb_image& full) {
    const int w = thumb_width;
    const int h = std::min(thumb_height_max, std::max(1, full.height * w / std::max(1, full.width)));
    pc::rgb_image out{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3)};
    std::set<uint32_t> colours;
    for (int y = 0; y < h; ++y) {
        const int y0 = y * full.width / w, y1 = std::min(full.height, std::max(y0 + 1, (y + 1) * full.width / w));
        for (int x = 0; x < w; ++x) {
            const int x0 = x * full.width / w, x1 = std::max(x0 + 1, (x + 1) * full.width / w);
            std::array<uint32_t, 3> sum{};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const uint8_t* c = &full.rgb[(static_cast<size_t>(sy) * full.width + sx) * 3];
                    sum[0] += c[0], sum[1] += c[1], sum[2] += c[2];
                }
            const uint32_t n = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
            uint8_t* px = &out.rgb[(static_cast<size_t>(y) * w + x) * 3];
            for (int k = 0; k < 3; ++k) px[k] = static_cast<uint8_t>((sum[k] + n / 2) / n);
            if (colours.size() <= 256) colours.insert(px[0] << 16 | px[1] << 8 | px[2]);
        }
    }
    if (colours.size() > 256) {
        constexpr std::array<int, 3> levels{6, 7, 6};
        for (size_t i = 0; i < out.rgb.size(); ++i) {
            const int steps = levels[i % 3] - 1;
            out.rgb[i] = static_cast<uint8_t>((out.rgb[i] * steps + 127) / 255 * 255 / steps);
        }
    }
    return out;
}

// The rows of a picture its thumbnail is made from: a tall piece's whole picture is many times
// larger than its top.
pc::indexed_image top_of(const pc::indexed_image& full) {
    const int rows = std::min(full.height, (thumb_height_max + 1) * std::max(1, full.width) / thumb_width);
    pc::indexed_image top{full.width, rows, {}, full.palette};
    top.index.assign(full.index.begin(), full.index.begin() + static_cast<ptrdiff_t>(rows) * full.width);
    return top;
}

// Where a piece's three outputs go, and their names there.
struct piece_outputs {
    pc::output_folder thumb, png, art;
    std::string name;  // the piece's own 8.3 name
};

// The thumbnail, picture and bytes of a piece: on a worker, where nothing may escape.
std::string write_piece(const piece_outputs& to, const rendering& r, const std::vector<uint8_t>& bytes) {
    try {
        std::string why;
        const pc::vga_font* font = pc::load_vga_font(&why);
        if (!font) return "marlview: no VGA font: " + why;
        std::vector<uint8_t> picture;
        pc::rgb_image full;
        if (r.piece) {
            // The full picture as --render writes it, byte for byte; the thumbnail from its pixels.
            std::string ignored;
            picture = piece_png(*r.piece, r.look, ignored);
            full = piece_picture(*r.piece, *font, r.look);
        } else {
            const int rows = static_cast<int>(r.cells.size() / (static_cast<size_t>(r.columns) * 2));
            const pc::indexed_image drawn =
                pc::render_text(r.cells, rows, *font, pc::default_palette(), true, r.look, r.columns);
            picture = pc::encode_png(drawn);
            full = pc::to_rgb(top_of(drawn));
        }
        const std::vector<uint8_t> small =
            full.width > 0 && full.height > 0 ? pc::encode_png(thumbnail(full)) : std::vector<uint8_t>{};
        if (picture.empty() || small.empty()) return "marlview: cannot compress the picture of " + to.name;
        std::string error;
        if (to.art.write(to.name, bytes, error) && to.png.write(to.name + ".png", picture, error) &&
            to.thumb.write(to.name + ".png", small, error))
            return "";
        return "marlview: " + error;
    } catch (const std::exception& e) {
        return "marlview: cannot write " + (to.png.path() / to.name).string() + ": " + e.what();
    }
}

// The whole site under way.
struct page_run;

// The whole site under way.
struct site {
    std::optional<pc::output_folder> root;
    pc::work_pool* pool = nullptr;
    std::deque<std::string> errors;  // one a piece ("" written) or failure, in order
    size_t unchanged = 0;
    std::set<std::string> names{"index", "gallery", "viewer"};  // taken beside the index
    std::vector<gallery_entry> entries;
    bool viewer = false;       // the web page is in viewer/
    std::string viewer_look;   // the settings the pictures were drawn with, for the viewer's address
    bool pages_stale = false;  // the viewer came or went: every page is written again
    art_walk walk;             // the walk of every pack and folder given, within the budgets
    page_run* run = nullptr;   // the page the walk is putting pieces on
};

struct jobs_finished {
    pc::work_pool& pool;
    ~jobs_finished() { pool.finish(); }
};

// One pack or folder (or the loose files) being put on a page.
struct page_run {
    site& s;
    pc::output_folder base;  // DIR/NAME
    gallery_page page;
    std::string viewer_url;     // the address the viewer reads, from the viewer's page
    bool place_in_url = false;  // the piece's path goes in the viewer's address as file=
    std::map<std::string, pc::output_folder> folders;
    bool about_from_diz = false;
    std::map<fs::path, std::string> packs;  // packs on the host walked, to their copies' paths
};

void fail(site& s, std::string message) { s.errors.push_back(std::move(message)); }

// --columns and --font as the page's ?columns= and ?font=, so that the viewer shows a piece as its
// picture was drawn: a wide piece whole, a piece of 50 rows in the 8x8 font.
std::string viewer_look() {
    std::string look;
    if (ansi::columns_setting != 80)
        look +=
            "&columns=" + (ansi::columns_setting == ansi::columns_from_sauce ? std::string("auto")
                                                                             : std::to_string(ansi::columns_setting));
    if (font_setting >= 0 && font_setting < auto_font)
        look += "&font=" + url_part(known_fonts[static_cast<size_t>(font_setting)].word);
    return look;
}

// The folder `rel` beneath the page's folder, made one name at a time through the held
// descriptors; nullopt with `error` set.
std::optional<pc::output_folder> folder_at(page_run& run, const fs::path& rel, std::string& error) {
    const std::string key = rel.string();
    if (const auto found = run.folders.find(key); found != run.folders.end()) return found->second;
    std::optional<pc::output_folder> at = run.base;
    for (const fs::path& part : rel) {
        if (part.empty() || part == ".") continue;
        at = at->folder(part.string(), error);
        if (!at) return std::nullopt;
    }
    run.folders.emplace(key, *at);
    return at;
}

std::optional<piece_outputs> outputs_of(page_run& run, const fs::path& rel, std::string& error) {
    const fs::path place = rel.parent_path();
    std::optional<pc::output_folder> thumb = folder_at(run, "thumb" / place, error);
    std::optional<pc::output_folder> png = thumb ? folder_at(run, "png" / place, error) : std::nullopt;
    std::optional<pc::output_folder> art = png ? folder_at(run, "art" / place, error) : std::nullopt;
    if (!art) return std::nullopt;
    return piece_outputs{*thumb, *png, *art, rel.filename().string()};
}

// Whether every output of a piece is newer than `source`.
bool up_to_date(const piece_outputs& to, std::optional<int64_t> source) {
    if (!source) return false;
    for (const auto& [folder, name] :
         {std::pair{&to.thumb, to.name + ".png"}, std::pair{&to.png, to.name + ".png"}, std::pair{&to.art, to.name}}) {
        if (!output_newer_than(*folder, name, *source)) return false;
    }
    return true;
}

// The DOS file `name` of the current folder's bytes, whole; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> dos_bytes(const std::string& name) {
    std::vector<uint8_t> bytes;
    const bool read = ansi::read_in_pieces(name.c_str(), [&](std::span<const uint8_t> piece) {
        if (bytes.size() + piece.size() > piece_bytes_max) return false;
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return true;
    });
    if (!read || bytes.size() > piece_bytes_max) return std::nullopt;
    return bytes;
}

bool is_nfo(std::string_view name) { return name.size() > 4 && name.substr(name.size() - 4) == ".NFO"; }

// The copy of a pack on the host, beneath the page's folder as `copy`, unless one newer than it is
// there; false with `error` set when it cannot be made.
bool copy_pack(page_run& run, const fs::path& host, const fs::path& copy, std::string& error) {
    std::optional<pc::output_folder> into = folder_at(run, copy.parent_path(), error);
    if (!into) return false;
    const std::optional<int64_t> source = modified_on_host(host);
    const std::optional<int64_t> made = into->modified(copy.filename().string());
    if (source && made && *made > *source) return true;
    const std::optional<std::vector<uint8_t>> bytes = host_bytes(AT_FDCWD, host);
    if (!bytes) error = "cannot read it, or it is larger than " + std::to_string(pack_bytes_max >> 20) + " MiB";
    return bytes && into->write(copy.filename().string(), *bytes, error);
}

// A pack in a folder given, copied beside the folder's pieces as pack/REL so that its pieces
// link to it.
void pack_in_folder(page_run& run, const fs::path& rel, const fs::path& host) {
    if (rel.empty() || run.packs.count(host)) return;
    std::string error;
    const fs::path copy = "pack" / rel;
    if (copy_pack(run, host, copy, error))
        run.packs.emplace(host, copy.string());
    else
        fail(run.s, "marlview: cannot copy the pack \"" + run.page.name + "/" + rel.string() + "\": " + error);
}

// A file the walk found, at file.rel beneath its pack or folder, onto the page.
void add_piece(page_run& run, walked_file& file) {
    site& s = run.s;
    const std::string& name = file.name;
    const fs::path& rel = file.rel;
    std::optional<std::vector<uint8_t>> bytes = dos_bytes(name);
    if (!bytes) {
        fail(s, "marlview: \"" + file.shown + "\" cannot be read (damaged, encrypted or too large)");
        return;
    }
    if (file.text && rel.parent_path().empty() && (name == "FILE_ID.DIZ" || (is_nfo(name) && run.page.about.empty()))) {
        if (!run.about_from_diz) run.page.about = about_text(*bytes);
        run.about_from_diz = run.about_from_diz || name == "FILE_ID.DIZ";
    }
    const std::optional<ansi::sauce_record>& sauce = file.sauce;
    gallery_tile tile;
    tile.name = tile.path = rel.string();
    if (sauce) {
        tile.title = ansi::sauce_text(sauce->title);
        tile.author = ansi::sauce_text(sauce->author);
        tile.group = ansi::sauce_text(sauce->group);
        tile.date = shown_date(ansi::sauce_text(sauce->date));
    }
    if (const auto copy = run.packs.find(file.pack); !file.pack.empty() && copy != run.packs.end())
        tile.pack = copy->second;
    // A pack's piece is read from the pack, to be browsed in it; a folder's from its own copy.
    if (s.viewer)
        tile.viewer = std::string(gallery_viewer) + "?url=" +
                      (run.place_in_url ? url_part(run.viewer_url) + "&file=" + url_part(rel.string())
                                        : url_part(run.viewer_url + rel.string())) +
                      s.viewer_look;
    run.page.tiles.push_back(std::move(tile));

    std::string error;
    std::optional<piece_outputs> to = outputs_of(run, rel, error);
    if (!to) {
        fail(s, "marlview: " + error);
        return;
    }
    // A piece of a pack changes with the pack.
    const std::optional<int64_t> source =
        modified_on_host(file.pack.empty() ? pc::host_path_of(name.c_str()) : file.pack);
    if (up_to_date(*to, source)) {
        ++s.unchanged;
        return;
    }
    std::optional<rendering> drawn = interpreted_file(name, file.shown, std::move(file.sauce), error);
    if (!drawn) {
        fail(s, "marlview: \"" + file.shown + "\" cannot be read");
        return;
    }
    std::string& slot = s.errors.emplace_back();
    const size_t size = drawn->piece ? drawn->piece->cells.size() : drawn->cells.size();
    s.pool->give([to = std::move(*to), drawn = std::move(*drawn), bytes = std::move(*bytes),
                  &slot] { slot = write_piece(to, drawn, bytes); },
                 size, most_waiting);
}

// A page's names in the site: NAME.html and the folder NAME, the first free of NAME, NAME-2, ...
std::string free_site_name(site& s, const std::string& given) {
    const std::string own = site_name(given);
    std::string name = own;
    for (int k = 2; s.names.count(name); ++k) name = own + "-" + std::to_string(k);
    s.names.insert(name);
    return name;
}

std::optional<page_run> start_page(site& s, const std::string& shown, bool pack) {
    const std::string name = free_site_name(s, shown);
    std::string error;
    std::optional<pc::output_folder> base = s.root->folder(name, error);
    if (!base) {
        fail(s, "marlview: " + error);
        return std::nullopt;
    }
    page_run run{s, *base, {}, {}, false, {}, false, {}};
    run.page.name = pc::visible_text(shown);
    run.page.folder = name;
    s.entries.push_back({run.page.name, name + ".html", pack});
    return run;
}

// The page written unless it holds these bytes already.
void write_text(site& s, const std::string& name, std::string_view text) {
    const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::string error;
    if (!s.root->holds(name, bytes) && !s.root->write(name, bytes, error)) fail(s, "marlview: " + error);
}

void finish_page(page_run& run) { write_text(run.s, run.page.folder + ".html", page_html(run.page)); }

// A pack given, met as the walk mounts it: its page started and the pack copied as pack/NAME;
// false, leaving it unwalked, when its page is newer than it (or it cannot be copied).
bool start_pack(site& s, std::optional<page_run>& run, const std::string& argument, const fs::path& host) {
    if (std::optional<page_run> made = start_page(s, own_folder_name(argument), true)) run.emplace(std::move(*made));
    if (!run) return false;
    s.run = &*run;
    const std::string copy = site_name(own_folder_name(argument));
    run->page.pack = "pack/" + copy;
    run->viewer_url = "../" + run->page.folder + "/" + run->page.pack;
    run->place_in_url = true;
    const std::optional<int64_t> source = modified_on_host(host);
    const std::optional<int64_t> page_made = s.root->modified(run->page.folder + ".html");
    std::string error;
    if (!copy_pack(*run, host, run->page.pack, error)) {
        fail(s, "marlview: cannot copy the pack \"" + run->page.name + "\": " + error);
        run.reset();
        return false;
    }
    run->packs.emplace(host, run->page.pack);
    if (!s.pages_stale && source && page_made && *page_made > *source) {
        ++s.unchanged;
        run.reset();
        return false;
    }
    return true;
}

// A pack or host directory given, walked as a drive of its own so that no link leads out of it;
// false when it is neither.
bool add_walked(site& s, const std::string& argument) {
    std::error_code ec;
    const bool folder = fs::is_directory(argument, ec);
    std::optional<page_run> run;
    if (folder) {
        if (std::optional<page_run> made = start_page(s, own_folder_name(argument), false))
            run.emplace(std::move(*made));
        if (!run) return true;
        run->viewer_url = "../" + run->page.folder + "/art/";
    }
    s.run = run ? &*run : nullptr;
    s.walk.pack_met = [&](const fs::path& rel, const fs::path& host) {
        if (!rel.empty()) {
            pack_in_folder(*s.run, rel, host);
            return true;
        }
        return start_pack(s, run, argument, host);
    };
    s.walk.found = [&](walked_file& file) {
        if (s.run) add_piece(*s.run, file);
    };
    const std::string shown = folder ? run->page.name : pc::visible_text(own_folder_name(argument));
    const bool walked = walk_argument(s.walk, argument, shown);
    if (folder && !walked) fail(s, "marlview: \"" + run->page.name + "\" cannot be opened");
    if (run) finish_page(*run);
    s.run = nullptr;
    return walked || folder;
}

// A file given: read from its own folder onto the page of loose files.
void add_loose(site& s, std::optional<page_run>& loose, const std::string& place) {
    std::error_code ec;
    const std::string dos = pc::dos_path_of(fs::absolute(place, ec));
    const size_t cut = dos.find_last_of('\\');
    if (dos.empty() || cut == std::string::npos) {
        fail(s, "marlview: \"" + place + "\" is no pack, folder or file");
        return;
    }
    if (!loose)
        if (std::optional<page_run> made = start_page(s, "files", false)) loose.emplace(std::move(*made));
    if (!loose) return;
    loose->viewer_url = "../" + loose->page.folder + "/art/";
    const std::string name = dos.substr(cut + 1);
    pc::ffblk f;
    pc::setdisk(pc::toupper(static_cast<unsigned char>(dos[0])) - 'A');
    if (pc::chdir(dos.substr(0, std::max<size_t>(cut, 3)).c_str()) != 0 || !safe_dos_name(name) ||
        pc::findfirst(name.c_str(), &f, pc::fa::read_only | pc::fa::archive) != 0) {
        fail(s, "marlview: \"" + place + "\" cannot be opened");
        return;
    }
    if (std::optional<walked_file> file = look_at_file(s.walk, name, f.ff_fsize, place, name)) add_piece(*loose, *file);
}

// The files of a built web page: those the viewer needs, then tamblo's, copied where it has them.
constexpr std::array<std::string_view, 5> viewer_needs{"index.html", "page.js", "page.css", "marlview.js",
                                                       "marlview.wasm"};
constexpr std::array<std::string_view, 3> viewer_may{"tamblo.html", "tamblo.js", "tamblo.wasm"};
constexpr size_t viewer_file_max = 64u << 20;

// The built web page in the folder `from` copied into viewer/, each file unless it is there
// already; `changed` set when one was written. false when it is no built web page.
bool copy_viewer(site& s, const std::string& from, bool& changed) {
    const int dir = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        fail(s, "marlview: --gallery-viewer: \"" + from + "\" is no folder that can be opened");
        return false;
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    std::string missing;
    for (std::string_view name : viewer_needs)
        if (std::optional<std::vector<uint8_t>> bytes = host_bytes(dir, name, viewer_file_max))
            files.emplace_back(name, std::move(*bytes));
        else if (missing.empty())
            missing = name;
    for (std::string_view name : viewer_may)
        if (std::optional<std::vector<uint8_t>> bytes = host_bytes(dir, name, viewer_file_max))
            files.emplace_back(name, std::move(*bytes));
    ::close(dir);
    if (!missing.empty()) {
        fail(s, "marlview: --gallery-viewer: \"" + from + "\" holds no built web page (no " + missing + ")");
        return false;
    }
    std::string error;
    const std::optional<pc::output_folder> into = s.root->folder("viewer", error);
    for (const auto& [name, bytes] : files) {
        if (into && into->holds(name, bytes)) continue;
        if (!into || !into->write(name, bytes, error)) {
            fail(s, "marlview: " + error);
            return false;
        }
        changed = true;
    }
    return true;
}

}  // namespace

int make_gallery(const std::string& folder, std::span<const std::string> places, const gallery_settings& settings) {
    site s;
    std::string error;
    s.root = pc::output_folder::open(folder, true, error);
    if (!s.root) {
        complain("marlview: " + error);
        return 1;
    }
    std::error_code ec;
    const bool had_viewer = fs::exists(fs::path(folder) / gallery_viewer, ec);
    bool viewer_changed = false;
    s.viewer = !settings.viewer.empty() && copy_viewer(s, settings.viewer, viewer_changed);
    s.pages_stale = viewer_changed || s.viewer != had_viewer;
    s.viewer_look = viewer_look();
    s.walk.budgets = settings.budgets;
    s.walk.batch_left = settings.budgets.per_batch;
    s.walk.outputs = fs::canonical(folder, ec);
    s.walk.failed = [&s](std::string message) { fail(s, std::move(message)); };
    std::array<char, 512> cwd{};
    const bool cwd_kept = pc::getcwd(cwd.data(), static_cast<int>(cwd.size())) != nullptr;
    {
        s.pool = &pc::workers();
        const jobs_finished written{*s.pool};
        std::optional<page_run> loose;
        for (const std::string& place : places) {
            if (!add_walked(s, place)) add_loose(s, loose, place);
            if (cwd_kept) {
                pc::setdisk(pc::toupper(static_cast<unsigned char>(cwd[0])) - 'A');
                pc::chdir(cwd.data());
            }
        }
        if (loose) finish_page(*loose);
    }
    write_text(s, "index.html", index_html(s.entries, s.viewer));
    write_text(s, "gallery.css", gallery_css);
    write_text(s, "gallery.js", gallery_js);
    size_t failed = 0, written = 0;
    for (const std::string& e : s.errors) {
        if (e.empty()) {
            ++written;
            continue;
        }
        complain(e);
        ++failed;
    }
    std::printf("marlview: gallery of %zu pages in %s: %zu pieces written, %zu up to date, %zu failed%s\n",
                s.entries.size(), pc::visible_text(folder).c_str(), written, s.unchanged, failed,
                skipped_counts(s.walk).c_str());
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

}  // namespace marl::display
