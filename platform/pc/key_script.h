// Key scripts: the keys a run with no one at the keyboard is typed (--keys, and the tests), in
// their small language ("a <Enter> <wait 250> \"text\" <burst> ... </burst>"), and the typist that
// types them on the virtual clock as a user watching the screen would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pc {

struct script_key {
    uint16_t key_word = 0;
    int64_t hold_ns = 0;  // time that must pass after the previous key before this one is typed
    bool burst = false;   // typed together with the keys before it, without waiting for the program
};

// Parse a key script (see README: "Key scripts"). false with `error` set on a bad token.
bool parse_key_script(std::string_view script, std::vector<script_key>& keys, std::string& error);

// Types a script's keys into the BIOS key buffer: a burst at once, any other key only when the
// buffer is empty and the program has looked for a key since the last one, each after its hold.
class key_typist {
public:
    key_typist() = default;
    explicit key_typist(std::vector<script_key> keys) : keys_(std::move(keys)) {}

    // The host looks for input, for at most `timeout_ns` of the virtual clock (max: until a key):
    // the next key is typed if its time comes within that, otherwise the time passes. Throws
    // program_exit{keys_used_up} once the script is used up and only a key can end the wait
    // (`blocking`), or after two idle hours of the virtual clock: a run waiting for ever.
    void look(int64_t timeout_ns, bool blocking);

private:
    void type(int64_t at);

    std::vector<script_key> keys_;
    size_t next_ = 0;
    int64_t last_typed_ = 0;
    int64_t exhausted_at_ = -1;
};

}  // namespace pc
