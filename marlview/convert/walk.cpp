// The walk of packs and folders through the DOS layer: a host directory folder by folder, a pack
// planned first and then read in the order of its headers, within the unpacking budgets.
#include "marlview/convert/walk.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string_view>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/piece.h"
#include "platform/dos/dos.h"
#include "platform/text/libc.h"
#include "platform/text/visible_text.h"

namespace marl::display {
namespace {

namespace fs = std::filesystem;

// Folders below a pack or folder argument, at most: a guard against links that lead round and
// packs of endless folders. A folder deeper down fails, named, and is not walked.
constexpr int folder_depth_max = 64;

// An entry of the current DOS folder.
struct entry {
    std::string name;  // its 8.3 name
    bool folder = false;
    uint32_t size = 0;  // of a file, as the listing gives it
    std::string host;   // its own name on the host or in the pack
};

// The current folder's entries but "." and ".."; hidden ones (dot-files) are left out.
std::vector<entry> entries_here() {
    std::vector<entry> out;
    pc::ffblk f;
    constexpr int shown = pc::fa::read_only | pc::fa::directory | pc::fa::archive;
    for (int found = pc::findfirst("*.*", &f, shown); found == 0; found = pc::findnext(&f)) {
        const std::string name = f.ff_name;
        if (name != "." && name != "..")
            out.push_back({name, (f.ff_attrib & pc::fa::directory) != 0, f.ff_fsize, pc::host_name_of(name.c_str())});
    }
    return out;
}

// The names one folder's entries take beneath the argument: with w.own_names their own, where
// that is safe to write (else the 8.3 name: a name that is no UTF-8 shows nothing a reader could
// know it by), kept apart by "-2", "-3", ... in the walk's order; otherwise their 8.3 names.
// nullopt for an entry no name of which is safe.
struct folder_names {
    const art_walk& w;
    std::set<std::string> taken;

    std::optional<std::string> of(const entry& e) {
        if (!w.own_names) return safe_dos_name(e.name) ? std::optional<std::string>(e.name) : std::nullopt;
        std::string own;
        if (safe_host_name(e.host)) {
            own = e.host;
        } else if (safe_dos_name(e.name)) {
            own = e.name;
        } else {
            return std::nullopt;
        }
        // A file's output takes the extension after the name it is given here.
        const std::string extension = e.folder ? std::string() : w.file_extension;
        std::string name = own;
        for (int k = 2; taken.count(name + extension); ++k) name = own + "-" + std::to_string(k);
        taken.insert(name + extension);
        return name;
    }
};

// Named like a pack: shown as a file all the same, it is none that can be read.
bool named_like_pack(std::string_view name) {
    constexpr std::array<std::string_view, 15> extensions = {".ZIP", ".LZH", ".LHA", ".RAR", ".ARJ",
                                                             ".7Z",  ".CAB", ".TAR", ".TGZ", ".GZ",
                                                             ".BZ2", ".XZ",  ".TBZ", ".TXZ", ".ZST"};
    const size_t dot = name.rfind('.');
    return dot != std::string_view::npos &&
           std::find(extensions.begin(), extensions.end(), name.substr(dot)) != extensions.end();
}

// What one reading of a file of a pack or folder tells: whether it is text, and its SAUCE record.
// A file of a pack is extracted at each opening, so it is read once for both.
struct looked_at {
    bool text = false;
    std::optional<ansi::sauce_record> sauce;
};

// Reads the file `name` of the current folder, keeping only its start and its last bytes (where
// SAUCE is), and no further than its start when that is no text; nullopt when it cannot be read.
std::optional<looked_at> read_start_and_tail(const std::string& name) {
    ansi::sauce_window window;  // the file's start until `text` is known, then a tail
    std::optional<bool> text;
    const bool read = ansi::read_in_pieces(name.c_str(), [&](std::span<const uint8_t> piece) {
        window.bytes.insert(window.bytes.end(), piece.begin(), piece.end());
        if (!text && window.bytes.size() >= text_probe_bytes) {
            text = looks_like_text(window.bytes);
            if (!*text) return false;
        }
        if (text) window.slide();
        return true;
    });
    if (!read) return std::nullopt;
    looked_at seen;
    seen.text = text ? *text : looks_like_text(window.bytes);
    if (seen.text) seen.sauce = window.record();
    return seen;
}

// The walk of one argument: the run's walk, and the pack on the host the walk is in.
struct walk_run {
    art_walk& w;
    fs::path pack;
};

void fail(walk_run& r, std::string message) { r.w.failed(std::move(message)); }

// The DOS path of the current folder; "" when it is too long to tell.
std::string current_folder() {
    std::array<char, 4096> path{};
    return pc::getcwd(path.data(), static_cast<int>(path.size())) ? path.data() : "";
}

// A folder removed while it is walked leaves the drive's current folder at one that is left,
// somewhere else: the walk stops there, counted as a failure.
bool still_in(walk_run& r, const std::string& folder, const std::string& shown) {
    if (!folder.empty() && current_folder() == folder) return true;
    fail(r, "marlview: \"" + shown + "\" changed while it was walked: the rest of it is not rendered");
    return false;
}

std::string too_deep(const std::string& shown) {
    return "marlview: \"" + shown + "\" lies deeper than " + std::to_string(folder_depth_max) + " folders: not walked";
}

// The file `e` of the current folder handed on, unless it is not art.
void consider(walk_run& r, const entry& e, const std::string& shown, const fs::path& rel) {
    if (r.w.fresh && !(pc::archives_as_folders() && named_like_pack(e.name)) && r.w.fresh(e.name, rel, r.pack)) {
        ++r.w.up_to_date;
        return;
    }
    std::optional<walked_file> file = look_at_file(r.w, e.name, e.size, shown, rel);
    if (!file) return;
    file->pack = r.pack;
    r.w.found(*file);
}

// Each entry of the current folder handed to `visit` with the walk's place at it, until `visit`
// says the walk must stop (false).
template <class visitor>
bool each_entry(walk_run& r, const visitor& visit) {
    const report_place base = r.w.place;
    const std::vector<entry> entries = entries_here();
    for (uint32_t i = 0; i < entries.size(); ++i) {
        r.w.place = base;
        r.w.place.push_back(i);
        if (!visit(entries[i])) return false;
    }
    r.w.place = base;
    return true;
}

bool walk(walk_run& r, const fs::path& rel, const std::string& shown, int depth, std::vector<fs::path>& seen);
bool walk_pack(walk_run& r, const fs::path& rel, const std::string& shown, int depth, const fs::path& host);

// The current folder, just entered, walked unless it is a host directory already being walked or
// the folder of outputs itself (given inside a folder argument). `host` is the pack's host file
// when it is a pack on the host. false when the walk must stop.
bool walk_folder(walk_run& r, const fs::path& rel, const std::string& shown, int depth, std::vector<fs::path>& seen,
                 const fs::path& host) {
    std::error_code ec;
    const fs::path real = fs::canonical(pc::host_path_of("."), ec);  // a pack's folders have none
    const bool on_host = !ec && fs::is_directory(real, ec);
    if (!on_host) return walk_pack(r, rel, shown, depth, host);
    if (std::find(seen.begin(), seen.end(), real) != seen.end() || real == r.w.outputs) return true;
    seen.push_back(real);
    const bool went_on = walk(r, rel, shown, depth, seen);
    seen.pop_back();
    return went_on;
}

// Every file beneath the current folder, a host directory (`shown` in messages), sub-folders and
// packs in their turn. `seen` holds the host directories being walked, so a link back to one of
// them is not walked again. false when the walk must stop.
bool walk(walk_run& r, const fs::path& rel, const std::string& shown, int depth, std::vector<fs::path>& seen) {
    const std::string here = current_folder();
    folder_names names{r.w, {}};
    return each_entry(r, [&](const entry& e) {
        if (!still_in(r, here, shown)) return false;
        const std::string inner = shown + "/" + e.name;
        const std::optional<std::string> own = names.of(e);
        if (!own) {
            fail(r, "marlview: \"" + pc::visible_text(inner) + "\" has a name that cannot be written");
            return true;
        }
        if (!e.folder) {
            consider(r, e, inner, rel / *own);
            return true;
        }
        std::error_code ec;
        const fs::path host = pc::host_path_of(e.name.c_str());
        const bool pack = !host.empty() && !fs::is_directory(host, ec);
        if (depth >= folder_depth_max) {
            fail(r, too_deep(inner));
        } else if (pc::chdir(e.name.c_str()) != 0) {
            fail(r, "marlview: \"" + inner + "\" cannot be opened");
        } else {
            const bool went_on = walk_folder(r, rel / *own, inner, depth + 1, seen, pack ? host : fs::path());
            pc::chdir("..");
            return went_on;
        }
        return true;
    });
}

// A file or pack in a pack, found by planning the pack and walked in the order of its headers.
struct planned {
    std::string folder;  // the DOS path of the folder it lies in
    entry what;
    std::string shown;
    fs::path rel;
    int64_t header = -1;
    report_place place;
    int depth = 0;  // of its folder
};

// Lists every file beneath the current folder of a pack into `items`, with the packs in it (to be
// walked in their turn, not entered now). false when the walk must stop.
bool plan(walk_run& r, std::vector<planned>& items, const fs::path& rel, const std::string& shown, int depth) {
    const std::string here = current_folder();
    folder_names names{r.w, {}};
    return each_entry(r, [&](const entry& e) {
        const std::string inner = shown + "/" + e.name;
        const std::optional<pc::pack_place> at = pc::pack_place_of(e.name.c_str());
        const std::optional<std::string> own = names.of(e);
        if (!own) {
            fail(r, "marlview: \"" + pc::visible_text(inner) + "\" has a name that cannot be written");
        } else if (e.folder && depth >= folder_depth_max) {
            fail(r, too_deep(inner));
        } else if (!e.folder || (at && at->nested)) {
            items.push_back({here, e, inner, rel / *own, at ? at->header : -1, r.w.place, depth});
        } else if (pc::chdir(e.name.c_str()) != 0) {
            fail(r, "marlview: \"" + inner + "\" cannot be opened");
        } else {
            const bool went_on = plan(r, items, rel / *own, inner, depth + 1);
            pc::chdir("..");
            return went_on && still_in(r, here, shown);
        }
        return true;
    });
}

// The components of a DOS path after its drive: "E:\\A\\B" gives "A" and "B".
std::vector<std::string> components(const std::string& dos_path) {
    std::vector<std::string> out;
    for (size_t at = 3; at < dos_path.size();) {
        const size_t end = std::min(dos_path.find('\\', at), dos_path.size());
        out.push_back(dos_path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Whether the DOS path `path` is `folder` or lies beneath it.
bool within(const std::string& path, const std::string& folder) {
    return path == folder || (path.starts_with(folder) && (folder.ends_with('\\') || path[folder.size()] == '\\'));
}

// Makes `folder`, a folder of the drive's current pack, the current folder the short way: up to
// the folder both lie in, then down, so that the packs on the way stay open. false when that is
// not where it leads.
bool go_to(const std::string& folder) {
    const std::string now = current_folder();
    if (now == folder) return true;
    const std::vector<std::string> from = components(now), to = components(folder);
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
    std::string way;
    for (size_t i = common; i < from.size(); ++i) way += "..\\";
    for (size_t i = common; i < to.size(); ++i) way += to[i] + "\\";
    way.pop_back();
    return pc::chdir(way.c_str()) == 0 && current_folder() == folder;
}

// Every file beneath the current folder, the root of a pack: the pack is planned first, then its
// files handed on in the order of their headers, each pack in it at its place.
bool walk_pack_here(walk_run& r, const fs::path& rel, const std::string& shown, int depth) {
    if (pc::archive_cut_short("."))
        fail(r, "marlview: \"" + shown + "\" is damaged: only what comes before the damage is rendered");
    const pc::left_out_files left_out = pc::archive_left_out(".");
    r.w.links += left_out.links;
    r.w.unnamed += left_out.unnamed;
    const std::string root = current_folder();
    std::vector<planned> items;
    if (!plan(r, items, rel, shown, depth)) return false;
    std::stable_sort(items.begin(), items.end(),
                     [](const planned& x, const planned& y) { return x.header < y.header; });
    for (const planned& item : items) {
        r.w.place = item.place;
        if (!within(current_folder(), root) || !go_to(item.folder)) return still_in(r, root, shown);
        if (!item.what.folder) {
            consider(r, item.what, item.shown, item.rel);
        } else if (pc::chdir(item.what.name.c_str()) != 0) {
            fail(r, "marlview: \"" + item.shown + "\" cannot be opened");
        } else {
            const bool went_on = walk_pack_here(r, item.rel, item.shown, item.depth + 1);
            pc::chdir("..");
            if (!went_on) return false;
        }
    }
    return (within(current_folder(), root) && go_to(root)) || still_in(r, root, shown);
}

// A pack met by the walk (an argument, or a pack in a folder argument, the host file `host`),
// walked within its budget: the bytes its files may unpack to, and what the run has left.
bool walk_pack(walk_run& r, const fs::path& rel, const std::string& shown, int depth, const fs::path& host) {
    if (!host.empty() && r.w.pack_met && !r.w.pack_met(rel, host)) return true;
    const fs::path kept = r.pack;
    if (!host.empty()) r.pack = host;
    const uint64_t budget = std::min(r.w.budgets.per_pack, r.w.batch_left);
    pc::set_unpack_budget(budget);
    const bool went_on = walk_pack_here(r, rel, shown, depth);
    r.w.batch_left -= budget - std::min(budget, pc::unpack_budget_left());
    pc::set_unpack_budget(UINT64_MAX);
    r.pack = kept;
    return went_on;
}

bool drive_mounted(int drive) {
    const int keep = pc::getdisk();
    pc::setdisk(drive);
    const bool yes = pc::getdisk() == drive;
    pc::setdisk(keep);
    return yes;
}

// A letter no drive has, for an argument's drive; 0 when all are taken.
char free_drive_letter() {
    for (char letter = 'Z'; letter > 'C'; --letter)
        if (!drive_mounted(letter - 'A')) return letter;
    return 0;
}

}  // namespace

std::optional<walked_file> look_at_file(art_walk& w, const std::string& name, uint32_t size, const std::string& shown,
                                        const fs::path& rel) {
    if (pc::archives_as_folders() && named_like_pack(name)) {
        w.failed("marlview: \"" + shown +
                 "\" is no pack that can be read (damaged, of another kind, or nested too deep)");
        return std::nullopt;
    }
    std::optional<looked_at> seen = read_start_and_tail(name);
    // More than is left by its header, or by what it unpacked to (more than its header said).
    if (!seen && (size > pc::unpack_budget_left() || pc::unpack_budget_left() == 0)) {
        ++w.over_budget;
        return std::nullopt;
    }
    if (!seen) {
        w.failed("marlview: \"" + shown + "\" cannot be read (damaged, encrypted or too large)");
        return std::nullopt;
    }
    if (!seen->text) {
        if (ansi::format_of_file(name.c_str()) == ansi::art_format::ansi) {
            ++w.not_text;
            return std::nullopt;
        }
        seen->sauce = ansi::read_sauce(name.c_str());
    }
    return walked_file{name, shown, rel, {}, seen->text, std::move(seen->sauce)};
}

bool walk_argument(art_walk& w, const std::string& argument, const std::string& shown) {
    std::error_code ec;
    const bool folder = fs::is_directory(argument, ec);
    const char letter = free_drive_letter();
    if (letter == 0 || !(folder ? pc::mount_drive(letter, argument) : pc::mount_pack(letter, argument))) return false;
    walk_run r{w, {}};
    pc::setdisk(letter - 'A');
    std::vector<fs::path> seen;
    if (pc::chdir("\\") != 0)  // one the user may not open
        fail(r, "marlview: \"" + shown + "\" cannot be opened");
    else
        walk_folder(r, "", shown, 0, seen, folder ? fs::path() : fs::absolute(argument, ec));
    pc::unmount_drive(letter);
    return true;
}

std::string skipped_counts(const art_walk& w) {
    std::string out;
    for (const auto& [count, why] :
         {std::pair{w.up_to_date, "up to date"}, std::pair{w.not_text, "not text"},
          std::pair{w.over_budget, "past the unpacking budget"}, std::pair{w.links, "links or devices in packs"},
          std::pair{w.unnamed, "names in packs that cannot be read"}})
        if (count > 0) out += ", " + std::to_string(count) + " skipped: " + why;
    return out;
}

std::string own_folder_name(const std::string& argument) {
    std::error_code ec;
    fs::path p = fs::absolute(argument, ec).lexically_normal();
    if (p.filename().empty()) p = p.parent_path();
    const std::string name = p.filename().string();
    return name.empty() || name == "." || name == ".." ? "root" : name;
}

}  // namespace marl::display
