// render_file and render_files: the loader's result without a screen, for comparing and converting
// art, one file or many in a run.
#include "marlview/convert/render.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/sauce.h"
#include "marlview/display/art_look.h"
#include "platform/dos/dos.h"
#include "platform/dos/output_folder.h"
#include "platform/pc/program.h"
#include "platform/pc/workers.h"
#include "platform/picture/program_png.h"
#include "platform/text/cp437.h"
#include "platform/text/libc.h"
#include "platform/text/visible_text.h"

namespace marl::display {
namespace {

namespace fs = std::filesystem;

// What the loader left, copied out of ansi_buf so that it can be written while the next file loads.
struct rendering {
    std::vector<uint8_t> cells;  // buffer lines 1 to screen_top + 25
    int16_t screen_top = 0;
    int16_t scrollable = 1;
    std::optional<ansi::sauce_record> sauce;  // the file's SAUCE record, if it has a sound one
    pc::text_look look;                       // how --ice and --letter-spacing show it
};

// A JSON string of SAUCE text: printable as sauce_text makes it, '"' and '\\' escaped.
std::string json_string(std::string_view cp437) {
    std::string out = "\"";
    for (char c : ansi::sauce_text(cp437)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string json_sauce(const std::optional<ansi::sauce_record>& sauce) {
    if (!sauce) return "null";
    const std::optional<int> spacing = sauce->letter_spacing();
    const std::string_view aspect = sauce->aspect();
    std::string out = "{\"title\": " + json_string(sauce->title) + ", \"author\": " + json_string(sauce->author) +
                      ", \"group\": " + json_string(sauce->group) + ", \"date\": " + json_string(sauce->date) +
                      ", \"width\": " + std::to_string(sauce->width()) +
                      ", \"lines\": " + std::to_string(sauce->lines()) +
                      ", \"ice\": " + (sauce->ice() ? "true" : "false") +
                      ", \"letter_spacing\": " + (spacing ? std::to_string(*spacing) : "null") +
                      ", \"aspect\": " + (aspect.empty() ? "null" : json_string(aspect)) +
                      ", \"font\": " + json_string(sauce->font) + ", \"comments\": [";
    for (size_t i = 0; i < sauce->comments.size(); ++i) out += (i ? ", " : "") + json_string(sauce->comments[i]);
    return out + "]}";
}

std::string as_json(const rendering& r) {
    std::string out = "{\"screen_top\": " + std::to_string(r.screen_top) +
                      ", \"scrollable\": " + std::to_string(r.scrollable) + ", \"lines\": [";
    for (size_t i = 0; i < r.cells.size(); ++i) {
        if (i % ansi::line_bytes == 0)
            out += i == 0 ? "\n[" : "],\n[";
        else
            out += ',';
        out += std::to_string(r.cells[i]);
    }
    out += "]\n],\n\"sauce\": " + json_sauce(r.sauce) + "}\n";
    return out;
}

std::string as_text(std::span<const uint8_t> cells) {
    std::string out;
    for (size_t i = 0; i < cells.size(); i += 2) {
        pc::append_utf8_of_cp437(out, cells[i]);
        if ((i + 2) % ansi::line_bytes == 0) out += '\n';
    }
    return out;
}

// Names in the message are as given: control bytes in them must not reach the terminal.
void complain(const std::string& what) { std::fputs((pc::visible_text(what) + "\n").c_str(), stderr); }

std::optional<render_form> form_of_extension(const fs::path& out) {
    const std::string kind = out.extension().string();
    return kind.empty() ? std::nullopt : render_form_named(std::string_view(kind).substr(1));
}

// The SAUCE record of the file interpret() loaded last.
std::optional<ansi::sauce_record> loaded_sauce;

// Interprets the DOS file, whose SAUCE record is `sauce`, into ansi_buf; false with `error` set
// (naming it as `shown`) when it cannot be opened.
bool interpret_dos(const std::string& dos_path, const std::string& shown, std::optional<ansi::sauce_record> sauce,
                   std::string& error) {
    pc::stream* file = dos_path.empty() ? nullptr : pc::fopen(dos_path.c_str(), "r");
    if (!file) {
        error = "ERROR: Unable to open file \"" + shown + "\"!";
        return false;
    }
    loaded_sauce = std::move(sauce);
    ansi::screen_top = 0;
    ansi::screen_length = 25;
    ansi::load_stream(file, false);
    return true;
}

// Interprets the host file into ansi_buf, as interpret_dos does.
bool interpret(const std::string& host_file, std::string& error) {
    std::error_code ec;
    const std::string dos_path = pc::dos_path_of(fs::absolute(host_file, ec));
    std::optional<ansi::sauce_record> sauce;
    if (!dos_path.empty()) sauce = ansi::read_sauce(dos_path.c_str());
    return interpret_dos(dos_path, host_file, std::move(sauce), error);
}

rendering rendered() {
    const size_t bytes = (static_cast<size_t>(ansi::screen_top) + 25) * ansi::line_bytes;
    return {{ansi::ansi_buf.data(), ansi::ansi_buf.data() + bytes},
            ansi::screen_top,
            ansi::scrollable,
            loaded_sauce,
            look_for(loaded_sauce, ansi::asked_ice)};
}

// The bytes of the file `r` gives in `form`: touches no machine state, so a worker thread may run
// it. `error` is set when the picture cannot be made.
std::vector<uint8_t> encoded(render_form form, const rendering& r, std::string& error) {
    if (form == render_form::png) {
        const int rows = static_cast<int>(r.cells.size() / ansi::line_bytes);
        return pc::text_png(r.cells, rows, error, r.look);
    }
    const std::string text = form == render_form::json ? as_json(r) : as_text(r.cells);
    return {text.begin(), text.end()};
}

// Writes `r` in `form` as the file `name` of `into`, whole. "" when written, else the message.
std::string write_rendering(const pc::output_folder& into, const std::string& name, render_form form,
                            const rendering& r) {
    std::string error;
    const std::vector<uint8_t> bytes = encoded(form, r, error);
    if (error.empty()) into.write(name, bytes, error);
    return error.empty() ? "" : "marlview: " + error;
}

// write_rendering on a worker thread, where nothing may escape: running out of memory for a tall
// picture fails that file alone.
std::string write_on_worker(const pc::output_folder& into, const std::string& name, render_form form,
                            const rendering& r) {
    try {
        return write_rendering(into, name, form, r);
    } catch (const std::exception& e) {
        return "marlview: cannot write " + (into.path() / name).string() + ": " + e.what();
    }
}

// Pictures waiting for a worker, at most: 64 buffers of up to 128 KB.
constexpr size_t most_waiting = 64;

// The names taken in one output folder: a later clash gets the first free "-2", "-3", ...
struct output_names {
    std::set<std::string> taken;
    std::string free_name(const std::string& own, const std::string& extension) {
        std::string name = own + extension;
        for (int k = 2; taken.count(name); ++k) name = own + "-" + std::to_string(k) + extension;
        taken.insert(name);
        return name;
    }
    std::string of_file(const std::string& own, render_form form) {
        return free_name(own, "." + std::string(extension_of(form)));
    }
    std::string of_folder(const std::string& own) { return free_name(own, ""); }
};

// Where an outcome comes in the report: the place of its entry in each listing from the
// argument down. The files of a pack are rendered in the order of its headers, which reads the
// pack once; their outcomes are reported in the order the walk lists them, as a folder's are.
using report_place = std::vector<uint32_t>;

// A file that failed (or a pack or folder that failed as a whole): where, and its message.
struct outcome {
    report_place place;
    std::string message;
};

// A batch under way: where outputs go, the pool writing them, and the outcomes; a deque, so that
// the places the workers write their messages to stay put as more are added.
struct batch {
    fs::path folder;
    fs::path outputs;                       // `folder`, canonical
    std::optional<pc::output_folder> root;  // `folder`, held: every output is written beneath it
    // The folder of outputs found last and where it lies beneath `folder`: a folder's files come
    // one after the other.
    fs::path last_place;
    std::optional<pc::output_folder> last_folder;
    render_form form = render_form::png;
    pc::work_pool* pool = nullptr;
    // The failures: the walk's own, and the pool's as its jobs end (under `failures_lock`). A
    // file written leaves nothing behind but a count, so a run's memory stays flat however many
    // files it writes.
    std::deque<outcome> errors;
    std::mutex failures_lock;
    size_t given = 0;        // files handed to the pool
    size_t pool_failed = 0;  // of them, those that failed
    report_place place;      // of the outcome the walk is at
    unpack_budgets budgets;
    uint64_t batch_left = 0;  // of budgets.per_batch
    size_t skipped = 0;       // files of packs and folders that are not text
    size_t over_budget = 0;   // files of packs past an unpacking budget
    size_t links = 0;         // files packs hold but do not show: links, devices
    size_t unnamed = 0;       // and files of packs whose names cannot be read
    bool skip_existing = false;
    size_t up_to_date = 0;              // files left as they were by skip_existing
    std::optional<timespec> pack_time;  // of the pack on the host being walked, its packs included
    // The progress line, on a terminal only.
    bool progress = false;
    std::chrono::steady_clock::time_point began, shown;
    size_t arguments = 0, arguments_done = 0;
};

// Files the batch is done with, rendered, failed or skipped.
size_t files_done(batch& b) {
    const std::scoped_lock hold(b.failures_lock);
    return b.given + b.errors.size() - b.pool_failed + b.skipped + b.over_budget + b.up_to_date;
}

// The progress line, anew at most four times a second: files done, their rate, and the time left
// by the share of the arguments done (packs and folders of an archive are much alike).
void show_progress(batch& b) {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    if (!b.progress || now - b.shown < milliseconds(250)) return;
    b.shown = now;
    const double seconds = duration<double>(now - b.began).count();
    std::string left = "";
    if (b.arguments_done > 0 && b.arguments_done < b.arguments) {
        const auto s = static_cast<long>(seconds * static_cast<double>(b.arguments - b.arguments_done) /
                                         static_cast<double>(b.arguments_done));
        left = ", " + std::to_string(s / 60) + ":" + std::to_string(100 + s % 60).substr(1) + " left";
    }
    std::fprintf(stderr, "\rmarlview: %zu files, %.0f/s, %zu of %zu arguments%s\x1b[K", files_done(b),
                 static_cast<double>(files_done(b)) / std::max(seconds, 1e-3), b.arguments_done, b.arguments,
                 left.c_str());
    std::fflush(stderr);
}

void clear_progress(const batch& b) {
    if (!b.progress) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
}

// Waits for the jobs given to the pool, which write into a batch, before the batch goes, however
// it ends.
struct jobs_finished {
    pc::work_pool& pool;
    ~jobs_finished() { pool.finish(); }
};

void fail(batch& b, std::string message) {
    const std::scoped_lock hold(b.failures_lock);
    b.errors.push_back({b.place, std::move(message)});
}

// Hands the rendering of what interpret_dos loaded last to the pool, for the file `name` of `into`.
void give_rendering(batch& b, const pc::output_folder& into, const std::string& name) {
    rendering r = rendered();
    const size_t size = r.cells.size();
    ++b.given;
    b.pool->give(
        [into, name, form = b.form, r = std::move(r), place = b.place, &b] {
            std::string error = write_on_worker(into, name, form, r);
            if (error.empty()) return;
            const std::scoped_lock hold(b.failures_lock);
            b.errors.push_back({place, std::move(error)});
            ++b.pool_failed;
        },
        size, most_waiting);
    show_progress(b);
}

// Folders below a pack or folder argument, at most: a guard against links that lead round and
// packs of endless folders. A folder deeper down fails, named, and is not walked.
constexpr int folder_depth_max = 64;

// The name an argument's folder of outputs takes: its last component as given ("packs/" gives
// "packs"), "root" for the host's root.
std::string own_folder_name(const std::string& argument) {
    std::error_code ec;
    fs::path p = fs::absolute(argument, ec).lexically_normal();
    if (p.filename().empty()) p = p.parent_path();
    const std::string name = p.filename().string();
    return name.empty() || name == "." || name == ".." ? "root" : name;
}

// An entry of the current DOS folder.
struct entry {
    std::string name;  // its 8.3 name
    bool folder = false;
    uint32_t size = 0;  // of a file, as the listing gives it
};

// The current folder's entries but "." and ".."; hidden ones (dot-files) are left out.
std::vector<entry> entries_here() {
    std::vector<entry> out;
    pc::ffblk f;
    constexpr int shown = pc::fa::read_only | pc::fa::directory | pc::fa::archive;
    for (int found = pc::findfirst("*.*", &f, shown); found == 0; found = pc::findnext(&f)) {
        const std::string name = f.ff_name;
        if (name != "." && name != "..") out.push_back({name, (f.ff_attrib & pc::fa::directory) != 0, f.ff_fsize});
    }
    return out;
}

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
std::optional<looked_at> look_at(const std::string& name) {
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

// Where `out` lies beneath `folder`, lexically; "" when it does not.
fs::path beneath(const fs::path& folder, const fs::path& out) {
    const fs::path rel = out.lexically_normal().lexically_relative(folder.lexically_normal());
    return rel.empty() || *rel.begin() == ".." || rel.is_absolute() ? fs::path() : rel;
}

// The folder the output `out` goes in, made as needed beneath the batch's folder one name at a
// time through the descriptors held, never through a link; nullopt with the message in `error`.
std::optional<pc::output_folder> folder_of(batch& b, const fs::path& out, std::string& error) {
    const fs::path rel = beneath(b.folder, out);
    if (rel.empty()) {
        error =
            "marlview: cannot make the folder " + out.parent_path().string() + ": it lies outside " + b.folder.string();
        return std::nullopt;
    }
    const fs::path place = rel.parent_path();
    if (b.last_folder && place == b.last_place) return b.last_folder;
    std::optional<pc::output_folder> at = b.root;
    for (const fs::path& part : place) {
        if (part.empty() || part == ".") continue;
        at = at->folder(part.string(), error);
        if (!at) {
            error = "marlview: " + error;
            return std::nullopt;
        }
    }
    b.last_place = place;
    b.last_folder = at;
    return at;
}

// Whether the output `out` of the file `name` of the current folder is newer than the file, or
// than the pack on the host it lies in: skip_existing then leaves it, counted.
bool up_to_date(batch& b, const std::string& name, const fs::path& out) {
    if (!b.skip_existing) return false;
    const std::optional<timespec> source = b.pack_time ? b.pack_time : file_modified(pc::host_path_of(name.c_str()));
    std::string error;
    const std::optional<pc::output_folder> into = source ? folder_of(b, out, error) : std::nullopt;
    if (!into || !output_newer_than(*into, out.filename().string(), *source)) return false;
    ++b.up_to_date;
    show_progress(b);
    return true;
}

// The file `e` of the current folder (`shown` in messages) into `out`, unless it is not text.
// Outside packs the unpacking budget has no limit.
void render_entry(batch& b, const entry& e, const std::string& shown, const fs::path& out) {
    const std::string& name = e.name;
    if (pc::archives_as_folders() && named_like_pack(name)) {
        fail(b,
             "marlview: \"" + shown + "\" is no pack that can be read (damaged, of another kind, or nested too deep)");
        return;
    }
    if (up_to_date(b, name, out)) return;
    std::optional<looked_at> seen = look_at(name);
    // More than is left by its header, or by what it unpacked to (more than its header said).
    if (!seen && (e.size > pc::unpack_budget_left() || pc::unpack_budget_left() == 0)) {
        ++b.over_budget;
        return;
    }
    if (!seen) {
        fail(b, "marlview: \"" + shown + "\" cannot be read (damaged, encrypted or too large)");
        return;
    }
    if (!seen->text) {
        ++b.skipped;
        return;
    }
    std::string error;
    const std::optional<pc::output_folder> into = folder_of(b, out, error);
    if (!into) {
        fail(b, error);
        return;
    }
    if (!interpret_dos(name, shown, std::move(seen->sauce), error)) {
        fail(b, error);
        return;
    }
    give_rendering(b, *into, out.filename().string());
}

bool walk(batch& b, const fs::path& out, const std::string& shown, int depth, std::vector<fs::path>& seen);
bool walk_pack(batch& b, const fs::path& out, const std::string& shown, int depth);

// The current folder, just entered, walked unless it is a host directory already being walked or
// the folder of outputs itself (given inside a folder argument). false when the walk must stop.
bool walk_folder(batch& b, const fs::path& out, const std::string& shown, int depth, std::vector<fs::path>& seen) {
    std::error_code ec;
    const fs::path real = fs::canonical(pc::host_path_of("."), ec);  // a pack's folders have none
    const bool on_host = !ec && fs::is_directory(real, ec);
    if (!on_host) return walk_pack(b, out, shown, depth);
    if (std::find(seen.begin(), seen.end(), real) != seen.end() || real == b.outputs) return true;
    seen.push_back(real);
    const bool went_on = walk(b, out, shown, depth, seen);
    seen.pop_back();
    return went_on;
}

// The DOS path of the current folder; "" when it is too long to tell.
std::string current_folder() {
    std::array<char, 4096> path{};
    return pc::getcwd(path.data(), static_cast<int>(path.size())) ? path.data() : "";
}

// A folder removed while it is walked leaves the drive's current folder at one that is left,
// somewhere else: the walk stops there, counted as a failure.
bool still_in(batch& b, const std::string& folder, const std::string& shown) {
    if (!folder.empty() && current_folder() == folder) return true;
    fail(b, "marlview: \"" + shown + "\" changed while it was walked: the rest of it is not rendered");
    return false;
}

// Every file beneath the current folder, a host directory (`shown` in messages), into `out`,
// sub-folders and packs in their turn. `seen` holds the host directories being walked, so a link
// back to one of them is not walked again. false when the walk must stop.
bool walk(batch& b, const fs::path& out, const std::string& shown, int depth, std::vector<fs::path>& seen) {
    const std::string here = current_folder();
    const std::string extension = "." + std::string(extension_of(b.form));
    const report_place base = b.place;
    const std::vector<entry> entries = entries_here();
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const entry& e = entries[i];
        b.place = base;
        b.place.push_back(i);
        if (!still_in(b, here, shown)) return false;
        const std::string inner = shown + "/" + e.name;
        if (!safe_dos_name(e.name)) {
            fail(b, "marlview: \"" + pc::visible_text(inner) + "\" has a name that cannot be written");
        } else if (!e.folder) {
            render_entry(b, e, inner, out / (e.name + extension));
        } else if (depth >= folder_depth_max) {
            fail(b, "marlview: \"" + inner + "\" lies deeper than " + std::to_string(folder_depth_max) +
                        " folders: not walked");
        } else if (pc::chdir(e.name.c_str()) != 0) {
            fail(b, "marlview: \"" + inner + "\" cannot be opened");
        } else {
            // A folder that is a regular file on the host is a pack: its files are as new as it.
            const std::optional<timespec> pack_time = b.pack_time;
            if (b.skip_existing) b.pack_time = file_modified(pc::host_path_of(("..\\" + e.name).c_str()));
            const bool went_on = walk_folder(b, out / e.name, inner, depth + 1, seen);
            b.pack_time = pack_time;
            pc::chdir("..");
            if (!went_on) return false;
        }
    }
    b.place = base;
    return true;
}

// A file or pack in a pack, found by planning the pack and rendered in the order of its headers.
struct planned {
    std::string folder;  // the DOS path of the folder it lies in
    entry what;
    std::string shown;
    fs::path out;
    int64_t header = -1;
    report_place place;
    int depth = 0;  // of its folder
};

// Lists every file beneath the current folder of a pack into `items`, with the packs in it (to be
// walked in their turn, not entered now). false when the walk must stop.
bool plan(batch& b, std::vector<planned>& items, const fs::path& out, const std::string& shown, int depth) {
    const std::string here = current_folder();
    const std::string extension = "." + std::string(extension_of(b.form));
    const report_place base = b.place;
    const std::vector<entry> entries = entries_here();
    for (uint32_t i = 0; i < entries.size(); ++i) {
        const entry& e = entries[i];
        b.place = base;
        b.place.push_back(i);
        const std::string inner = shown + "/" + e.name;
        const std::optional<pc::pack_place> at = pc::pack_place_of(e.name.c_str());
        if (!safe_dos_name(e.name)) {
            fail(b, "marlview: \"" + pc::visible_text(inner) + "\" has a name that cannot be written");
        } else if (!e.folder || (at && at->nested)) {
            if (e.folder && depth >= folder_depth_max) {
                fail(b, "marlview: \"" + inner + "\" lies deeper than " + std::to_string(folder_depth_max) +
                            " folders: not walked");
                continue;
            }
            items.push_back({here, e, inner, e.folder ? out / e.name : out / (e.name + extension), at ? at->header : -1,
                             b.place, depth});
        } else if (depth >= folder_depth_max) {
            fail(b, "marlview: \"" + inner + "\" lies deeper than " + std::to_string(folder_depth_max) +
                        " folders: not walked");
        } else if (pc::chdir(e.name.c_str()) != 0) {
            fail(b, "marlview: \"" + inner + "\" cannot be opened");
        } else {
            const bool went_on = plan(b, items, out / e.name, inner, depth + 1);
            pc::chdir("..");
            if (!went_on || !still_in(b, here, shown)) return false;
        }
    }
    b.place = base;
    return true;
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

// Every file beneath the current folder, the root of a pack, into `out`: the pack is planned
// first, then its files rendered in the order of their headers, each pack in it at its place.
bool walk_pack_here(batch& b, const fs::path& out, const std::string& shown, int depth) {
    if (pc::archive_cut_short("."))
        fail(b, "marlview: \"" + shown + "\" is damaged: only what comes before the damage is rendered");
    const pc::left_out_files left_out = pc::archive_left_out(".");
    b.links += left_out.links;
    b.unnamed += left_out.unnamed;
    const std::string root = current_folder();
    std::vector<planned> items;
    if (!plan(b, items, out, shown, depth)) return false;
    std::stable_sort(items.begin(), items.end(),
                     [](const planned& x, const planned& y) { return x.header < y.header; });
    for (const planned& item : items) {
        b.place = item.place;
        if (!within(current_folder(), root) || !go_to(item.folder)) return still_in(b, root, shown);
        if (!item.what.folder) {
            render_entry(b, item.what, item.shown, item.out);
        } else if (pc::chdir(item.what.name.c_str()) != 0) {
            fail(b, "marlview: \"" + item.shown + "\" cannot be opened");
        } else {
            const bool went_on = walk_pack_here(b, item.out, item.shown, item.depth + 1);
            pc::chdir("..");
            if (!went_on) return false;
        }
    }
    return (within(current_folder(), root) && go_to(root)) || still_in(b, root, shown);
}

// A pack met by the walk (an argument, or a pack in a folder argument), walked within its
// budget: the bytes its files may unpack to, and what the batch has left.
bool walk_pack(batch& b, const fs::path& out, const std::string& shown, int depth) {
    const uint64_t budget = std::min(b.budgets.per_pack, b.batch_left);
    pc::set_unpack_budget(budget);
    const bool went_on = walk_pack_here(b, out, shown, depth);
    b.batch_left -= budget - std::min(budget, pc::unpack_budget_left());
    pc::set_unpack_budget(UINT64_MAX);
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

// The drive `letter`, just mounted on an argument, walked from its root and let go: nothing the
// walk reaches lies above the argument.
void walk_drive(batch& b, char letter, const std::string& shown, const fs::path& out) {
    pc::setdisk(letter - 'A');
    std::vector<fs::path> seen;
    if (pc::chdir("\\") != 0)  // one the user may not open
        fail(b, "marlview: \"" + shown + "\" cannot be opened");
    else
        walk_folder(b, out, shown, 0, seen);
    pc::unmount_drive(letter);
}

// One argument of a batch: a file into a name of its own in the folder, a pack or host directory
// into a folder of its own name, mirroring what is beneath it. A pack or directory is walked as a
// drive of its own, so that nothing done to the host meanwhile leads the walk out of it.
void render_argument(batch& b, const std::string& argument, output_names& top) {
    std::error_code ec;
    std::array<char, 512> cwd{};
    const bool cwd_kept = pc::getcwd(cwd.data(), static_cast<int>(cwd.size())) != nullptr;
    std::string shown = argument;
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    const char letter = free_drive_letter();
    if (fs::is_directory(argument, ec)) {
        const fs::path out = b.folder / top.of_folder(own_folder_name(argument));
        if (letter != 0 && pc::mount_drive(letter, argument))
            walk_drive(b, letter, shown, out);
        else
            fail(b, "marlview: \"" + shown + "\" cannot be opened");
    } else if (letter != 0 && pc::mount_pack(letter, argument)) {
        if (b.skip_existing) b.pack_time = file_modified(argument);
        walk_drive(b, letter, shown, b.folder / top.of_folder(own_folder_name(argument)));
        b.pack_time.reset();
    } else {
        const std::string name = top.of_file(fs::path(argument).filename().string(), b.form);
        const std::optional<timespec> source = b.skip_existing ? file_modified(argument) : std::nullopt;
        std::string error;
        if (source && output_newer_than(*b.root, name, *source))
            ++b.up_to_date;
        else if (interpret(argument, error))
            give_rendering(b, *b.root, name);
        else
            fail(b, error);
    }
    ++b.arguments_done;
    show_progress(b);
    if (cwd_kept) {
        pc::setdisk(pc::toupper(static_cast<unsigned char>(cwd[0])) - 'A');
        pc::chdir(cwd.data());
    }
}

}  // namespace

std::string_view extension_of(render_form form) {
    switch (form) {
    case render_form::png: return "png";
    case render_form::json: return "json";
    case render_form::txt: return "txt";
    }
    return "png";
}

std::optional<render_form> render_form_named(std::string_view name) {
    for (render_form f : {render_form::png, render_form::json, render_form::txt})
        if (name == extension_of(f)) return f;
    return std::nullopt;
}

int render_file(const std::string& out_path, const std::string& host_file) {
    const fs::path out(out_path);
    const std::optional<render_form> form = form_of_extension(out);
    if (!form) {
        complain("marlview: --render needs an output ending in .json, .txt or .png");
        return 1;
    }
    std::string error;
    if (!interpret(host_file, error)) {
        complain(error);
        return 1;
    }
    const std::vector<uint8_t> bytes = encoded(*form, rendered(), error);
    if (error.empty()) pc::write_output_file(out, bytes, error);
    if (!error.empty()) complain("marlview: " + error);
    return error.empty() ? 0 : 1;
}

bool output_newer_than(const pc::output_folder& into, const std::string& name, const timespec& source) {
    const std::optional<timespec> made = into.modified(name);
    return made && std::pair(made->tv_sec, made->tv_nsec) > std::pair(source.tv_sec, source.tv_nsec);
}

std::optional<timespec> file_modified(const fs::path& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st.st_mtim;
}

bool names_a_folder(const std::string& out) {
    std::error_code ec;
    // A link is taken for a folder only when named so, with its '/': one left at a file's name
    // in a shared folder must not turn a render into a batch written where the link leads.
    return (!out.empty() && out.back() == '/') || fs::is_directory(fs::symlink_status(out, ec));
}

std::vector<std::string> batch_names(std::span<const std::string> files, render_form form) {
    output_names taken;
    std::vector<std::string> names;
    for (const std::string& file : files) names.push_back(taken.of_file(fs::path(file).filename().string(), form));
    return names;
}

bool safe_dos_name(std::string_view name) {
    constexpr std::string_view punctuation = "!#$%&'()-@^_`{}~";
    const size_t dot = name.find('.');
    const size_t base = std::min(dot, name.size());
    if (base == 0 || base > 8 ||
        (dot != std::string_view::npos && (name.size() - dot - 1 == 0 || name.size() - dot - 1 > 3)))
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || punctuation.find(c) != std::string_view::npos;
        if (!ok && i != dot) return false;
    }
    return true;
}

bool looks_like_text(std::span<const uint8_t> start) {
    constexpr std::string_view sauce_id = "SAUCE00", comment_id = "COMNT";
    const std::string_view bytes(reinterpret_cast<const char*>(start.data()), std::min(start.size(), text_probe_bytes));
    const size_t end = std::min({bytes.find('\x1a'), bytes.find(sauce_id), bytes.find(comment_id)});
    return bytes.substr(0, std::min(end, bytes.size())).find('\0') == std::string_view::npos;
}

int render_files(const std::string& folder, std::span<const std::string> files, render_form form,
                 const unpack_budgets& budgets, bool skip_existing) {
    std::error_code ec;
    batch b;
    std::string error;
    b.root = pc::output_folder::open(folder, true, error);
    if (!b.root) {
        complain("marlview: " + error);
        return 1;
    }
    b.folder = fs::path(folder);
    b.outputs = fs::canonical(b.folder, ec);
    b.form = form;
    b.budgets = budgets;
    b.batch_left = budgets.per_batch;
    b.skip_existing = skip_existing;
    b.progress = ::isatty(2) == 1;
    b.began = std::chrono::steady_clock::now();
    b.arguments = files.size();
    {
        // The loader's state is the machine's, so files are interpreted here one after the other;
        // the pool encodes and writes them meanwhile, the tallest waiting first.
        b.pool = &pc::workers();
        const jobs_finished written{*b.pool};
        output_names top;
        for (uint32_t i = 0; i < files.size(); ++i) {
            b.place = {i};
            render_argument(b, files[i], top);
        }
    }
    clear_progress(b);
    std::vector<const outcome*> in_order;
    for (const outcome& o : b.errors) in_order.push_back(&o);
    std::stable_sort(in_order.begin(), in_order.end(),
                     [](const outcome* x, const outcome* y) { return x->place < y->place; });
    for (const outcome* o : in_order) complain(o->message);
    const size_t failed = b.errors.size(), done = b.given + failed - b.pool_failed;
    std::string skipped;
    for (const auto& [count, why] :
         {std::pair{b.up_to_date, "up to date"}, std::pair{b.skipped, "not text"},
          std::pair{b.over_budget, "past the unpacking budget"}, std::pair{b.links, "links or devices in packs"},
          std::pair{b.unnamed, "names in packs that cannot be read"}})
        if (count > 0) skipped += ", " + std::to_string(count) + " skipped: " + why;
    std::printf("marlview: rendered %zu of %zu files into %s (%zu failed%s)\n", done - failed, done,
                pc::visible_text(folder).c_str(), failed, skipped.c_str());
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

}  // namespace marl::display
