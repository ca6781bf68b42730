// libFuzzer target: terminal input through the key decoder, cut into reads at points the input
// chooses and with time passing between them, as a terminal's bytes arrive. The input is: a
// flags byte (bit 0 Linux console flavour, 1 a cursor report awaited, 2 the device attributes due,
// 3 a cursor report due, 4 a late answer at the end, 5-6 which one), then reads, each a header
// byte (low 5 bits: length; high 3: milliseconds waited before it, in steps of 16) and its bytes.
// Nothing pending may outgrow the decoder's buffer, a cursor report only comes when one was
// awaited, and whatever is pending is taken at its deadline. With bit 4, once everything pending
// is taken, one of the answers the host asks for comes split after its ESC, late by up to the
// time an ESC is held for one: it must give no key.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "fuzz_machine.h"
#include "platform/host/terminal/term_keys.h"

namespace {

using fuzz::check;
namespace term = pc::host::term;

void check_decoder(const term::key_decoder& d, const term::decoded_input& out, bool awaited) {
    check(d.count <= term::max_sequence_bytes);
    check(!d.escape_held || (d.count >= 1 && d.pending[0] == 0x1B));
    if (!awaited) check(out.reports.empty());
    for (const term::cursor_report& r : out.reports) check(r.row >= 0 && r.col >= 0);
    for (uint16_t k : out.keys) check(k != 0);
}

// Takes every timeout left, as the host does when nothing more arrives.
void take_timeouts(term::key_decoder& d, int64_t& now_ns, term::decoded_input& out) {
    for (int64_t at = term::decode_deadline(d); at != std::numeric_limits<int64_t>::max();
         at = term::decode_deadline(d)) {
        now_ns = std::max(now_ns, at);
        term::decode_timeout(d, now_ns, out);
    }
}

// The answers the host asks for, each after its ESC, and the last answer each ends with.
struct late_answer {
    std::string_view rest;
    term::last_answer kind;
};
constexpr std::array<late_answer, 4> late_answers = {{
    {"[?62;4c", term::last_answer::device_attributes},
    {"_Gi=31;OK\x1b\\", term::last_answer::device_attributes},
    {"[6;18;9t", term::last_answer::device_attributes},
    {"[24;80R", term::last_answer::cursor_report},
}};

// One late answer split after its ESC by `late_ns` (less than an ESC is held): no key from it.
void check_late_answer(term::key_decoder& d, uint8_t which, int64_t late_ns, int64_t& now_ns, bool awaited) {
    term::decoded_input before, out;
    take_timeouts(d, now_ns, before);
    const late_answer& a = late_answers[which % late_answers.size()];
    term::expect_answers(d, a.kind, now_ns);
    const uint8_t escape = 0x1B;
    term::decode_bytes(d, std::span<const uint8_t>(&escape, 1), now_ns, out);
    now_ns += late_ns;
    if (term::decode_deadline(d) <= now_ns) term::decode_timeout(d, now_ns, out);
    term::decode_bytes(d, std::span(reinterpret_cast<const uint8_t*>(a.rest.data()), a.rest.size()), now_ns, out);
    take_timeouts(d, now_ns, out);
    check_decoder(d, out, awaited);
    check(out.keys.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    term::key_decoder d;
    d.flavour = data[0] & 1 ? term::key_flavour::linux_console : term::key_flavour::standard;
    d.awaiting_report = (data[0] & 2) != 0;
    const bool awaited = d.awaiting_report;
    int64_t now_ns = 1'000'000'000;
    if (data[0] & 4) term::expect_answers(d, term::last_answer::device_attributes, now_ns);
    if (data[0] & 8) term::expect_answers(d, term::last_answer::cursor_report, now_ns);
    term::decoded_input out;
    size_t at = 1;
    while (at < size) {
        const uint8_t header = data[at++];
        const size_t length = std::min<size_t>(header & 31, size - at);
        now_ns += (header >> 5) * 16'000'000;
        if (term::decode_deadline(d) <= now_ns) term::decode_timeout(d, now_ns, out);
        term::decode_bytes(d, std::span<const uint8_t>(data + at, length), now_ns, out);
        at += length;
        check_decoder(d, out, awaited);
    }
    // Whatever is pending has a deadline, and it comes.
    const int64_t deadline = term::decode_deadline(d);
    check(d.count == 0 || deadline != std::numeric_limits<int64_t>::max());
    if (d.count != 0) {
        term::decode_timeout(d, deadline, out);
        check_decoder(d, out, awaited);
        check(d.count == 0);
    }
    if (data[0] & 16) {
        // Late by more than a lone Escape waits, less than an ESC is held: from the input's size.
        const int64_t late_ns = term::escape_timeout_ns + static_cast<int64_t>(size % 64) * 7'000'000;
        check_late_answer(d, static_cast<uint8_t>(data[0] >> 5), late_ns, now_ns, awaited);
    }
    return 0;
}
