/*
 * Turns a SAUCE record into labelled lines and draws them in a box, straight into 80-column text
 * memory. lines_of builds the list, leaving out fields with nothing to show; draw_sauce_panel
 * trims it to the screen, then sizes and paints the frame. show_sauce_panel wraps that in a copy
 * of the screen, so what lay beneath comes back after one key.
 */
#include "marlview/display/sauce_panel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"

namespace marl::display {
namespace {

// The panel: a double-lined box of fixed width, as tall as its lines, on the top rows.
constexpr int left = 5, width = 70, inner = width - 4;  // columns 0-based; text starts at left + 2
constexpr int top = 1, max_rows = 23;                   // rows 0-based, borders included
constexpr uint8_t box_attr = 0x1F, label_attr = 0x1E, text_attr = 0x1F, hint_attr = 0x17;

struct line {
    std::string label, text;  // CP437 bytes, shown as the VGA shows them
    uint8_t attr = text_attr;
};

void put(int row, int col, uint8_t ch, uint8_t attr) {
    // A text cell is two bytes, character then attribute, 80 cells to a row: row 1, column 5
    // starts at byte (80 + 5) * 2 = 170. The caller keeps row and column on the screen.
    uint8_t* cell = pc::text_memory() + (row * 80 + col) * 2;
    cell[0] = ch;
    cell[1] = attr;
}

// Fills exactly `room` cells: longer text is cut, shorter text is padded with blanks, which also
// wipe the piece showing beneath.
void put_text(int row, int col, std::string_view text, uint8_t attr, int room) {
    for (int i = 0; i < room; ++i)
        put(row, col + i, i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ', attr);
}

// CCYYMMDD as 1996-08-01; anything else as it stands.
std::string date_of(const std::string& d) {
    if (d.size() != 8 || !std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; })) return d;
    return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

std::string flags_of(const ansi::sauce_record& s) {
    std::string f;
    const auto add = [&](std::string_view what) { f += (f.empty() ? "" : ", ") + std::string(what); };
    if (s.ice()) add("iCE colours");
    if (auto spacing = s.letter_spacing()) add(*spacing == 9 ? "9-dot letters" : "8-dot letters");
    if (!s.aspect().empty()) add(std::string(s.aspect()) + " aspect");
    return f;
}

std::vector<line> lines_of(const ansi::sauce_record& s) {
    std::vector<line> out;
    const auto field = [&](const char* label, const std::string& text) {
        if (!text.empty()) out.push_back({label, text});
    };
    field("Title    ", s.title.empty() ? std::string("untitled") : s.title);
    field("Author   ", s.author);
    field("Group    ", s.group);
    field("Date     ", date_of(s.date));
    // A size with either number zero says nothing, so the line is left out.
    if (s.width() && s.lines()) field("Size     ", std::to_string(s.width()) + " x " + std::to_string(s.lines()));
    field("Font     ", s.font);
    field("Flags    ", flags_of(s));
    if (s.comments.empty()) return out;
    out.push_back({"Comments ", ""});
    for (const std::string& c : s.comments) out.push_back({"", c});
    return out;
}

}  // namespace

void draw_sauce_panel(const std::optional<ansi::sauce_record>& sauce) {
    std::vector<line> body = sauce ? lines_of(*sauce) : std::vector<line>{{"", "This file has no SAUCE record."}};
    // Lines past the screen's room give way to a count of them.
    const size_t room = max_rows - 3;  // borders and the hint
    // Room is 20. With 25 lines the first 19 stay, 6 are hidden and their count takes the
    // twentieth row. At most 8 lines come before the comments, so only comments are ever cut.
    if (body.size() > room) {
        const size_t hidden = body.size() - (room - 1);
        body.resize(room - 1);
        body.push_back({"", "... and " + std::to_string(hidden) + " more comment lines", hint_attr});
    }
    body.push_back({"", "Any key goes back to the piece.", hint_attr});
    // With the hint a full body has 21 lines, which puts the bottom border on row 23, the last the
    // panel may use.
    const int bottom = top + static_cast<int>(body.size()) + 1;
    put(top, left, 0xC9, box_attr);
    put(top, left + width - 1, 0xBB, box_attr);
    put(bottom, left, 0xC8, box_attr);
    put(bottom, left + width - 1, 0xBC, box_attr);
    for (int x = left + 1; x < left + width - 1; ++x) {
        put(top, x, 0xCD, box_attr);
        put(bottom, x, 0xCD, box_attr);
    }
    put_text(top, left + 3, " SAUCE ", box_attr, 7);
    for (int r = 0; r < static_cast<int>(body.size()); ++r) {
        const int row = top + 1 + r;
        const line& l = body[static_cast<size_t>(r)];
        put(row, left, 0xBA, box_attr);
        put(row, left + 1, ' ', box_attr);
        put(row, left + width - 2, ' ', box_attr);
        put(row, left + width - 1, 0xBA, box_attr);
        // An empty label takes no cells, so a comment line starts at the left edge of the text and
        // gets all 66 cells; a nine-character label leaves 57.
        const int label_room = static_cast<int>(l.label.size());
        put_text(row, left + 2, l.label, label_attr, label_room);
        put_text(row, left + 2 + label_room, l.text, l.attr, inner - label_room);
    }
    pc::mark_screen_written();
}

void show_sauce_panel(const char* path) {
    std::array<uint8_t, pc::text_bytes> kept{};
    // The copy has to be taken before the panel is drawn, as it is the only record of the screen
    // beneath.
    std::memcpy(kept.data(), pc::text_memory(), kept.size());
    draw_sauce_panel(ansi::read_sauce(path));
    if (pc::getch() == 0) pc::getch();  // an extended key: its scan code goes with it
    std::memcpy(pc::text_memory(), kept.data(), kept.size());
    pc::mark_screen_written();
}

}  // namespace marl::display
