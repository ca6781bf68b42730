// A small model of a terminal for the terminal host's tests: it runs the bytes the host sends and
// keeps the screen they leave, and fails the test on any byte or sequence the host has no
// business sending.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/terminal/term_colour.h"
#include "platform/host/terminal/term_frame.h"

namespace terminal_model {

using pc::host::term::cell;
using pc::host::term::colour_depth;
using pc::host::term::default_colour;
using pc::host::term::term_colour;

// `run` is the way in, and the cells, pen, cursor and scroll region carry over from one call to
// the next, as on a real terminal. Unexpected output is reported with ADD_FAILURE and the model
// carries on, so one run can report several faults.
struct screen {
    int width, height;
    colour_depth depth;
    // Row by row: the cell at column c of row r is at r * width + c.
    std::vector<cell> cells;
    // Counted from zero, while the sequences count from one; `csi` takes the one off.
    int col = 0, row = 0;
    // Both rows belong to the region.
    int top = 0, bottom;  // scroll region
    // The pen: printed characters take both colours, erased cells only the background.
    term_colour fg = default_colour, bg = default_colour;
    bool cursor_on = false;  // the host hides it when it takes the terminal
    int scrolls = 0;         // scroll operations seen (S, T, L, M)

    screen(int w, int h, colour_depth d)
        : width(w), height(h), depth(d), cells(static_cast<size_t>(w * h)), bottom(h - 1) {
        for (cell& c : cells) c = {U'?', 0x00ABCDEF, 0x00ABCDEF};  // not what a fresh frame has
    }

    // Nothing is checked here, so callers keep c and r on the screen.
    cell& at(int c, int r) { return cells[static_cast<size_t>(r * width + c)]; }
    // The cell as the host's frames describe it.
    cell shown(int c, int r) const {
        const cell& x = cells[static_cast<size_t>(r * width + c)];
        return pc::host::term::make_cell(x.ch, x.fg, x.bg);
    }

    // Each branch moves `i` forward, and `escape` and `print` return the index after what they
    // used, so the loop ends on any input.
    void run(std::string_view bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            unsigned char b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B)
                i = escape(bytes, i);
            else if (b == '\r') {
                // CR changes only the column and LF only the row, so a new line needs both.
                col = 0;
                ++i;
            } else if (b == '\n') {
                line_feed();
                ++i;
            } else if (b < 0x20 || b == 0x7F) {
                // Screen text that leaks out unconverted, such as a bell byte, is caught here.
                ADD_FAILURE() << "control byte " << int(b) << " sent";
                ++i;
            } else
                i = print(bytes, i);
        }
    }

private:
    size_t print(std::string_view s, size_t i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The first byte gives the length, and the mask keeps its payload bits. E2 96 92 has n =
        // 3: E2 & 0F is 2, adding 16 gives 96, and adding 12 gives U+2592, all in hex.
        int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? b : b & (0x7F >> n);
        // A character cut off at the end of the input stops the loop early. The returned index may
        // then lie past the end, which `run` takes as finished.
        for (int k = 1; k < n && i + static_cast<size_t>(k) < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
        // Some terminals obey these as controls even when they come as UTF-8; U+009B, for one,
        // acts as ESC [.
        if (cp >= 0x80 && cp < 0xA0) ADD_FAILURE() << "C1 control sent";
        if (col < width && row < height) at(col, row) = {cp, fg, bg};
        // Three characters printed from column 78 of 80 land in 78, 79 and 79 again.
        if (col < width - 1) ++col;  // autowrap is off: the last column holds the cursor
        return i + static_cast<size_t>(n);
    }

    // On the region's last row the region scrolls, which counts in `scrolls`. Elsewhere the cursor
    // goes down and stops at the last row of the screen.
    void line_feed() {
        if (row == bottom)
            scroll_up(top, bottom, 1);
        else if (row < height - 1)
            ++row;
    }

    // Erasing paints the background now in force, so a host that clears without setting its
    // colours first leaves the wrong ones behind.
    void blank(int c, int r) { at(c, r) = {U' ', default_colour, bg}; }

    // Rows t to b move up by n and the last n become blank. Working from the top reads each source
    // row before it is overwritten. One call counts as one scroll however large n is.
    void scroll_up(int t, int b, int n) {
        ++scrolls;
        for (int r = t; r <= b; ++r)
            for (int c = 0; c < width; ++c) {
                if (r + n <= b)
                    at(c, r) = at(c, r + n);
                else
                    blank(c, r);
            }
    }

    // The mirror of `scroll_up`, working from the bottom: with t = 3, b = 20 and n = 1, row 20
    // takes row 19 and row 3 goes blank. Working from the top would copy row 3 all the way down.
    void scroll_down(int t, int b, int n) {
        ++scrolls;
        for (int r = b; r >= t; --r)
            for (int c = 0; c < width; ++c) {
                if (r - n >= t)
                    at(c, r) = at(c, r - n);
                else
                    blank(c, r);
            }
    }

    // Enters with `k` on the 38 or 48 and leaves it on the last number used, so the caller's ++k
    // lands on the next code. 38;5;200 gives 200 and moves k by 2; 38;2;17;34;51 gives 0x112233
    // and moves it by 4. On a bad form k stays, and the numbers after it are read as ordinary
    // codes.
    term_colour colour_arg(const std::vector<int>& p, size_t& k) {
        if (k + 1 < p.size() && p[k + 1] == 5 && k + 2 < p.size()) {
            k += 2;
            return static_cast<term_colour>(p[k]);
        }
        if (k + 4 < p.size() && p[k + 1] == 2) {
            term_colour c = static_cast<term_colour>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
            k += 4;
            return c;
        }
        ADD_FAILURE() << "bad extended colour";
        return default_colour;
    }

    // Codes apply from left to right, so a 0 undoes what stands before it. No parameters mean the
    // same as 0. Bright codes become palette entries 8 to 15: 93 gives 11.
    void sgr(const std::vector<int>& p) {
        if (p.empty()) {
            fg = bg = default_colour;
            return;
        }
        for (size_t k = 0; k < p.size(); ++k) {
            int v = p[k];
            if (v == 0)
                fg = bg = default_colour;
            else if (v >= 30 && v <= 37)
                fg = static_cast<term_colour>(v - 30);
            else if (v >= 90 && v <= 97)
                fg = static_cast<term_colour>(v - 90 + 8);
            else if (v >= 40 && v <= 47)
                bg = static_cast<term_colour>(v - 40);
            else if (v >= 100 && v <= 107)
                bg = static_cast<term_colour>(v - 100 + 8);
            else if (v == 39)
                fg = default_colour;
            else if (v == 49)
                bg = default_colour;
            else if (v == 38)
                fg = colour_arg(p, k);
            else if (v == 48)
                bg = colour_arg(p, k);
            else
                ADD_FAILURE() << "SGR " << v << " sent";
        }
    }

    size_t escape(std::string_view s, size_t i) {
        // Only CSI sequences are accepted. After anything else just the ESC is skipped, and the
        // next byte is handled as if it stood alone.
        if (i + 1 >= s.size() || s[i + 1] != '[') {
            ADD_FAILURE() << "ESC not followed by [";
            return i + 1;
        }
        size_t j = i + 2;
        bool priv = j < s.size() && s[j] == '?';
        if (priv) ++j;
        std::vector<int> p;
        bool have = false;
        int v = 0;
        for (; j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'); ++j) {
            if (s[j] == ';') {
                // An empty parameter is kept as 0 to hold its place: `;5H` gives {0, 5}, and `arg`
                // later turns the 0 into the default.
                p.push_back(have ? v : 0);
                v = 0;
                have = false;
            } else {
                v = v * 10 + (s[j] - '0');
                have = true;
            }
        }
        // Adds the number after the last semicolon. With no digits and no semicolon the list stays
        // empty, which `sgr` takes as a reset.
        if (have || !p.empty()) p.push_back(have ? v : 0);
        // A sequence may not be spread over two calls of `run`, so each update the host makes must
        // be complete in itself.
        if (j >= s.size()) {
            ADD_FAILURE() << "unfinished CSI";
            return j;
        }
        csi(priv, p, s[j]);
        return j + 1;
    }

    // Zero counts as missing, so ESC [ A and ESC [ 0 A both move up one row.
    int arg(const std::vector<int>& p, size_t k, int def) const { return k < p.size() && p[k] != 0 ? p[k] : def; }

    void csi(bool priv, const std::vector<int>& p, char final) {
        if (priv) {
            if (p.size() == 1 && p[0] == 25 && (final == 'h' || final == 'l'))
                cursor_on = final == 'h';
            else
                ADD_FAILURE() << "private mode sent";
            return;
        }
        switch (final) {
        case 'H':
            // The row comes first: `5;10H` puts the cursor at row 4, column 9. Positions past the
            // edge stop at it.
            row = std::min(arg(p, 0, 1), height) - 1;
            col = std::min(arg(p, 1, 1), width) - 1;
            break;
        case 'A': row = std::max(row - arg(p, 0, 1), 0); break;
        case 'C': col = std::min(col + arg(p, 0, 1), width - 1); break;
        case 'D': col = std::max(col - arg(p, 0, 1), 0); break;
        case 'G': col = std::min(arg(p, 0, 1), width) - 1; break;
        case 'm': sgr(p); break;
        case 'J':
            if (arg(p, 0, 0) != 2) ADD_FAILURE() << "ED other than 2";
            // The whole screen is erased in the current background, and the cursor stays where it
            // is.
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c) blank(c, r);
            break;
        case 'K':
            if (!p.empty() && p[0] != 0) ADD_FAILURE() << "EL other than 0";
            // The cursor's own cell is erased too, and the cursor does not move.
            for (int c = col; c < width; ++c) blank(c, row);
            break;
        case 'r':
            // `3;22r` makes rows 2 to 21 the region, and a bare `r` the whole screen. Either way
            // the cursor goes to the top left, so the host must place it again.
            top = arg(p, 0, 1) - 1;
            bottom = arg(p, 1, height) - 1;
            row = col = 0;
            break;
        case 'S': scroll_up(top, bottom, arg(p, 0, 1)); break;
        case 'T': scroll_down(top, bottom, arg(p, 0, 1)); break;
        case 'M':
            // Deleting lines scrolls from the cursor's row, not from `top`, down to the region's
            // end; inserting below does the same the other way.
            scroll_up(row, bottom, arg(p, 0, 1));
            col = 0;
            break;
        case 'L':
            scroll_down(row, bottom, arg(p, 0, 1));
            col = 0;
            break;
        default: ADD_FAILURE() << "CSI " << final << " sent";
        }
    }
};

// The model shows `f`: every cell, and the cursor where the frame has it.
inline ::testing::AssertionResult shows(const screen& s, const pc::host::term::frame& f) {
    // Stops at the first difference, row by row. The screen must be at least as large as the
    // frame. In the message std::hex stays in force after the coordinates, so characters and
    // colours are both in hex.
    for (int r = 0; r < f.height; ++r)
        for (int c = 0; c < f.width; ++c)
            if (!(s.shown(c, r) == f.at(c, r)))
                return ::testing::AssertionFailure()
                       << "cell " << c << "," << r << " is U+" << std::hex << uint32_t(s.shown(c, r).ch) << " fg "
                       << s.shown(c, r).fg << " bg " << s.shown(c, r).bg << ", wanted U+" << uint32_t(f.at(c, r).ch)
                       << " fg " << f.at(c, r).fg << " bg " << f.at(c, r).bg;
    if (s.cursor_on != f.cursor_visible) return ::testing::AssertionFailure() << "cursor visibility";
    // A hidden cursor may be left anywhere.
    if (f.cursor_visible && (s.col != f.cursor_col || s.row != f.cursor_row))
        return ::testing::AssertionFailure() << "cursor at " << s.col << "," << s.row;
    return ::testing::AssertionSuccess();
}

}  // namespace terminal_model
