// Code page 437 and Unicode, both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/cp437.h"

namespace {

// Decodes a UTF-8 text that must hold exactly one well-formed character; U+FFFD otherwise.
char32_t only_character(const std::string& s) {
    if (s.empty()) return 0xFFFD;
    const auto lead = static_cast<unsigned char>(s[0]);
    const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    if (s.size() != length) return 0xFFFD;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[i]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        c = c << 6 | (next & 0x3F);
    }
    const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    return c < shortest[length] ? 0xFFFD : c;
}

TEST(Cp437, EveryCodeComesBackFromItsCharacterAndZeroIsASpace) {
    for (int code = 1; code < 256; ++code) {
        const char32_t c = pc::unicode_of_cp437(static_cast<uint8_t>(code));
        EXPECT_EQ(pc::cp437_of_unicode(c), code) << "code " << code << " U+" << std::hex << uint32_t{c};
    }
    EXPECT_EQ(pc::unicode_of_cp437(0), U' ');
    EXPECT_EQ(pc::cp437_of_unicode(U' '), 0x20);
}

TEST(Cp437, Utf8OfEveryCodeIsItsCharacterAppended) {
    for (int code = 0; code < 256; ++code) {
        std::string out;
        pc::append_utf8_of_cp437(out, static_cast<uint8_t>(code));
        EXPECT_EQ(only_character(out), pc::unicode_of_cp437(static_cast<uint8_t>(code))) << "code " << code;
    }
    std::string line = "x";
    pc::append_utf8_of_cp437(line, 0xC9);
    pc::append_utf8_of_cp437(line, 0x41);
    EXPECT_EQ(line, "x\u2554A");
}

TEST(Cp437, KnownGlyphs) {
    struct row {
        uint8_t code;
        char32_t shown;
    };
    const std::vector<row> rows = {
        {0x01, U'☺'}, {0x03, U'♥'}, {0x0A, U'◙'}, {0x0D, U'♪'}, {0x10, U'►'},      {0x1B, U'←'}, {0x1F, U'▼'},
        {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'},      {0xA9, U'⌐'}, {0xB0, U'░'},
        {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xDC, U'▄'},      {0xDF, U'▀'}, {0xE1, U'ß'},
        {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const row& r : rows) EXPECT_EQ(pc::unicode_of_cp437(r.code), r.shown) << "code " << int{r.code};
}

TEST(Cp437, AsciiMapsToItselfAndMissingCharactersGiveMinusOne) {
    for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(pc::cp437_of_unicode(c), static_cast<int>(c));
    // Characters CP437 lacks, including look-alikes of its glyphs and values that are not characters.
    for (char32_t c : {U'\u00A4', U'€', U'β', U'\u2126', U'▶', U'\uFFFD', U'\U0001F600', char32_t{0xD800},
                       char32_t{0x110000}, char32_t{0xFFFFFFFF}})
        EXPECT_EQ(pc::cp437_of_unicode(c), -1) << "U+" << std::hex << uint32_t{c};
}

}  // namespace
