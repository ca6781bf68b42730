#include "platform/pc/console.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc/clock.h"
#include "platform/pc/colour_numbers.h"
#include "platform/pc/hosting.h"
#include "platform/pc/machine.h"
#include "platform/text/control_bytes.h"
#include "platform/text/libc.h"

namespace pc {

namespace {

uint8_t conio_attr = 0x07;

// The serial-line pace of the console: the time at which the line is free for the next byte, and
// when the line's own last wait for it ended.
struct line_pace {
    uint32_t baud = 0;
    int64_t free_at_ns = 0;
    int64_t resumed_ns = 0;
};
line_pace pace;
// A wait shorter than this is put off and joined to the next, so that fast lines do not sleep for
// every byte; the bytes still come at the line's rate on average.
constexpr int64_t pace_slack_ns = 2'000'000;

void pace_one_byte() {
    if (pace.baud == 0) return;
    const int64_t now = clock::now_ns();
    // A line that sat idle has no bytes in hand: time spent elsewhere (waiting for a key, a delay
    // between lines) is not credit. The time its own wait overran is: the bytes due meanwhile go
    // at once, so a host that wakes late (a browser's timers are 4 ms at best) keeps the rate.
    if (pace.free_at_ns < now) pace.free_at_ns += now - std::max(pace.free_at_ns, pace.resumed_ns);
    pace.free_at_ns += 10 * ns_per_s / pace.baud;
    if (pace.free_at_ns - now <= pace_slack_ns) return;
    clock::wait_until(pace.free_at_ns, false);
    pace.resumed_ns = clock::now_ns();
}

uint8_t* cell(int col, int row) { return text_memory() + (row * text_columns + col) * 2; }

// Scroll the whole screen up one row; the new bottom row is blank in `attr`.
void scroll_up(uint8_t attr) {
    uint8_t* t = text_memory();
    // Row by row: each row's copy is apart from the row it comes from, so it needs no overlap
    // handling (which sanitizer builds do a byte at a time).
    constexpr int row_bytes = text_columns * 2;
    const int rows = screen_rows();
    for (int row = 1; row < rows; ++row) std::memcpy(t + (row - 1) * row_bytes, t + row * row_bytes, row_bytes);
    fill_text_cells((rows - 1) * text_columns, text_columns, ' ', attr);
}

void line_feed(uint8_t attr) {
    auto& m = machine();
    if (m.cursor_row + 1 >= screen_rows(m)) {
        scroll_up(attr);
    } else {
        ++m.cursor_row;
    }
}

// Formatted text: in a buffer of its own when it is short, as most is, on the heap when longer.
struct formatted {
    std::array<char, 512> short_text;
    std::string long_text;
    std::string_view text;
};

void vformat(formatted& out, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(out.short_text.data(), out.short_text.size(), format, copy);
    va_end(copy);
    if (n <= 0) return;
    const auto length = static_cast<size_t>(n);
    if (length < out.short_text.size()) {
        out.text = {out.short_text.data(), length};
        return;
    }
    out.long_text.assign(length + 1, '\0');
    std::vsnprintf(out.long_text.data(), out.long_text.size(), format, args);
    out.text = {out.long_text.data(), length};
}

}  // namespace

void textattr(uint8_t attribute) { conio_attr = attribute; }
uint8_t current_textattr() { return conio_attr; }

void clrscr() {
    fill_text_cells(0, text_columns * screen_rows(), ' ', conio_attr);
    set_cursor_position(0, 0);
}

void gotoxy(int col, int row) {
    if (col < 1 || col > text_columns || row < 1 || row > screen_rows()) return;
    set_cursor_position(col - 1, row - 1);
}

int wherex() { return machine().cursor_col + 1; }
int wherey() { return machine().cursor_row + 1; }

int putch(int ch) {
    pace_one_byte();
    auto& m = machine();
    uint8_t c = static_cast<uint8_t>(ch);
    switch (c) {
    case ascii::bel: hosting::bell(); break;
    case ascii::bs:
        if (m.cursor_col > 0) --m.cursor_col;
        break;
    case ascii::lf: line_feed(conio_attr); break;
    case ascii::cr: m.cursor_col = 0; break;
    default:
        cell(m.cursor_col, m.cursor_row)[0] = c;
        cell(m.cursor_col, m.cursor_row)[1] = conio_attr;
        if (++m.cursor_col >= text_columns) {
            m.cursor_col = 0;
            line_feed(conio_attr);
        }
        break;
    }
    ++m.generation;
    return c;
}

void cputs(const char* text) {
    for (const char* p = text; *p; ++p) putch(static_cast<uint8_t>(*p));
}

int cprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatted s;
    vformat(s, format, args);
    va_end(args);
    for (char c : s.text) putch(static_cast<uint8_t>(c));
    return static_cast<int>(s.text.size());
}

// --- the ANSI console driver --------------------------------------------------------------

namespace {

struct ansi_state {
    enum class phase { text, escape, csi } at = phase::text;
    std::string params;  // bytes between ESC[ and the final byte, bounded
    uint8_t fg = 7, bg = 0;
    bool bold = false, blink = false, reverse = false, conceal = false;
    bool wrap = true;
    int saved_col = 0, saved_row = 0;
};
ansi_state drv;
constexpr size_t max_params = 64;

uint8_t driver_attr() {
    uint8_t f = drv.fg, b = drv.bg;
    if (drv.reverse) std::swap(f, b);
    if (drv.conceal) f = b;
    return static_cast<uint8_t>((drv.blink ? 0x80 : 0) | (b << 4) | (drv.bold ? 0x08 : 0) | f);
}

// Parameters of a CSI sequence: numbers separated by ';', a missing one giving `fallback`. There
// are at most one more than the bounded parameter bytes, so they fit without the heap.
struct csi_numbers {
    std::array<int, max_params + 1> values{};
    size_t count = 0;
    const int* begin() const { return values.data(); }
    const int* end() const { return values.data() + count; }
    int operator[](size_t i) const { return values[i]; }
    size_t size() const { return count; }
};

csi_numbers numbers(const std::string& p, int fallback) {
    csi_numbers out;
    int v = -1;
    for (auto at = p.begin(); at != p.end();) {
        if (isdigit(*at)) {
            v = static_cast<int>(read_digits(at, 10000, p.end(), std::max(v, 0)));
            continue;
        }
        if (*at++ == ';') {
            if (out.count < max_params) out.values[out.count++] = v < 0 ? fallback : v;
            v = -1;
        }
    }
    out.values[out.count++] = v < 0 ? fallback : v;
    return out;
}

void sgr(const std::string& p) {
    for (int code : numbers(p, 0)) {
        if (code == 0) {
            drv.fg = 7;
            drv.bg = 0;
            drv.bold = drv.blink = drv.reverse = drv.conceal = false;
        } else if (code == 1)
            drv.bold = true;
        else if (code == 4)
            drv.fg = 1;  // underline shows as blue on a colour adapter
        else if (code == 5)
            drv.blink = true;
        else if (code == 7)
            drv.reverse = true;
        else if (code == 8)
            drv.conceal = true;
        else if (code == 22)
            drv.bold = false;
        else if (code == 25)
            drv.blink = false;
        else if (code == 27)
            drv.reverse = false;
        else if (code == 28)
            drv.conceal = false;
        else if (code >= 30 && code <= 37)
            drv.fg = pc_colour[static_cast<size_t>(code - 30)];
        else if (code >= 40 && code <= 47)
            drv.bg = pc_colour[static_cast<size_t>(code - 40)];
    }
}

void erase(int from_col, int from_row, int to_col, int to_row) {  // inclusive, row-major
    const int first = from_row * text_columns + from_col;
    fill_text_cells(first, to_row * text_columns + to_col + 1 - first, ' ', driver_attr());
}

void csi_final(uint8_t final) {
    auto& m = machine();
    const std::string& p = drv.params;
    // The count of the cursor moves; parsed only for them, as SGR and the rest read their own.
    auto count = [] { return std::max(1, numbers(drv.params, 1)[0]); };
    int col = m.cursor_col, row = m.cursor_row;
    const int rows = screen_rows(m);
    switch (final) {
    case 'H':
    case 'f': {
        auto v = numbers(p, 1);
        row = std::clamp(v[0], 1, rows) - 1;
        col = std::clamp(v.size() > 1 ? v[1] : 1, 1, text_columns) - 1;
        break;
    }
    case 'A': row = std::max(0, row - count()); break;
    case 'B': row = std::min(rows - 1, row + count()); break;
    case 'C': col = std::min(text_columns - 1, col + count()); break;
    case 'D': col = std::max(0, col - count()); break;
    case 's':
        drv.saved_col = col;
        drv.saved_row = row;
        break;
    case 'u':
        col = drv.saved_col;
        row = drv.saved_row;
        break;
    case 'J': {
        int mode = numbers(p, 0)[0];
        if (mode == 2) {
            erase(0, 0, text_columns - 1, rows - 1);
            col = row = 0;
        } else if (mode == 1) {
            erase(0, 0, col, row);
        } else {
            erase(col, row, text_columns - 1, rows - 1);
        }
        break;
    }
    case 'K': erase(col, row, text_columns - 1, row); break;
    case 'm': sgr(p); break;
    case 'h':
    case 'l':
        if (numbers(p, 0)[0] == 7) drv.wrap = (final == 'h');
        break;
    default: break;  // other sequences (device status reports among them) are ignored
    }
    set_cursor_position(col, row);
}

void driver_char(uint8_t c) {
    auto& m = machine();
    switch (c) {
    case ascii::bel: hosting::bell(); return;
    case ascii::bs:
        if (m.cursor_col > 0) --m.cursor_col;
        return;
    case ascii::ht: {
        int stop = std::min(text_columns, (m.cursor_col / 8 + 1) * 8);
        while (m.cursor_col < stop && m.cursor_col < text_columns - 1) driver_char(' ');
        if (m.cursor_col < stop) driver_char(' ');
        return;
    }
    case ascii::lf: line_feed(driver_attr()); return;
    case ascii::cr: m.cursor_col = 0; return;
    default: break;
    }
    uint8_t* p = cell(m.cursor_col, m.cursor_row);
    p[0] = c;
    p[1] = driver_attr();
    if (m.cursor_col + 1 < text_columns) {
        ++m.cursor_col;
    } else if (drv.wrap) {
        m.cursor_col = 0;
        line_feed(driver_attr());
    }
}

}  // namespace

void ansi_driver_write(uint8_t byte) {
    switch (drv.at) {
    case ansi_state::phase::text:
        if (byte == ascii::esc) {
            drv.at = ansi_state::phase::escape;
        } else {
            driver_char(byte);
        }
        break;
    case ansi_state::phase::escape:
        if (byte == ascii::esc) break;
        if (byte == '[') {
            drv.at = ansi_state::phase::csi;
            drv.params.clear();
        } else {
            drv.at = ansi_state::phase::text;  // a lone ESC is dropped; the byte is shown
            driver_char(byte);
        }
        break;
    case ansi_state::phase::csi:
        if (byte >= 0x40 && byte <= 0x7E) {
            drv.at = ansi_state::phase::text;
            csi_final(byte);
        } else if (byte >= 0x20 && byte <= 0x3F) {
            if (drv.params.size() < max_params) drv.params.push_back(static_cast<char>(byte));
        } else {
            drv.at = ansi_state::phase::text;  // a control byte cuts the sequence short
            driver_char(byte);
        }
        break;
    }
    ++machine().generation;
}

namespace {

// A byte the driver shows as it is between sequences: none of the controls it acts on, no ESC.
constexpr bool shown_as_is(uint8_t b) {
    return b != ascii::bel && b != ascii::bs && b != ascii::ht && b != ascii::lf && b != ascii::cr && b != ascii::esc;
}

// What ansi_driver_write does for each byte of `run`, all of them shown as they are and the
// driver between sequences, a row's stretch at a time.
void write_shown_run(std::string_view run) {
    auto& m = machine();
    const uint8_t attr = driver_attr();
    for (size_t at = 0; at < run.size();) {
        const size_t room = static_cast<size_t>(text_columns - m.cursor_col);  // the cursor's cell included
        const size_t n = std::min(room, run.size() - at);
        uint8_t* p = cell(m.cursor_col, m.cursor_row);
        for (size_t k = 0; k < n; ++k) {
            p[2 * k] = static_cast<uint8_t>(run[at + k]);
            p[2 * k + 1] = attr;
        }
        at += n;
        if (n < room) {
            m.cursor_col = static_cast<uint8_t>(m.cursor_col + n);
        } else if (drv.wrap) {  // the row's last cell was written
            m.cursor_col = 0;
            line_feed(attr);
        } else {
            m.cursor_col = text_columns - 1;
        }
    }
    m.generation += static_cast<uint32_t>(run.size());
}

}  // namespace

void write_stdout(std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        // An unpaced line between sequences takes a run of shown bytes at once.
        if (pace.baud == 0 && drv.at == ansi_state::phase::text) {
            size_t end = at;
            while (end < bytes.size() && shown_as_is(static_cast<uint8_t>(bytes[end]))) ++end;
            if (end > at) {
                write_shown_run(bytes.substr(at, end - at));
                at = end;
                continue;
            }
        }
        pace_one_byte();
        const auto b = static_cast<uint8_t>(bytes[at++]);
        if (b == ascii::lf) ansi_driver_write(ascii::cr);  // text-mode output: LF goes out as CR LF
        ansi_driver_write(b);
    }
}

void write_stderr(std::string_view bytes) {
    write_stdout(bytes);
    hosting::error_output(bytes);
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatted s;
    vformat(s, format, args);
    va_end(args);
    write_stdout(s.text);
    return static_cast<int>(s.text.size());
}

int eprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    formatted s;
    vformat(s, format, args);
    va_end(args);
    write_stderr(s.text);
    return static_cast<int>(s.text.size());
}

void set_console_baud(uint32_t bits_per_second) {
    const int64_t now = clock::now_ns();
    pace = {bits_per_second, now, now};
}
uint32_t console_baud() { return pace.baud; }

void reset_console() {
    conio_attr = 0x07;
    drv = ansi_state{};
    pace = line_pace{};
}

}  // namespace pc
