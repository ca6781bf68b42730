// libFuzzer target: arbitrary bytes as an FLC file played through DOS, in mode 13h or a VESA mode,
// laps of --loop through its ring frame included; or as one FLC frame body handed to the chunk
// decoders with a picture of any small size. Every file must be closed and every block freed
// afterwards, and no status other than the player's own may come back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_machine.h"
#include "platform/dos/dos.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "tamblo/controls.h"
#include "tamblo/decode.h"
#include "tamblo/flc_decode.h"
#include "tamblo/fli_file.h"
#include "tamblo/player.h"

namespace {

// Frames a looping run draws before a key stops it: enough for laps through the ring frame.
constexpr int frames_before_the_key = 40;
int frames_drawn = 0;

void count_and_stop(tamblo::playback::frame_moment moment) {
    if (moment != tamblo::playback::frame_moment::drawn) return;
    if (++frames_drawn == frames_before_the_key) pc::push_key(pc::key::escape);
}

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// `as_given`: the header as the bytes have it. Otherwise an FLC header of at most 400 x 300
// pixels, played in laps, so that the fuzzer's time goes into the frames.
void play_as_file(fuzz::input_file& input, const uint8_t* data, size_t size, bool as_given) {
    std::vector<uint8_t> file(data, data + size);
    if (!as_given && file.size() >= 128) {
        put16(file, 4, tamblo::flc_magic);
        put16(file, 8, static_cast<uint16_t>(1 + (file[8] | file[9] << 8) % 400));
        put16(file, 10, static_cast<uint16_t>(1 + (file[10] | file[11] << 8) % 300));
    }
    input.write(file.data(), file.size());
    pc::reset_machine();
    pc::clear_keys();
    pc::set_video_mode(pc::mode_13h);
    tamblo::reset();
    // Pacing off: a header speed of up to 15 minutes a frame would only make the run slow.
    tamblo::playback::pacing = false;
    tamblo::controls::loop = !as_given;
    frames_drawn = 0;
    tamblo::playback::frame_observer = count_and_stop;
    const int16_t status = tamblo::play_fli(input.dos_name.c_str());
    fuzz::check(status <= 0 && status >= tamblo::status::seek_failed);
    fuzz::check(pc::open_handle_count() == 0 && pc::heap_in_use() == 0);
    // Played to the end without laps: frames 1 to N, and not the ring frame.
    if (as_given && status == 0) fuzz::check(frames_drawn == static_cast<int16_t>(file[6] | file[7] << 8));
}

// Two bytes of picture size (1 to 64 pixels each way), two of chunk count, then the body.
void decode_as_body(const uint8_t* data, size_t size) {
    if (size < 4) return;
    tamblo::reset_decoder();
    tamblo::flc_picture p;
    tamblo::reset_picture(p, 1 + data[0] % 64, 1 + data[1] % 64);
    const auto chunks = static_cast<int16_t>(data[2] | (data[3] << 8));
    tamblo::decode_flc_chunks(p, chunks, {data + 4, size - 4});
    fuzz::check(p.pixels.size() == static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    fuzz::check(p.last_changed < p.first_changed || (p.first_changed >= 0 && p.last_changed < p.height));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::input_file input("flc", "INPUT.FLC");
    if (size == 0) return 0;
    // The first byte picks the way in: 0 mod 3 a small FLC in laps, 1 the file as it is, 2 a body.
    switch (data[0] % 3) {
    case 0: play_as_file(input, data + 1, size - 1, false); break;
    case 1: play_as_file(input, data + 1, size - 1, true); break;
    default: decode_as_body(data + 1, size - 1); break;
    }
    return 0;
}
