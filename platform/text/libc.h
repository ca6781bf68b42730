// The few C library helpers the programs use, with the C locale's meaning and no undefined
// behaviour on odd input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

namespace pc {

constexpr bool isalpha(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool isdigit(int c) { return c >= '0' && c <= '9'; }
constexpr int toupper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// The decimal digits from `p` on as a number, `p` moved past them all; `value` is what came before
// them (digits of the same number read earlier). The number is held at `cap` once it reaches it,
// so no run of digits overflows. Reads up to `end`, or up to the first non-digit of a C string.
// No end: the digits of a C string stop at its first non-digit (its NUL at the latest).
struct no_end {
    template <typename Iter>
    friend constexpr bool operator==(const Iter&, no_end) {
        return false;
    }
};
template <typename Iter, typename End = no_end>
constexpr int64_t read_digits(Iter& p, int64_t cap, End end = {}, int64_t value = 0) {
    for (; p != end && isdigit(*p); ++p) value = std::min<int64_t>(value * 10 + (*p - '0'), cap);
    return value;
}

// sscanf(text, "%d", &value): blanks skipped, an optional sign, decimal digits. Returns 1 and sets
// `value` when a number was read, 0 (value untouched) otherwise. Values beyond int's range are
// held at its limits instead of overflowing.
constexpr int scan_int(const char* text, int* value) {
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    if (!isdigit(*p)) return 0;
    constexpr int64_t cap = int64_t{std::numeric_limits<int>::max()} + 1;
    int64_t v = read_digits(p, cap);
    if (negative) v = -v;
    if (v > std::numeric_limits<int>::max()) v = std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) v = std::numeric_limits<int>::min();
    *value = static_cast<int>(v);
    return 1;
}

// The top bit of each of the eight bytes of `word` that is `b`, and maybe of bytes above (more
// significant than) such a byte, never of those below the first: the bytes equal to `b` become
// zero, and a zero byte is the only one whose top bit survives (x - 1) & ~x, until a borrow from
// it reaches the bytes above. For scans eight bytes at a time.
constexpr uint64_t byte_match_bits(uint64_t word, uint8_t b) {
    constexpr uint64_t ones = 0x0101010101010101;
    const uint64_t x = word ^ (ones * b);
    return (x - ones) & ~x & (ones << 7);
}

// Nonzero when some byte of `word` is below `n` (at most 80h), as byte_match_bits marks them.
constexpr uint64_t bytes_below_bits(uint64_t word, uint8_t n) {
    constexpr uint64_t ones = 0x0101010101010101;
    return (word - ones * n) & ~word & (ones << 7);
}

// Whether any of the eight bytes of `word` is `b`.
constexpr bool has_byte(uint64_t word, uint8_t b) { return byte_match_bits(word, b) != 0; }

}  // namespace pc
