// SGR codes 0-49 (and a few outside) against three starting attributes.
#include <gtest/gtest.h>

#include <array>
#include <map>

#include "marlview/ansi/ansi.h"

namespace {

// Starting attributes: light grey on black; blinking bright black on light grey; bright green
// on magenta.
constexpr std::array<uint8_t, 3> starts = {0x07, 0xF8, 0x5A};

// Codes that change the attribute, with the result for each start. Every other code leaves it.
const std::map<int, std::array<uint8_t, 3>> changes = {
    {0, {0x07, 0x07, 0x07}},  {1, {0x0F, 0xF8, 0x5A}},  {2, {0x07, 0xF0, 0x52}},  {4, {0x09, 0xF9, 0x59}},
    {5, {0x87, 0xF8, 0xDA}},  {7, {0x70, 0xF8, 0x78}},  {8, {0x00, 0x88, 0x08}},  {30, {0x00, 0xF8, 0x58}},
    {31, {0x04, 0xFC, 0x5C}}, {32, {0x02, 0xFA, 0x5A}}, {33, {0x06, 0xFE, 0x5E}}, {34, {0x01, 0xF9, 0x59}},
    {35, {0x05, 0xFD, 0x5D}}, {36, {0x03, 0xFB, 0x5B}}, {37, {0x07, 0xFF, 0x5F}}, {40, {0x07, 0x08, 0x0A}},
    {41, {0x47, 0xC8, 0x4A}}, {42, {0x27, 0xA8, 0x2A}}, {43, {0x67, 0xE8, 0x6A}}, {44, {0x17, 0x98, 0x1A}},
    {45, {0x57, 0xD8, 0x5A}}, {46, {0x37, 0xB8, 0x3A}}, {47, {0x77, 0xF8, 0x7A}},
};

// The codes act in turn on one global attribute, each on what the one before left. Setting it
// first keeps an earlier case's colours out.
uint8_t after(uint8_t start, std::initializer_list<int16_t> codes) {
    marl::ansi::cattr = start;
    for (int16_t c : codes) marl::ansi::ansi_color(c);
    return marl::ansi::cattr;
}

// Shows which bits each code may touch. Code 31 from 0xF8 replaces only the low three bits, giving
// 0xFC; code 7 from 0x5A keeps the bright and blink bits and sets grey behind black, giving 0x78,
// so it is no plain swap of the two colours.
TEST(AnsiColor, EveryCodeFrom0To49) {
    for (int code = 0; code <= 49; ++code) {
        for (size_t s = 0; s < starts.size(); ++s) {
            SCOPED_TRACE("code " + std::to_string(code) + " from " + std::to_string(starts[s]));
            const auto it = changes.find(code);
            // A code with no row, such as 3 or 49, must hand the start back unchanged.
            const uint8_t expected = it == changes.end() ? starts[s] : it->second[s];
            EXPECT_EQ(after(starts[s], {static_cast<int16_t>(code)}), expected);
        }
    }
}

// A negative code must not act as its positive twin: -30 leaves 0x07 alone where 30 makes it 0x00.
TEST(AnsiColor, CodesOutsideTheTableChangeNothing) {
    for (int16_t code : {int16_t{-1}, int16_t{-30}, int16_t{50}, int16_t{100}, int16_t{INT16_MAX}, int16_t{INT16_MIN}})
        for (uint8_t s : starts) EXPECT_EQ(after(s, {code}), s) << code;
}

// Checks that effects build up and a new background replaces the old one. From 0x07, code 5 gives
// 0x87, 44 gives 0x97 and 41 gives 0xC7; merging the two backgrounds would give 0xD7.
TEST(AnsiColor, Sequences) {
    struct {
        uint8_t start;
        std::initializer_list<int16_t> codes;
        uint8_t result;
    } rows[] = {
        {0x07, {1, 31}, 0x0C},     {0x07, {5, 44}, 0x97}, {0x07, {5, 44, 40}, 0x07},
        {0x07, {5, 44, 41}, 0xC7}, {0x0F, {7}, 0x78},     {0x1E, {8}, 0x08},
        {0x47, {4}, 0x49},         {0x07, {1, 2}, 0x07},  {0xCF, {0}, 0x07},
    };
    for (const auto& r : rows) EXPECT_EQ(after(r.start, r.codes), r.result);
}

}  // namespace
