// The SAUCE record and its COMNT block, read field by field from the file's last bytes.
#include "marlview/ansi/sauce.h"

#include <algorithm>
#include <array>

#include "platform/dos/dos.h"
#include "platform/text/cp437.h"

namespace marl::ansi {
namespace {

// A bounds-checked cursor over the record: past its end it gives zeros and notes the overrun.
struct byte_reader {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
    // Sticky: once set it stays set, so parse_sauce can read every field unchecked and test it
    // once at the end.
    bool overrun = false;
};

uint8_t next_u8(byte_reader& r) {
    if (r.pos >= r.bytes.size()) {
        r.overrun = true;
        return 0;
    }
    return r.bytes[r.pos++];
}

uint16_t next_u16(byte_reader& r) {
    // The low byte gets a statement of its own because C++ does not fix which operand of | is
    // evaluated first; two reads in one expression could swap the bytes.
    const uint8_t lo = next_u8(r);
    return static_cast<uint16_t>(lo | next_u8(r) << 8);
}

uint32_t next_u32(byte_reader& r) {
    const uint32_t lo = next_u16(r);
    // Widened to 32 bits before the shift: a high word of 8000h or more would not fit a signed int
    // when moved up 16 bits.
    return lo | uint32_t{next_u16(r)} << 16;
}

// `n` bytes as a field: trailing spaces and NULs cut (the record pads with either).
std::string next_field(byte_reader& r, size_t n) {
    std::string s;
    // All `n` bytes are consumed before anything is cut, so the cursor lands on the next field
    // however short the text is.
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(next_u8(r)));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

// TInfoS is a NUL-terminated string in 22 bytes.
std::string next_zstring(byte_reader& r, size_t n) {
    std::string s = next_field(r, n);
    // next_field cuts only the end, so bytes after an inner NUL are dropped here. Without a NUL,
    // find gives npos and substr keeps the whole field.
    return s.substr(0, s.find('\0'));
}

bool starts_with(std::span<const uint8_t> bytes, std::string_view id) {
    // The size test comes first because std::equal takes its length from `id` alone and would run
    // past a shorter span.
    return bytes.size() >= id.size() && std::equal(id.begin(), id.end(), bytes.begin(),
                                                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// The comment lines standing in the `count` * 64 bytes before the record, behind "COMNT".
void read_comments(std::span<const uint8_t> before, size_t count, sauce_record& out) {
    if (count == 0) return;
    // The block is found by counting back from the record: 2 comments make 5 + 2 * 64 = 133 bytes,
    // and "COMNT" must stand exactly there.
    const size_t block = comnt_id_bytes + count * sauce_comment_bytes;
    // The size is tested before the subtraction, which would wrap round on a file shorter than the
    // block.
    if (before.size() < block || !starts_with(before.subspan(before.size() - block), "COMNT")) {
        out.comments_damaged = true;
        return;
    }
    byte_reader r{before.subspan(before.size() - block + comnt_id_bytes)};
    for (size_t i = 0; i < count; ++i) out.comments.push_back(next_field(r, sauce_comment_bytes));
}

}  // namespace

uint16_t sauce_record::width() const {
    const bool has_size = data_type == 1 || data_type == 6;
    if (data_type == 5) return static_cast<uint16_t>(file_type * 2);  // binary text: width/2 in the file type
    return has_size ? tinfo[0] : uint16_t{0};
}

uint16_t sauce_record::lines() const { return data_type == 1 || data_type == 6 ? tinfo[1] : uint16_t{0}; }

bool sauce_record::ice() const { return (data_type == 1 || data_type == 5) && (flags & 0x01) != 0; }

std::optional<int> sauce_record::letter_spacing() const {
    if (data_type != 1 && data_type != 5) return std::nullopt;
    // Bits 1-2 moved down: flags 05h (101b) give 10b, so 9. Both 0 and 3 fall to the default.
    switch ((flags >> 1) & 0x03) {
    case 1: return 8;
    case 2: return 9;
    default: return std::nullopt;
    }
}

std::string_view sauce_record::aspect() const {
    if (data_type != 1 && data_type != 5) return "";
    switch ((flags >> 3) & 0x03) {
    case 1: return "legacy";
    case 2: return "square";
    default: return "";
    }
}

std::optional<sauce_record> parse_sauce(std::span<const uint8_t> tail) {
    if (tail.size() < sauce_record_bytes) return std::nullopt;
    const std::span<const uint8_t> record = tail.subspan(tail.size() - sauce_record_bytes);
    if (!starts_with(record, "SAUCE00")) return std::nullopt;
    // Starts behind the 7 bytes just matched. The reads below must keep the record's order, as
    // each field's place follows from the widths before it: 7 + 35 + 20 + 20 + 8 + 4 = 94, the
    // data type's byte.
    byte_reader r{record, 7};
    sauce_record s;
    s.title = next_field(r, 35);
    s.author = next_field(r, 20);
    s.group = next_field(r, 20);
    s.date = next_field(r, 8);
    s.file_size = next_u32(r);
    s.data_type = next_u8(r);
    s.file_type = next_u8(r);
    for (uint16_t& t : s.tinfo) t = next_u16(r);
    const uint8_t comments = next_u8(r);
    s.flags = next_u8(r);
    s.font = next_zstring(r, 22);
    if (r.overrun || s.data_type > static_cast<uint8_t>(sauce_data_type::executable)) return std::nullopt;
    // Comes after the checks, over the bytes before the record. A missing COMNT block only sets
    // comments_damaged; the record is still returned.
    read_comments(tail.first(tail.size() - sauce_record_bytes), comments, s);
    return s;
}

bool read_in_pieces(const char* path, const std::function<bool(std::span<const uint8_t>)>& take) {
    uint16_t handle = 0;
    if (!pc::dos_open(path, &handle)) return false;
    std::array<uint8_t, 32768> piece{};
    bool ok = true;
    for (;;) {
        uint16_t got = 0;
        ok = pc::dos_read(handle, piece.data(), static_cast<uint16_t>(piece.size()), &got);
        // When `take` stops the reading, `ok` is still true from the read before it, so an early
        // stop counts as success.
        if (!ok || got == 0 || !take(std::span(piece).first(got))) break;
    }
    pc::dos_close(handle);
    return ok;
}

bool read_whole(const char* path, size_t most, std::vector<uint8_t>& out) {
    constexpr size_t block = 49152;  // what one DOS read moves
    out.clear();
    uint16_t handle = 0;
    if (!pc::dos_open(path, &handle)) return false;
    // Sized from the file's length and a byte more, the read that finds the end; a file that grows
    // meanwhile grows the buffer.
    uint32_t length = 0;
    if (!pc::dos_seek(handle, 2, 0, &length) || !pc::dos_seek(handle, 0, 0, nullptr)) length = 0;
    // A 1000-byte file gets 1001 bytes: the first read can fill 1000, and the spare one leaves
    // room for the read that returns 0, with no growth.
    out.resize(std::min(most, size_t{length} + 1));
    size_t have = 0;
    bool ok = true;
    for (;;) {
        if (have == out.size()) {
            if (have >= most) break;
            // Doubles, but by no less than one block: with an unknown length the buffer goes from
            // 1 byte to 49152, then 98304, until `most` stops it.
            out.resize(std::min(most, std::max(have * 2, block)));
        }
        uint16_t got = 0;
        ok = pc::dos_read(handle, out.data() + have, static_cast<uint16_t>(std::min(out.size() - have, block)), &got);
        if (!ok || got == 0) break;
        have += got;
    }
    pc::dos_close(handle);
    // Cuts the unused room, so `out` holds just the bytes read, also after a failed read.
    out.resize(have);
    return ok;
}

void sauce_window::slide() {
    // Nothing moves until the window passes 2 * 16453 = 32906 bytes, so small pieces do not each
    // cost a shift of the whole tail.
    if (bytes.size() > 2 * sauce_max_tail)
        bytes.erase(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(sauce_max_tail));
}

std::optional<sauce_record> sauce_window::record() const {
    return parse_sauce(std::span(bytes).last(std::min(bytes.size(), sauce_max_tail)));
}

std::optional<sauce_record> read_sauce(const char* path) {
    uint16_t handle = 0;
    if (!pc::dos_open(path, &handle)) return std::nullopt;
    // Only the file's last bytes can hold the record: the read starts there, when the file can be
    // measured (else it is read through, keeping its last bytes).
    uint32_t length = 0;
    const bool sized = pc::dos_seek(handle, 2, 0, &length);
    // Held to the length so the seek never aims before the file's start: a 1000-byte file goes
    // back 1000, a long one 16453.
    const auto back = static_cast<int32_t>(std::min<uint32_t>(length, sauce_max_tail));
    if (!sized || !pc::dos_seek(handle, 2, -back, nullptr)) {
        // Closed first, since read_in_pieces opens the path again with a handle of its own.
        pc::dos_close(handle);
        sauce_window window;
        const bool read = read_in_pieces(path, [&window](std::span<const uint8_t> piece) {
            window.add(piece);
            return true;
        });
        return read ? window.record() : std::nullopt;
    }
    std::vector<uint8_t> tail(sauce_max_tail);
    size_t have = 0;
    bool ok = true;
    // A read may bring less than asked, so it repeats until the tail is full or a read gives 0.
    while (ok && have < tail.size()) {
        uint16_t got = 0;
        ok = pc::dos_read(handle, tail.data() + have, static_cast<uint16_t>(tail.size() - have), &got);
        if (got == 0) break;
        have += got;
    }
    pc::dos_close(handle);
    if (!ok) return std::nullopt;
    // parse_sauce looks for the record at the very end, so the zeros left over in the buffer must
    // go first.
    tail.resize(have);
    return parse_sauce(tail);
}

std::string sauce_text(std::string_view cp437) {
    std::string out;
    for (char ch : cp437) {
        // Compared as unsigned: where char is signed, bytes from 80h up would be negative and pass
        // for control codes.
        const auto c = static_cast<uint8_t>(ch);
        if (c < 0x20 || c == 0x7F)
            out += '?';
        else if (c < 0x80)
            out += static_cast<char>(c);
        else
            pc::append_utf8_of_cp437(out, c);
    }
    return out;
}

}  // namespace marl::ansi
