// Bytes escaped as in URLs: letters and digits stay, so do the marks a caller names, every other
// byte becomes %XX (upper-case hex). One encoder for the gallery's addresses and the trash's
// records of where a file came from.
#pragma once

#include <string>
#include <string_view>

namespace pc {

constexpr bool kept_in_url(unsigned char c, std::string_view marks) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           marks.find(static_cast<char>(c)) != std::string_view::npos;
}

inline std::string percent_encoded(std::string_view bytes, std::string_view marks) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (kept_in_url(c, marks)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace pc
