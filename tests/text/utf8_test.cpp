// The one UTF-8 decoder: what it takes as a character and every way it refuses one.
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, EveryScalarValueDecodesToItselfFromItsEncoding) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c == 0xD800) c = 0xE000;  // surrogates are no scalar values
        std::string bytes;
        pc::append_utf8(bytes, c);
        const pc::utf8_char got = pc::decode_utf8(bytes + "x");  // a byte after it is left alone
        ASSERT_EQ(got.length, bytes.size()) << std::hex << static_cast<uint32_t>(c);
        ASSERT_EQ(got.code, c);
    }
}

TEST(Utf8, SequencesThatAreNoCharacter) {
    struct bad_case {
        const char* what;
        std::string bytes;
    };
    const bad_case cases[] = {
        {"a continuation byte alone", "\x80"},
        {"the last continuation byte", "\xBF"},
        {"C0h, only ever overlong", "\xC0\xAF"},
        {"C1h, only ever overlong", "\xC1\xBF"},
        {"overlong in three bytes", "\xE0\x80\xAF"},
        {"the longest overlong in three bytes", "\xE0\x9F\xBF"},
        {"overlong in four bytes", "\xF0\x8F\xBF\xBF"},
        {"the first surrogate", "\xED\xA0\x80"},
        {"the last surrogate", "\xED\xBF\xBF"},
        {"just past U+10FFFF", "\xF4\x90\x80\x80"},
        {"a lead byte past F4h", "\xF5\x80\x80\x80"},
        {"FFh", "\xFF"},
        {"cut after the lead byte", "\xE2"},
        {"cut after a continuation byte", "\xF0\x9F\x8E"},
        {"an ASCII byte where a continuation byte belongs",
         "\xC3"
         "A"},
        {"a lead byte where a continuation byte belongs", "\xE2\x96\xC3\xA9"},
    };
    for (const bad_case& c : cases) {
        EXPECT_EQ(pc::decode_utf8(c.bytes).length, 0u) << c.what;
        EXPECT_FALSE(pc::is_utf8(c.bytes)) << c.what;
        EXPECT_FALSE(pc::is_utf8("ok" + c.bytes + "ok")) << c.what << " inside a text";
    }
}

TEST(Utf8, TheEdgesOfEachLengthAreCharacters) {
    struct edge_case {
        std::string bytes;
        char32_t code;
    };
    const edge_case cases[] = {
        {"\x7F", 0x7F},
        {"\xC2\x80", 0x80},
        {"\xDF\xBF", 0x7FF},
        {"\xE0\xA0\x80", 0x800},
        {"\xED\x9F\xBF", 0xD7FF},
        {"\xEE\x80\x80", 0xE000},
        {"\xEF\xBF\xBF", 0xFFFF},
        {"\xF0\x90\x80\x80", 0x10000},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const edge_case& c : cases) {
        const pc::utf8_char got = pc::decode_utf8(c.bytes);
        EXPECT_EQ(got.length, c.bytes.size()) << std::hex << static_cast<uint32_t>(c.code);
        EXPECT_EQ(got.code, c.code);
    }
    EXPECT_EQ(pc::decode_utf8("").length, 0u);  // no character in no bytes, but no broken one either
    EXPECT_TRUE(pc::is_utf8(""));
    EXPECT_TRUE(pc::is_utf8("caf\xC3\xA9 \xE2\x96\x80 \xF0\x9F\x8E\xA8"));
}

}  // namespace
