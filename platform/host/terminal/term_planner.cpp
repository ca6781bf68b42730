/*
 * Works out the terminal output that turns the frame already on screen into the next one, using
 * few bytes. An update first looks for a block of rows that a scroll can move into place, then
 * redraws the cells that still differ, and finally sets the cursor. The view carries the shown
 * frame, pen and cursor position from one update to the next. Each step that writes output must
 * change the view to match, because later steps decide what to skip by comparing against it.
 */
#include "platform/host/terminal/term_planner.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace pc::host::term {

namespace {

// Bytes a scroll costs beyond the rows it brings in (region, scroll, region reset, a reset pen),
// counted in cells, which cost about that much each.
constexpr int scroll_overhead_cells = 20;
// A row's tail of default blanks is erased with EL when at least this long.
constexpr int erase_tail_min = 4;

std::span<const cell> row_of(const frame& f, int row) {
    return {f.cells.data() + static_cast<size_t>(row) * static_cast<size_t>(f.width), static_cast<size_t>(f.width)};
}

bool rows_equal(const frame& a, int ra, const frame& b, int rb) {
    std::span<const cell> x = row_of(a, ra), y = row_of(b, rb);
    return std::equal(x.begin(), x.end(), y.begin());
}

// Both spans must have the same length, as only the first one's size is checked.
int differing(std::span<const cell> a, std::span<const cell> b) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] == b[i] ? 0 : 1;
    return n;
}

int not_blank(std::span<const cell> a) {
    int n = 0;
    for (const cell& c : a) n += c == cell{} ? 0 : 1;
    return n;
}

// A quick filter for comparing rows. Equal rows give equal hashes, but a match still has to be
// confirmed cell by cell.
uint64_t row_hash(std::span<const cell> r) {
    uint64_t h = 1469598103934665603ull;
    for (const cell& c : r) {
        for (uint64_t v : {uint64_t{c.ch}, uint64_t{c.fg}, uint64_t{c.bg}}) {
            h ^= v;
            h *= 1099511628211ull;
        }
    }
    return h;
}

struct row_facts {
    std::vector<uint64_t> shown_hash, next_hash;
    std::vector<int> in_place;    // cells of each next row that differ from the row shown there
    std::vector<int> from_blank;  // cells of each next row that differ from a blank row
};

row_facts facts_of(const frame& shown, const frame& next) {
    row_facts f;
    for (int r = 0; r < next.height; ++r) {
        f.shown_hash.push_back(row_hash(row_of(shown, r)));
        f.next_hash.push_back(row_hash(row_of(next, r)));
        f.in_place.push_back(differing(row_of(shown, r), row_of(next, r)));
        f.from_blank.push_back(not_blank(row_of(next, r)));
    }
    return f;
}

// The best scroll so far. Starting from a gain of 0, only a scroll that saves something can
// replace it.
struct candidate {
    scroll_move move;
    int gain = 0;
};

// Next rows a..b (a run that equals shown rows a+s..b+s when `up`, a-s..b-s when not) and the
// blank rows the scroll brings in: what drawing them costs less than drawing in place.
int gain_of(const row_facts& f, int a, int b, int s, bool up) {
    // If 24 moved rows each differ in 30 cells, 720 are saved. A new row with 10 cells that are
    // not blank, against 30 to redraw in place, has a penalty of -20, so the gain is 720 + 20 - 20
    // = 720.
    int saved = 0, penalty = 0;
    for (int r = a; r <= b; ++r) saved += f.in_place[static_cast<size_t>(r)];
    int first_new = up ? b + 1 : a - s;
    for (int r = first_new; r < first_new + s; ++r)
        penalty += f.from_blank[static_cast<size_t>(r)] - f.in_place[static_cast<size_t>(r)];
    return saved - penalty - scroll_overhead_cells;
}

// Tries one distance in one direction, finding each unbroken run of next rows that already stand s
// rows away on screen.
void consider_shift(const frame& shown, const frame& next, const row_facts& f, int s, bool up, candidate& best) {
    int h = next.height;
    int lo = up ? 0 : s, hi = up ? h - 1 - s : h - 1;
    int run_start = -1;
    // Goes one row past the end, where match stays false, so that a run reaching the last row is
    // closed too.
    for (int r = lo; r <= hi + 1; ++r) {
        bool match = false;
        if (r <= hi) {
            int from = up ? r + s : r - s;
            match = f.next_hash[static_cast<size_t>(r)] == f.shown_hash[static_cast<size_t>(from)] &&
                    rows_equal(next, r, shown, from);
        }
        if (match && run_start < 0) run_start = r;
        if (match || run_start < 0) continue;
        int a = run_start, b = r - 1;
        run_start = -1;
        int gain = gain_of(f, a, b, s, up);
        if (gain > best.gain) {
            best.gain = gain;
            // The region covers the run both before and after the move. With 25 rows and s = 1,
            // next rows 0 to 23 matching shown rows 1 to 24 give the region 0 to 24.
            best.move = up ? scroll_move{a, b + s, s} : scroll_move{a - s, b, -s};
        }
    }
}

void append_number(std::string& out, int n) { out += std::to_string(n); }

void append_csi(std::string& out, int n, char final) {  // ESC [ n final, n left out when 1
    out += "\x1b[";
    if (n != 1) append_number(out, n);
    out += final;
}

int utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Everything the planner knows while it works on one update.
struct planner {
    terminal_view& view;
    const frame& next;
    const plan_settings& settings;
    std::string& out;

    frame& shown() { return view.shown; }

    void forget_cursor() { view.col = view.row = -1; }

    void set_pen(const cell& c) {
        view.current = append_pen_change(out, view.current, {c.fg, c.bg}, c.ch != U' ', settings.depth);
    }

    void reset_pen() {
        if (view.current == pen{default_colour, default_colour}) return;
        out += "\x1b[m";
        view.current = {default_colour, default_colour};
    }

    // Can cells from..to-1 of `row` be sent again as they are, to move right over them?
    int resend_cost(int row, int from, int to) const {
        int bytes = 0;
        for (int c = from; c < to; ++c) {
            const cell& x = next.at(c, row);
            // A cell that needs another pen gets a cost too high to win. A space shows no
            // foreground, so only its background has to match.
            if (x.bg != view.current.bg || (x.ch != U' ' && x.fg != view.current.fg)) return 1 << 20;
            bytes += utf8_length(x.ch);
        }
        return bytes;
    }

    void move_to(int col, int row) {
        if (view.row == row && view.col == col) return;
        // Starts from the absolute move, which works from any position, and looks for something
        // shorter. To column 11 of row 4 it is ESC [5;12H, 7 bytes; from column 8 of that row ESC
        // [3C takes 4, and three ASCII cells in the current pen only 3.
        std::string best = "\x1b[";
        if (row > 0 || col > 0) append_number(best, row + 1);
        if (col > 0) {
            best += ';';
            append_number(best, col + 1);
        }
        best += 'H';
        if (view.row == row && view.col >= 0) {
            std::string along;
            if (col == 0)
                along = "\r";
            else if (col > view.col)
                append_csi(along, col - view.col, 'C');
            else
                append_csi(along, view.col - col, 'D');
            if (along.size() < best.size()) best = along;
            // The cells passed over must already equal the next frame. They do, because rows are
            // drawn left to right and only matching cells are skipped.
            if (col > view.col && resend_cost(row, view.col, col) < static_cast<int>(best.size())) {
                for (int c = view.col; c < col; ++c) append_utf8(out, next.at(c, row).ch);
                view.col = col;
                return;
            }
        } else if (view.row >= 0 && row == view.row + 1 && col == 0) {
            best = "\r\n";  // the line feed cannot scroll: the scroll region is the whole screen
        }
        out += best;
        view.col = col;
        view.row = row;
    }

    void draw_cell(int col, int row) {
        const cell& c = next.at(col, row);
        move_to(col, row);
        set_pen(c);
        append_utf8(out, c.ch);
        shown().at(col, row) = c;
        view.col = col + 1;
        if (view.col >= next.width) forget_cursor();  // at the margin terminals differ
    }

    void clear_screen() {
        // The pen is reset before the erase, as many terminals fill erased cells with the current
        // background.
        out += "\x1b[m\x1b[2J";
        view.current = {default_colour, default_colour};
        reset_frame(view.shown, next.width, next.height);
        forget_cursor();
        view.known = true;
    }

    void hide_cursor() {
        if (!view.cursor_on) return;
        out += "\x1b[?25l";
        view.cursor_on = false;
    }

    void scroll(const scroll_move& m) {
        reset_pen();  // the rows brought in are blank in the default colours
        int n = std::abs(m.lines);
        bool whole = m.top == 0 && m.bottom == next.height - 1;
        // Setting a region moves the cursor home, so the tracked position is given up. Rows 2 to
        // 20 become ESC [3;21r.
        if (!whole) {
            out += "\x1b[";
            append_number(out, m.top + 1);
            out += ';';
            append_number(out, m.bottom + 1);
            out += 'r';
            forget_cursor();
        }
        // Deleting or inserting lines acts at the cursor's row, so the cursor has to be on the
        // region's top row first. The S and T scrolls leave it where it is.
        if (settings.scroll_by_lines) {
            move_to(0, m.top);
            append_csi(out, n, m.lines > 0 ? 'M' : 'L');
            forget_cursor();
        } else {
            append_csi(out, n, m.lines > 0 ? 'S' : 'T');
        }
        if (!whole) out += "\x1b[r";  // which homes the cursor, as setting the region did
        shift_rows(m);
    }

    // Makes the same move in the shown frame, so that the redraw that follows sees only what the
    // scroll did not settle.
    void shift_rows(const scroll_move& m) {
        frame& f = shown();
        int n = std::abs(m.lines);
        auto row_begin = [&](int r) { return f.cells.begin() + static_cast<std::ptrdiff_t>(r) * f.width; };
        if (m.lines > 0) {
            std::copy(row_begin(m.top + n), row_begin(m.bottom + 1), row_begin(m.top));
            std::fill(row_begin(m.bottom + 1 - n), row_begin(m.bottom + 1), cell{});
        } else {
            // Source and target overlap, so a downward move copies from the end; copying forwards
            // would overwrite rows not yet read.
            std::copy_backward(row_begin(m.top), row_begin(m.bottom + 1 - n), row_begin(m.bottom + 1));
            std::fill(row_begin(m.top), row_begin(m.top + n), cell{});
        }
    }

    // First column from which the next row is blank in the default colours to its end.
    int blank_tail(int row) const {
        int c = next.width;
        while (c > 0 && next.at(c - 1, row) == cell{}) --c;
        return c;
    }

    void draw_row(int row) {
        int tail = blank_tail(row);
        // With 80 columns and text ending at column 30, one ESC [K replaces up to 50 spaces. A
        // tail that is already blank on screen needs no erase, and a short one is drawn as
        // ordinary cells.
        bool erase =
            next.width - tail >= erase_tail_min && differing(row_of(shown(), row).subspan(static_cast<size_t>(tail)),
                                                             row_of(next, row).subspan(static_cast<size_t>(tail))) > 0;
        int limit = erase ? tail : next.width;
        for (int col = 0; col < limit; ++col)
            if (!(next.at(col, row) == shown().at(col, row))) draw_cell(col, row);
        if (!erase) return;
        move_to(tail, row);
        // EL may fill with the current background, and the tail has to end up in the default
        // colours.
        reset_pen();
        out += "\x1b[K";
        std::fill(shown().cells.begin() + static_cast<std::ptrdiff_t>(row) * next.width + tail,
                  shown().cells.begin() + static_cast<std::ptrdiff_t>(row + 1) * next.width, cell{});
    }

    void place_cursor() {
        if (next.cursor_visible) {
            // Moved before it is shown, so it does not appear at its old place.
            move_to(next.cursor_col, next.cursor_row);
            if (!view.cursor_on) out += "\x1b[?25h";
            view.cursor_on = true;
        } else {
            hide_cursor();
        }
    }

    void run() {
        bool resized = view.shown.width != next.width || view.shown.height != next.height;
        bool changes = !view.known || resized || view.shown.cells != next.cells;
        if (changes) {
            // Hidden while cells are drawn, so it is not seen jumping about; place_cursor brings
            // it back.
            hide_cursor();
            if (!view.known || resized) clear_screen();
            // Searched after any clear, when both frames have the same size. The row loop then
            // compares with the shown frame as the scroll left it.
            scroll_move m = find_scroll(shown(), next);
            if (m.lines != 0) scroll(m);
            for (int row = 0; row < next.height; ++row)
                if (!rows_equal(next, row, shown(), row)) draw_row(row);
        }
        // Drawing updates only the cells, so these fields are copied separately, even when no cell
        // changed.
        view.shown.cursor_visible = next.cursor_visible;
        view.shown.cursor_col = next.cursor_col;
        view.shown.cursor_row = next.cursor_row;
        view.shown.has_blink = next.has_blink;
        place_cursor();
    }
};

}  // namespace

scroll_move find_scroll(const frame& shown, const frame& next) {
    if (shown.width != next.width || shown.height != next.height || next.height < 2) return {};
    row_facts f = facts_of(shown, next);
    candidate best;
    // Shorter distances come first, and up before down; a later candidate must gain strictly more,
    // so ties keep the earlier one.
    for (int s = 1; s < next.height; ++s) {
        consider_shift(shown, next, f, s, true, best);
        consider_shift(shown, next, f, s, false, best);
    }
    return best.gain > 0 ? best.move : scroll_move{};
}

// Appends to `out` and updates `view` as if those bytes had been shown, so they must reach the
// terminal complete and in order.
void plan_update(terminal_view& view, const frame& next, const plan_settings& settings, std::string& out) {
    planner{view, next, settings, out}.run();
}

}  // namespace pc::host::term
