#include "tamblo/frame_dump.h"

#include <cstdio>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/picture/program_png.h"

namespace tamblo::frame_dump {

namespace {

std::string frame_file(int number, const char* extension) {
    char name[24];
    std::snprintf(name, sizeof name, "%04d.%s", number, extension);
    return name;
}

std::vector<uint8_t> raw_of(const pc::machine_state& m) {
    // The screen of the mode shown: mode 13h's 64,000 bytes, or a VESA mode's picture.
    const std::optional<pc::graphics_screen> shown = pc::graphics_of(m);
    std::vector<uint8_t> bytes = shown ? std::vector<uint8_t>(shown->pixels.begin(), shown->pixels.end())
                                       : std::vector<uint8_t>(m.vga.begin(), m.vga.end());
    for (const pc::rgb6& c : m.dac) bytes.insert(bytes.end(), {c.r, c.g, c.b});
    return bytes;
}

}  // namespace

bool prepare() {
    // Frames asked for with no place named cannot be written: said so, never a run without them.
    if (directory.empty()) {
        failure = "--dump-frames names no folder";
        return false;
    }
    folder = pc::output_folder::open(directory, true, failure);
    return folder.has_value();
}

bool write_frame(int number) {
    const std::vector<uint8_t> png = pc::screen_png();
    if (png.empty()) {
        failure = "cannot draw frame " + std::to_string(number);
        return false;
    }
    return folder && folder->write(frame_file(number, "png"), png, failure) &&
           folder->write(frame_file(number, "raw"), raw_of(pc::machine()), failure);
}

void reset() {
    requested = false;
    directory.clear();
    folder.reset();
    failure.clear();
}

}  // namespace tamblo::frame_dump
