// The C library helpers: digit runs held at a cap, sscanf "%d" on odd input, bytes found and bounded eight at a time.
#include "platform/text/libc.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <iterator>
#include <string>

namespace {

TEST(ReadDigits, StopsAtTheFirstNonDigitAndHoldsAtTheCap) {
    struct row {
        const char* text;
        int64_t cap, before, want;
        size_t read;  // digits taken
    };
    const row rows[] = {
        {"123;4", 1000, 0, 123, 3},
        {"", 1000, 0, 0, 0},
        {"x12", 1000, 0, 0, 0},
        {"99999", 1000, 0, 1000, 5},
        {"45", 1'000'000, 7, 745, 2},
        {"0012", 1000, 0, 12, 4},
        {"999999999999999999999", INT64_MAX / 16, 0, INT64_MAX / 16, 21},
    };
    for (const row& r : rows) {
        const char* p = r.text;
        EXPECT_EQ(pc::read_digits(p, r.cap, std::unreachable_sentinel, r.before), r.want) << r.text;
        EXPECT_EQ(static_cast<size_t>(p - r.text), r.read) << r.text;
    }
}

TEST(ReadDigits, EndsAtTheGivenEndInsideAString) {
    const std::string s = "12345";
    auto at = s.begin();
    EXPECT_EQ(pc::read_digits(at, 1000, s.begin() + 2), 12);
    EXPECT_EQ(at, s.begin() + 2);
}

TEST(ScanInt, ReadsAsSscanfDoesWithoutOverflow) {
    struct row {
        const char* text;
        int result, value;  // value: -7 when untouched
    };
    const row rows[] = {
        {"42", 1, 42},
        {"  \t\n-17x", 1, -17},
        {"+5", 1, 5},
        {"-", 0, -7},
        {"", 0, -7},
        {"- 3", 0, -7},
        {"abc", 0, -7},
        {"99999999999", 1, INT_MAX},
        {"-99999999999", 1, INT_MIN},
        {"2147483648", 1, INT_MAX},
        {"-2147483648", 1, INT_MIN},
    };
    for (const row& r : rows) {
        int value = -7;
        EXPECT_EQ(pc::scan_int(r.text, &value), r.result) << r.text;
        EXPECT_EQ(value, r.value) << r.text;
    }
}

}  // namespace

// The lowest byte byte_match_bits marks is the first that matches, whatever lies around it: bytes
// one off the sought value, its top bit flipped, 0 and FFh before it, and after it anything,
// including the value again and b ^ 1, whose borrow may mark bytes above the first.
TEST(ByteMatchBits, TheLowestMarkIsTheFirstMatch) {
    for (const uint8_t b : {uint8_t{0x1B}, uint8_t{0x08}, uint8_t{0x0A}, uint8_t{0x00}, uint8_t{0xFF}}) {
        const uint8_t near[] = {static_cast<uint8_t>(b + 1),
                                static_cast<uint8_t>(b - 1),
                                static_cast<uint8_t>(b ^ 1),
                                static_cast<uint8_t>(b ^ 0x80),
                                0x00,
                                0xFF,
                                0x7F,
                                0x80};
        for (int first = 0; first <= 8; ++first) {  // 8: no match
            for (size_t fill = 0; fill < std::size(near); ++fill) {
                uint8_t bytes[8];
                for (int i = 0; i < 8; ++i) {
                    const uint8_t other = near[(fill + static_cast<size_t>(i)) % std::size(near)];
                    bytes[i] =
                        i < first ? (other == b ? static_cast<uint8_t>(b + 2) : other) : (i == first ? b : other);
                }
                uint64_t word = 0;
                for (int i = 7; i >= 0; --i) word = word << 8 | bytes[i];  // bytes[0] lowest
                const uint64_t bits = pc::byte_match_bits(word, b);
                SCOPED_TRACE(testing::Message() << "b " << int{b} << " first " << first << " fill " << fill);
                EXPECT_EQ(pc::has_byte(word, b), first < 8);
                if (first < 8) {
                    EXPECT_EQ(std::countr_zero(bits) / 8, first);
                } else {
                    EXPECT_EQ(bits, 0u);
                }
            }
        }
    }
}

// bytes_below_bits is zero exactly when no byte is below the bound: every value at every place,
// among bytes at or above it (the bound itself, 7Fh, 80h, FFh).
TEST(BytesBelowBits, ZeroExactlyWhenNoByteIsBelow) {
    constexpr uint8_t bound = 0x20;
    const uint8_t high[] = {bound, 0x7F, 0x80, 0xFF, bound + 1};
    for (int at = 0; at < 8; ++at) {
        for (int v = 0; v < 256; ++v) {
            for (size_t fill = 0; fill < std::size(high); ++fill) {
                uint64_t word = 0;
                for (int i = 7; i >= 0; --i)
                    word = word << 8 | (i == at ? static_cast<uint8_t>(v)
                                                : high[(fill + static_cast<size_t>(i)) % std::size(high)]);
                EXPECT_EQ(pc::bytes_below_bits(word, bound) != 0, v < bound) << "value " << v << " at " << at;
            }
        }
    }
}
