#include "tamblo/fli_file.h"

#include <algorithm>
#include <memory>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "tamblo/byte_reader.h"
#include "tamblo/decode.h"
#include "tamblo/frame_dump.h"

namespace tamblo {

namespace {

constexpr uint16_t pit_control_port = 0x43;
constexpr uint16_t pit_channel0_port = 0x40;
// Channel 0, low byte then high byte, mode 2 (rate generator), binary count.
constexpr uint8_t pit_channel0_rate_generator = 0x34;
constexpr uint8_t pit_latch_channel0 = 0x00;

// The frame body's heap block, given back on every way out of read_frame.
struct far_block_free {
    void operator()(uint8_t* block) const { pc::farfree(block); }
};
using far_block = std::unique_ptr<uint8_t, far_block_free>;

// The open FLI file, closed on every way out of play_fli.
struct open_handle {
    uint16_t handle;
    ~open_handle() { close_file(handle); }
};

// Time units from `since` to `now`. The count starts again at 0 at midnight, which shows as a
// fall of most of a day; a small fall is the reading's own jitter (the tick count and the timer
// are read one after the other) and counts as no time gone by.
int32_t elapsed_units(int32_t since, int32_t now) {
    int32_t elapsed = now - since;
    if (elapsed < -(units_per_day / 2)) elapsed += units_per_day;
    return elapsed;
}

void tell(playback::frame_moment moment) {
    if (playback::frame_observer) playback::frame_observer(moment);
}

}  // namespace

uint16_t fli_header::magic() const { return byte_reader{bytes, 4}.u16(); }
int16_t fli_header::frames() const { return static_cast<int16_t>(byte_reader{bytes, 6}.u16()); }
uint16_t fli_header::speed() const { return byte_reader{bytes, 16}.u16(); }

frame_header parse_frame_header(std::span<const uint8_t, frame_header_bytes> bytes) {
    byte_reader r{bytes};
    frame_header h;
    h.size = r.u32();
    h.magic = r.u16();
    h.chunks = static_cast<int16_t>(r.u16());
    return h;
}

uint16_t open_file(const char* name) {
    uint16_t handle = 0;
    if (!pc::dos_open(name, &handle)) return 0;
    return handle;
}

void close_file(uint16_t handle) { pc::dos_close(handle); }

int32_t block_read(uint16_t handle, uint8_t* buffer, int32_t count) {
    int32_t total = 0;
    while (count > 0) {
        auto piece = static_cast<uint16_t>(std::min(count, dos_piece));
        uint16_t got = 0;
        if (!pc::dos_read(handle, buffer, piece, &got)) break;
        total += got;
        count -= got;
        if (got < piece) break;  // end of the file
        buffer += piece;
    }
    return total;
}

int32_t open_fli(const char* name, fli_header& header) {
    uint16_t handle = open_file(name);
    if (handle == 0) return status::not_found;
    if (block_read(handle, header.bytes.data(), fli_header_bytes) < fli_header_bytes || header.magic() != fli_magic) {
        close_file(handle);
        return status::invalid;
    }
    return handle;
}

int16_t read_frame(uint16_t handle) {
    std::array<uint8_t, frame_header_bytes> raw{};
    if (block_read(handle, raw.data(), frame_header_bytes) < frame_header_bytes) {
        return status::too_short;
    }
    frame_header header = parse_frame_header(raw);
    if (header.magic != frame_magic) return status::damaged;
    // A size that cannot hold the frame header, or a body beyond one 64 KiB block, is not a frame
    // this player can read: the size field is taken as damaged before anything is allocated.
    if (header.size < frame_header_bytes) return status::damaged;
    uint32_t body_bytes = header.size - frame_header_bytes;
    if (body_bytes == 0) return status::ok;  // an empty frame: no retrace, nothing drawn
    if (body_bytes > largest_body) return status::damaged;
    far_block body{pc::farmalloc(body_bytes)};
    if (!body) return status::no_memory;
    auto length = static_cast<int32_t>(body_bytes);
    if (block_read(handle, body.get(), length) < length) return status::too_short;
    decode_frame(vga_screen, header, payload_bytes{body.get(), body_bytes});
    return status::ok;
}

void start_fine_clock() {
    pc::outportb(pit_control_port, pit_channel0_rate_generator);
    pc::outportb(pit_channel0_port, 0);  // count 0 stands for 65,536: the tick rate stays
    pc::outportb(pit_channel0_port, 0);
}

int32_t read_fine_clock() {
    uint32_t ticks = pc::int1a_get_ticks() & 0xFFFFFF;
    pc::outportb(pit_control_port, pit_latch_channel0);
    uint32_t low = pc::inportb(pit_channel0_port);
    uint32_t count = low | (uint32_t{pc::inportb(pit_channel0_port)} << 8);
    // The count falls from 65,536 (read as 0) to 1 through each tick: the clocks gone by within
    // the tick, in units of 256, rise from 0 to 255. Taking 256 minus the high byte alone would
    // give 0 in the tick's last unit, where the high byte is already 0: a step back of a whole
    // tick, which would set a frame's schedule 55 ms early when it fell on that reading.
    uint32_t within = ((0x10000 - count) & 0xFFFF) / clocks_per_unit;
    return static_cast<int32_t>(ticks * clocks_per_unit + within);
}

int32_t wait_fine_clock(int32_t since, int32_t delay_units) {
    for (;;) {
        int32_t now = read_fine_clock();
        if (elapsed_units(since, now) >= delay_units) return now;
    }
}

int16_t play_fli(const char* name) {
    start_fine_clock();
    reset_decoder();
    fli_header header;
    int32_t opened = open_fli(name, header);
    if (opened < 0) return static_cast<int16_t>(opened);
    open_handle file{static_cast<uint16_t>(opened)};
    // A header that promises no frame is not an animation.
    if (header.frames() <= 0) return status::invalid;
    // Worked out in 32 bits, so that every speed up to 65,535 keeps its meaning.
    int32_t delay = int32_t{header.speed()} * units_per_speed;
    int32_t last = 0;
    for (int32_t k = 1; k <= header.frames(); ++k) {
        if (k > 1 && playback::pacing) last = wait_fine_clock(last, delay);
        tell(playback::frame_moment::reading);
        int16_t result = read_frame(file.handle);
        if (result < 0) return result;
        tell(playback::frame_moment::drawn);
        if (k == 1) last = read_fine_clock();
        if (frame_dump::active() && !frame_dump::write_frame(k)) return status::write_failed;
    }
    return status::ok;
}

void playback::reset() {
    pacing = true;
    frame_observer = nullptr;
}

}  // namespace tamblo
