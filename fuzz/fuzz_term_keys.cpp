// libFuzzer target: terminal input through the key decoder, cut into reads at points the input
// chooses and with time passing between them, as a terminal's bytes arrive. The input is: a
// flags byte (Linux console flavour, a cursor report awaited), then reads, each a header byte
// (low 5 bits: length; high 3: milliseconds waited before it, in steps of 16) and its bytes.
// Nothing pending may outgrow the decoder's buffer, a cursor report only comes when one was
// awaited, and whatever is pending is taken at its deadline.
#include <cstdint>
#include <limits>
#include <span>

#include "fuzz_machine.h"
#include "platform/host/terminal/term_keys.h"

namespace {

using fuzz::check;
namespace term = pc::host::term;

void check_decoder(const term::key_decoder& d, const term::decoded_input& out, bool awaited) {
    check(d.count <= term::max_sequence_bytes);
    if (!awaited) check(out.reports.empty());
    for (const term::cursor_report& r : out.reports) check(r.row >= 0 && r.col >= 0);
    for (uint16_t k : out.keys) check(k != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    term::key_decoder d;
    d.flavour = data[0] & 1 ? term::key_flavour::linux_console : term::key_flavour::standard;
    d.awaiting_report = (data[0] & 2) != 0;
    const bool awaited = d.awaiting_report;
    int64_t now_ns = 1'000'000'000;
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
    return 0;
}
