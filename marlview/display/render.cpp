// render_file: the loader's result without a screen, for comparing and converting art.
#include "marlview/display/render.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/sauce.h"
#include "marlview/display/art_look.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/program.h"
#include "platform/visible_text.h"

namespace marl::display {
namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> rendered_lines() {
    const size_t lines = static_cast<size_t>(ansi::screen_top) + 25;
    return {ansi::ansi_buf.data(), lines * ansi::line_bytes};
}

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

std::string as_json(std::span<const uint8_t> cells, const std::optional<ansi::sauce_record>& sauce) {
    std::string out = "{\"screen_top\": " + std::to_string(ansi::screen_top) +
                      ", \"scrollable\": " + std::to_string(ansi::scrollable) + ", \"lines\": [";
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i % ansi::line_bytes == 0)
            out += i == 0 ? "\n[" : "],\n[";
        else
            out += ',';
        out += std::to_string(cells[i]);
    }
    out += "]\n],\n\"sauce\": " + json_sauce(sauce) + "}\n";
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

int write_png_of(const fs::path& file, std::span<const uint8_t> cells, const pc::text_look& look) {
    std::string error;
    const int rows = static_cast<int>(cells.size() / ansi::line_bytes);
    if (!pc::write_text_png(file, cells, rows, error, look)) {
        complain("marlview: " + error);
        return 1;
    }
    return 0;
}

}  // namespace

int render_file(const std::string& out_path, const std::string& host_file) {
    const fs::path out(out_path);
    const std::string kind = out.extension().string();
    if (kind != ".json" && kind != ".txt" && kind != ".png") {
        complain("marlview: --render needs an output ending in .json, .txt or .png");
        return 1;
    }
    std::error_code ec;
    const std::string dos_path = pc::dos_path_of(fs::absolute(host_file, ec));
    pc::stream* file = dos_path.empty() ? nullptr : pc::fopen(dos_path.c_str(), "r");
    if (!file) {
        complain("ERROR: Unable to open file \"" + host_file + "\"!");
        return 1;
    }
    const std::optional<ansi::sauce_record> sauce = ansi::read_sauce(dos_path.c_str());
    ansi::screen_top = 0;
    ansi::screen_length = 25;
    ansi::load_stream(file, false);
    const std::span<const uint8_t> cells = rendered_lines();
    if (kind == ".png") return write_png_of(out, cells, look_for(sauce));
    if (!write_bytes(out, kind == ".json" ? as_json(cells, sauce) : as_text(cells))) {
        complain("marlview: cannot write " + out_path);
        return 1;
    }
    return 0;
}

}  // namespace marl::display
