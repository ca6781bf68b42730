// Reading an FLI or FLC file through DOS handles and playing it frame by frame, paced by a fine
// clock built from the BIOS tick count and timer channel 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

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
constexpr uint16_t flc_magic = 0xAF12;
constexpr uint16_t frame_magic = 0xF1FA;
// A prefix chunk (settings of the program that made the file) where a frame could stand: passed over.
constexpr uint16_t prefix_magic = 0xF100;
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
// An FLI's size, depth and flags are not read: every FLI plays as 320 x 200. An FLC gives its
// picture's size and depth, its delay in milliseconds and where its first two frames are.
struct fli_header {
    std::array<uint8_t, fli_header_bytes> bytes{};
    uint16_t magic() const;
    bool is_flc() const { return magic() == flc_magic; }
    int16_t frames() const;
    uint16_t speed() const;  // FLI: delay between frames in speed units
    uint16_t width() const;
    uint16_t height() const;
    uint16_t depth() const;
    uint32_t speed_ms() const;      // FLC: delay between frames in milliseconds
    uint32_t first_frame() const;   // FLC: file offset of frame 1, 0 when not given
    uint32_t second_frame() const;  // FLC: file offset of frame 2, 0 when not given
};
// The header's delay between frames in time units: 65 a speed unit for FLI, milliseconds for FLC;
// either held at 65,535 speed units (about 15 minutes).
int32_t frame_delay_units(const fli_header& header);

struct frame_header {
    uint32_t size = 0;  // this header included
    uint16_t magic = 0;
    int16_t chunks = 0;
};
frame_header parse_frame_header(std::span<const uint8_t, frame_header_bytes> bytes);

// Plays frames 1 to N of the file once (an FLC in the mode its size needs); with controls::loop
// the ring frame after frame N, then frames 2 to N and the ring again, until a key. 0, or a
// negative status; failure_detail then may say more.
int16_t play_fli(const char* name);
// What a failure has to say beyond its message (an FLC's size or depth that cannot be shown); ""
// for none.
inline std::string failure_detail;
// Opens the file and reads its header (FLI or FLC): the handle, or status::not_found /
// status::invalid.
int32_t open_fli(const char* name, fli_header& header);
// Reads and draws the FLI frame at the file position: 0, or status::no_memory, status::damaged,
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
// Pace frames by the header's speed and the retrace (off when frames are dumped).
inline bool pacing = true;
// When set, told as each frame's reading begins and once the frame is drawn (tests and benchmarks
// time frames through it).
enum class frame_moment : uint8_t { reading, drawn };
inline void (*frame_observer)(frame_moment) = nullptr;
void reset();
}  // namespace playback

}  // namespace tamblo
