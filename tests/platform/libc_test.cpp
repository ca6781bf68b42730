// The C library helpers: digit runs held at a cap, and sscanf "%d" on odd input.
#include "platform/libc.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(ReadDigits, StopsAtTheFirstNonDigitAndHoldsAtTheCap) {
    struct row {
        const char* text;
        // `before` is the value already read: 7 followed by "45" gives 745.
        int64_t cap, before, want;
        // Digits past the cap are still consumed: "99999" with cap 1000 gives 1000 and takes all
        // five.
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
        // The sentinel never matches, so only a non-digit, here also the closing zero byte, ends
        // the run. `p` is moved past the digits taken.
        EXPECT_EQ(pc::read_digits(p, r.cap, std::unreachable_sentinel, r.before), r.want) << r.text;
        EXPECT_EQ(static_cast<size_t>(p - r.text), r.read) << r.text;
    }
}

TEST(ReadDigits, EndsAtTheGivenEndInsideAString) {
    const std::string s = "12345";
    auto at = s.begin();
    // The next character, '3', is a digit too, so only the given end can stop the reading.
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
        // No row expects -7 from a successful read, so finding it afterwards shows that a failed
        // scan wrote nothing.
        int value = -7;
        EXPECT_EQ(pc::scan_int(r.text, &value), r.result) << r.text;
        EXPECT_EQ(value, r.value) << r.text;
    }
}

}  // namespace
