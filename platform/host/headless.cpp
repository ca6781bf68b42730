#include "platform/host/headless.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"
#include "platform/pc/keyboard.h"
#include "platform/text/visible_text.h"

namespace pc::host {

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
    ns = std::stoll(digits) * 1'000'000;
    return true;
}

}  // namespace

bool parse_key_script(std::string_view s, std::vector<script_key>& keys, std::string& error) {
    int64_t hold = 0;
    bool in_burst = false;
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

namespace {

// Idle time on the virtual clock, after the script ran out, that counts as waiting for ever.
constexpr int64_t idle_limit_ns = 2LL * 3600 * ns_per_s;

class headless_backend final : public backend {
public:
    explicit headless_backend(std::vector<script_key> keys) : keys_(std::move(keys)) {}

    void present(const machine_state&, int64_t) override {}
    void bell() override {}
    void close(const machine_state&, const exit_info&) override {}

    // Types the next key when its time has come: a burst at once, any other key only when the
    // buffer is empty and the program has looked for a key since the last one.
    void poll_input(int64_t timeout_ns, bool blocking) override {
        int64_t now = clock::now_ns();
        if (next_ == keys_.size()) {
            // Only a key can end this wait and no frame is still due: the script never will.
            if (blocking && timeout_ns == INT64_MAX) throw program_exit{exit_status::keys_used_up};
            if (exhausted_at_ < 0) exhausted_at_ = now;
            if (now - exhausted_at_ > idle_limit_ns) throw program_exit{exit_status::keys_used_up};
            advance(timeout_ns);
            return;
        }
        const script_key& k = keys_[next_];
        bool ready = k.burst || (keys_waiting() == 0 && keyboard_empty_seen());
        int64_t release = last_typed_ + k.hold_ns;
        if (ready && (release <= now || timeout_ns == INT64_MAX || release - now <= timeout_ns)) {
            if (release > now) clock::advance_ns(release - now);
            type(std::max(now, release));
            return;
        }
        advance(timeout_ns);
    }

private:
    static void advance(int64_t timeout_ns) {
        if (timeout_ns != INT64_MAX) clock::advance_ns(timeout_ns);
    }
    void type(int64_t at) {
        bool burst = keys_[next_].burst;
        push_key(keys_[next_++].key_word);
        while (burst && next_ < keys_.size() && keys_[next_].burst && keys_[next_].hold_ns == 0)
            push_key(keys_[next_++].key_word);
        last_typed_ = at;
    }

    std::vector<script_key> keys_;
    size_t next_ = 0;
    int64_t last_typed_ = 0;
    int64_t exhausted_at_ = -1;
};

}  // namespace

std::unique_ptr<backend> make_headless_backend(const options& o, std::string* error) {
    // Without a place for the reason (tests), it goes to standard error.
    auto refuse = [&](const std::string& why) -> std::unique_ptr<backend> {
        if (error)
            *error = why;
        else
            std::fprintf(stderr, "%s\n", visible_text(why).c_str());
        return nullptr;
    };
    std::vector<script_key> keys;
    std::string script = o.keys_script;
    if (!o.keys_file.empty()) {
        std::ifstream in(o.keys_file);
        if (!in) return refuse("cannot read the key script " + o.keys_file + ": " + std::strerror(errno));
        std::ostringstream ss;
        ss << in.rdbuf();
        script += "\n" + ss.str();
    }
    std::string why;
    if (!parse_key_script(script, keys, why)) return refuse(why);
    return std::make_unique<headless_backend>(std::move(keys));
}

}  // namespace pc::host
