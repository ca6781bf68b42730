// show_animated_ansi and print_wait: playback through the console and the running highlight.
#include "marlview/display/animated.h"

#include <algorithm>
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

// How fast this playback goes: the delay after each piece (apart from delay_time), and how many
// times '+' has doubled the console's speed once there was no delay left to take away.
struct playback_pace {
    int16_t line_delay_ms = 0;
    int doublings = 0;
};

// 28800 bit/s doubled six times is 1,843,200 (a 1 MB piece in about 6 s); the seventh '+' lifts the
// limit, as --baud=0 does.
constexpr int most_doublings = 6;

uint32_t baud_of(int doublings) {
    if (playback_baud == 0 || doublings > most_doublings) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{playback_baud} << doublings, max_baud));
}

// '+' takes 10 ms from the delay after each piece and, with none left, doubles the console's speed;
// '-' halves a doubled speed first, then adds 10 ms (held inside its 16-bit range, like the
// scroll-in delay).
void faster(playback_pace& pace) {
    if (pace.line_delay_ms > 0) {
        pace.line_delay_ms =
            pace.line_delay_ms > delay_step_ms ? static_cast<int16_t>(pace.line_delay_ms - delay_step_ms) : int16_t{0};
    } else if (playback_baud != 0 && pace.doublings <= most_doublings) {
        pc::set_console_baud(baud_of(++pace.doublings));
    }
}

void slower(playback_pace& pace) {
    if (pace.doublings > 0) {
        pc::set_console_baud(baud_of(--pace.doublings));
        return;
    }
    pace.line_delay_ms = pace.line_delay_ms <= max_delay_ms - delay_step_ms
                             ? static_cast<int16_t>(pace.line_delay_ms + delay_step_ms)
                             : max_delay_ms;
}

// A key between two pieces.
playback playback_key(playback_pace& pace) {
    switch (pc::getch()) {
    case 0: pc::getch(); break;                    // extended key: its scan code is discarded
    case pc::key_char::space: pc::getch(); break;  // pause; the key that resumes is discarded, even Escape
    case pc::key_char::escape: return playback::stop;
    case '+': faster(pace); break;
    case '-': slower(pace); break;
    default: break;
    }
    return playback::go_on;
}

// The file through the console at the playback's line speed; false when Escape stopped it.
bool play_pieces(pc::stream* file) {
    const paced_console line;
    playback_pace pace;
    char piece[piece_size] = {};
    // A stream that fails stops the playback as its end would; it would never reach the end.
    while (!pc::feof(file) && !pc::ferror(file)) {
        pc::fgets(piece, piece_size, file);
        pc::printf("%s", piece);
        // Blanked, not emptied: a read that finds nothing more writes this run of spaces.
        std::memset(piece, ' ', std::strlen(piece));
        if (!pc::kbhit()) {
            pc::delay(static_cast<unsigned>(pace.line_delay_ms));
        } else if (playback_key(pace) == playback::stop) {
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
