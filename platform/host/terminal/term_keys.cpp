#include "platform/host/terminal/term_keys.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/pc/keyboard.h"
#include "platform/text/control_bytes.h"
#include "platform/text/cp437.h"
#include "platform/text/libc.h"
#include "platform/text/utf8.h"

namespace pc::host::term {

namespace {

using ascii::esc;
constexpr uint16_t no_key = 0;

constexpr uint16_t function_key(int n) {  // F1-F12
    return n <= 10 ? static_cast<uint16_t>(key::f1 + ((n - 1) << 8)) : n == 11 ? key::f11 : key::f12;
}

// Keypad keys with NumLock on: the key's scan code and its character. Index = the final byte of
// the application-keypad sequence ESC O x minus 'j' (j * k + l , m - n . o / p 0 ... y 9).
constexpr std::array<uint16_t, 16> keypad_keys = {{
    key::keypad_star,
    key::grey_plus,
    key::grey_plus,
    key::grey_minus,
    key::keypad_dot,
    key::keypad_slash,
    key::keypad_0,
    key::keypad_1,
    key::keypad_2,
    key::keypad_3,
    key::keypad_4,
    key::keypad_5,
    key::keypad_6,
    key::keypad_7,
    key::keypad_8,
    key::keypad_9,
}};

// CSI n ~ (and rxvt's n $, n ^, n @ with Shift, Ctrl, both): index = n, 0 where nothing is sent.
// 1 and 7 are Home, 4 and 8 End (xterm/VT220 and rxvt), 11-15 F1-F5, 17-21 F6-F10, 23-24 F11-F12.
constexpr std::array<uint16_t, 25> tilde_keys = {{
    no_key,          key::home,        key::insert,     key::del,         key::end,
    key::page_up,    key::page_down,   key::home,       key::end,         no_key,
    no_key,          function_key(1),  function_key(2), function_key(3),  function_key(4),
    function_key(5), no_key,           function_key(6), function_key(7),  function_key(8),
    function_key(9), function_key(10), no_key,          function_key(11), function_key(12),
}};

// Keys the CSI and SS3 forms share by their final byte: cursor keys (rxvt sends a-d with
// Shift or Ctrl), Home and End, F1-F4.
uint16_t letter_key(uint8_t final) {
    switch (final) {
    case 'A':
    case 'a': return key::up;
    case 'B':
    case 'b': return key::down;
    case 'C':
    case 'c': return key::right;
    case 'D':
    case 'd': return key::left;
    case 'H': return key::home;
    case 'F': return key::end;
    case 'P': return function_key(1);
    case 'Q': return function_key(2);
    case 'R': return function_key(3);
    case 'S': return function_key(4);
    default: return no_key;
    }
}

// A control byte as a PC keyboard gives it with Ctrl held.
uint16_t control_key(uint8_t c) {
    switch (c) {
    case 0x00: return no_key;  // Ctrl-Space: the BIOS gives nothing a program here can use
    case ascii::bs:
    case ascii::del: return key::backspace;
    case ascii::ht: return key::tab;
    case ascii::lf: return key::ctrl_enter;
    case ascii::cr: return key::enter;
    case ascii::fs: return key::ctrl_backslash;
    case ascii::gs: return key::ctrl_right_bracket;
    case ascii::rs: return key::ctrl_6;
    case ascii::us: return key::ctrl_minus;
    default: return key::for_ascii(c);  // Ctrl-A to Ctrl-Z
    }
}

// ESC then a printable character: Alt and that key. The BIOS gives Alt with letters, digits,
// '-' and '=' a key word of their own (no character); anything else arrives as the plain key.
uint16_t alt_key(uint8_t c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    if (c >= 'a' && c <= 'z') return static_cast<uint16_t>(key::for_ascii(c) & 0xFF00);
    if (c >= '1' && c <= '9') return static_cast<uint16_t>(key::alt_1 + ((c - '1') << 8));
    if (c == '0') return key::alt_0;
    if (c == '-') return key::alt_minus;
    if (c == '=') return key::alt_equals;
    return key::for_ascii(c);
}

// A Unicode character typed: ASCII as its key, others as the CP437 code (no scan code, as when
// typed on the keypad with Alt), nothing when CP437 lacks it.
uint16_t character_key(uint32_t cp) {
    if (cp < 0x80)
        return cp < 0x20 || cp == ascii::del ? control_key(static_cast<uint8_t>(cp))
                                             : key::for_ascii(static_cast<uint8_t>(cp));
    int code = cp437_of_unicode(static_cast<char32_t>(cp));
    return code > 0 ? static_cast<uint16_t>(code) : no_key;
}

// kitty's numbers for keypad keys (57399 KP_0 ... 57414 KP_Enter), in that order; its functional
// keys are numbered from 57344 on.
constexpr uint32_t kitty_keypad_first = 57399, kitty_functional_first = 57344;
constexpr std::array<uint16_t, 16> kitty_keypad = {{
    key::keypad_0,
    key::keypad_1,
    key::keypad_2,
    key::keypad_3,
    key::keypad_4,
    key::keypad_5,
    key::keypad_6,
    key::keypad_7,
    key::keypad_8,
    key::keypad_9,
    key::keypad_dot,
    key::keypad_slash,
    key::keypad_star,
    key::grey_minus,
    key::grey_plus,
    key::keypad_enter,
}};

uint16_t kitty_key(uint32_t code) {
    if (code == ascii::esc) return key::escape;
    if (code >= kitty_keypad_first && code < kitty_keypad_first + kitty_keypad.size())
        return kitty_keypad[code - kitty_keypad_first];
    if (code >= kitty_functional_first) return no_key;  // other functional keys come in their legacy forms
    return character_key(code);
}

struct csi_params {
    std::array<uint32_t, 16> value{};
    size_t count = 0;
    bool is_private = false;  // ? < = > first: a reply or a mode report, never a key
    uint8_t prefix = 0;       // which of them
};

csi_params parse_params(std::span<const uint8_t> body) {
    csi_params p;
    bool any = false;
    auto at = body.begin();
    if (at != body.end() && (*at == '?' || *at == '<' || *at == '=' || *at == '>')) {
        p.is_private = true;
        p.prefix = *at;
        ++at;
    }
    while (at != body.end()) {
        if (isdigit(*at)) {
            // Digits past the last parameter kept are read and dropped.
            const bool kept = p.count < p.value.size();
            const int64_t v = read_digits(at, 1'000'000, body.end(), kept ? p.value[p.count] : 0);
            if (kept) p.value[p.count] = static_cast<uint32_t>(v);
            any = true;
            continue;
        }
        const uint8_t c = *at++;
        if (c == ';' || c == ':') {
            ++p.count;
            any = true;
        }
    }
    if (any) ++p.count;
    p.count = std::min(p.count, p.value.size());
    return p;
}

void add_key(decoded_input& out, uint16_t k) {
    if (k != no_key) out.keys.push_back(k);
}

// CSI ? ... c (device attributes) and CSI ? ... S (graphics attributes); other private forms
// are mode reports nobody asked for, dropped.
void private_reply(key_decoder& d, const csi_params& p, uint8_t final, decoded_input& out) {
    if (p.prefix != '?' || p.count == 0) return;
    terminal_reply r;
    if (final == 'c') {
        r.kind = reply_kind::device_attributes;
        for (size_t i = 1; i < p.count; ++i) r.ok = r.ok || p.value[i] == 4;
        if (d.due == last_answer::device_attributes) d.due = last_answer::none;
    } else if (final == 'S' && p.count >= 3) {
        r.kind = reply_kind::graphics_attribute;
        r.ok = p.value[1] == 0;
        r.value = {p.value[0], p.value[2], p.count >= 4 ? p.value[3] : 0};
    } else {
        return;
    }
    out.replies.push_back(r);
}

// CSI 6 ; h ; w t and CSI 4 ; h ; w t: the cell and the text area in pixels.
void window_report(const csi_params& p, decoded_input& out) {
    if (p.count != 3 || (p.value[0] != 6 && p.value[0] != 4)) return;
    terminal_reply r;
    r.kind = p.value[0] == 6 ? reply_kind::cell_pixels : reply_kind::text_area_pixels;
    r.ok = true;
    r.value = {p.value[1], p.value[2], 0};
    out.replies.push_back(r);
}

// xterm's modifyOtherKeys form of a key: CSI 27 ; modifiers ; code ~.
constexpr uint32_t modify_other_keys = 27;

void csi_key(key_decoder& d, const csi_params& p, uint8_t final, decoded_input& out) {
    if (p.is_private) return private_reply(d, p, final, out);
    uint32_t first = p.count > 0 ? p.value[0] : 0;
    switch (final) {
    case 't': window_report(p, out); return;
    case 'R':
        if (p.count == 2 && (d.awaiting_report || d.due == last_answer::cursor_report)) {
            // The answer to the cursor question, awaited or late.
            if (d.awaiting_report) out.reports.push_back({static_cast<int>(p.value[0]), static_cast<int>(p.value[1])});
            d.awaiting_report = false;
            if (d.due == last_answer::cursor_report) d.due = last_answer::none;
        } else if (first <= 1) {
            add_key(out, function_key(3));
        }
        return;
    case '~':
    case '^':
    case '@':
    case '$':
        if (first == modify_other_keys && p.count >= 3) {
            add_key(out, kitty_key(p.value[2]));
            return;
        }  // modifyOtherKeys
        if (first < tilde_keys.size()) add_key(out, tilde_keys[first]);
        return;
    case 'u': add_key(out, kitty_key(first)); return;
    case 'Z': add_key(out, key::shift_tab); return;
    default: add_key(out, letter_key(final)); return;
    }
}

void ss3_key(const key_decoder& d, uint8_t final, decoded_input& out) {
    if (final >= 'j' && final <= 'y') {
        add_key(out, keypad_keys[final - 'j']);
        return;
    }
    if (final == 'M') {
        add_key(out, key::keypad_enter);
        return;
    }
    if (final == 'X') {
        add_key(out, key::for_ascii('='));
        return;
    }
    if (d.flavour == key_flavour::linux_console && final >= 'P' && final <= 'S') {
        // NumLock gives nothing; then keypad / * -.
        constexpr std::array<uint16_t, 4> top_row = {{no_key, key::keypad_slash, key::keypad_star, key::grey_minus}};
        add_key(out, top_row[final - 'P']);
        return;
    }
    add_key(out, letter_key(final));
}

constexpr size_t incomplete = 0;

// ESC [ ...: returns the bytes used, or `incomplete`.
size_t parse_csi(key_decoder& d, std::span<const uint8_t> b, bool at_timeout, decoded_input& out) {
    if (b.size() > 2 && b[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
        if (b.size() < 4) return at_timeout ? b.size() : incomplete;
        if (b[3] >= 'A' && b[3] <= 'E') add_key(out, function_key(b[3] - 'A' + 1));
        return 4;
    }
    for (size_t i = 2; i < b.size(); ++i) {
        uint8_t c = b[i];
        bool final = (c >= 0x40 && c <= 0x7E) || c == '$';  // rxvt ends Shift keys with '$'
        if (final) {
            csi_key(d, parse_params(b.subspan(2, i - 2)), c, out);
            return i + 1;
        }
        if (c < 0x20 || c > 0x3F) return i;  // broken off: drop what came so far
        if (i + 1 >= max_sequence_bytes) {
            d.discarding = true;
            return i + 1;
        }
    }
    return at_timeout ? b.size() : incomplete;
}

// ESC O ...: cursor and keypad keys in application mode, F1-F4; digits may carry modifiers.
size_t parse_ss3(key_decoder& d, std::span<const uint8_t> b, bool at_timeout, decoded_input& out) {
    for (size_t i = 2; i < b.size() && i < 8; ++i) {
        uint8_t c = b[i];
        if ((c >= '0' && c <= '9') || c == ';') continue;
        if (c >= 0x40 && c <= 0x7E) ss3_key(d, c, out);
        return c >= 0x40 && c <= 0x7E ? i + 1 : i;
    }
    if (b.size() >= 8) return b.size();
    if (at_timeout) {
        if (b.size() == 2) add_key(out, alt_key('O'));
        return b.size();
    }
    return incomplete;
}

size_t parse_escape(key_decoder& d, std::span<const uint8_t> b, bool at_timeout, decoded_input& out) {
    if (b.size() == 1) {
        if (!at_timeout) return incomplete;
        add_key(out, key::escape);
        return 1;
    }
    uint8_t c = b[1];
    if (c == '[') {
        if (b.size() == 2 && at_timeout) {
            add_key(out, alt_key('['));
            return 2;
        }
        return parse_csi(d, b, at_timeout, out);
    }
    if (c == 'O') return parse_ss3(d, b, at_timeout, out);
    if (c == '_') {  // ESC _ G starts kitty's graphics reply; anything else after ESC _ is Alt+_
        if (b.size() == 2 && !at_timeout) return incomplete;
        if (b.size() > 2 && b[2] == 'G') {
            d.in_reply_string = true;
            d.reply_string_kind = reply_kind::kitty_graphics;
            d.reply_string_escape = false;
            d.reply_string_count = 0;
            return 3;
        }
    }
    if (c == 'P') {  // ESC P 0 $ or ESC P 1 $ starts a status string; anything else is Alt+P
        const bool may_be = (b.size() < 3 || b[2] == '0' || b[2] == '1') && (b.size() < 4 || b[3] == '$');
        if (may_be && b.size() < 4 && !at_timeout) return incomplete;
        if (may_be && b.size() >= 4) {
            d.in_reply_string = true;
            d.reply_string_kind = reply_kind::status_string;
            d.reply_string_escape = false;
            d.reply_string_count = 0;
            d.reply_string[d.reply_string_count++] = b[2];
            return 4;
        }
    }
    if (c == ']') {  // ESC ] 4 ; starts a palette colour's answer; anything else is Alt+]
        const bool may_be = (b.size() < 3 || b[2] == '4') && (b.size() < 4 || b[3] == ';');
        if (may_be && b.size() < 4 && !at_timeout) return incomplete;
        if (may_be && b.size() >= 4) {
            d.in_reply_string = true;
            d.reply_string_kind = reply_kind::palette_colour;
            d.reply_string_escape = false;
            d.reply_string_count = 0;
            return 4;
        }
    }
    if (c >= 0x20 && c < 0x7F) {
        add_key(out, alt_key(c));
        return 2;
    }
    if (c >= 0x80) return 1;    // Alt with a non-ASCII character: the character alone
    add_key(out, key::escape);  // ESC then a control byte (another ESC among them): two keys
    return 1;
}

// A character from its lead byte through the continuation bytes it calls for; those not read yet
// are waited for. A sequence that decodes to no character (overlong, a surrogate) is dropped whole.
size_t parse_utf8(std::span<const uint8_t> b, bool at_timeout, decoded_input& out) {
    const size_t n = utf8_length(b[0]);
    if (n == 0) return 1;  // a stray byte: no character
    for (size_t i = 1; i < n; ++i) {
        if (i >= b.size()) return at_timeout ? b.size() : incomplete;
        if (!is_utf8_continuation(b[i])) return 1;
    }
    if (const utf8_char c = decode_utf8(b.first(n)); c.length != 0) add_key(out, character_key(c.code));
    return n;
}

// One key (or reply) from the front of `b`: the bytes it used, or `incomplete`.
size_t parse_one(key_decoder& d, std::span<const uint8_t> b, bool at_timeout, decoded_input& out) {
    uint8_t c = b[0];
    if (c == esc) return parse_escape(d, b, at_timeout, out);
    if (c >= 0x80) return parse_utf8(b, at_timeout, out);
    add_key(out, c < 0x20 || c == ascii::del ? control_key(c) : key::for_ascii(c));
    return 1;
}

// Inside an over-long sequence: drop parameter bytes up to and including its final byte.
size_t skip_discarded(key_decoder& d, std::span<const uint8_t> b) {
    size_t i = 0;
    while (i < b.size() && d.discarding) {
        uint8_t c = b[i];
        if (c >= 0x40 && c <= 0x7E) {
            d.discarding = false;
            ++i;
            break;
        }
        if (c < 0x20 || c > 0x3F) {
            d.discarding = false;
            break;
        }
        ++i;
    }
    return i;
}

// The body of a kitty graphics reply, "i=31;OK" or "i=31;ENOENT:...": the message after ';'; of a
// status string, "1r" and the setting ("1r0;38;2;1;2;3m"), or "0r" for a request it did not take;
// of a palette colour, the entry and its colour ("3;rgb:cdcd/cdcd/0000"). `whole`: it ended with
// ST or BEL, not cut off by an ESC that began something else.
void end_reply_string(key_decoder& d, decoded_input& out, bool whole) {
    d.in_reply_string = false;
    d.reply_string_escape = false;
    std::string_view body(reinterpret_cast<const char*>(d.reply_string.data()), d.reply_string_count);
    terminal_reply r;
    if (d.reply_string_kind == reply_kind::palette_colour) {
        r.kind = reply_kind::palette_colour;
        // One cut off, or short at the size kept, is no colour that can be put back.
        r.ok = whole && d.reply_string_count < d.reply_string.size();
        if (r.ok) r.text = std::string(body);
    } else if (d.reply_string_kind == reply_kind::status_string) {
        // "1" or "0" (valid or not), then the string after "$": 'r' and the setting.
        r.kind = reply_kind::status_string;
        r.ok = body.starts_with("1r");
        if (r.ok) r.text = std::string(body.substr(2));
    } else {
        size_t semi = body.find(';');
        r.kind = reply_kind::kitty_graphics;
        r.ok = semi != std::string_view::npos && body.substr(semi + 1) == "OK";
    }
    out.replies.push_back(r);
    d.reply_string_count = 0;
}

// Inside the reply string: keep its first bytes, up to ESC \ or BEL. An ESC followed by anything
// else cuts it off there, and that byte begins whatever comes next.
size_t take_reply_string(key_decoder& d, std::span<const uint8_t> b, decoded_input& out) {
    for (size_t i = 0; i < b.size(); ++i) {
        uint8_t c = b[i];
        if (d.reply_string_escape) {
            end_reply_string(d, out, c == '\\');
            return c == '\\' ? i + 1 : i;
        }
        if (c == esc) {
            d.reply_string_escape = true;
        } else if (c == ascii::bel) {
            end_reply_string(d, out, true);
            return i + 1;
        } else if (d.reply_string_count < d.reply_string.size()) {
            d.reply_string[d.reply_string_count++] = c;
        }
    }
    return b.size();
}

// Whether an ESC that arrived at `at_ns` may begin an answer still due.
bool answer_may_follow(const key_decoder& d, int64_t at_ns) {
    return d.due != last_answer::none && at_ns - d.asked_ns < answers_due_max_ns;
}

enum class shape : uint8_t { undecided, answer, other };

// What the bytes after an ESC held for an answer (`b`, from the ESC on) are: the start of one of
// the answers the host asks for (ESC _ G, ESC P 0 or 1, ESC ] 4, CSI ? ..., CSI 6;h;w t or 4;h;w t, CSI row;col R),
// or something else, typed after the Escape key; undecided while they could still be either.
shape answer_shape(std::span<const uint8_t> b) {
    if (b.size() < 3)
        return b.size() == 2 && b[1] != '[' && b[1] != '_' && b[1] != 'P' && b[1] != ']' ? shape::other
                                                                                         : shape::undecided;
    if (b[1] == '_') return b[2] == 'G' ? shape::answer : shape::other;
    if (b[1] == 'P') return b[2] == '0' || b[2] == '1' ? shape::answer : shape::other;
    if (b[1] == ']') return b[2] == '4' ? shape::answer : shape::other;
    if (b[1] != '[') return shape::other;
    if (b[2] == '?') return shape::answer;  // device or graphics attributes
    size_t end = 2;
    while (end < b.size() && end < max_sequence_bytes && (isdigit(b[end]) || b[end] == ';')) ++end;
    if (end == b.size() && end < max_sequence_bytes) return shape::undecided;
    if (end == 2 || end >= max_sequence_bytes) return shape::other;
    const csi_params p = parse_params(b.subspan(2, end - 2));
    if (b[end] == 't') return p.count == 3 && (p.value[0] == 6 || p.value[0] == 4) ? shape::answer : shape::other;
    return b[end] == 'R' && p.count == 2 ? shape::answer : shape::other;
}

}  // namespace

void expect_answers(key_decoder& d, last_answer last, int64_t now_ns) {
    d.due = last;
    d.asked_ns = now_ns;
}

void decode_bytes(key_decoder& d, std::span<const uint8_t> bytes, int64_t now_ns, decoded_input& out) {
    // A lone ESC past its time that is still pending was kept for an answer: what comes now must
    // be one to join it.
    if (d.count == 1 && d.pending[0] == esc && now_ns >= d.pending_since_ns + escape_timeout_ns &&
        answer_may_follow(d, d.pending_since_ns))
        d.escape_held = true;
    std::vector<uint8_t> work(d.pending.begin(), d.pending.begin() + static_cast<std::ptrdiff_t>(d.count));
    work.insert(work.end(), bytes.begin(), bytes.end());
    std::span<const uint8_t> all(work);
    size_t pos = 0;
    while (pos < all.size()) {
        if (d.discarding) {
            pos += skip_discarded(d, all.subspan(pos));
            continue;
        }
        if (d.in_reply_string) {
            pos += take_reply_string(d, all.subspan(pos), out);
            continue;
        }
        if (d.escape_held) {  // the held ESC is the first byte pending
            const shape s = answer_shape(all.subspan(pos));
            if (s == shape::undecided) break;
            d.escape_held = false;
            if (s == shape::other) {
                add_key(out, key::escape);
                ++pos;
                continue;
            }
            d.pending_since_ns = now_ns;  // the rest of the answer gets the time of a sequence
        }
        size_t used = parse_one(d, all.subspan(pos), false, out);
        if (used == incomplete) break;
        pos += used;
        if (d.in_reply_string) d.reply_string_since_ns = now_ns;
    }
    size_t left = all.size() - pos;
    if (left > 0 && (pos > 0 || d.count == 0)) d.pending_since_ns = now_ns;
    d.count = std::min(left, d.pending.size());
    std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(pos), d.count, d.pending.begin());
}

void decode_timeout(key_decoder& d, int64_t now_ns, decoded_input& out) {
    if (d.in_reply_string && now_ns >= d.reply_string_since_ns + sequence_timeout_ns) {
        // A reply that never ended: dropped, so that the keys after it are not lost too.
        d.in_reply_string = false;
        d.reply_string_escape = false;
        d.reply_string_count = 0;
    }
    if (d.count == 0 || now_ns < decode_deadline(d)) return;
    std::span<const uint8_t> all(d.pending.data(), d.count);
    size_t pos = d.escape_held && d.count > 1 ? all.size() : 0;  // an answer's start, cut off
    while (pos < all.size()) pos += parse_one(d, all.subspan(pos), true, out);
    d.count = 0;
    d.discarding = false;
    d.escape_held = false;
}

int64_t decode_deadline(const key_decoder& d) {
    if (d.in_reply_string) return d.reply_string_since_ns + sequence_timeout_ns;
    if (d.count == 0) return std::numeric_limits<int64_t>::max();
    bool lone_escape = d.count == 1 && d.pending[0] == esc;
    if (d.escape_held || (lone_escape && answer_may_follow(d, d.pending_since_ns)))
        return d.pending_since_ns + late_answer_escape_ns;
    return d.pending_since_ns + (lone_escape ? escape_timeout_ns : sequence_timeout_ns);
}

}  // namespace pc::host::term
