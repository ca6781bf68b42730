// render_file and render_files: the loader's result without a screen, for comparing and converting
// art, one file or many in a run.
#include "marlview/display/render.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/sauce.h"
#include "marlview/display/art_look.h"
#include "marlview/display/write_pool.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/program.h"
#include "platform/visible_text.h"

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

bool write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Names in the message are as given: control bytes in them must not reach the terminal.
void complain(const std::string& what) { std::fputs((pc::visible_text(what) + "\n").c_str(), stderr); }

std::optional<render_form> form_of_extension(const fs::path& out) {
    const std::string kind = out.extension().string();
    return kind.empty() ? std::nullopt : render_form_named(std::string_view(kind).substr(1));
}

// The SAUCE record of the file interpret() loaded last.
std::optional<ansi::sauce_record> loaded_sauce;

// Interprets the host file into ansi_buf; false with `error` set when it cannot be opened.
bool interpret(const std::string& host_file, std::string& error) {
    std::error_code ec;
    const std::string dos_path = pc::dos_path_of(fs::absolute(host_file, ec));
    pc::stream* file = dos_path.empty() ? nullptr : pc::fopen(dos_path.c_str(), "r");
    if (!file) {
        error = "ERROR: Unable to open file \"" + host_file + "\"!";
        return false;
    }
    loaded_sauce = ansi::read_sauce(dos_path.c_str());
    ansi::screen_top = 0;
    ansi::screen_length = 25;
    ansi::load_stream(file, false);
    return true;
}

rendering rendered() {
    const size_t bytes = (static_cast<size_t>(ansi::screen_top) + 25) * ansi::line_bytes;
    return {{ansi::ansi_buf.data(), ansi::ansi_buf.data() + bytes},
            ansi::screen_top,
            ansi::scrollable,
            loaded_sauce,
            look_for(loaded_sauce, ansi::asked_ice)};
}

// Writes `r` to `out` in `form`: touches no machine state, so a write_pool thread may run it.
// "" when written, else the message.
std::string write_rendering(const fs::path& out, render_form form, const rendering& r) {
    if (form == render_form::png) {
        std::string error;
        const int rows = static_cast<int>(r.cells.size() / ansi::line_bytes);
        return pc::write_text_png(out, r.cells, rows, error, r.look) ? "" : "marlview: " + error;
    }
    if (!write_bytes(out, form == render_form::json ? as_json(r) : as_text(r.cells)))
        return "marlview: cannot write " + out.string();
    return "";
}

// Interprets one file of a batch; false with `error` set when it is not a file that opens.
bool interpret_one(const std::string& host_file, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(host_file, ec)) {
        error = "marlview: \"" + host_file + "\" is a directory: --render takes files";
        return false;
    }
    return interpret(host_file, error);
}

// write_rendering on a worker thread, where nothing may escape: running out of memory for a tall
// picture fails that file alone.
std::string write_on_worker(const fs::path& out, render_form form, const rendering& r) {
    try {
        return write_rendering(out, form, r);
    } catch (const std::exception& e) {
        return "marlview: cannot write " + out.string() + ": " + e.what();
    }
}

// Pictures waiting for a worker, at most: 64 buffers of up to 128 KB.
constexpr size_t most_waiting = 64;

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
    error = write_rendering(out, *form, rendered());
    if (!error.empty()) complain(error);
    return error.empty() ? 0 : 1;
}

bool names_a_folder(const std::string& out) {
    std::error_code ec;
    return (!out.empty() && out.back() == '/') || fs::is_directory(out, ec);
}

std::vector<std::string> batch_names(std::span<const std::string> files, render_form form) {
    const std::string extension = "." + std::string(extension_of(form));
    std::set<std::string> taken;
    std::vector<std::string> names;
    for (const std::string& file : files) {
        const std::string own = fs::path(file).filename().string();
        std::string name = own + extension;
        for (int k = 2; taken.count(name); ++k) name = own + "-" + std::to_string(k) + extension;
        taken.insert(name);
        names.push_back(name);
    }
    return names;
}

int render_files(const std::string& folder, std::span<const std::string> files, render_form form) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        complain("marlview: cannot make the folder " + folder);
        return 1;
    }
    const std::vector<std::string> names = batch_names(files, form);
    std::vector<std::string> errors(files.size());
    {
        // The loader's state is the machine's, so files are interpreted here one after the other;
        // the pool encodes and writes them meanwhile, the tallest waiting first.
        write_pool pool(picture_writers(), most_waiting);
        for (size_t k = 0; k < files.size(); ++k) {
            if (!interpret_one(files[k], errors[k])) continue;
            rendering r = rendered();
            const size_t size = r.cells.size();
            pool.give([out = fs::path(folder) / names[k], form, r = std::move(r),
                       &error = errors[k]] { error = write_on_worker(out, form, r); },
                      size);
        }
        pool.finish();
    }
    size_t failed = 0;
    for (const std::string& error : errors) {
        if (error.empty()) continue;
        complain(error);
        ++failed;
    }
    std::printf("marlview: rendered %zu of %zu files into %s (%zu failed)\n", files.size() - failed, files.size(),
                pc::visible_text(folder).c_str(), failed);
    std::fflush(stdout);
    return failed == 0 ? 0 : 1;
}

}  // namespace marl::display
