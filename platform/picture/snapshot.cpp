// Snapshots of the screen: text, JSON and PNG, written when a run ends, whole, never through a
// link or into a FIFO or device (platform/dos/output_folder.h).
#include <cctype>

#include "platform/dos/output_folder.h"
#include "platform/picture/picture.h"
#include "platform/text/code_pages.h"
#include "platform/text/cp437.h"
#include "platform/text/visible_text.h"

namespace pc {
namespace {

std::string json_cursor(const machine_state& m) {
    return "{\"col\": " + std::to_string(m.cursor_col + 1) + ", \"row\": " + std::to_string(m.cursor_row + 1) +
           ", \"shape\": " + std::to_string(m.cursor_shape) +
           ", \"visible\": " + (cursor_visible(m.cursor_shape) ? "true" : "false") + "}";
}

// The screen's rows of 80 values, each row on its own line: byte `offset` of every cell (0 the character,
// 1 the attribute).
void json_cell_rows(std::string& out, const machine_state& m, size_t offset) {
    out += '[';
    for (size_t row = 0; row < static_cast<size_t>(screen_rows(m)); ++row) {
        out += row == 0 ? "\n  [" : ",\n  [";
        for (size_t col = 0; col < text_columns; ++col) {
            if (col > 0) out += ", ";
            out += std::to_string(m.text[(row * text_columns + col) * 2 + offset]);
        }
        out += ']';
    }
    out += "\n]";
}

void json_graphics(std::string& out, const machine_state& m, const graphics_screen& g) {
    out += "\"pixels\": [";
    const size_t width = static_cast<size_t>(g.width);
    for (size_t i = 0; i < g.pixels.size(); ++i) {
        if (i > 0) out += i % width == 0 ? ",\n  " : ", ";
        out += std::to_string(g.pixels[i]);
    }
    out += "],\n\"dac\": [";
    for (size_t i = 0; i < m.dac.size(); ++i) {
        const rgb6 c = m.dac[i];
        out += (i == 0 ? "" : i % 8 == 0 ? ",\n  " : ", ");
        out += '[' + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ']';
    }
    out += ']';
}

std::span<const uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A mode's number as it is written: 13h, 101h.
std::string hex_mode(uint16_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%Xh", mode);
    return text;
}

}  // namespace

std::string text_snapshot(const machine_state& m) {
    if (const std::optional<graphics_screen> g = graphics_of(m))
        return "(mode " + hex_mode(m.video_mode) + ": " + std::to_string(g->width) + "x" + std::to_string(g->height) +
               " graphics)\n";
    std::string out;
    const size_t rows = static_cast<size_t>(screen_rows(m));
    out.reserve(rows * (text_columns * 3 + 1));
    for (size_t cell = 0; cell < rows * text_columns; ++cell) {
        append_utf8_of_code(out, m.code_page, m.text[cell * 2]);
        if ((cell + 1) % text_columns == 0) out += '\n';
    }
    return out;
}

std::string json_snapshot(const machine_state& m) {
    const std::optional<graphics_screen> g = graphics_of(m);
    std::string out = "{\"mode\": " + std::to_string(m.video_mode) + ",\n";
    // The size only where the mode does not say it (VESA), so that mode-13h snapshots stay as they were.
    if (g && m.video_mode != mode_13h)
        out += "\"width\": " + std::to_string(g->width) + ", \"height\": " + std::to_string(g->height) + ",\n";
    out += "\"cursor\": " + json_cursor(m) + ",\n";
    if (g) {
        json_graphics(out, m, *g);
    } else {
        // Said only when they differ from the power-on look, so that other snapshots stay as they were.
        if (!m.look.blink_enabled) out += "\"blink\": false,\n";
        if (m.look.char_width != 8) out += "\"char_width\": " + std::to_string(m.look.char_width) + ",\n";
        if (screen_rows(m) != text_rows)
            out += "\"rows\": " + std::to_string(screen_rows(m)) +
                   ", \"char_height\": " + std::to_string(m.font.height) + ",\n";
        out += "\"chars\": ";
        json_cell_rows(out, m, 0);
        out += ",\n\"attrs\": ";
        json_cell_rows(out, m, 1);
    }
    out += "}\n";
    return out;
}

bool write_snapshot(const std::filesystem::path& file, const machine_state& m, std::string& error) {
    std::string kind = visible_text(file.extension().string());
    for (char& c : kind) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (kind == ".txt") return write_output_file(file, bytes_of(text_snapshot(m)), error);
    if (kind == ".json") return write_output_file(file, bytes_of(json_snapshot(m)), error);
    if (kind != ".png") {
        error = "unknown snapshot type \"" + visible_text(file.extension().string()) + "\" for " +
                visible_text(file.string()) + " (use .txt, .json or .png)";
        return false;
    }
    const std::optional<indexed_image> picture = render_screen(m, &error);
    if (!picture) return false;
    const std::vector<uint8_t> png = encode_png(*picture);
    if (png.empty()) {
        error = "cannot compress the picture for " + visible_text(file.string());
        return false;
    }
    return write_output_file(file, png, error);
}

}  // namespace pc
