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
#include "marlview/ansi/piece.h"
#include "marlview/ansi/sauce.h"
#include "marlview/convert/piece_picture.h"
#include "marlview/convert/walk.h"
#include "marlview/display/art_look.h"
#include "marlview/display/font_choice.h"
#include "platform/dos/dos.h"
#include "platform/dos/output_folder.h"
#include "platform/pc/program.h"
#include "platform/pc/workers.h"
#include "platform/picture/art_fonts.h"
#include "platform/picture/program_png.h"
#include "platform/text/code_pages.h"
#include "platform/text/libc.h"
#include "platform/text/utf8.h"
#include "platform/text/visible_text.h"

namespace marl::display {
namespace {

namespace fs = std::filesystem;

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

std::string piece_json(const rendering& r) {
    const ansi::art_piece& p = *r.piece;
    std::string out = "{\"format\": \"" + std::string(format_name(p.format)) +
                      "\", \"width\": " + std::to_string(p.width) + ", \"height\": " + std::to_string(p.height) +
                      ", \"lines\": [";
    const size_t row = static_cast<size_t>(p.width) * 2;
    for (size_t i = 0; i < p.cells.size(); ++i) {
        if (i % row == 0)
            out += i == 0 ? "\n[" : "],\n[";
        else
            out += ',';
        out += std::to_string(p.cells[i]);
    }
    out += p.cells.empty() ? "],\n" : "]\n],\n";
    out += "\"sauce\": " + json_sauce(r.sauce) + "}\n";
    return out;
}

std::string as_json(const rendering& r) {
    if (r.piece) return piece_json(r);
    const size_t row_bytes = static_cast<size_t>(r.columns) * 2;
    // Only a load at another width says it, so that the 80-column form stays as it always was.
    const std::string columns = r.columns == 80 ? "" : ", \"columns\": " + std::to_string(r.columns);
    std::string out = "{\"screen_top\": " + std::to_string(r.screen_top) +
                      ", \"scrollable\": " + std::to_string(r.scrollable) + columns +
                      ", \"cut_at_line\": " + (r.cut ? std::to_string(r.cells.size() / row_bytes) : "null") +
                      ", \"lines\": [";
    for (size_t i = 0; i < r.cells.size(); ++i) {
        if (i % row_bytes == 0)
            out += i == 0 ? "\n[" : "],\n[";
        else
            out += ',';
        out += std::to_string(r.cells[i]);
    }
    out += "]\n],\n\"sauce\": " + json_sauce(r.sauce);
    if (r.font_told)
        out +=
            ",\n\"font\": {\"asked\": " + json_string(r.font.asked) + ", \"used\": " + json_string(r.font.used) + "}";
    return out + "}\n";
}

std::string as_text(std::span<const uint8_t> cells, int code_page, size_t row_bytes = ansi::line_bytes) {
    std::string out;
    for (size_t i = 0; i < cells.size(); i += 2) {
        pc::append_utf8_of_code(out, code_page, cells[i]);
        if ((i + 2) % row_bytes == 0) out += '\n';
    }
    return out;
}

// Names in the message are as given: control bytes in them must not reach the terminal.
void complain(const std::string& what) { std::fputs((pc::visible_text(what) + "\n").c_str(), stderr); }

std::optional<render_form> form_of_extension(const fs::path& out) {
    const std::string kind = out.extension().string();
    return kind.empty() ? std::nullopt : render_form_named(std::string_view(kind).substr(1));
}

// The SAUCE record and format of the file interpret() loaded last.
std::optional<ansi::sauce_record> loaded_sauce;
ansi::art_format loaded_format = ansi::art_format::ansi;

// Interprets the DOS file, whose SAUCE record is `sauce`, into ansi_buf; false with `error` set
// (naming it as `shown`) when it cannot be opened.
bool interpret_dos(const std::string& dos_path, const std::string& shown, std::optional<ansi::sauce_record> sauce,
                   std::string& error) {
    pc::stream* file = dos_path.empty() ? nullptr : pc::fopen(dos_path.c_str(), "r");
    if (!file) {
        error = "ERROR: Unable to open file \"" + shown + "\"!";
        return false;
    }
    ansi::load_columns = ansi::columns_for(sauce);
    loaded_sauce = std::move(sauce);
    ansi::screen_top = 0;
    ansi::screen_length = 25;
    loaded_format = ansi::format_of_file(dos_path.c_str());
    if (loaded_format != ansi::art_format::ansi) {
        pc::fclose(file);
        if (ansi::load_piece(dos_path.c_str(), loaded_format)) return true;
        error = "ERROR: Unable to open file \"" + shown + "\"!";
        return false;
    }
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

// The shape of a file's picture: --render-aspect's, or under "auto" its SAUCE's legacy aspect.
pc::picture_shape shape_for(const std::optional<ansi::sauce_record>& sauce) {
    const bool legacy = sauce && sauce->aspect() == "legacy";
    return {render_scale,
            render_aspect == aspect_setting::dos || (render_aspect == aspect_setting::automatic && legacy)};
}

rendering rendered() {
    if (loaded_format != ansi::art_format::ansi)
        return {{},
                80,
                ansi::screen_top,
                1,
                false,
                loaded_sauce,
                look_for(loaded_sauce),
                shape_for(loaded_sauce),
                font_for(loaded_sauce),
                font_setting != auto_font || (loaded_sauce && !loaded_sauce->font.empty()),
                ansi::loaded_piece};
    const size_t lines = std::min<size_t>(static_cast<size_t>(ansi::screen_top) + 25, ansi::grid.lines);
    const size_t bytes = lines * static_cast<size_t>(ansi::grid.row_bytes);
    return {{ansi::grid.cells, ansi::grid.cells + bytes},
            ansi::grid.row_bytes / 2,
            ansi::screen_top,
            ansi::scrollable,
            ansi::cut_off,
            loaded_sauce,
            look_for(loaded_sauce, ansi::asked_ice),
            shape_for(loaded_sauce),
            font_for(loaded_sauce),
            font_setting != auto_font || (loaded_sauce && !loaded_sauce->font.empty()),
            std::nullopt};
}

// The bytes of the file `r` gives in `form`: touches no machine state, so a worker thread may run
// it. `error` is set when the picture cannot be made.
std::vector<uint8_t> encoded(render_form form, const rendering& r, std::string& error) {
    if (r.piece && form == render_form::png) return piece_png(*r.piece, r.look, error);
    if (r.piece && form == render_form::txt) {
        const std::string text =
            as_text(r.piece->cells, r.font.font->code_page, static_cast<size_t>(r.piece->width) * 2);
        return {text.begin(), text.end()};
    }
    if (form == render_form::png) {
        const size_t row_bytes = static_cast<size_t>(r.columns) * 2;
        const int rows = static_cast<int>(r.cells.size() / row_bytes);
        const pc::art_font* font = nullptr;
        if (r.font.font->amiga) {
            font = pc::load_amiga_font(&error);
            if (!font) return {};
        } else if (r.font.font->code_page != 437 || r.font.font->height != 16) {
            font = pc::load_art_font(r.font.font->code_page, r.font.font->height, &error);
            if (!font) return {};
        }
        return pc::text_png(r.cells, rows, error, r.look, r.shape, font, r.columns);
    }
    const std::string text = form == render_form::json
                                 ? as_json(r)
                                 : as_text(r.cells, r.font.font->code_page, static_cast<size_t>(r.columns) * 2);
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

// A file that failed (or a pack or folder that failed as a whole): where, and its message.
struct outcome {
    report_place place;
    std::string message;
};

// A batch under way: where outputs go, the pool writing them, and the outcomes; a deque, so that
// the places the workers write their messages to stay put as more are added.
struct batch {
    fs::path folder;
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
    art_walk walk;           // its place is that of the outcome the walk is at
    bool skip_existing = false;
    // The pack on the host whose files the walk is at, and when it was last modified.
    fs::path timed_pack;
    std::optional<int64_t> pack_time;
    // The progress line, on a terminal only.
    bool progress = false;
    std::chrono::steady_clock::time_point began, shown;
    size_t arguments = 0, arguments_done = 0;
};

// Files the batch is done with, rendered, failed or skipped.
size_t files_done(batch& b) {
    const std::scoped_lock hold(b.failures_lock);
    return b.given + b.errors.size() - b.pool_failed + b.walk.not_text + b.walk.over_budget + b.walk.up_to_date;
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
    b.errors.push_back({b.walk.place, std::move(message)});
}

// Hands the rendering of what interpret_dos loaded last to the pool, for the file `name` of `into`.
void give_rendering(batch& b, const pc::output_folder& into, const std::string& name) {
    rendering r = rendered();
    const size_t size = r.piece ? r.piece->cells.size() : r.cells.size();
    ++b.given;
    b.pool->give(
        [into, name, form = b.form, r = std::move(r), place = b.walk.place, &b] {
            std::string error = write_on_worker(into, name, form, r);
            if (error.empty()) return;
            const std::scoped_lock hold(b.failures_lock);
            b.errors.push_back({place, std::move(error)});
            ++b.pool_failed;
        },
        size, most_waiting);
    show_progress(b);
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

// Whether the output of the file `name` of the current folder, `rel` beneath `out`, is newer than
// the file, or than the pack on the host `pack` it lies in: skip_existing then leaves it unread.
bool up_to_date(batch& b, const std::string& name, const fs::path& rel, const fs::path& pack, const fs::path& out) {
    if (pack != b.timed_pack) {
        b.timed_pack = pack;
        b.pack_time = pack.empty() ? std::nullopt : file_modified(pack);
    }
    const std::optional<int64_t> source = pack.empty() ? file_modified(pc::host_path_of(name.c_str())) : b.pack_time;
    fs::path to = out / rel;
    to += "." + std::string(extension_of(b.form));
    std::string error;
    const std::optional<pc::output_folder> into = source ? folder_of(b, to, error) : std::nullopt;
    const bool fresh = into && output_newer_than(*into, to.filename().string(), *source);
    if (fresh) show_progress(b);
    return fresh;
}

// The file the walk found, beneath the argument's folder of outputs `out`, rendered into it.
void render_walked(batch& b, walked_file& file, const fs::path& out) {
    fs::path to = out / file.rel;
    to += "." + std::string(extension_of(b.form));
    std::string error;
    const std::optional<pc::output_folder> into = folder_of(b, to, error);
    if (!into) {
        fail(b, error);
        return;
    }
    if (!interpret_dos(file.name, file.shown, std::move(file.sauce), error)) {
        fail(b, error);
        return;
    }
    give_rendering(b, *into, to.filename().string());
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
    const bool folder = fs::is_directory(argument, ec);
    // The outputs' folder takes its name among the batch's only once the argument is known to be one.
    output_names names = top;
    const fs::path out = b.folder / names.of_folder(own_folder_name(argument));
    b.walk.found = [&](walked_file& file) { render_walked(b, file, out); };
    if (b.skip_existing)
        b.walk.fresh = [&](const std::string& name, const fs::path& rel, const fs::path& pack) {
            return up_to_date(b, name, rel, pack, out);
        };
    const bool walked = walk_argument(b.walk, argument, shown);
    if (walked || folder) top = std::move(names);
    if (!walked && folder) {
        fail(b, "marlview: \"" + shown + "\" cannot be opened");
    } else if (!walked) {
        const std::string name = top.of_file(fs::path(argument).filename().string(), b.form);
        const std::optional<int64_t> source = b.skip_existing ? file_modified(argument) : std::nullopt;
        std::string error;
        if (source && output_newer_than(*b.root, name, *source))
            ++b.walk.up_to_date;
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

std::optional<rendering> interpreted_file(const std::string& dos_path, const std::string& shown,
                                          std::optional<ansi::sauce_record> sauce, std::string& error) {
    if (!interpret_dos(dos_path, shown, std::move(sauce), error)) return std::nullopt;
    return rendered();
}

int render_file(const std::string& out_path, const std::string& host_file) {
    const fs::path out(out_path);
    const std::optional<render_form> form = form_of_extension(out);
    if (!form) {
        complain("marlview: --render needs an output ending in .json, .txt or .png");
        return 1;
    }
    std::error_code ec;
    if (fs::is_directory(host_file, ec)) {
        // A folder (or a pack's many files) goes into a folder of outputs.
        complain("marlview: " + host_file + " is a folder: --render=DIR/ (ending in '/') renders the files in it");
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

bool output_newer_than(const pc::output_folder& into, const std::string& name, int64_t source) {
    const std::optional<int64_t> made = into.modified(name);
    return made && *made > source;
}

std::optional<int64_t> file_modified(const fs::path& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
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

bool safe_host_name(std::string_view name) {
    if (name.empty() || name.size() > host_name_bytes_max || name.front() == '.' || !pc::is_utf8(name)) return false;
    for (size_t i = 0; i < name.size();) {
        const pc::utf8_char c = pc::decode_utf8(name.substr(i));
        if (pc::is_control(c.code) || c.code == '/' || c.code == '\\') return false;
        i += c.length;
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
    b.form = form;
    b.walk.outputs = fs::canonical(b.folder, ec);
    b.walk.budgets = budgets;
    b.walk.own_names = true;  // outputs named as the files are, 8.3 names only where that is unsafe
    b.walk.file_extension = "." + std::string(extension_of(form));
    b.walk.batch_left = budgets.per_batch;
    b.walk.failed = [&b](std::string message) { fail(b, std::move(message)); };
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
            b.walk.place = {i};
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
    const std::string skipped = skipped_counts(b.walk);
    std::printf("marlview: rendered %zu of %zu files into %s (%zu failed%s)\n", done - failed, done,
                pc::visible_text(folder).c_str(), failed, skipped.c_str());
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

}  // namespace marl::display
