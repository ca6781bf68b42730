// SAUCE: the 128-byte record that art made since the mid-nineties carries at its end, and the
// COMNT block of comment lines just before it. Its bytes come from the file, so nothing in it is
// trusted: a record is taken only when its id and version are right and it lies wholly inside the
// file; text fields stay CP437 bytes until sauce_text makes them printable.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marl::ansi {

constexpr size_t sauce_record_bytes = 128;
constexpr size_t sauce_comment_bytes = 64;  // one comment line
constexpr size_t sauce_max_comments = 255;  // the count is one byte
constexpr size_t comnt_id_bytes = 5;        // "COMNT"
// The most a file's tail can hold of SAUCE: the record and a full COMNT block.
constexpr size_t sauce_max_tail = sauce_record_bytes + comnt_id_bytes + sauce_max_comments * sauce_comment_bytes;

// Data types of the record (byte 94); letter spacing and aspect flags mean something only for
// character and binary-text data.
enum class sauce_data_type : uint8_t {
    none = 0,
    character = 1,
    bitmap = 2,
    vector = 3,
    audio = 4,
    binary_text = 5,
    xbin = 6,
    archive = 7,
    executable = 8
};

struct sauce_record {
    std::string title, author, group;  // CP437 bytes, trailing blanks and NULs cut
    std::string date;                  // CCYYMMDD as stored, cut like the others
    uint32_t file_size = 0;            // as the record says; often wrong, never relied on
    uint8_t data_type = 0, file_type = 0;
    uint16_t tinfo[4] = {};
    uint8_t flags = 0;                  // TFlags
    std::string font;                   // TInfoS, up to its first NUL
    std::vector<std::string> comments;  // CP437 bytes, trailing blanks cut
    bool comments_damaged = false;      // a count was given but no COMNT block stands there

    // Width and lines of character data (TInfo1, TInfo2); 0 when the record gives none.
    uint16_t width() const;
    uint16_t lines() const;
    // iCE colours: the art wants bright backgrounds, not blinking (TFlags bit 0).
    bool ice() const;
    // 8 or 9 from TFlags bits 1-2; nullopt when the record does not say (or says 11b, no value).
    std::optional<int> letter_spacing() const;
    // "legacy" (stretched as on a CRT) or "square" from TFlags bits 3-4; "" when not said.
    std::string_view aspect() const;
};

// The record at the end of `tail`, the last bytes of a file (at most sauce_max_tail of them are
// looked at). nullopt when there is none or it is damaged: short, a wrong id or version, an
// unknown data type.
std::optional<sauce_record> parse_sauce(std::span<const uint8_t> tail);
// The record of the DOS file `path`, read through a DOS handle; nullopt when the file cannot be
// read or has none.
std::optional<sauce_record> read_sauce(const char* path);

// Reads the DOS file `path` through a handle, a piece at a time, handing each piece to `take` until
// the file ends or `take` returns false. false when the file cannot be opened or a read fails.
bool read_in_pieces(const char* path, const std::function<bool(std::span<const uint8_t>)>& take);
// Reads the DOS file `path` whole into `out` (its first `most` bytes when it is longer), straight
// into place. false when the file cannot be opened or a read fails.
bool read_whole(const char* path, size_t most, std::vector<uint8_t>& out);

// What a file's SAUCE needs of it while the file is read in pieces: only its last bytes, held in a
// window of at most twice the largest tail that slides down as pieces come.
struct sauce_window {
    std::vector<uint8_t> bytes;

    void add(std::span<const uint8_t> piece) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        slide();
    }
    // Drops all but the last sauce_max_tail bytes once there are more than twice as many.
    void slide();
    // The record at the end of the bytes seen (parse_sauce of their last sauce_max_tail).
    std::optional<sauce_record> record() const;
};

// SAUCE text made safe to show anywhere: printable ASCII as it is, 80h-FFh as their CP437
// characters in UTF-8, every control byte (00h-1Fh, 7Fh) as '?'.
std::string sauce_text(std::string_view cp437);

}  // namespace marl::ansi
