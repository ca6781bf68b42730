// The VGA font's file: read (through zlib, gzip or plain) once and kept for the whole run.
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "platform/picture/picture.h"

namespace pc {
namespace {

constexpr size_t max_font_bytes = 1 << 20;  // far beyond any console font; stops a gzip bomb

std::string font_error(const std::string& where, const std::string& why) {
    return "the VGA font " + where + " could not be read: " + why;
}

}  // namespace

// The whole file, uncompressed when it is gzip (zlib reads a plain file as it stands).
std::optional<std::vector<uint8_t>> read_gzip_file(const std::filesystem::path& file, std::string& why) {
    errno = 0;
    gzFile in = gzopen(file.c_str(), "rb");
    if (!in) {
        why = errno == ENOENT ? "the file does not exist (Debian's console-data package installs it)"
                              : std::string(errno ? std::strerror(errno) : "out of memory");
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(max_font_bytes + 1);
    size_t got = 0;
    int n = 0;
    while (got < bytes.size() && (n = gzread(in, bytes.data() + got, static_cast<unsigned>(bytes.size() - got))) > 0)
        got += static_cast<size_t>(n);
    int status = Z_OK;
    const char* message = gzerror(in, &status);
    const std::string damage = message ? message : "read error";  // gzclose frees the message
    gzclose(in);
    if (n < 0 || (status != Z_OK && status != Z_STREAM_END)) {
        why = "it is damaged (" + damage + ")";
        return std::nullopt;
    }
    if (got > max_font_bytes) {
        why = "it is too large for a console font";
        return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
}

std::optional<vga_font> read_psf_font(const std::filesystem::path& file, std::string& error) {
    std::string why;
    auto bytes = read_gzip_file(file, why);
    auto font = bytes ? parse_psf_font(*bytes, why) : std::nullopt;
    if (!font) error = font_error(file.string(), why);
    return font;
}

const vga_font* load_vga_font(std::string* error) {
    struct cached {
        std::optional<vga_font> font;
        std::string error;
    };
    static const cached the_font = [] {
        cached c;
        c.font = read_psf_font(default_font_path, c.error);
        return c;
    }();
    if (!the_font.font) {
        if (error) *error = the_font.error;
        return nullptr;
    }
    return &*the_font.font;
}

}  // namespace pc
