// Terminal input to BIOS key words: the byte sequences xterm, VTE, Konsole, kitty, tmux, rxvt and
// the Linux console send for each key, decoded with bounds, split reads included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pc::host::term {

// The Linux console uses ESC O P..S for the keypad's top row (NumLock / * -), where the others
// send F1-F4 with it.
enum class key_flavour : uint8_t { standard, linux_console };

// A lone Escape is taken as the Escape key once this long has passed with nothing after it.
constexpr int64_t escape_timeout_ns = 30'000'000;
// An unfinished longer sequence (a read split in the middle) is given this long to complete.
constexpr int64_t sequence_timeout_ns = 250'000'000;
// Longest sequence kept; longer ones are dropped up to their final byte. A device attributes
// reply listing many features runs to about 40 bytes.
constexpr size_t max_sequence_bytes = 64;
// Longest body of a kitty graphics reply (ESC _ G ... ESC \) kept; the rest is dropped unread.
constexpr size_t max_reply_string_bytes = 64;
// While answers to questions the host asked are still due, a lone ESC may begin one that the
// terminal sends late and in pieces: it is held this long before it counts as the Escape key, and
// what comes after it once it has waited escape_timeout_ns makes a sequence only when it is the
// start of an answer (anything else is the Escape key and then keys of its own).
constexpr int64_t late_answer_escape_ns = 500'000'000;
// Answers are looked for this long after the questions at most: at a terminal that never gives the
// last one, Escape is slow only for a while.
constexpr int64_t answers_due_max_ns = 10'000'000'000;

// The key word Ctrl-C gives; the terminal host ends the program when it arrives.
constexpr uint16_t ctrl_c = 0x2E03;

struct cursor_report {
    int row = 0, col = 0;  // 1-based, as the terminal reports them
};

// The answers to the questions the terminal host asks at start (term_graphics.h): never keys.
enum class reply_kind : uint8_t {
    kitty_graphics,      // ESC _ G i=..;OK ESC \ : `ok` tells whether the image query succeeded
    device_attributes,   // CSI ? Ps ; ... c : `ok` when attribute 4 (sixel graphics) is listed
    cell_pixels,         // CSI 6 ; height ; width t
    text_area_pixels,    // CSI 4 ; height ; width t
    graphics_attribute,  // CSI ? item ; status ; value [; value] S : item 1 colour registers, 2 size
    status_string,       // DCS 1 $ r ... ST (or DCS 0 $ r ST): `text` holds what follows "$r" (term_direct_colour.h)
    palette_colour       // OSC 4 ; n ; colour BEL (or ST): `text` holds "n;colour" (term_palette.h)
};
struct terminal_reply {
    reply_kind kind = reply_kind::device_attributes;
    bool ok = false;
    std::array<uint32_t, 3> value{};  // t: height, width; S: item, value, second value
    std::string text;                 // a status string or palette colour: its body, at most max_reply_string_bytes
};

// The answer that comes last to the questions the host has asked: terminals answer in turn.
enum class last_answer : uint8_t { none, cursor_report, device_attributes };

struct key_decoder {
    key_flavour flavour = key_flavour::standard;
    last_answer due = last_answer::none;  // answers are due until this one arrives
    int64_t asked_ns = 0;                 // when they were asked
    bool escape_held = false;             // the pending ESC has waited past escape_timeout_ns for an answer
    std::array<uint8_t, max_sequence_bytes> pending{};  // an unfinished sequence or character
    size_t count = 0;
    int64_t pending_since_ns = 0;
    bool discarding = false;       // inside an over-long CSI sequence, dropping up to its final
    bool awaiting_report = false;  // a cursor position query is outstanding: CSI r;c R is its reply
    bool in_reply_string = false;  // inside ESC _ G ..., ESC P [01] $ ... or ESC ] 4 ;, up to ESC \ (or BEL)
    reply_kind reply_string_kind = reply_kind::kitty_graphics;  // which of the three it is
    bool reply_string_escape = false;                           // its last byte was ESC
    std::array<uint8_t, max_reply_string_bytes> reply_string{};
    size_t reply_string_count = 0;
    int64_t reply_string_since_ns = 0;
};

struct decoded_input {
    std::vector<uint16_t> keys;
    std::vector<cursor_report> reports;
    std::vector<terminal_reply> replies;
};

// The host has asked questions whose answers end with `last` (no key is taken for an answer).
void expect_answers(key_decoder& d, last_answer last, int64_t now_ns);

// Feed the bytes of one read. Complete keys go to `out`; an unfinished tail stays pending.
void decode_bytes(key_decoder& d, std::span<const uint8_t> bytes, int64_t now_ns, decoded_input& out);
// Take pending bytes that have waited their time as typed: a lone ESC becomes the Escape key,
// ESC and one byte an Alt key, anything longer is dropped (so is the start of an answer that an
// ESC held for one began).
void decode_timeout(key_decoder& d, int64_t now_ns, decoded_input& out);
// When decode_timeout has something to do, or INT64_MAX.
int64_t decode_deadline(const key_decoder& d);

}  // namespace pc::host::term
