// open_ansi: one pass over a file, byte by byte, into ansi_buf.
#include <cstring>

#include "marlview/ansi/ansi.h"
#include "marlview/ansi/sequences.h"
#include "marlview/browser/status.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/libc.h"

namespace marl::ansi {
namespace {

constexpr int esc = 27;
constexpr int poll_every = 100;  // bytes between two looks at the keyboard
constexpr int32_t saves_for_hint = 100;
constexpr int seq_capacity = 30;  // 29 collected bytes and a NUL

// Everything after an ESC up to and including the first letter. Bytes past the 29th are dropped
// while reading goes on to the letter, so an overlong sequence still ends where it should.
struct sequence {
    char text[seq_capacity] = {};
    int length = 0;
    int final_byte = -1;  // the letter that ended it; -1 when the file ended first
};

void collect(pc::stream* file, sequence& seq) {
    for (;;) {
        const int c = pc::fgetc(file);
        if (c < 0) return;
        if (seq.length < seq_capacity - 1) seq.text[seq.length++] = static_cast<char>(c);
        if (pc::isalpha(c)) {
            seq.final_byte = c;
            return;
        }
    }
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
bool handle_escape(pc::stream* file, load_state& st) {
    sequence seq;
    collect(file, seq);
    // An ESC not followed by '[' swallows everything up to its letter, silently.
    if (seq.text[0] != '[') return true;
    if (seq.final_byte < 0) return false;
    return apply_sequence(seq.text + 1, static_cast<uint8_t>(seq.final_byte), st.saved);
}

ending interpret(pc::stream* file, bool interactive) {
    load_state st;
    for (;;) {
        // A read error ends the load like the end of the file: what was read so far is kept.
        const int c = pc::fgetc(file);
        if (++st.poll_count == poll_every) {
            st.poll_count = 0;
            if (interactive && escape_pressed()) return ending::escape;
        }
        if (interactive && st.saved.saves == saves_for_hint && !st.hint_shown) {
            pc::printf("\n(Perhaps this is an animated ansi.. maybe 80x25f would be a better mode?)\n");
            st.hint_shown = true;
        }
        if (c < 0) return ending::end_of_file;
        if (c != esc) {
            add_char(static_cast<uint8_t>(c));
        } else if (!handle_escape(file, st)) {
            return ending::unsupported;
        }
    }
}

void start_load() {
    esc_pressed = 0;
    cattr = 7;
    cur_x = 1;
    cur_y = 1;
    scrollable = 1;
    ansi_buf.fill(0);
}

}  // namespace

void load_stream(pc::stream* file, bool interactive) {
    start_load();
    switch (interpret(file, interactive)) {
    case ending::end_of_file: break;
    case ending::unsupported: scrollable = 0; break;
    case ending::escape: esc_pressed = 1; break;
    }
    pc::fclose(file);
}

void open_ansi(const char* path) {
    pc::stream* file = pc::fopen(path, "r");
    if (!file) {
        pc::textattr(7);
        pc::clrscr();
        pc::eprintf("ERROR: Unable to open file \"%s\"!\n", path);
        pc::exit(1);
    }
    if (browser::view_mode == 1) {
        // The streamed view reads the file itself; here the buffer is only cleared.
        start_load();
        pc::fclose(file);
        return;
    }
    load_stream(file, true);
}

}  // namespace marl::ansi
