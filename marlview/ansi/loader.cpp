// open_ansi: one pass over a file into ansi_buf, runs of plain characters stored at once.
#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/piece.h"
#include "marlview/ansi/sequences.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/text/control_bytes.h"
#include "platform/text/libc.h"

namespace marl::ansi {
namespace {

constexpr int esc = pc::ascii::esc;
constexpr int poll_every = 100;  // bytes between two looks at the keyboard
constexpr int32_t saves_for_hint = 100;
constexpr int seq_capacity = kept_sequence_bytes + 1;  // and a NUL
constexpr int no_byte = -2;

// Bytes outside escape sequences that are stored as characters: all but ESC, backspace and line feed.
constexpr bool is_plain(uint8_t c) { return c != esc && c != pc::ascii::bs && c != pc::ascii::lf; }

// How many bytes at the start of `bytes` are plain, eight at a time: the first that is not is the
// lowest byte byte_match_bits marks in its word, and bytes past the end read as ESC, which ends a run.
size_t plain_prefix(std::span<const uint8_t> bytes) {
    static_assert(std::endian::native == std::endian::little, "a word's first byte is its lowest");
    for (size_t i = 0;; i += 8) {
        const size_t left = bytes.size() - i;
        uint64_t word = 0x0101010101010101 * esc;
        if (left >= 8) {
            std::memcpy(&word, bytes.data() + i, 8);
        } else if (left > 0) {
            std::memcpy(&word, bytes.data() + i, left);
        }
        if (pc::bytes_below_bits(word, 0x20) == 0) continue;  // the three are control bytes
        const uint64_t stops = pc::byte_match_bits(word, esc) | pc::byte_match_bits(word, pc::ascii::bs) |
                               pc::byte_match_bits(word, pc::ascii::lf);
        if (stops != 0) return i + static_cast<size_t>(std::countr_zero(stops)) / 8;
    }
}

// The stream's ready bytes with the read position in a local: the stream keeps its own where
// any store into the buffer might alias it, so each byte would wait on the previous one's store.
struct reader {
    pc::stream* file;                // nullptr: `ready` is all there is
    std::span<const uint8_t> ready;  // not yet read

    // false at the end of the file or after a failed read.
    bool refill_if_empty() {
        if (ready.empty() && file) ready = pc::take_ready(file);
        return !ready.empty();
    }
    int get() {
        if (!refill_if_empty()) return -1;
        const uint8_t c = ready.front();
        ready = ready.subspan(1);
        return c;
    }
};

// Everything after an ESC up to and including the first letter. Bytes past the 29th are dropped
// while reading goes on to the letter, so an overlong sequence still ends where it should.
struct sequence {
    char text[seq_capacity];  // NUL-terminated by collect
    int final_byte = -1;      // the letter that ended it; -1 when the file ended first
};

void collect(reader& in, sequence& seq) {
    int length = 0;
    while (in.refill_if_empty()) {
        const std::span<const uint8_t> ready = in.ready;  // a local: seq's stores may alias in
        for (size_t i = 0; i < ready.size(); ++i) {
            const uint8_t c = ready[i];
            if (length < seq_capacity - 1) seq.text[length++] = static_cast<char>(c);
            if (pc::isalpha(c)) {
                seq.final_byte = c;
                seq.text[length] = '\0';
                in.ready = ready.subspan(i + 1);
                return;
            }
        }
        in.ready = {};
    }
    seq.text[length] = '\0';
}

// Escape at a key poll aborts the load; any other key read there is lost.
bool escape_pressed() { return pc::kbhit() && pc::getch() == esc; }

// The per-load private state of the loader.
struct load_state {
    saved_cursor saved;
    bool hint_shown = false;
};

enum class ending { end_of_file, unsupported, escape };

// One ESC: false when the sequence ends the load as unsupported.
bool handle_escape(reader& in, load_state& st) {
    if (!general_path_only) {
        if (const size_t used = quick_colour_change(in.ready, cattr)) {
            in.ready = in.ready.subspan(used);
            return true;
        }
    }
    sequence seq;
    collect(in, seq);
    // An ESC not followed by '[' swallows everything up to its letter, silently.
    if (seq.text[0] != '[') return true;
    if (seq.final_byte < 0) return false;
    return apply_sequence(seq.text + 1, static_cast<uint8_t>(seq.final_byte), st.saved);
}

bool is_glyph(int c) { return c >= 0 && is_plain(static_cast<uint8_t>(c)); }

// Stores `first` and the plain bytes ready after it, and goes on past each line feed, each colour
// change quick_colour_change takes and each move quick_cursor_right takes (as add_char and
// handle_escape would act on them), with the cursor and the attribute in locals. Reads at most
// `most` more bytes outside sequences, counting them in `reads`; returns the byte that ended it
// all (read but not handled), or no_byte.
int store_run(reader& in, uint8_t first, size_t most, int& reads) {
    cursor_place at = cursor_now();
    uint8_t attr = cattr;  // a local too: a store into the buffer may alias cattr
    const int length = screen_length;
    store_char(at, first, attr, length);
    size_t left = most;
    int result = no_byte;
    for (;;) {
        const std::span<const uint8_t> ahead = in.ready.first(std::min(in.ready.size(), left));
        const size_t n = plain_prefix(ahead);
        store_chars(at, ahead.first(n), attr, length);
        const bool ended = n < ahead.size();  // by a byte that is not plain, read without a poll
        const size_t used = ended ? n + 1 : n;
        in.ready = in.ready.subspan(used);
        left -= used;
        if (!ended) break;
        const uint8_t stop = ahead[n];
        if (stop == pc::ascii::lf) {
            at.x = 1;
            advance_line(at, length);
            continue;
        }
        if (stop != esc || general_path_only) {
            result = stop;
            break;
        }
        size_t sequence = quick_colour_change(in.ready, attr);
        if (sequence == 0) sequence = quick_cursor_right(in.ready, at.x, at.row_bytes - 1);
        if (sequence == 0) {
            result = stop;
            break;
        }
        in.ready = in.ready.subspan(sequence);
    }
    set_cursor(at);
    cattr = attr;
    reads += static_cast<int>(most - left);
    return result;
}

ending interpret(reader& in, bool interactive) {
    load_state st;
    // Bytes read since the last key poll. A local, not in st: the sequence handlers get st's
    // address, and each store into the buffer would then have to reload it.
    int poll_count = 0;
    int pending = no_byte;
    for (;;) {
        // A read error ends the load like the end of the file: what was read so far is kept.
        // A byte that ended a run of characters was read and counted there, short of a poll.
        const bool fresh = pending == no_byte;
        const int c = fresh ? in.get() : pending;
        pending = no_byte;
        if (fresh && ++poll_count == poll_every) {
            poll_count = 0;
            if (interactive && escape_pressed()) return ending::escape;
        }
        if (interactive && st.saved.saves == saves_for_hint && !st.hint_shown) {
            pc::printf("\n(Perhaps this is an animated ansi.. maybe 80x25f would be a better mode?)\n");
            st.hint_shown = true;
        }
        if (c < 0) return ending::end_of_file;
        if (c == esc) {
            if (!handle_escape(in, st)) return ending::unsupported;
        } else if (is_glyph(c) && !general_path_only) {
            // The bulk of every file. The run stops short of the read that brings the next key
            // poll; its bytes count as read one by one.
            const size_t most = static_cast<size_t>(poll_every - 1 - poll_count);
            pending = store_run(in, static_cast<uint8_t>(c), most, poll_count);
        } else {
            add_char(static_cast<uint8_t>(c));
        }
    }
}

// The grid of load_columns columns: ansi_buf at 80, else loaded_piece's cells, as many lines as
// fit in max_grid_cells.
void open_grid() {
    // The last piece's cells are emptied, not given back: a load after it reuses their memory
    // rather than having the system map and clear it again.
    std::vector<uint8_t> cells = std::move(loaded_piece.cells);
    cells.clear();
    loaded_piece = {};
    loaded_piece.cells = std::move(cells);
    if (load_columns == 80) {
        grid = {ansi_buf.data(), line_bytes, buf_lines};
        return;
    }
    const int columns = std::clamp<int>(load_columns, 1, max_columns);
    const int lines = std::min<int>(buf_lines, static_cast<int>(max_grid_cells / static_cast<size_t>(columns)));
    loaded_piece.width = columns;
    loaded_piece.height = lines;
    loaded_piece.cells.assign(static_cast<size_t>(lines) * static_cast<size_t>(columns) * 2, 0);
    grid = {loaded_piece.cells.data(), columns * 2, lines};
}

void start_load() {
    esc_pressed = 0;
    cattr = 7;
    cur_x = 1;
    cur_y = 1;
    scrollable = 1;
    line_wrap = true;
    asked_ice = -1;
    cut_off = false;
    open_grid();
    std::fill_n(ansi_buf.begin(), buf_bytes(), uint8_t{0});
}

// The grid's last line says that the piece went on past it, in black on light grey.
void write_cut_note() {
    uint8_t* line = grid.cells + (grid.lines - 1) * grid.row_bytes;
    std::fill_n(line, grid.row_bytes, uint8_t{0});
    const std::string note = cut_note(grid.lines);
    for (size_t i = 0; i < note.size() && 2 * i < static_cast<size_t>(grid.row_bytes); ++i) {
        line[2 * i] = static_cast<uint8_t>(note[i]);
        line[2 * i + 1] = 0x70;
    }
}

void finish_load(ending how) {
    if (cut_off && note_cut) write_cut_note();
    if (grid.cells != ansi_buf.data()) show_columns(loaded_piece, 0);
    switch (how) {
    case ending::end_of_file: break;
    case ending::unsupported: scrollable = 0; break;
    case ending::escape: esc_pressed = 1; break;
    }
}

}  // namespace

void load_stream(pc::stream* file, bool interactive) {
    start_load();
    reader in{file, {}};
    finish_load(interpret(in, interactive));
    pc::fclose(file);
}

void load_text(std::span<const uint8_t> text) {
    start_load();
    reader in{nullptr, text};
    finish_load(interpret(in, false));
}

std::string cut_note(int lines) {
    return " The piece goes on past the " + std::to_string(lines) + " lines the buffer holds: it is cut here. ";
}

void open_ansi(const char* path, bool clear_only) {
    // The streamed view plays the file through the console, which is 80 columns wide. SAUCE is
    // read only when --columns=auto asks it.
    if (clear_only) {
        load_columns = 80;
    } else {
        load_columns = columns_setting == columns_from_sauce ? columns_for(read_sauce(path)) : columns_setting;
    }
    pc::stream* file = pc::fopen(path, "r");
    if (!file) {
        pc::textattr(7);
        pc::clrscr();
        pc::eprintf("ERROR: Unable to open file \"%s\"!\n", path);
        pc::exit(pc::exit_status::failure);
    }
    if (clear_only) {
        // The streamed view reads the file itself; here the buffer is only cleared.
        start_load();
        pc::fclose(file);
        return;
    }
    load_stream(file, true);
}

}  // namespace marl::ansi
