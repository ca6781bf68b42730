/*
 * Turns a snapshot's bytes into one structure, whichever of the two forms they came in. The
 * extension picks the parser, and both parsers fill the same interleaved cells, so callers read
 * them alike. A parser that refuses its input records the reason and returns false, and the
 * half-filled snapshot is then dropped. Reading from a file only adds a check that the file is
 * there.
 */
#include "support/snapshot.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/text/cp437.h"
#include "support/process.h"

namespace testing_support {
namespace {

constexpr int columns = 80;
constexpr int mode_text = 3, mode_13h = 0x13;

// The text form's characters back to their codes: every code's UTF-8 is its own, but for 0,
// which shows as the space's.
const std::map<std::string, uint8_t, std::less<>>& codes_of_utf8() {
    // Built on the first call and kept. The transparent comparison lets a string_view be looked up
    // without making a string.
    static const std::map<std::string, uint8_t, std::less<>> codes = [] {
        std::map<std::string, uint8_t, std::less<>> m;
        for (int code = 1; code < 256; ++code) {
            std::string utf8;
            pc::append_utf8_of_cp437(utf8, static_cast<uint8_t>(code));
            m.emplace(utf8, static_cast<uint8_t>(code));
        }
        return m;
    }();
    return codes;
}

// One code from the front of `text`, taken off it.
std::optional<uint8_t> take_code(std::string_view& text) {
    // Trying the shortest prefix first is unambiguous, since no UTF-8 character begins another.
    // For the bytes C3 A9, C3 alone is not found and the pair gives code 82h. When nothing
    // matches, `text` is left as it was.
    for (size_t length = 1; length <= 4 && length <= text.size(); ++length) {
        const auto found = codes_of_utf8().find(text.substr(0, length));
        if (found == codes_of_utf8().end()) continue;
        text.remove_prefix(length);
        return found->second;
    }
    return std::nullopt;
}

// Returns false so that a caller can give the reason and leave in one statement; `error` may be
// null.
bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

bool parse_text(std::string_view text, snapshot& s, std::string* error) {
    // In graphics mode this line is the whole text, so the snapshot has a mode but no pixels.
    if (text == "(mode 13h: 320x200 graphics)\n") {
        s.mode = mode_13h;
        return true;
    }
    s.mode = mode_text;
    // 25 rows, or 50 on a screen of the 8x8 font: as many as the text holds.
    const int rows = static_cast<int>(std::count(text.begin(), text.end(), '\n')) > 25 ? 50 : 25;
    // A text of 26 lines is therefore read as 50 rows and refused at row 27, column 1.
    s.rows = rows;
    for (int row = 1; row <= rows; ++row) {
        for (int col = 1; col <= columns; ++col) {
            const std::optional<uint8_t> code = take_code(text);
            if (!code)
                return fail(error, "row " + std::to_string(row) + " ends or breaks at column " + std::to_string(col));
            s.cells.insert(s.cells.end(), {*code, 0});
        }
        if (text.empty() || text.front() != '\n') return fail(error, "row " + std::to_string(row) + " is too long");
        text.remove_prefix(1);
    }
    // Every row, the last one too, has taken its newline by now, so whatever is left is surplus.
    return text.empty() || fail(error, "more than " + std::to_string(rows) + " rows");
}

// The snapshot's rows of 80 values each, put at `offset` (0 the character, 1 the attribute) of every cell.
bool take_rows(const nlohmann::json& rows_json, size_t offset, snapshot& s) {
    // The cells must already have their full size, as they are written by index. Counting from 0,
    // row 2, column 5 is byte (160 + 5) * 2 = 330, and its attribute is byte 331.
    const auto rows = static_cast<size_t>(s.rows);
    if (!rows_json.is_array() || rows_json.size() != rows) return false;
    for (size_t row = 0; row < rows; ++row) {
        const nlohmann::json& r = rows_json[row];
        if (!r.is_array() || r.size() != columns) return false;
        for (size_t col = 0; col < columns; ++col)
            s.cells[(row * columns + col) * 2 + offset] = static_cast<uint8_t>(r[col].get<int>());
    }
    return true;
}

bool parse_json(std::string_view text, snapshot& s, std::string* error) {
    // With exceptions off, broken JSON comes back as a discarded value. A field of the wrong type
    // still throws further down, and parse_snapshot catches that.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail(error, "not a JSON object");
    s.mode = j.value("mode", -1);
    if (const auto c = j.find("cursor"); c != j.end()) {
        s.cursor = {c->value("row", 0), c->value("col", 0), c->value("shape", 0), c->value("visible", false)};
    }
    if (s.mode == mode_13h) {
        s.pixels = j.value("pixels", std::vector<uint8_t>{});
        s.dac = j.value("dac", std::vector<std::array<int, 3>>{});
        if (s.pixels.size() != 320 * 200 || s.dac.size() != 256)
            return fail(error, "mode 13h without its pixels or DAC");
        return true;
    }
    s.blink = j.value("blink", true);
    s.char_width = j.value("char_width", 8);
    s.rows = j.value("rows", 25);
    s.char_height = j.value("char_height", 16);
    if (s.rows != 25 && s.rows != 50) return fail(error, "a screen of " + std::to_string(s.rows) + " rows");
    // The row count is checked first, so this is 4000 or 8000 bytes. A missing array arrives in
    // take_rows as null and is refused there.
    s.cells.assign(static_cast<size_t>(s.rows) * columns * 2, 0);
    if (!take_rows(j.value("chars", nlohmann::json()), 0, s) || !take_rows(j.value("attrs", nlohmann::json()), 1, s))
        return fail(error, "chars and attrs are not " + std::to_string(s.rows) + " rows of 80");
    return true;
}

}  // namespace

std::optional<snapshot> parse_snapshot(std::string_view bytes, std::string_view extension, std::string* error) {
    snapshot s;
    bool ok = false;
    try {
        if (extension == ".txt")
            ok = parse_text(bytes, s, error);
        else if (extension == ".json")
            ok = parse_json(bytes, s, error);
        else
            ok = fail(error, "no snapshot form is called " + std::string(extension));
    } catch (const nlohmann::json::exception& e) {
        ok = fail(error, e.what());  // a value of the wrong type
    }
    if (!ok) return std::nullopt;
    return s;
}

std::optional<snapshot> read_snapshot(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    // The error_code form reports a missing file as false where the other form could throw.
    if (!std::filesystem::is_regular_file(file, ec)) {
        if (error) *error = "no snapshot at " + file.string();
        return std::nullopt;
    }
    return parse_snapshot(read_file(file), file.extension().string(), error);
}

}  // namespace testing_support
