#include "tamblo/fli_file.h"

#include <algorithm>
#include <memory>

#include <vector>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "tamblo/byte_reader.h"
#include "tamblo/controls.h"
#include "tamblo/decode.h"
#include "tamblo/flc_decode.h"
#include "tamblo/frame_dump.h"
#include "tamblo/screen.h"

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

// The retrace keeps a frame from tearing on the monitor. Frames that are not paced (written out as
// files) go on at once: on the virtual clock the wait is hundreds of port reads a frame.
void await_retrace() {
    if (playback::pacing) wait_retrace();
}

// A frame's reading found the file ending where its header would begin: no ring frame follows.
constexpr int16_t no_more_frames = 1;
// Prefix chunks passed over in a row before a frame, at most (each moves on by its size).
constexpr int most_prefixes = 16;
constexpr uint8_t from_start = 0, from_here = 1, from_end = 2;
constexpr int64_t clocks_per_ms_x1000 = 1'193'182;  // timer clocks in a second

// The FLC being played: its picture, the buffer its frames are read into (a DOS extender's
// memory, not the far heap: it grows to the largest frame), and the file's size.
struct flc_state {
    flc_picture picture;
    std::vector<uint8_t> body;
    uint32_t file_bytes = 0;
};
flc_state flc;

bool seek(uint16_t handle, uint8_t how, int32_t offset, uint32_t& position) {
    return pc::dos_seek(handle, how, offset, &position);
}

uint32_t position_of(uint16_t handle) {
    uint32_t at = 0;
    seek(handle, from_here, 0, at);
    return at;
}

// The 16 bytes of the frame header at the file position: ok, no_more_frames, or too_short.
int16_t read_frame_header(uint16_t handle, frame_header& out) {
    std::array<uint8_t, frame_header_bytes> raw{};
    const int32_t got = block_read(handle, raw.data(), frame_header_bytes);
    if (got == 0) return no_more_frames;
    if (got < frame_header_bytes) return status::too_short;
    out = parse_frame_header(raw);
    return status::ok;
}

// The FLI frame at the file position, drawn. no_more_frames only when `may_end`; otherwise the end
// of the file is a file too short, as a cut header is.
int16_t draw_fli_frame(uint16_t handle, bool may_end) {
    frame_header header;
    if (int16_t got = read_frame_header(handle, header); got != status::ok)
        return got == no_more_frames && !may_end ? status::too_short : got;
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
    const payload_bytes payload{body.get(), body_bytes};
    // decode_frame waits for the retrace first; unpaced frames need not (await_retrace).
    if (playback::pacing)
        decode_frame(vga_screen, header, payload);
    else
        decode_chunks(vga_screen, header.chunks, payload);
    return status::ok;
}

// The FLC frame at the file position, prefix chunks before it passed over, decoded into the
// picture and its changed rows shown. Frames may pass 64 KiB; one that claims more than the rest
// of the file is too short before anything is read into memory.
int16_t draw_flc_frame(uint16_t handle, bool may_end) {
    frame_header header;
    for (int prefixes = 0;; ++prefixes) {
        if (int16_t got = read_frame_header(handle, header); got != status::ok)
            return got == no_more_frames && !may_end ? status::too_short : got;
        if (header.magic != prefix_magic || prefixes == most_prefixes) break;
        uint32_t ignored = 0;
        if (header.size < frame_header_bytes || header.size - frame_header_bytes > INT32_MAX ||
            !seek(handle, from_here, static_cast<int32_t>(header.size - frame_header_bytes), ignored))
            return status::damaged;
    }
    if (header.magic != frame_magic || header.size < frame_header_bytes) return status::damaged;
    const uint32_t body_bytes = header.size - frame_header_bytes;
    if (body_bytes == 0) return status::ok;
    const uint32_t at = position_of(handle);
    if (at > flc.file_bytes || body_bytes > flc.file_bytes - at) return status::too_short;
    flc.body.resize(body_bytes);
    const auto length = static_cast<int32_t>(body_bytes);
    if (block_read(handle, flc.body.data(), length) < length) return status::too_short;
    decode_flc_chunks(flc.picture, header.chunks, flc.body);
    await_retrace();
    show_rows(flc.picture, flc.picture.first_changed, flc.picture.last_changed);
    flc.picture.forget_changes();
    return status::ok;
}

// An FLC's picture checked against what the player shows, its mode set, and the file at frame 1.
int16_t prepare_flc(uint16_t handle, const fli_header& header) {
    const int width = header.width(), height = header.height();
    // A depth of 0 is taken as the 8 bits every FLC of 256 colours has.
    if (header.depth() != 8 && header.depth() != 0) {
        failure_detail = "Its pixels have " + std::to_string(header.depth()) + " bits; 8 are played";
        return status::invalid;
    }
    if (width == 0 || height == 0) {
        failure_detail = "The picture is " + std::to_string(width) + "x" + std::to_string(height);
        return status::invalid;
    }
    if (int16_t opened = open_picture_screen(width, height, failure_detail); opened < 0) return opened;
    reset_picture(flc.picture, width, height);
    uint32_t at = 0;
    if (!seek(handle, from_end, 0, flc.file_bytes)) return status::seek_failed;
    const uint32_t first = header.first_frame() >= fli_header_bytes ? header.first_frame() : fli_header_bytes;
    if (!seek(handle, from_start, static_cast<int32_t>(std::min<uint32_t>(first, INT32_MAX)), at))
        return status::seek_failed;
    return status::ok;
}

// Where a lap of --loop goes: frame 1 (when the file has no ring frame) and frame 2.
struct lap_marks {
    uint32_t first = fli_header_bytes, second = 0, file_bytes = 0;
};

enum class pace : uint8_t { go, stop };

// Waits until the next frame is due; with the keyboard consulted, keys act meanwhile: a pause
// waits for the next key, a step or a resume goes on at once (the schedule starting again then).
pace await_frame(int32_t& last, int32_t header_delay, bool& paused) {
    if (!controls::consulted()) {
        if (playback::pacing) last = wait_fine_clock(last, header_delay);
        return pace::go;
    }
    for (;;) {
        const bool key = paused || pc::dos_input_status() == 0xFF;
        if (key) {
            const controls::action a = controls::action_of(pc::bios_read_key());
            if (a == controls::action::stop) return pace::stop;
            controls::change_speed(a);
            const bool resumed = a == controls::action::pause && paused;
            if (a == controls::action::pause) paused = !paused;
            if (resumed || (a == controls::action::step && paused)) {
                last = read_fine_clock();
                return pace::go;
            }
            continue;
        }
        if (!playback::pacing) return pace::go;
        const int32_t now = read_fine_clock();
        if (elapsed_units(last, now) >= controls::delay_of(header_delay)) {
            last = now;
            return pace::go;
        }
    }
}

int16_t draw_frame(uint16_t handle, bool is_flc, bool may_end) {
    return is_flc ? draw_flc_frame(handle, may_end) : draw_fli_frame(handle, may_end);
}

// Frames 1 to N, then with --loop the ring frame and frames 2 to N again and again; --dump-frames
// with --loop plays one lap, the ring frame written as frame N + 1.
int16_t play_frames(uint16_t handle, const fli_header& header, lap_marks marks) {
    const int32_t frames = header.frames();
    const int32_t delay = frame_delay_units(header);
    const bool is_flc = header.is_flc();
    int32_t last = 0, shown = 0;
    bool paused = false;
    for (int32_t k = 1;;) {
        if (k > frames) {
            if (!controls::loop) break;
            // No ring frame in the file: the next lap begins at frame 1.
            if (position_of(handle) >= marks.file_bytes) {
                if (frame_dump::active()) break;
                uint32_t at = 0;
                if (!seek(handle, from_start, static_cast<int32_t>(marks.first), at)) return status::seek_failed;
                k = 1;
            }
        }
        if (shown > 0 && await_frame(last, delay, paused) == pace::stop) break;
        tell(playback::frame_moment::reading);
        if (int16_t result = draw_frame(handle, is_flc, false); result < 0) return result;
        tell(playback::frame_moment::drawn);
        if (++shown == 1) last = read_fine_clock();
        if (frame_dump::active() && !frame_dump::write_frame(shown)) return status::write_failed;
        if (controls::loop && k == 1 && marks.second == 0) marks.second = position_of(handle);
        if (k > frames) {
            if (frame_dump::active()) break;  // one lap, the ring frame its last
            uint32_t at = 0;
            if (!seek(handle, from_start, static_cast<int32_t>(marks.second), at)) return status::seek_failed;
            k = 2;
        } else {
            ++k;
        }
    }
    return status::ok;
}

}  // namespace

uint16_t fli_header::magic() const { return byte_reader{bytes, 4}.u16(); }
int16_t fli_header::frames() const { return static_cast<int16_t>(byte_reader{bytes, 6}.u16()); }
uint16_t fli_header::speed() const { return byte_reader{bytes, 16}.u16(); }
uint16_t fli_header::width() const { return byte_reader{bytes, 8}.u16(); }
uint16_t fli_header::height() const { return byte_reader{bytes, 10}.u16(); }
uint16_t fli_header::depth() const { return byte_reader{bytes, 12}.u16(); }
uint32_t fli_header::speed_ms() const { return byte_reader{bytes, 16}.u32(); }
uint32_t fli_header::first_frame() const { return byte_reader{bytes, 80}.u32(); }
uint32_t fli_header::second_frame() const { return byte_reader{bytes, 84}.u32(); }

int32_t frame_delay_units(const fli_header& header) {
    constexpr int64_t longest = int64_t{0xFFFF} * units_per_speed;
    if (!header.is_flc()) return int32_t{header.speed()} * units_per_speed;
    // Milliseconds to units of 256 timer clocks, to the nearest.
    const int64_t units = (int64_t{header.speed_ms()} * clocks_per_ms_x1000 + 128'000) / 256'000;
    return static_cast<int32_t>(std::min(units, longest));
}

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
    if (block_read(handle, header.bytes.data(), fli_header_bytes) < fli_header_bytes ||
        (header.magic() != fli_magic && header.magic() != flc_magic)) {
        close_file(handle);
        return status::invalid;
    }
    return handle;
}

int16_t read_frame(uint16_t handle) { return draw_fli_frame(handle, false); }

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
    failure_detail.clear();
    fli_header header;
    int32_t opened = open_fli(name, header);
    if (opened < 0) return static_cast<int16_t>(opened);
    open_handle file{static_cast<uint16_t>(opened)};
    // A header that promises no frame is not an animation.
    if (header.frames() <= 0) return status::invalid;
    if (header.is_flc()) {
        if (int16_t prepared = prepare_flc(file.handle, header); prepared < 0) return prepared;
    }
    lap_marks marks;
    if (controls::loop) {
        // Only a lap looks where the file ends and where frame 1 begins: without --loop the file is
        // read front to back, as ever.
        marks.first = position_of(file.handle);
        uint32_t at = 0;
        if (!seek(file.handle, from_end, 0, marks.file_bytes) ||
            !seek(file.handle, from_start, static_cast<int32_t>(marks.first), at))
            return status::seek_failed;
        if (header.is_flc() && header.second_frame() >= fli_header_bytes && header.second_frame() < marks.file_bytes)
            marks.second = header.second_frame();
    }
    return play_frames(file.handle, header, marks);
}

void playback::reset() {
    pacing = true;
    frame_observer = nullptr;
}

}  // namespace tamblo
