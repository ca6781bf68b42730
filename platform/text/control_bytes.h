// The control bytes the console, the streams, the loader and the key decoder give a meaning, by
// their ASCII names.
#pragma once

#include <cstdint>

namespace pc::ascii {

constexpr uint8_t bel = 0x07;  // bell
constexpr uint8_t bs = 0x08;   // backspace
constexpr uint8_t ht = 0x09;   // horizontal tab
constexpr uint8_t lf = 0x0A;   // line feed
constexpr uint8_t cr = 0x0D;   // carriage return
constexpr uint8_t sub = 0x1A;  // Ctrl-Z: the end of a DOS text file
constexpr uint8_t esc = 0x1B;  // escape: the start of an ANSI sequence
constexpr uint8_t del = 0x7F;
// What Ctrl-\, Ctrl-], Ctrl-^ and Ctrl-_ type.
constexpr uint8_t fs = 0x1C, gs = 0x1D, rs = 0x1E, us = 0x1F;

}  // namespace pc::ascii
