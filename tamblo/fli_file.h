// Reading an FLI file through DOS handles and playing it frame by frame, paced by a fine clock
// built from the BIOS tick count and timer channel 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/pc/clock.h"

namespace tamblo {

// Status codes of the player; the messages are in error_text().
namespace status {
constexpr int16_t ok = 0;
constexpr int16_t internal = -1;
constexpr int16_t no_memory = -2;
constexpr int16_t not_found = -3;
constexpr int16_t cannot_make = -4;
constexpr int16_t invalid = -5;
constexpr int16_t damaged = -6;
constexpr int16_t resolution = -7;
constexpr int16_t too_short = -8;
constexpr int16_t write_failed = -9;
constexpr int16_t seek_failed = -10;
}  // namespace status

constexpr uint16_t fli_magic = 0xAF11;
constexpr uint16_t frame_magic = 0xF1FA;
constexpr int32_t fli_header_bytes = 128;
constexpr int32_t frame_header_bytes = 16;
// A frame body lives in one block whose length is a 16-bit number.
constexpr uint32_t largest_body = 0xFFFF;
// Most bytes one DOS read moves.
constexpr int32_t dos_piece = 0xC000;

// One speed unit of the header is 65 time units; one time unit is 256 timer clocks.
constexpr int32_t units_per_speed = 65;
constexpr int32_t clocks_per_unit = 256;
// Time units in a day of BIOS ticks, the span after which the tick count starts again at 0.
constexpr int32_t units_per_day = static_cast<int32_t>(pc::ticks_per_day) * clocks_per_unit;

// The 128-byte file header as read, with the fields the player uses (little-endian on disk).
// The file size, width, height, depth and flags are not read: every file plays as 320 x 200.
struct fli_header {
    std::array<uint8_t, fli_header_bytes> bytes{};
    uint16_t magic() const;
    int16_t frames() const;
    uint16_t speed() const;  // delay between frames in speed units
};

struct frame_header {
    uint32_t size = 0;  // this header included
    uint16_t magic = 0;
    int16_t chunks = 0;
};
frame_header parse_frame_header(std::span<const uint8_t, frame_header_bytes> bytes);

// Plays frames 1 to N of the file once. 0, or a negative status.
int16_t play_fli(const char* name);
// Opens the file and reads its header: the handle, or status::not_found / status::invalid.
int32_t open_fli(const char* name, fli_header& header);
// Reads and draws the frame at the file position: 0, or status::no_memory, status::damaged,
// status::too_short.
int16_t read_frame(uint16_t handle);
// Reads `count` bytes into `buffer` (which holds at least that many) in pieces one DOS call can
// move. Returns the number of bytes read; 0 for a count of 0 or below.
int32_t block_read(uint16_t handle, uint8_t* buffer, int32_t count);
// DOS open, read-only: the handle, or 0 when DOS refuses.
uint16_t open_file(const char* name);
void close_file(uint16_t handle);

// Timer channel 0 to a rate generator counting 65,536 clocks a tick.
void start_fine_clock();
// Time since midnight in units of 256 timer clocks (about 214.6 us): the tick count times 256
// plus the units gone by within the tick. It never steps back within a day.
int32_t read_fine_clock();
// Polls the fine clock until `delay_units` have passed since `since`; returns the reading that
// ended the wait. The tick count's return to 0 at midnight is counted as a day gone by.
int32_t wait_fine_clock(int32_t since, int32_t delay_units);

// Playback settings, process-wide.
namespace playback {
// Pace frames by the header's speed (off when frames are dumped).
inline bool pacing = true;
// When set, told as each frame's reading begins and once the frame is drawn (tests and benchmarks
// time frames through it).
enum class frame_moment : uint8_t { reading, drawn };
inline void (*frame_observer)(frame_moment) = nullptr;
void reset();
}  // namespace playback

}  // namespace tamblo
