// open_ansi: one pass over a file, byte by byte, into ansi_buf.
#include <algorithm>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/sequences.h"
#include "platform/console.h"
#include "platform/control_bytes.h"
#include "platform/keyboard.h"
#include "platform/libc.h"

namespace marl::ansi {
namespace {

constexpr int esc = pc::ascii::esc;
constexpr int poll_every = 100;  // bytes between two looks at the keyboard
constexpr int32_t saves_for_hint = 100;
constexpr int seq_capacity = 30;  // 29 collected bytes and a NUL
constexpr int no_byte = -2;

// The stream's bytes with the read position in a local. pc::fgetc keeps it in the stream, where
// any store into the buffer might alias it, so each byte would wait on the previous one's store.
// Bytes come straight from the stream's ready span (next to limit, CRs already dropped); when it
// is used up, fgetc refills it.
struct reader {
    pc::stream* file;
    const uint8_t* next;
    const uint8_t* limit;

    explicit reader(pc::stream* f) : file(f), next(f->next), limit(f->limit) {}
    int get() {
        if (next < limit) return *next++;
        file->next = next;
        const int c = pc::fgetc(file);
        next = file->next;
        limit = file->limit;
        return c;
    }
    void give_back() const { file->next = next; }
};

// Everything after an ESC up to and including the first letter. Bytes past the 29th are dropped
// while reading goes on to the letter, so an overlong sequence still ends where it should.
struct sequence {
    char text[seq_capacity];  // NUL-terminated by collect
    int final_byte = -1;      // the letter that ended it; -1 when the file ended first
};

void collect(reader& in, sequence& seq) {
    int length = 0;
    for (;;) {
        const int c = in.get();
        if (c < 0) break;
        if (length < seq_capacity - 1) seq.text[length++] = static_cast<char>(c);
        if (pc::isalpha(c)) {
            seq.final_byte = c;
            break;
        }
    }
    seq.text[length] = '\0';
}

// Escape at a key poll aborts the load; any other key read there is lost.
bool escape_pressed() { return pc::kbhit() && pc::getch() == esc; }

// The per-load private state of the loader.
struct load_state {
    saved_cursor saved;
    bool hint_shown = false;
    int poll_count = 0;
};

enum class ending { end_of_file, unsupported, escape };

// One ESC: false when the sequence ends the load as unsupported.
bool handle_escape(reader& in, load_state& st) {
    sequence seq;
    collect(in, seq);
    // An ESC not followed by '[' swallows everything up to its letter, silently.
    if (seq.text[0] != '[') return true;
    if (seq.final_byte < 0) return false;
    return apply_sequence(seq.text + 1, static_cast<uint8_t>(seq.final_byte), st.saved);
}

bool is_glyph(int c) { return c >= 0 && c != esc && c != pc::ascii::bs && c != pc::ascii::lf; }

// A run of characters that are simply stored, the bulk of every file, with the cursor and window
// in locals for the same reason as the read position. Stores `first`, then reads at most
// `max_reads` more bytes, counting them in `reads`; returns the byte that ended the run (read but
// not handled), or no_byte.
int glyph_run(reader& in, uint8_t first, int max_reads, int& reads) {
    uint8_t* const buf = ansi_buf.data();
    int x = cur_x, y = cur_y, top = screen_top;
    const int length = screen_length;
    const uint8_t attr = cattr;
    int c = first;
    int result = no_byte;
    int taken = 0;
    for (;;) {
        uint8_t* cell = buf + (y - 1) * line_bytes + (x - 1);
        cell[0] = static_cast<uint8_t>(c);
        cell[1] = attr;
        x += 2;
        if (x > line_bytes) {
            // The last line keeps the cursor, so later text overwrites it; so does column 80
            // while wrapping is off.
            x = line_wrap ? 1 : last_cur_x;
            if (x == 1 && y < buf_lines && ++y - top > length) top = y - length;
        }
        if (taken == max_reads) break;
        c = in.get();
        ++taken;
        if (!is_glyph(c)) {
            result = c;
            break;
        }
    }
    reads += taken;
    cur_x = static_cast<int16_t>(x);
    cur_y = static_cast<int16_t>(y);
    screen_top = static_cast<int16_t>(top);
    return result;
}

ending interpret(reader& in, bool interactive) {
    load_state st;
    int pending = no_byte;
    for (;;) {
        // A read error ends the load like the end of the file: what was read so far is kept.
        // A byte that ended a run of characters was read and counted there, short of a poll.
        const bool fresh = pending == no_byte;
        const int c = fresh ? in.get() : pending;
        pending = no_byte;
        if (fresh && ++st.poll_count == poll_every) {
            st.poll_count = 0;
            if (interactive && escape_pressed()) return ending::escape;
        }
        if (interactive && st.saved.saves == saves_for_hint && !st.hint_shown) {
            pc::printf("\n(Perhaps this is an animated ansi.. maybe 80x25f would be a better mode?)\n");
            st.hint_shown = true;
        }
        if (c < 0) return ending::end_of_file;
        if (c == esc) {
            if (!handle_escape(in, st)) return ending::unsupported;
        } else if (is_glyph(c)) {
            // Stops short of the read that brings the next key poll.
            pending = glyph_run(in, static_cast<uint8_t>(c), poll_every - 1 - st.poll_count, st.poll_count);
        } else {
            add_char(static_cast<uint8_t>(c));
        }
    }
}

void start_load() {
    esc_pressed = 0;
    cattr = 7;
    cur_x = 1;
    cur_y = 1;
    scrollable = 1;
    line_wrap = true;
    asked_ice = -1;
    std::fill_n(ansi_buf.begin(), buf_bytes(), uint8_t{0});
}

}  // namespace

void load_stream(pc::stream* file, bool interactive) {
    start_load();
    reader in(file);
    const ending how = interpret(in, interactive);
    in.give_back();
    switch (how) {
    case ending::end_of_file: break;
    case ending::unsupported: scrollable = 0; break;
    case ending::escape: esc_pressed = 1; break;
    }
    pc::fclose(file);
}

void open_ansi(const char* path, bool clear_only) {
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
