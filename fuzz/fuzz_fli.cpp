// libFuzzer target: arbitrary bytes as an FLI file played through DOS, or as one frame body
// handed to the chunk decoders. Every file must be closed and every block freed afterwards.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/host/host.h"
#include "platform/machine.h"
#include "tamblo/decode.h"
#include "tamblo/fli_file.h"
#include "tamblo/player.h"

namespace {

// A directory of its own holds the one input file, so that opening it reads a small directory.
struct machine_setup {
    std::filesystem::path dir, file;
    std::string dos_name;

    machine_setup() {
        pc::host::set_backend(nullptr);
        pc::clock::use_virtual();
        pc::reset_dos();
        dir = std::filesystem::temp_directory_path() / ("fuzz-fli-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = dir / "INPUT.FLI";
        { std::ofstream touch(file); }
        dos_name = pc::dos_path_of(file);
        if (dos_name.empty()) std::abort();
    }
    ~machine_setup() { std::filesystem::remove_all(dir); }
};

void play_as_file(machine_setup& m, const uint8_t* data, size_t size) {
    {
        std::ofstream out(m.file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    tamblo::reset();
    // Pacing off: a header speed of up to 15 minutes a frame would only make the run slow.
    tamblo::playback::pacing = false;
    int16_t status = tamblo::play_fli(m.dos_name.c_str());
    if (status > 0 || status < -8) std::abort();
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
    static machine_setup machine;
    if (size == 0) return 0;
    // The first byte picks the way in: odd for one frame body, even for a whole file.
    if (data[0] & 1) decode_as_body(data + 1, size - 1);
    else play_as_file(machine, data + 1, size - 1);
    return 0;
}
