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
#include "marlview/convert/render.h"
#include "marlview/display/art_look.h"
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
// Folders below a pack or folder, at most: a guard against links that lead round.
constexpr int folder_depth_max = 64;
// Pictures waiting for a worker, at most.
constexpr size_t most_waiting = 64;

void complain(const std::string& what) { std::fputs((pc::visible_text(what) + "\n").c_str(), stderr); }

// Nanoseconds since 1970 of the host file's last change; nullopt when it cannot be looked at.
std::optional<int64_t> modified_on_host(const fs::path& file) {
    struct stat st {};
    if (file.empty() || ::stat(file.c_str(), &st) != 0) return std::nullopt;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// The host file's bytes (a pack given), read through one descriptor that is a regular file's.
std::optional<std::vector<uint8_t>> host_bytes(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::vector<uint8_t>> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= pack_bytes_max) {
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

// What a text file leaves in the loader, to draw on a worker while the next file loads.
struct piece_cells {
    std::vector<uint8_t> cells;
    int rows = 0;
    pc::text_look look;
};

// The average colour of each box of pixels, `width` boxes across and as many down as keep the
// aspect, from the top; at most thumb_height_max rows. Colours are held to 6x7x6 levels when
// more than 256 would remain, so the thumbnail stays a palette PNG.
pc::rgb_image thumbnail(const pc::indexed_image& full) {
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
                    const uint8_t i = full.index[static_cast<size_t>(sy) * full.width + sx];
                    const pc::rgb8 c = i < full.palette.size() ? full.palette[i] : pc::rgb8{};
                    sum[0] += c.r, sum[1] += c.g, sum[2] += c.b;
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

// Where a piece's three outputs go, and their names there.
struct piece_outputs {
    pc::output_folder thumb, png, art;
    std::string name;  // the piece's own 8.3 name
};

// The thumbnail, picture and bytes of a piece: on a worker, where nothing may escape.
std::string write_piece(const piece_outputs& to, const piece_cells& p, const std::vector<uint8_t>& bytes) {
    try {
        std::string why;
        const pc::vga_font* font = pc::load_vga_font(&why);
        if (!font) return "marlview: no VGA font: " + why;
        const pc::indexed_image full = pc::render_text(p.cells, p.rows, *font, pc::default_palette(), true, p.look);
        const std::vector<uint8_t> picture = pc::encode_png(full), small = pc::encode_png(thumbnail(full));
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
struct site {
    std::optional<pc::output_folder> root;
    fs::path outputs;  // the site's folder, canonical: never walked into
    pc::work_pool* pool = nullptr;
    std::deque<std::string> errors;  // one a piece ("" written) or failure, in order
    size_t not_text = 0, unchanged = 0;
    std::set<std::string> names{"index", "gallery", "viewer"};  // taken beside the index
    std::vector<gallery_entry> entries;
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
    std::optional<int64_t> source_time;  // a pack's change; nullopt: each file's own
    std::string viewer_url;              // the address the viewer reads, from the viewer's page
    bool place_in_url = false;           // the piece's path goes in the viewer's address as file=
    std::map<std::string, pc::output_folder> folders;
    bool about_from_diz = false;
};

void fail(site& s, std::string message) { s.errors.push_back(std::move(message)); }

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
        const std::optional<int64_t> made = folder->modified(name);
        if (!made || *made <= *source) return false;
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

// The file of the current folder interpreted as --render interprets it.
std::optional<piece_cells> interpreted(const std::string& name, const std::optional<ansi::sauce_record>& sauce) {
    pc::stream* file = pc::fopen(name.c_str(), "r");
    if (!file) return std::nullopt;
    ansi::screen_top = 0;
    ansi::screen_length = 25;
    ansi::load_stream(file, false);
    const int rows = ansi::screen_top + 25;
    const size_t bytes = static_cast<size_t>(rows) * ansi::line_bytes;
    return piece_cells{{ansi::ansi_buf.data(), ansi::ansi_buf.data() + bytes}, rows, look_for(sauce, ansi::asked_ice)};
}

bool is_nfo(std::string_view name) { return name.size() > 4 && name.substr(name.size() - 4) == ".NFO"; }

// The file `name` of the current folder, at `rel` beneath its pack or folder, onto the page.
void add_piece(page_run& run, const std::string& name, const fs::path& rel) {
    site& s = run.s;
    const std::string shown = run.page.name + "/" + rel.string();
    std::optional<std::vector<uint8_t>> bytes = dos_bytes(name);
    if (!bytes) {
        fail(s, "marlview: \"" + shown + "\" cannot be read (damaged, encrypted or too large)");
        return;
    }
    if (!looks_like_text(*bytes)) {
        ++s.not_text;
        return;
    }
    if (rel.parent_path().empty() && (name == "FILE_ID.DIZ" || (is_nfo(name) && run.page.about.empty()))) {
        if (!run.about_from_diz) run.page.about = about_text(*bytes);
        run.about_from_diz = run.about_from_diz || name == "FILE_ID.DIZ";
    }
    const size_t tail = std::min(bytes->size(), ansi::sauce_max_tail);
    const std::optional<ansi::sauce_record> sauce = ansi::parse_sauce(std::span(*bytes).last(tail));
    gallery_tile tile;
    tile.name = tile.path = rel.string();
    if (sauce) {
        tile.title = ansi::sauce_text(sauce->title);
        tile.author = ansi::sauce_text(sauce->author);
        tile.group = ansi::sauce_text(sauce->group);
        tile.date = shown_date(ansi::sauce_text(sauce->date));
    }
    // A pack's piece is read from the pack, to be browsed in it; a folder's from its own copy.
    tile.viewer = std::string(gallery_viewer) + "?url=" +
                  (run.place_in_url ? url_part(run.viewer_url) + "&file=" + url_part(rel.string())
                                    : url_part(run.viewer_url + rel.string()));
    run.page.tiles.push_back(std::move(tile));

    std::string error;
    std::optional<piece_outputs> to = outputs_of(run, rel, error);
    if (!to) {
        fail(s, "marlview: " + error);
        return;
    }
    std::optional<int64_t> source = run.source_time;
    if (!source) source = modified_on_host(pc::host_path_of(name.c_str()));
    if (up_to_date(*to, source)) {
        ++s.unchanged;
        return;
    }
    std::optional<piece_cells> cells = interpreted(name, sauce);
    if (!cells) {
        fail(s, "marlview: \"" + shown + "\" cannot be read");
        return;
    }
    std::string& slot = s.errors.emplace_back();
    const size_t size = cells->cells.size();
    s.pool->give([to = std::move(*to), cells = std::move(*cells), bytes = std::move(*bytes),
                  &slot] { slot = write_piece(to, cells, bytes); },
                 size, most_waiting);
}

struct entry {
    std::string name;
    bool folder = false;
};

// The current folder's entries but "." and "..", hidden ones left out, in the drive's order.
std::vector<entry> entries_here() {
    std::vector<entry> out;
    pc::ffblk f;
    constexpr int shown = pc::fa::read_only | pc::fa::directory | pc::fa::archive;
    for (int found = pc::findfirst("*.*", &f, shown); found == 0; found = pc::findnext(&f)) {
        const std::string name = f.ff_name;
        if (name != "." && name != "..") out.push_back({name, (f.ff_attrib & pc::fa::directory) != 0});
    }
    return out;
}

// Every file beneath the current folder onto the page, its folders and packs in their turn.
// `seen` holds the host directories being walked, so that a link back to one is not walked again.
void walk(page_run& run, const fs::path& rel, int depth, std::vector<fs::path>& seen) {
    std::error_code ec;
    const fs::path real = fs::canonical(pc::host_path_of("."), ec);  // a pack's folders have none
    const bool on_host = !ec && fs::is_directory(real, ec);
    if (on_host && (std::find(seen.begin(), seen.end(), real) != seen.end() || real == run.s.outputs)) return;
    if (on_host) seen.push_back(real);
    if (pc::archive_cut_short("."))
        fail(run.s, "marlview: \"" + run.page.name + "/" + rel.string() +
                        "\" is damaged: only what comes before the damage is shown");
    for (const entry& e : entries_here()) {
        const fs::path here = rel / e.name;
        if (!safe_dos_name(e.name)) {
            fail(run.s, "marlview: \"" + run.page.name + "/" + here.string() + "\" has a name that cannot be written");
            continue;
        }
        if (!e.folder) {
            add_piece(run, e.name, here);
            continue;
        }
        // A pack in a folder: its files change with it.
        const std::optional<int64_t> kept = run.source_time;
        const fs::path host = pc::host_path_of(e.name.c_str());
        if (!kept && !host.empty() && !fs::is_directory(host, ec)) run.source_time = modified_on_host(host);
        if (depth >= folder_depth_max || pc::chdir(e.name.c_str()) != 0) {
            fail(run.s, "marlview: \"" + run.page.name + "/" + here.string() + "\" cannot be opened");
        } else {
            walk(run, here, depth + 1, seen);
            pc::chdir("..");
        }
        run.source_time = kept;
    }
    if (on_host) seen.pop_back();
}

bool drive_mounted(int drive) {
    const int keep = pc::getdisk();
    pc::setdisk(drive);
    const bool yes = pc::getdisk() == drive;
    pc::setdisk(keep);
    return yes;
}

char free_drive_letter() {
    for (char letter = 'Z'; letter > 'C'; --letter)
        if (!drive_mounted(letter - 'A')) return letter;
    return 0;
}

// Makes the pack the DOS path `dos` names the current folder: false when it names none.
bool enter_pack(const std::string& dos) {
    if (!pc::archives_as_folders() || dos.size() < 2 || dos[1] != ':') return false;
    const int keep = pc::getdisk();
    pc::setdisk(pc::toupper(static_cast<unsigned char>(dos[0])) - 'A');
    if (pc::chdir(dos.c_str()) == 0) return true;
    pc::setdisk(keep);
    return false;
}

// The name an argument's page takes: its last component as given, "root" for the host's root.
std::string own_name(const std::string& argument) {
    std::error_code ec;
    fs::path p = fs::absolute(argument, ec).lexically_normal();
    if (p.filename().empty()) p = p.parent_path();
    const std::string name = p.filename().string();
    return name.empty() || name == "." || name == ".." ? "root" : name;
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
    page_run run{s, *base, {}, std::nullopt, {}, false, {}, false};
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

// A pack given: copied as pack/NAME, then walked unless its page is newer than it.
void add_pack(site& s, const std::string& argument) {
    std::optional<page_run> run = start_page(s, own_name(argument), true);
    if (!run) return;
    const std::string copy = site_name(own_name(argument));
    run->page.pack = "pack/" + copy;
    run->source_time = modified_on_host(argument);
    run->viewer_url = "../" + run->page.folder + "/" + run->page.pack;
    run->place_in_url = true;
    const std::optional<int64_t> page_made = s.root->modified(run->page.folder + ".html");
    std::string error;
    std::optional<pc::output_folder> packs = folder_at(*run, "pack", error);
    const bool copied = packs && run->source_time && packs->modified(copy) > run->source_time;
    if (copied && page_made && run->source_time && *page_made > *run->source_time) {
        ++s.unchanged;
        return;
    }
    const std::optional<std::vector<uint8_t>> bytes = copied ? std::nullopt : host_bytes(argument);
    if (!packs || (!copied && (!bytes || !packs->write(copy, *bytes, error)))) {
        fail(s, "marlview: cannot copy the pack \"" + run->page.name + "\"" + (error.empty() ? "" : ": " + error));
        return;
    }
    std::vector<fs::path> seen;
    walk(*run, "", 0, seen);
    finish_page(*run);
}

// A host directory given, walked as a drive of its own so that no link leads out of it.
void add_folder(site& s, const std::string& argument) {
    std::optional<page_run> run = start_page(s, own_name(argument), false);
    if (!run) return;
    run->viewer_url = "../" + run->page.folder + "/art/";
    const char letter = free_drive_letter();
    if (letter == 0 || !pc::mount_drive(letter, argument)) {
        fail(s, "marlview: \"" + run->page.name + "\" cannot be opened");
        return;
    }
    pc::setdisk(letter - 'A');
    if (pc::chdir("\\") == 0) {
        std::vector<fs::path> seen;
        walk(*run, "", 0, seen);
    } else {
        fail(s, "marlview: \"" + run->page.name + "\" cannot be opened");
    }
    pc::unmount_drive(letter);
    finish_page(*run);
}

}  // namespace

int make_gallery(const std::string& folder, std::span<const std::string> places) {
    site s;
    std::string error;
    s.root = pc::output_folder::open(folder, true, error);
    if (!s.root) {
        complain("marlview: " + error);
        return 1;
    }
    std::error_code ec;
    s.outputs = fs::canonical(folder, ec);
    std::array<char, 512> cwd{};
    const bool cwd_kept = pc::getcwd(cwd.data(), static_cast<int>(cwd.size())) != nullptr;
    {
        s.pool = &pc::workers();
        const jobs_finished written{*s.pool};
        std::optional<page_run> loose;
        for (const std::string& place : places) {
            if (fs::is_directory(place, ec)) {
                add_folder(s, place);
            } else if (const std::string dos = pc::dos_path_of(fs::absolute(place, ec)); enter_pack(dos)) {
                add_pack(s, place);
            } else if (const size_t cut = dos.find_last_of('\\'); !dos.empty() && cut != std::string::npos) {
                // A loose file: read from its own folder, onto the page of loose files.
                if (!loose)
                    if (std::optional<page_run> made = start_page(s, "files", false)) loose.emplace(std::move(*made));
                if (loose) {
                    loose->viewer_url = "../" + loose->page.folder + "/art/";
                    const std::string name = dos.substr(cut + 1);
                    pc::setdisk(pc::toupper(static_cast<unsigned char>(dos[0])) - 'A');
                    if (pc::chdir(dos.substr(0, std::max<size_t>(cut, 3)).c_str()) == 0 && safe_dos_name(name))
                        add_piece(*loose, name, name);
                    else
                        fail(s, "marlview: \"" + place + "\" cannot be opened");
                }
            } else {
                fail(s, "marlview: \"" + place + "\" is no pack, folder or file");
            }
            if (cwd_kept) {
                pc::setdisk(pc::toupper(static_cast<unsigned char>(cwd[0])) - 'A');
                pc::chdir(cwd.data());
            }
        }
        if (loose) finish_page(*loose);
    }
    write_text(s, "index.html", index_html(s.entries));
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
    std::printf("marlview: gallery of %zu pages in %s: %zu pieces written, %zu up to date, %zu failed, %zu not text\n",
                s.entries.size(), pc::visible_text(folder).c_str(), written, s.unchanged, failed, s.not_text);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

}  // namespace marl::display
