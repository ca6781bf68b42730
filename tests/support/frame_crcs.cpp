/*
 * Lists the animations whose frames are checksummed, computes a frame's CRC-32 and keeps the
 * checksums in a text table. A source carries either a file or a maker function, and bytes_of
 * turns both into plain bytes. read_table and write_table share one line format, and
 * first_difference compares two lists of checksums and names the frame where they part.
 */
#include "support/frame_crcs.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/process.h"

namespace testing_support::frame_crcs {

namespace {

uint16_t le16(const fli::bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Takes the wanted files of `dir` itself, not of its subfolders. directory_iterator promises no
// order, so the paths are sorted to give the same list on each machine.
void add_files(std::vector<source>& out, const std::string& prefix, const std::filesystem::path& dir,
               bool (*wanted)(const std::filesystem::path&)) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file() && wanted(entry.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) out.push_back({prefix + f.filename().string(), f, nullptr});
}

}  // namespace

std::vector<source> sources() {
    std::vector<source> out;
    add_files(out, "samples/", source_dir() / "samples",
              [](const std::filesystem::path& f) { return f.extension() == ".FLI"; });
    out.push_back({"fixture/two_frames", {}, fli::two_frames});
    out.push_back({"fixture/every_chunk_type", {}, fli::every_chunk_type});
    if (const std::filesystem::path corpus = corpus_dir(); !corpus.empty()) {
        // Files named PZ are damaged on purpose; other sizes and magics are not this player's.
        add_files(out, "corpus/", corpus, [](const std::filesystem::path& f) {
            return !f.filename().string().starts_with("PZ") && is_vga_fli(fli::read_bytes(f));
        });
    }
    return out;
}

fli::bytes bytes_of(const source& s) { return s.make ? s.make() : fli::read_bytes(s.file); }

bool is_vga_fli(const fli::bytes& b) {
    // The size test comes first: le16 reads without a bounds check and relies on it.
    return b.size() >= 128 && le16(b, 4) == 0xAF11 && le16(b, 8) == 320 && le16(b, 10) == 200;
}

uint32_t frame_crc(std::span<const uint8_t> pixels, std::span<const uint8_t> dac) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // Feeding the running value back in gives the CRC of both spans laid end to end, so the order
    // (pixels, then dac) is part of the result.
    crc = crc32(crc, pixels.data(), static_cast<uInt>(pixels.size()));
    crc = crc32(crc, dac.data(), static_cast<uInt>(dac.size()));
    return static_cast<uint32_t>(crc);
}

size_t first_difference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
    // {1, 2} against {1, 2, 3}: k = 2 is past the end of `got`, so the answer is 3. The length
    // tests also guard the indexing.
    for (size_t k = 0; k < std::max(got.size(), want.size()); ++k)
        if (k >= got.size() || k >= want.size() || got[k] != want[k]) return k + 1;
    return 0;
}

std::filesystem::path table_file() { return source_dir() / "tests" / "tamblo" / "frame_crcs.txt"; }

std::optional<table> read_table(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        if (error) *error = "cannot read " + file.string();
        return std::nullopt;
    }
    table t;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line.front() == '#') continue;
        std::istringstream fields(line);
        std::string name, crc, rest;
        size_t frame = 0;
        std::vector<uint32_t>* frames = nullptr;
        // The order matters: t[name] makes an entry, so it is reached only once the fields have
        // passed. With two frames held for a name, its next line must say 3; a gap, a repeat or a
        // start other than 1 fails.
        const bool ok = fields >> name >> frame >> crc && !(fields >> rest) && crc.size() == 8 &&
                        crc.find_first_not_of("0123456789abcdef") == std::string::npos &&
                        (frames = &t[name])->size() + 1 == frame;
        if (!ok) {
            if (error) *error = file.filename().string() + " line " + std::to_string(number) + ": " + line;
            return std::nullopt;
        }
        frames->push_back(static_cast<uint32_t>(std::stoul(crc, nullptr, 16)));
    }
    return t;
}

bool write_table(const std::filesystem::path& file, const table& t) {
    std::ofstream out(file, std::ios::trunc);
    out << "# CRC-32 of every frame tamblo draws: its 64,000 pixels, then the 768 DAC bytes in 6-bit units,\n"
           "# as --dump-frames writes NNNN.raw; each frame is one ffmpeg decodes alike.\n"
           "# Made by tools/frame_crcs.sh (the ffmpeg conformance test with MARL_WRITE_FRAME_CRCS=1).\n"
           "# animation frame crc32\n";
    char crc[16];
    for (const auto& [name, frames] : t) {
        for (size_t k = 0; k < frames.size(); ++k) {
            std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(frames[k]));
            out << name << ' ' << k + 1 << ' ' << crc << '\n';
        }
    }
    // Closing flushes what is still buffered, so the state tested next covers late write failures
    // too.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace testing_support::frame_crcs
