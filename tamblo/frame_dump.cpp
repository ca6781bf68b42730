#include "tamblo/frame_dump.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/pc/program.h"

namespace tamblo::frame_dump {

namespace {

std::filesystem::path frame_file(int number, const char* extension) {
    char name[24];
    std::snprintf(name, sizeof name, "%04d.%s", number, extension);
    return directory / name;
}

bool write_raw(const std::filesystem::path& file, const pc::machine_state& m) {
    // The screen of the mode shown: mode 13h's 64,000 bytes, or a VESA mode's picture.
    const std::optional<pc::graphics_screen> shown = pc::graphics_of(m);
    std::vector<char> bytes = shown ? std::vector<char>(shown->pixels.begin(), shown->pixels.end())
                                    : std::vector<char>(m.vga.begin(), m.vga.end());
    for (const pc::rgb6& c : m.dac) {
        bytes.push_back(static_cast<char>(c.r));
        bytes.push_back(static_cast<char>(c.g));
        bytes.push_back(static_cast<char>(c.b));
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

bool prepare() {
    // Frames asked for with no place named cannot be written: said so, never a run without them.
    if (directory.empty()) return false;
    std::error_code ec;
    if (std::filesystem::is_directory(directory, ec)) return true;
    std::filesystem::create_directories(directory, ec);
    return std::filesystem::is_directory(directory, ec);
}

bool write_frame(int number) {
    if (!pc::write_screen_png(frame_file(number, "png"))) return false;
    return write_raw(frame_file(number, "raw"), pc::machine());
}

void reset() {
    requested = false;
    directory.clear();
}

}  // namespace tamblo::frame_dump
