// Which format a file is, the data before its SAUCE, and a piece into the buffer the viewers show.
#include <algorithm>
#include <cstring>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/piece.h"
#include "platform/text/libc.h"

namespace marl::ansi {
namespace {

// The most of a file a piece is read from: far past any real one.
constexpr size_t max_piece_file = size_t{32} << 20;

// The size test comes first, so a head shorter than the signature is no match and memcmp stays
// inside it.
bool has_prefix(std::span<const uint8_t> head, std::string_view text) {
    return head.size() >= text.size() && std::memcmp(head.data(), text.data(), text.size()) == 0;
}

}  // namespace

// The text after the last dot, in either case, against the table: "logo.xb" gives xbin. No dot or
// an unlisted extension gives ansi, which format_of reads as the name saying nothing.
art_format format_of_name(std::string_view name) {
    struct known {
        std::string_view extension;
        art_format format;
    };
    constexpr std::array<known, 6> extensions = {{{"BIN", art_format::bin},
                                                  {"XB", art_format::xbin},
                                                  {"ADF", art_format::adf},
                                                  {"IDF", art_format::idf},
                                                  {"TND", art_format::tundra},
                                                  {"PCB", art_format::pcboard}}};
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return art_format::ansi;
    const std::string_view ext = name.substr(dot + 1);
    for (const known& k : extensions) {
        if (k.extension.size() != ext.size()) continue;
        bool same = true;
        // Only the name's side is raised to capitals, so the table's extensions have to be written
        // in them.
        for (size_t i = 0; i < ext.size(); ++i) same = same && pc::toupper(ext[i]) == k.extension[i];
        if (same) return k.format;
    }
    return art_format::ansi;
}

// Signatures in the data win over what SAUCE claims; nullopt leaves the choice to the name.
std::optional<art_format> format_of_content(std::span<const uint8_t> head, const std::optional<sauce_record>& sauce) {
    if (has_prefix(head, "XBIN\x1a")) return art_format::xbin;
    if (has_prefix(head, "\x18TUNDRA24")) return art_format::tundra;
    // Two literals, because a hex escape takes every hex digit after it and would swallow the 1.
    if (has_prefix(head,
                   "\x04"
                   "1.4"))
        return art_format::idf;
    if (sauce && sauce->data_type == static_cast<uint8_t>(sauce_data_type::xbin)) return art_format::xbin;
    if (sauce && sauce->data_type == static_cast<uint8_t>(sauce_data_type::binary_text)) return art_format::bin;
    return std::nullopt;
}

art_format format_of(std::string_view name, std::span<const uint8_t> head, const std::optional<sauce_record>& sauce) {
    const art_format by_name = format_of_name(name);
    const std::optional<art_format> by_content = format_of_content(head, sauce);
    // Binary text has no header: a name that says another headerless format keeps it.
    if (by_content == art_format::bin && by_name != art_format::ansi) return by_name;
    // Otherwise content wins: a file named .BIN that starts with the XBin signature is read as
    // xbin.
    return by_content.value_or(by_name);
}

std::span<const uint8_t> data_of(std::span<const uint8_t> file, const std::optional<sauce_record>& sauce) {
    size_t end = file.size();
    if (sauce) {
        size_t tail = sauce_record_bytes;
        if (!sauce->comments.empty()) tail += comnt_id_bytes + sauce->comments.size() * sauce_comment_bytes;
        // A tail longer than the file gives empty data; the subtraction would wrap around. With
        // two comment lines the tail is 128 + 5 + 2 * 64 = 261 bytes.
        end = tail <= end ? end - tail : 0;
        // One end-of-file byte before the SAUCE goes too, so that it isn't read as part of the
        // piece.
        if (end > 0 && file[end - 1] == 0x1A) --end;
    }
    return file.first(end);
}

art_piece read_piece(art_format format, std::span<const uint8_t> file, const std::optional<sauce_record>& sauce) {
    const std::span<const uint8_t> data = data_of(file, sauce);
    switch (format) {
    case art_format::bin: return read_bin(data, sauce);
    case art_format::xbin: return read_xbin(data);
    case art_format::adf: return read_adf(data);
    case art_format::idf: return read_idf(data);
    case art_format::tundra: return read_tundra(data);
    case art_format::pcboard: return read_pcboard(data);
    case art_format::ansi: break;
    }
    // Ansi has no reader here, as the loader interprets it straight into the grid: the result is
    // an empty piece.
    return {};
}

void show_columns(const art_piece& piece, int first_column) {
    // The inner max keeps the upper bound from falling below 0, which clamp does not allow. A
    // piece 160 wide can start at column 0 to 80, a narrower one than 80 only at 0.
    const int first = std::clamp(first_column, 0, std::max(piece.width - 80, 0));
    const int rows = std::min(piece.height, static_cast<int>(buf_lines));
    // A piece narrower than 80 leaves the rest of each buffer line as it was, so callers clear the
    // buffer beforehand.
    const size_t shown = static_cast<size_t>(std::min(piece.width - first, 80)) * 2;
    const size_t row_bytes = static_cast<size_t>(piece.width) * 2;
    for (int row = 0; row < rows; ++row) {
        const size_t from = static_cast<size_t>(row) * row_bytes + static_cast<size_t>(first) * 2;
        // The height may promise more rows than there are cells; copying stops at the first row
        // not wholly there.
        if (from + shown > piece.cells.size()) break;
        std::memcpy(ansi_buf.data() + static_cast<size_t>(row) * line_bytes, piece.cells.data() + from, shown);
    }
}

void fill_buffer(const art_piece& piece) {
    // This has to come first: it clears the buffer and sets the cursor and screen_top, which are
    // set anew below.
    reset();
    show_columns(piece, 0);
    const int rows = std::min(piece.height, static_cast<int>(buf_lines));
    // The last 25 rows are in view and the cursor is on the line after the piece, counted from 1:
    // 100 rows give screen_top 75 and cur_y 101, if the buffer has that many lines.
    screen_top = static_cast<int16_t>(std::max(rows - 25, 0));
    cur_y = static_cast<int16_t>(std::min(rows + 1, static_cast<int>(buf_lines)));
}

// A load at 80 columns goes straight to ansi_buf and leaves these cells empty.
int shown_width() { return loaded_piece.cells.empty() ? 80 : loaded_piece.width; }

int16_t columns_for(const std::optional<sauce_record>& sauce) {
    if (columns_setting != columns_from_sauce) return columns_setting;
    // Only character data gives a width to wrap at; a width of 0 says none, which is 80.
    if (!sauce || sauce->data_type != static_cast<uint8_t>(sauce_data_type::character) || sauce->width() == 0)
        return 80;
    return static_cast<int16_t>(std::min<int>(sauce->width(), max_columns));
}

art_format format_of_file(const char* path) {
    std::vector<uint8_t> head;
    read_in_pieces(path, [&](std::span<const uint8_t> piece) {
        // 16 bytes are enough for the longest signature, Tundra's 9.
        head.assign(piece.begin(), piece.begin() + static_cast<long>(std::min<size_t>(piece.size(), 16)));
        return false;
    });
    const std::string_view name(path);
    // The directory is cut off so that a dot in it is not taken for an extension:
    // "C:\ART.BIN\PIECE" has none.
    const size_t slash = name.find_last_of("\\:");
    return format_of(slash == std::string_view::npos ? name : name.substr(slash + 1), head, read_sauce(path));
}

bool load_piece(const char* path, art_format format) {
    std::vector<uint8_t> file;
    // On failure the piece loaded before and the buffer stay as they were.
    if (!read_whole(path, max_piece_file, file)) return false;
    const std::optional<sauce_record> sauce =
        parse_sauce(std::span<const uint8_t>(file).last(std::min(file.size(), sauce_max_tail)));
    loaded_piece = {};  // its memory free for the next piece's, which is most often as large
    loaded_piece = read_piece(format, file, sauce);
    fill_buffer(loaded_piece);
    return true;
}

}  // namespace marl::ansi
