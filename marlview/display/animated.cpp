// show_animated_ansi and print_wait: playback through the console and the running highlight.
#include "marlview/display/animated.h"

#include <cstring>

#include "marlview/display/art_look.h"
#include "marlview/display/display.h"
#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"

namespace marl::display {
namespace {

constexpr int piece_size = 200;  // fgets reads at most 199 characters a piece

enum class playback { go_on, stop };

// A key between two pieces. The line delay is this playback's own, apart from delay_time.
playback playback_key(int16_t& line_delay_ms) {
    switch (pc::getch()) {
    case 0: pc::getch(); break;                    // extended key: its scan code is discarded
    case pc::key_char::space: pc::getch(); break;  // pause; the key that resumes is discarded, even Escape
    case pc::key_char::escape: return playback::stop;
    case '+':
        line_delay_ms =
            line_delay_ms > delay_step_ms ? static_cast<int16_t>(line_delay_ms - delay_step_ms) : int16_t{0};
        break;
    case '-':
        // Held inside its 16-bit range, like the scroll-in delay.
        line_delay_ms = line_delay_ms <= max_delay_ms - delay_step_ms
                            ? static_cast<int16_t>(line_delay_ms + delay_step_ms)
                            : max_delay_ms;
        break;
    default: break;
    }
    return playback::go_on;
}

// The file through the console at the playback's line speed; false when Escape stopped it.
bool play_pieces(pc::stream* file) {
    const paced_console line;
    int16_t line_delay_ms = 0;
    char piece[piece_size] = {};
    // A stream that fails stops the playback as its end would; it would never reach the end.
    while (!pc::feof(file) && !pc::ferror(file)) {
        pc::fgets(piece, piece_size, file);
        pc::printf("%s", piece);
        // Blanked, not emptied: a read that finds nothing more writes this run of spaces.
        std::memset(piece, ' ', std::strlen(piece));
        if (!pc::kbhit()) {
            pc::delay(static_cast<unsigned>(line_delay_ms));
        } else if (playback_key(line_delay_ms) == playback::stop) {
            return false;
        }
    }
    return true;
}

}  // namespace

void show_animated_ansi(const char* path) {
    pc::clrscr();
    pc::stream* file = pc::fopen(path, "r");
    if (!file) {
        pc::eprintf("ERROR: Unable to open file \"%s\"!\n", path);
        // A failure like the loader's: a file that could not be shown.
        pc::exit(pc::exit_status::failure);
    }
    const bool to_the_end = play_pieces(file);
    pc::printf("\n");
    pc::fclose(file);
    if (to_the_end) print_wait();
}

int print_wait() {
    pc::printf("\n");
    const int row = pc::wherey();
    pc::gotoxy(28, row);
    pc::printf("%s", prompt_text);
    // Character h of prompt_text stands at column 22 + h; the highlight runs over h = 7 to 29.
    constexpr int first = 7, last = 29;
    int h = first;
    for (;;) {
        if (pc::kbhit()) {
            pc::printf("\033[0m");
            return pc::getch();
        }
        pc::delay(100);
        if (h == first) {
            pc::gotoxy(22 + last, row);
            pc::printf("\033[0;1m%c", prompt_text[last]);
            pc::gotoxy(22 + first, row);
        } else {
            pc::gotoxy(h + 21, row);
            pc::printf("\033[0;1m%c", prompt_text[h - 1]);
        }
        pc::printf("\033[31m%c", prompt_text[h]);
        if (++h > last) h = first;
    }
}

}  // namespace marl::display
