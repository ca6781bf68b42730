// render_file: the loader's result without a screen, for comparing and converting art.
#include "marlview/display/render.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>

#include "marlview/ansi/ansi.h"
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

std::string as_json(std::span<const uint8_t> cells) {
    std::string out = "{\"screen_top\": " + std::to_string(ansi::screen_top) +
                      ", \"scrollable\": " + std::to_string(ansi::scrollable) + ", \"lines\": [";
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i % ansi::line_bytes == 0)
            out += i == 0 ? "\n[" : "],\n[";
        else
            out += ',';
        out += std::to_string(cells[i]);
    }
    out += "]\n]}\n";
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

int write_png_of(const fs::path& file, std::span<const uint8_t> cells) {
    std::string error;
    const int rows = static_cast<int>(cells.size() / ansi::line_bytes);
    if (!pc::write_text_png(file, cells, rows, error)) {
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
    ansi::screen_top = 0;
    ansi::screen_length = 25;
    ansi::load_stream(file, false);
    const std::span<const uint8_t> cells = rendered_lines();
    if (kind == ".png") return write_png_of(out, cells);
    if (!write_bytes(out, kind == ".json" ? as_json(cells) : as_text(cells))) {
        complain("marlview: cannot write " + out_path);
        return 1;
    }
    return 0;
}

}  // namespace marl::display
