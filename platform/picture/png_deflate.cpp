// A deflate compressor (RFC 1951 in a zlib stream, RFC 1950) for the image data of text pictures:
// matches looked for where text repeats, written in blocks of dynamic Huffman codes.
#include "platform/picture/png_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/pc/workers.h"

namespace pc::png {
namespace {

constexpr size_t window = 32768, min_match = 3, max_match = 258;

// The length codes 257-285 of the format: where each starts and its extra bits.
constexpr std::array<uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint8_t, max_match + 1> length_codes = [] {
    std::array<uint8_t, max_match + 1> codes{};
    for (size_t len = min_match, code = 0; len <= max_match; ++len) {
        while (code + 1 < length_base.size() && length_base[code + 1] <= len) ++code;
        codes[len] = static_cast<uint8_t>(code);
    }
    return codes;
}();

// The distance codes 0-29: two to each power of two past 4, each with one more extra bit.
constexpr unsigned distance_code(size_t distance) {
    if (distance <= 4) return static_cast<unsigned>(distance - 1);
    const unsigned top = static_cast<unsigned>(std::bit_width(distance - 1) - 1);
    return 2 * top + static_cast<unsigned>(((distance - 1) >> (top - 1)) & 1);
}
constexpr unsigned distance_extra(unsigned code) { return code < 4 ? 0 : code / 2 - 1; }
constexpr size_t distance_base(unsigned code) {
    return code < 4 ? code + 1 : (size_t{2} + (code & 1)) << (code / 2 - 1) | 1;
}
static_assert(distance_code(5) == 4 && distance_code(24577) == 29 && distance_base(29) == 24577);

// The order the lengths of the code-length code are written in.
constexpr std::array<uint8_t, 19> code_length_order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// A literal (distance 0) or a match.
struct symbol {
    uint16_t value;  // the literal byte, or the match's length
    uint16_t distance;
};

class bit_writer {
public:
    explicit bit_writer(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t value, unsigned count) {
        bits_ |= uint64_t{value} << held_;
        held_ += count;
        while (held_ >= 8) {
            out_.push_back(static_cast<uint8_t>(bits_));
            bits_ >>= 8;
            held_ -= 8;
        }
    }
    void flush() {
        if (held_ > 0) out_.push_back(static_cast<uint8_t>(bits_));
        bits_ = 0;
        held_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t bits_ = 0;
    unsigned held_ = 0;
};

// Huffman code lengths for `freq`, none longer than `limit`: a plain Huffman tree (two queues
// over the sorted leaves), the counts halved until it fits. Symbols of count 0 get no code.
void code_lengths(std::span<const uint32_t> freq, unsigned limit, std::span<uint8_t> lengths) {
    std::vector<uint32_t> count(freq.begin(), freq.end());
    std::fill(lengths.begin(), lengths.end(), uint8_t{0});
    std::vector<uint16_t> leaves;
    for (size_t s = 0; s < count.size(); ++s)
        if (count[s]) leaves.push_back(static_cast<uint16_t>(s));
    if (leaves.size() == 1) lengths[leaves[0]] = 1;
    if (leaves.size() < 2) return;
    for (;;) {
        std::sort(leaves.begin(), leaves.end(),
                  [&](uint16_t a, uint16_t b) { return count[a] != count[b] ? count[a] < count[b] : a < b; });
        // Nodes 0..n-1 are the leaves in order, n.. the joined nodes as they are made.
        const size_t n = leaves.size();
        std::vector<uint64_t> weight(2 * n - 1);
        std::vector<uint32_t> parent(2 * n - 1, 0);
        for (size_t k = 0; k < n; ++k) weight[k] = count[leaves[k]];
        size_t next_leaf = 0, next_joined = n;
        const auto take = [&](size_t made) {
            const bool leaf = next_leaf < n && (next_joined >= made || weight[next_leaf] <= weight[next_joined]);
            return leaf ? next_leaf++ : next_joined++;
        };
        for (size_t made = n; made < 2 * n - 1; ++made) {
            const size_t a = take(made), b = take(made);
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = static_cast<uint32_t>(made);
        }
        std::vector<uint8_t> depth(2 * n - 1, 0);
        unsigned deepest = 0;
        for (size_t k = 2 * n - 1; k-- > 0;) {
            if (k + 1 < 2 * n - 1) depth[k] = static_cast<uint8_t>(depth[parent[k]] + 1);
            if (k < n) deepest = std::max<unsigned>(deepest, depth[k]);
        }
        if (deepest <= limit) {
            for (size_t k = 0; k < n; ++k) lengths[leaves[k]] = depth[k];
            return;
        }
        for (const uint16_t s : leaves) count[s] = (count[s] + 1) / 2;
    }
}

// The canonical codes of `lengths`, bit-reversed as the format sends them (first bit lowest).
void canonical_codes(std::span<const uint8_t> lengths, std::span<uint16_t> codes) {
    std::array<uint16_t, 16> per_length{}, next{};
    for (const uint8_t len : lengths) ++per_length[len];
    per_length[0] = 0;
    for (unsigned len = 1, code = 0; len < 16; ++len) {
        code = (code + per_length[len - 1]) << 1;
        next[len] = static_cast<uint16_t>(code);
    }
    for (size_t s = 0; s < lengths.size(); ++s) {
        const unsigned len = lengths[s];
        if (!len) continue;
        unsigned code = next[len]++, reversed = 0;
        for (unsigned k = 0; k < len; ++k, code >>= 1) reversed = reversed << 1 | (code & 1);
        codes[s] = static_cast<uint16_t>(reversed);
    }
}

// The code lengths run-length coded with the symbols 16 (repeat the last 3-6 times), 17 (3-10
// zeros) and 18 (11-138 zeros); each entry is the symbol and its extra bits' value.
std::vector<std::pair<uint8_t, uint8_t>> run_lengths(std::span<const uint8_t> lengths) {
    std::vector<std::pair<uint8_t, uint8_t>> out;
    for (size_t at = 0; at < lengths.size();) {
        const uint8_t len = lengths[at];
        size_t run = 1;
        while (at + run < lengths.size() && lengths[at + run] == len) ++run;
        at += run;
        if (len == 0) {
            for (; run >= 11; run -= std::min<size_t>(run, 138))
                out.emplace_back(18, static_cast<uint8_t>(std::min<size_t>(run, 138) - 11));
            if (run >= 3) {
                out.emplace_back(17, static_cast<uint8_t>(run - 3));
                run = 0;
            }
        } else {
            out.emplace_back(len, 0);
            --run;
            for (; run >= 3; run -= std::min<size_t>(run, 6))
                out.emplace_back(16, static_cast<uint8_t>(std::min<size_t>(run, 6) - 3));
        }
        for (; run > 0; --run) out.emplace_back(len, 0);
    }
    return out;
}

// One block of `symbols` with its own codes.
void write_block(bit_writer& bits, std::span<const symbol> symbols, bool last) {
    std::array<uint32_t, 286> lit_freq{};
    std::array<uint32_t, 30> dist_freq{};
    for (const symbol& s : symbols) {
        if (s.distance == 0) {
            ++lit_freq[s.value];
            continue;
        }
        ++lit_freq[257 + length_codes[s.value]];
        ++dist_freq[distance_code(s.distance)];
    }
    lit_freq[256] = 1;
    if (std::count_if(lit_freq.begin(), lit_freq.end(), [](uint32_t f) { return f > 0; }) < 2) lit_freq[0] = 1;
    // Two distance codes at least, used or not, so that every decoder takes the code as complete.
    for (size_t k = 0; std::count_if(dist_freq.begin(), dist_freq.end(), [](uint32_t f) { return f > 0; }) < 2; ++k)
        dist_freq[k] = std::max<uint32_t>(dist_freq[k], 1);
    std::array<uint8_t, 286 + 30> lengths{};
    const std::span<uint8_t> lit_lengths(lengths.data(), 286), dist_lengths(lengths.data() + 286, 30);
    code_lengths(lit_freq, 15, lit_lengths);
    code_lengths(dist_freq, 15, dist_lengths);
    size_t lit_count = 286, dist_count = 30;
    while (lit_count > 257 && !lit_lengths[lit_count - 1]) --lit_count;
    while (dist_count > 1 && !dist_lengths[dist_count - 1]) --dist_count;
    std::array<uint8_t, 286 + 30> sent{};
    std::copy_n(lit_lengths.begin(), lit_count, sent.begin());
    std::copy_n(dist_lengths.begin(), dist_count, sent.begin() + static_cast<ptrdiff_t>(lit_count));
    const auto runs = run_lengths(std::span(sent.data(), lit_count + dist_count));
    std::array<uint32_t, 19> cl_freq{};
    for (const auto& r : runs) ++cl_freq[r.first];
    std::array<uint8_t, 19> cl_lengths{};
    std::array<uint16_t, 19> cl_codes{};
    code_lengths(cl_freq, 7, cl_lengths);
    canonical_codes(cl_lengths, cl_codes);
    size_t cl_count = 19;
    while (cl_count > 4 && !cl_lengths[code_length_order[cl_count - 1]]) --cl_count;

    bits.put(last ? 1 : 0, 1);
    bits.put(2, 2);  // dynamic Huffman codes
    bits.put(static_cast<uint32_t>(lit_count - 257), 5);
    bits.put(static_cast<uint32_t>(dist_count - 1), 5);
    bits.put(static_cast<uint32_t>(cl_count - 4), 4);
    for (size_t k = 0; k < cl_count; ++k) bits.put(cl_lengths[code_length_order[k]], 3);
    constexpr std::array<uint8_t, 19> run_extra_bits = [] {
        std::array<uint8_t, 19> e{};
        e[16] = 2;
        e[17] = 3;
        e[18] = 7;
        return e;
    }();
    for (const auto& [code, extra] : runs) {
        bits.put(cl_codes[code], cl_lengths[code]);
        if (run_extra_bits[code]) bits.put(extra, run_extra_bits[code]);
    }

    std::array<uint16_t, 286> lit_codes{};
    std::array<uint16_t, 30> dist_codes{};
    canonical_codes(lit_lengths, lit_codes);
    canonical_codes(dist_lengths, dist_codes);
    for (const symbol& s : symbols) {
        if (s.distance == 0) {
            bits.put(lit_codes[s.value], lit_lengths[s.value]);
            continue;
        }
        const unsigned lc = length_codes[s.value], dc = distance_code(s.distance);
        bits.put(lit_codes[257 + lc], lit_lengths[257 + lc]);
        if (length_extra[lc]) bits.put(s.value - length_base[lc], length_extra[lc]);
        bits.put(dist_codes[dc], dist_lengths[dc]);
        if (distance_extra(dc)) bits.put(static_cast<uint32_t>(s.distance - distance_base(dc)), distance_extra(dc));
    }
    bits.put(lit_codes[256], lit_lengths[256]);
}

// Where earlier bytes were seen: the latest few positions (plus one; 0 is none) of each hash of
// the `key` bytes that start there.
template <size_t ways, unsigned key>
class position_table {
public:
    position_table() : slots_(size_t{1} << bits) {}
    std::span<const uint32_t, ways> at(const uint8_t* p) const { return slots_[hash(p)]; }
    void add(const uint8_t* p, size_t position) {
        std::array<uint32_t, ways>& slot = slots_[hash(p)];
        // Shifted by hand: a library copy of a few words here became a call per byte compressed.
        for (size_t k = ways - 1; k > 0; --k) slot[k] = slot[k - 1];
        slot[0] = static_cast<uint32_t>(position + 1);
    }

private:
    static constexpr unsigned bits = 16;
    static size_t hash(const uint8_t* p) {
        uint64_t v = 0;
        std::memcpy(&v, p, key);
        return static_cast<size_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    }
    std::vector<std::array<uint32_t, ways>> slots_;
};

// Finds the matches. At each byte it tries the last distances used, the rows above at the
// distances text lines of 8 and 16 rows repeat at, and the latest places its next 4 and 8
// bytes were seen; it keeps the match that saves the most bits by a rough measure.
class matcher {
public:
    matcher(std::span<const uint8_t> data, size_t line) : data_(data) {
        for (const size_t rows : {1, 2, 3, 4, 8, 16, 24, 32, 48, 64, 80, 96})
            if (rows * line <= window) rows_above_.push_back(rows * line);
        recent_ = {1, 4, line, 16 * line};
    }

    // The best match at `at` (length 0 when none pays).
    symbol best(size_t at) const {
        const size_t left = data_.size() - at;
        if (left < 8) return {0, 0};
        symbol found{0, 0};
        long saved = 0;
        const auto tryout = [&](size_t distance) {
            if (distance == 0 || distance > at || distance > window) return;
            const size_t len = match_length(at, distance, std::min(left, max_match));
            if (len < min_match) return;
            const unsigned dc = distance_code(distance), lc = length_codes[len];
            const long gain = static_cast<long>(len) * 7 - (5 + distance_extra(dc)) - (4 + length_extra[lc]);
            if (gain > saved) {
                saved = gain;
                found = {static_cast<uint16_t>(len), static_cast<uint16_t>(distance)};
            }
        };
        for (const size_t d : recent_) tryout(d);
        for (const size_t d : rows_above_) {
            if (found.value == max_match) return found;
            tryout(d);
        }
        const uint8_t* p = data_.data() + at;
        for (const uint32_t seen : short_.at(p))
            if (seen && found.value < max_match) tryout(at + 1 - seen);
        for (const uint32_t seen : long_.at(p))
            if (seen && found.value < max_match) tryout(at + 1 - seen);
        return found;
    }

    void add(size_t at) {
        if (data_.size() - at < 8) return;
        short_.add(data_.data() + at, at);
        long_.add(data_.data() + at, at);
    }

    void used(size_t distance) {
        if (distance == recent_[0]) return;
        std::copy_backward(recent_.begin(), recent_.end() - 1, recent_.end());
        recent_[0] = distance;
    }

private:
    size_t match_length(size_t at, size_t distance, size_t most) const {
        const uint8_t *a = data_.data() + at, *b = a - distance;
        size_t len = 0;
        for (; len + 8 <= most; len += 8) {
            uint64_t x = 0, y = 0;
            std::memcpy(&x, a + len, 8);
            std::memcpy(&y, b + len, 8);
            if (x != y) return len + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
        }
        while (len < most && a[len] == b[len]) ++len;
        return len;
    }

    std::span<const uint8_t> data_;
    std::vector<size_t> rows_above_;
    std::array<size_t, 4> recent_{};
    position_table<2, 4> short_;
    position_table<4, 8> long_;
};

// Symbols a block holds: enough for its codes to fit what it holds, few enough that they follow
// a picture whose look changes down its length.
constexpr size_t block_symbols = 32768;

// The bytes [from, data.size()) as deflate blocks into `out`, matches reaching back into the
// window before `from`; the last of the stream when `last`, else ended on a byte boundary by an
// empty stored block, so that the next piece's bytes follow on.
void deflate_piece(std::span<const uint8_t> data, size_t from, size_t line, bool last, std::vector<uint8_t>& out) {
    bit_writer bits(out);
    matcher find(data, std::max<size_t>(line, 1));
    for (size_t at = from - std::min(from, window); at < from; ++at) find.add(at);
    std::vector<symbol> block;
    block.reserve(block_symbols);
    const auto emit = [&](symbol s) {
        block.push_back(s);
        if (block.size() == block_symbols) {
            write_block(bits, block, false);
            block.clear();
        }
    };
    const auto literal = [&](size_t at) {
        find.add(at);
        emit({data[at], 0});
    };
    for (size_t at = from; at < data.size();) {
        symbol m = find.best(at);
        if (m.value > 0 && m.value < 32) {
            // One byte later may start a longer match: then this byte goes as a literal.
            const symbol next = find.best(at + 1);
            if (next.value > m.value + 1) {
                literal(at++);
                m = next;
            }
        }
        if (m.value == 0) {
            literal(at++);
            continue;
        }
        emit(m);
        find.used(m.distance);
        for (const size_t end = at + m.value; at < end; ++at) find.add(at);
    }
    write_block(bits, block, last);
    if (!last) {
        bits.put(0, 3);  // a stored block, not the last
        bits.flush();
        out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});  // of no bytes
    }
    bits.flush();
}

// A tall picture is cut into pieces of this many bytes, compressed side by side by the process's
// workers and joined into one stream. The cuts depend on the size alone, so a picture gives the
// same file on any number of cores; each costs an extra block and what its window had to warm.
constexpr size_t piece_bytes = 1 << 20;

}  // namespace

std::vector<uint8_t> deflate_rows(std::span<const uint8_t> data, size_t line) {
    const size_t pieces = std::max<size_t>(1, (data.size() + piece_bytes - 1) / piece_bytes);
    std::vector<std::vector<uint8_t>> parts(pieces);
    const auto piece = [&](size_t k) {
        const size_t end = std::min(data.size(), (k + 1) * piece_bytes);
        deflate_piece(data.first(end), k * piece_bytes, line, k + 1 == pieces, parts[k]);
    };
    if (pieces == 1)
        piece(0);
    else
        workers().share(pieces, piece);
    std::vector<uint8_t> out = {0x78, 0xDA};  // deflate, 32 KB window, compressed hard
    for (const std::vector<uint8_t>& part : parts) out.insert(out.end(), part.begin(), part.end());
    const uint32_t adler = libdeflate_adler32(1, data.data(), data.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
}

}  // namespace pc::png
