// libFuzzer target: arbitrary bytes as an FLI file played through DOS, or as one frame body
// handed to the chunk decoders. Every file must be closed and every block freed afterwards.
#include <cstdint>
#include <cstdlib>

#include "fuzz_machine.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "tamblo/decode.h"
#include "tamblo/fli_file.h"
#include "tamblo/player.h"

namespace {

void play_as_file(fuzz::input_file& input, const uint8_t* data, size_t size) {
    input.write(data, size);
    tamblo::reset();
    // Pacing off: a header speed of up to 15 minutes a frame would only make the run slow.
    tamblo::playback::pacing = false;
    int16_t status = tamblo::play_fli(input.dos_name.c_str());
    if (status > 0 || status < tamblo::status::seek_failed) std::abort();
    if (pc::open_handle_count() != 0 || pc::heap_in_use() != 0) std::abort();
}

void decode_as_body(const uint8_t* data, size_t size) {
    if (size < 2) return;
    tamblo::reset_decoder();
    auto chunks = static_cast<int16_t>(data[0] | (data[1] << 8));
    tamblo::decode_chunks(tamblo::vga_screen, chunks, tamblo::payload_bytes{data + 2, size - 2});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::input_file input("fli", "INPUT.FLI");
    if (size == 0) return 0;
    // The first byte picks the way in: odd for one frame body, even for a whole file.
    if (data[0] & 1)
        decode_as_body(data + 1, size - 1);
    else
        play_as_file(input, data + 1, size - 1);
    return 0;
}
