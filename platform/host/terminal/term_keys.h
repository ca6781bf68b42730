// Terminal input to BIOS key words: the byte sequences xterm, VTE, Konsole, kitty, tmux, rxvt and
// the Linux console send for each key, decoded with bounds, split reads included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pc::host::term {

// The Linux console uses ESC O P..S for the keypad's top row (NumLock / * -), where the others
// send F1-F4 with it.
enum class key_flavour : uint8_t { standard, linux_console };

// A lone Escape is taken as the Escape key once this long has passed with nothing after it.
constexpr int64_t escape_timeout_ns = 30'000'000;
// An unfinished longer sequence (a read split in the middle) is given this long to complete.
constexpr int64_t sequence_timeout_ns = 250'000'000;
// Longest sequence kept; longer ones are dropped up to their final byte.
constexpr size_t max_sequence_bytes = 32;

// The key word Ctrl-C gives; the terminal host ends the program when it arrives.
constexpr uint16_t ctrl_c = 0x2E03;

struct cursor_report {
    int row = 0, col = 0;  // 1-based, as the terminal reports them
};

struct key_decoder {
    key_flavour flavour = key_flavour::standard;
    std::array<uint8_t, max_sequence_bytes> pending{};  // an unfinished sequence or character
    size_t count = 0;
    int64_t pending_since_ns = 0;
    bool discarding = false;       // inside an over-long CSI sequence, dropping up to its final
    bool awaiting_report = false;  // a cursor position query is outstanding: CSI r;c R is its reply
};

struct decoded_input {
    std::vector<uint16_t> keys;
    std::vector<cursor_report> reports;
};

// Feed the bytes of one read. Complete keys go to `out`; an unfinished tail stays pending.
void decode_bytes(key_decoder& d, std::span<const uint8_t> bytes, int64_t now_ns, decoded_input& out);
// Take pending bytes that have waited their time as typed: a lone ESC becomes the Escape key,
// ESC and one byte an Alt key, anything longer is dropped.
void decode_timeout(key_decoder& d, int64_t now_ns, decoded_input& out);
// When decode_timeout has something to do, or INT64_MAX.
int64_t decode_deadline(const key_decoder& d);

}  // namespace pc::host::term
