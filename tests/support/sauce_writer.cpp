#include "support/sauce_writer.h"

namespace testing_support {
namespace {

// `text` in a field of `n` bytes, padded with spaces (or NULs) as the format allows either.
void put_field(std::string& out, const std::string& text, size_t n, char pad = ' ') {
    std::string field = text.substr(0, n);
    field.resize(n, pad);
    out += field;
}

void put_u16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

}  // namespace

std::string sauce_tail(const sauce_fields& f) {
    std::string out = "\x1a";
    if (!f.comments.empty() && f.comnt_block) {
        out += "COMNT";
        for (const std::string& c : f.comments) put_field(out, c, 64);
    }
    out += "SAUCE00";
    put_field(out, f.title, 35);
    put_field(out, f.author, 20);
    put_field(out, f.group, 20);
    put_field(out, f.date, 8);
    out += std::string(4, '\0');  // file size: readers must not rely on it
    out += static_cast<char>(f.data_type);
    out += static_cast<char>(f.file_type);
    put_u16(out, f.width);
    put_u16(out, f.lines);
    put_u16(out, 0);
    put_u16(out, 0);
    out += static_cast<char>(f.comment_count < 0 ? f.comments.size() : static_cast<size_t>(f.comment_count));
    out += static_cast<char>(f.flags);
    put_field(out, f.font, 22, '\0');
    return out;
}

}  // namespace testing_support
