#include "tamblo/player.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/pc/machine.h"
#include "platform/pc/program.h"
#include "platform/text/libc.h"
#include "tamblo/controls.h"
#include "tamblo/decode.h"
#include "tamblo/fli_file.h"
#include "tamblo/frame_dump.h"
#include "tamblo/key_wait.h"
#include "tamblo/screen.h"

namespace tamblo {

namespace {

// Indexed by the negated status code, status::ok to status::seek_failed.
constexpr std::array<const char*, 1 - status::seek_failed> messages = {
    "Everything seems ok",
    "Internal error",
    "Insufficient memory",
    "File not found",
    "Can't make file (disk write-protected?)",
    "Invalid FLI file",
    "Damaged FLI file ",
    "Incorrect resolution, must be 320x200",
    "File too short",
    "Unable to write all of file",
    "Error during seek",
};

constexpr std::array<pc::option_row, 3> extra_options = {{
    {.name = "dump-frames",
     .kind = pc::option_kind::text,
     .help = "write each frame as DIR/NNNN.png and DIR/NNNN.raw",
     .value_name = "DIR",
     .completes = pc::option_completion::folders,
     .implies_headless = true},
    {.name = "loop", .kind = pc::option_kind::flag, .help = "play again after the ring frame until a key"},
    {.name = "controls",
     .kind = pc::option_kind::flag,
     .help = "keys while playing: Space pause, Right step, + faster, - slower, Esc stop"},
}};

constexpr const char* usage_line = "tamblo <filename.fli> <seconds to pause>\n";
// 18 ticks stand for a second, against the BIOS rate of about 18.2.
constexpr int32_t ticks_per_second = 18;
constexpr int16_t error_pause_ticks = 10;

int16_t play(const char* name) {
    if (frame_dump::active() && !frame_dump::prepare()) return status::write_failed;
    const int16_t played = play_fli(name);
    // Frames are written behind the decoder: one that could not be ends the run, whatever the
    // decoder met after it.
    if (frame_dump::active() && !frame_dump::finish()) return status::write_failed;
    return played;
}

}  // namespace

uint16_t get_video_mode() { return pc::get_video_mode(); }

void set_video_mode(uint16_t mode) { pc::set_video_mode(static_cast<uint8_t>(mode & 0xFF)); }

const char* error_text(int16_t code) {
    if (code >= status::ok) return messages[-status::ok];
    // The player makes no code below status::seek_failed; one would be a fault of its own.
    if (code < status::seek_failed) return messages[-status::internal];
    return messages[static_cast<size_t>(-code)];
}

int16_t pause_ticks(const char* seconds_text) {
    const char* p = seconds_text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Digits beyond what a pause can use are still read, the value held at its limit.
    const int64_t seconds = pc::read_digits(p, 1'000'000);
    int64_t ticks = (negative ? -seconds : seconds) * ticks_per_second;
    // A pause longer than 32,767 ticks is held there rather than wrapped round to a short one.
    return static_cast<int16_t>(std::clamp<int64_t>(ticks, INT16_MIN, INT16_MAX));
}

int player_main(int argc, char** argv) {
    reset();
    if (const pc::option_value* dir = pc::given_option("dump-frames")) {
        frame_dump::requested = true;
        frame_dump::directory = dir->text;
        playback::pacing = false;
    }
    controls::loop = pc::given_option("loop") != nullptr;
    controls::keys = pc::given_option("controls") != nullptr;
    if (argc != 3) {
        pc::printf("%s", usage_line);
        return exit_status::ok;
    }
    previous_mode = get_video_mode();
    set_video_mode(pc::mode_13h);
    if (get_video_mode() != pc::mode_13h) return exit_status::no_mode_13h;
    pc::set_title(argv[1]);
    int16_t result = play(pc::dos_path_of_argument(argv[1]).c_str());
    if (result < 0) {
        set_video_mode(previous_mode);
        pc::printf("%s\n", error_text(result));
        if (!failure_detail.empty()) pc::printf("%s\n", failure_detail.c_str());
        // Frames out runs with no display: say it where the one who asked for them can read it,
        // with the reason a frame could not be written.
        if (frame_dump::active() && result == status::write_failed && !frame_dump::failure.empty())
            std::fprintf(stderr, "tamblo: %s\n", frame_dump::failure.c_str());
        if (frame_dump::active()) {
            std::fprintf(stderr, "tamblo: %s\n", error_text(result));
            if (!failure_detail.empty()) std::fprintf(stderr, "tamblo: %s\n", failure_detail.c_str());
        }
        wait_ticks(error_pause_ticks);
        return -result;
    }
    if (!frame_dump::active()) wait_ticks(pause_ticks(argv[2]));
    set_video_mode(previous_mode);
    return exit_status::ok;
}

const pc::program_info& program() {
    static constexpr pc::program_info info{"tamblo", "<filename.fli> <seconds to pause>", extra_options, player_main,
                                           "*.[Ff][Ll][Ii]"};
    return info;
}

void reset() {
    previous_mode = 0;
    playback::reset();
    controls::reset();
    failure_detail.clear();
    flc_screen = {};
    frame_dump::reset();
    reset_decoder();
}

}  // namespace tamblo
