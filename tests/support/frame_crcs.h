// The committed table of frame checksums (tests/tamblo/frame_crcs.txt): for each animation of the
// samples, the corpus and the FLI fixtures, the CRC-32 of every frame the player draws, taken over
// the 64,000 pixels and then the 768 DAC bytes in 6-bit units (a --dump-frames NNNN.raw file).
// The table is made from frames ffmpeg decodes alike; the player is checked against it without
// ffmpeg.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/fli_writer.h"

namespace testing_support::frame_crcs {

// An animation the table covers, named "samples/ORBIT.FLI", "corpus/A.FLI" or "fixture/two_frames".
struct source {
    std::string name;
    std::filesystem::path file;      // samples and corpus: the file
    fli::bytes (*make)() = nullptr;  // fixtures: how they are written
    bool from_corpus() const { return name.starts_with("corpus/"); }
};

// Every animation the table is to hold: the samples' FLI files, the fixtures, and (when the corpus
// is there) the corpus's 320x200 FLI files but those damaged on purpose.
std::vector<source> sources();
fli::bytes bytes_of(const source& s);

// An FLI this player and ffmpeg both take as 320 x 200: magic AF11 and that size in the header.
bool is_vga_fli(const fli::bytes& file);

// CRC-32 of one frame: `pixels` (64,000 palette indices), then `dac` (768 bytes, 6-bit r, g, b).
uint32_t frame_crc(std::span<const uint8_t> pixels, std::span<const uint8_t> dac);

// The first frame (from 1) where two lists of checksums differ, one longer than the other
// included; 0 when they are the same.
size_t first_difference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want);

using table = std::map<std::string, std::vector<uint32_t>>;  // by source name, frames from 1
std::filesystem::path table_file();
// The table in `file`, or nothing (the line in `error`) when a line is not "NAME FRAME CRC" with
// the frames of each name in order from 1.
std::optional<table> read_table(const std::filesystem::path& file, std::string* error = nullptr);
bool write_table(const std::filesystem::path& file, const table& t);

}  // namespace testing_support::frame_crcs
