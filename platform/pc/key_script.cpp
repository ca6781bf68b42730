/*
 * Turns key script text into a list of key words with their holds and burst flags, then types that
 * list into the BIOS key buffer as the program looks for input. The parser folds waits and burst
 * marks into the keys that follow them, so the typist sees only keys. Each look either types what
 * is due, lets virtual time pass, or ends the run once the script is used up and waiting is
 * pointless.
 */
#include "platform/pc/key_script.h"

#include <algorithm>
#include <array>

#include "platform/dos/dos.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/text/visible_text.h"

namespace pc {

namespace {

struct named_key {
    std::string_view name;
    uint16_t key_word;
};

// Key names of the script language and the key words a PC keyboard gives for them.
constexpr std::array<named_key, 29> named_keys = {{
    {"Enter", key::enter},
    {"Esc", key::escape},
    {"Space", key::space},
    {"Tab", key::tab},
    {"Bksp", key::backspace},
    {"Up", key::up},
    {"Down", key::down},
    {"Left", key::left},
    {"Right", key::right},
    {"Home", key::home},
    {"End", key::end},
    {"PgUp", key::page_up},
    {"PgDn", key::page_down},
    {"Ins", key::insert},
    {"Del", key::del},
    {"Grey+", key::grey_plus},
    {"Grey-", key::grey_minus},
    {"F1", key::f1},
    {"F2", key::f2},
    {"F3", key::f3},
    {"F4", key::f4},
    {"F5", key::f5},
    {"F6", key::f6},
    {"F7", key::f7},
    {"F8", key::f8},
    {"F9", key::f9},
    {"F10", key::f10},
    {"F11", key::f11},
    {"F12", key::f12},
}};

bool parse_wait(std::string_view body, int64_t& ns) {
    if (body.rfind("wait ", 0) != 0) return false;
    std::string digits(body.substr(5));
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Milliseconds to nanoseconds: "wait 250" gives 250,000,000. The limit of nine digits keeps
    // both stoll and the product within 64 bits.
    ns = std::stoll(digits) * 1'000'000;
    return true;
}

// Idle time on the virtual clock, after the script ran out, that counts as waiting for ever.
constexpr int64_t idle_limit_ns = 2LL * 3600 * ns_per_s;

void pass(int64_t timeout_ns) {
    if (timeout_ns != INT64_MAX) clock::advance_ns(timeout_ns);
}

}  // namespace
bool parse_key_script(std::string_view s, std::vector<script_key>& keys, std::string& error) {
    int64_t hold = 0;
    bool in_burst = false;
    // The key takes all the waiting time gathered since the previous key, so <wait 100> <wait 150>
    // a holds a for 250 ms. A wait with no key after it has no effect.
    auto add = [&](uint16_t k) {
        keys.push_back({k, hold, in_burst});
        hold = 0;
    };
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < s.size() && !(s[end] == ' ' || s[end] == '\t' || s[end] == '\n' || s[end] == '\r')) ++end;
        std::string_view token = s.substr(i, end - i);
        // A lone < is typed as a character. The closing > is searched for in the whole script, not
        // in the token, because a body such as "wait 250" contains a space.
        if (c == '<' && token.size() > 1) {
            size_t close = s.find('>', i);
            if (close == std::string_view::npos) {
                error = "unclosed <...> in key script";
                return false;
            }
            std::string_view body = s.substr(i + 1, close - i - 1);
            i = close + 1;
            int64_t ns = 0;
            if (body == "burst") {
                in_burst = true;
                continue;
            }
            if (body == "/burst") {
                in_burst = false;
                continue;
            }
            if (parse_wait(body, ns)) {
                hold += ns;
                continue;
            }
            bool found = false;
            // Names must match exactly, case included: <enter> is unknown.
            for (const named_key& k : named_keys) {
                if (k.name == body) {
                    add(k.key_word);
                    found = true;
                    break;
                }
            }
            if (!found) {
                error = "unknown key <" + visible_text(body) + "> in key script";
                return false;
            }
            continue;
        }
        if (c == '"' && token.size() > 1) {
            size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos) {
                error = "unclosed \"...\" in key script";
                return false;
            }
            // Only the first character carries a preceding wait, since add clears the hold.
            for (size_t k = i + 1; k < close; ++k) add(key::for_ascii(static_cast<uint8_t>(s[k])));
            i = close + 1;
            continue;
        }
        if (token.size() != 1) {
            error = "unknown key '" + visible_text(token) + "' in key script (one character, <Name> or \"text\")";
            return false;
        }
        add(key::for_ascii(c));
        i = end;
    }
    return true;
}

void key_typist::look(int64_t timeout_ns, bool blocking) {
    const int64_t now = clock::now_ns();
    if (next_ == keys_.size()) {
        // Only a key can end this wait and no frame is still due: the script never will.
        if (blocking && timeout_ns == INT64_MAX) throw program_exit{exit_status::keys_used_up};
        // The idle time counts from the first look that finds the script used up, and is not
        // restarted by later looks.
        if (exhausted_at_ < 0) exhausted_at_ = now;
        if (now - exhausted_at_ > idle_limit_ns) throw program_exit{exit_status::keys_used_up};
        pass(timeout_ns);
        return;
    }
    const script_key& k = keys_[next_];
    // push_key clears the empty-seen flag, so after each key outside a burst the program must
    // empty the buffer and look again before the next is typed.
    const bool ready = k.burst || (keys_waiting() == 0 && keyboard_empty_seen());
    const int64_t release = last_typed_ + k.hold_ns;
    // With the last key at 1000 ms and a hold of 250, release is 1250. A look at 1100 for at most
    // 100 ms falls short and just passes the time; the next, at 1200, moves the clock 50 ms and
    // types. Without a deadline the key is reached however long its hold.
    if (ready && (release <= now || timeout_ns == INT64_MAX || release - now <= timeout_ns)) {
        if (release > now) clock::advance_ns(release - now);
        // An overdue key is stamped with the present time, so the next hold runs from when it was
        // really typed, not from when it was due.
        type(std::max(now, release));
        return;
    }
    pass(timeout_ns);
}

void key_typist::type(int64_t at) {
    const bool burst = keys_[next_].burst;
    push_key(keys_[next_++].key_word);
    // A burst key with a hold of its own stops the run and waits for a later look. The buffer
    // takes 15 keys; those beyond it are dropped but still count as typed.
    while (burst && next_ < keys_.size() && keys_[next_].burst && keys_[next_].hold_ns == 0)
        push_key(keys_[next_++].key_word);
    last_typed_ = at;
}

}  // namespace pc
