// The headless host: no display; keys come from a key script on the virtual clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::host {

struct script_key {
    uint16_t key_word = 0;
    int64_t hold_ns = 0;  // time that must pass after the previous key before this one is typed
    bool burst = false;   // typed together with the keys before it, without waiting for the program
};

// Parse a key script (see README: "Key scripts"). false with `error` set on a bad token.
bool parse_key_script(std::string_view script, std::vector<script_key>& keys, std::string& error);

}  // namespace pc::host
