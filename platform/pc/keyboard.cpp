#include "platform/pc/keyboard.h"

#include <array>
#include <deque>

#include "platform/pc/clock.h"
#include "platform/pc/hosting.h"
#include "platform/text/control_bytes.h"

namespace pc {

namespace key {

namespace {
// Scan codes of a US PC keyboard for printable ASCII, index = character - 20h.
constexpr std::array<uint8_t, 95> ascii_scan = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};
}  // namespace

uint16_t for_ascii(uint8_t ch) {
    switch (ch) {
    case ascii::cr: return enter;
    case ascii::esc: return escape;
    case ascii::bs: return backspace;
    case ascii::ht: return tab;
    case ascii::del: return ctrl_backspace;
    default: break;
    }
    if (ch >= 0x20 && ch < 0x7F) return static_cast<uint16_t>(ascii_scan[ch - 0x20] << 8 | ch);
    if (ch >= 1 && ch <= 26) return static_cast<uint16_t>(ascii_scan['a' + ch - 1 - 0x20] << 8 | ch);
    return ch;  // other codes arrive as typed on the keypad with Alt: no scan code
}

}  // namespace key

namespace {

constexpr size_t buffer_keys = 15;  // the BIOS buffer holds 15 keys
// The character byte of the grey keys and the scan code of keypad Enter and / in enhanced key words.
constexpr uint8_t enhanced = 0xE0;
constexpr uint8_t slash_scan = 0x35;  // the main / key's
std::deque<uint16_t> buffer;
int pushed_back = -1;     // ungetch
int pending_scan = -1;    // second half of an extended key for getch / DOS 08h
bool empty_seen = false;  // the program looked and found nothing since the last key arrived

bool has_char() { return pushed_back >= 0 || pending_scan >= 0 || !buffer.empty(); }

// The key word the BIOS's compatible service (int 16h 00h/01h) gives: the grey keys' E0h
// character becomes 00h, and keypad Enter and / (scan code E0h) get the main keys' scan codes.
uint16_t compatible(uint16_t k) {
    if ((k & 0xFF) == enhanced) return static_cast<uint16_t>(k & 0xFF00);
    if ((k >> 8) == enhanced) {
        uint8_t ch = static_cast<uint8_t>(k & 0xFF);
        return static_cast<uint16_t>((ch == '/' ? slash_scan : scan::enter) << 8 | ch);
    }
    return k;
}

uint16_t take_key() {
    uint16_t k = buffer.front();
    buffer.pop_front();
    return compatible(k);
}

// Wait (pumping the host) until a key word is in the buffer.
void wait_for_key() {
    while (buffer.empty()) {
        empty_seen = true;
        hosting::wait(INT64_MAX, true, true);
    }
}

int read_char() {
    if (pushed_back >= 0) {
        int c = pushed_back;
        pushed_back = -1;
        return c;
    }
    if (pending_scan >= 0) {
        int c = pending_scan;
        pending_scan = -1;
        return c;
    }
    wait_for_key();
    uint16_t k = take_key();
    uint8_t ch = static_cast<uint8_t>(k & 0xFF);
    if (ch == 0) pending_scan = k >> 8;
    return ch;
}

}  // namespace

bool keyboard_empty_seen() { return empty_seen; }

void push_key(uint16_t key_word) {
    empty_seen = false;
    if (buffer.size() < buffer_keys) buffer.push_back(key_word);
}

int keys_waiting() { return static_cast<int>(buffer.size()); }

void clear_keys() {
    buffer.clear();
    pushed_back = pending_scan = -1;
    empty_seen = false;
}

bool kbhit() {
    if (has_char()) return true;
    clock::poll_step();
    if (has_char()) return true;
    empty_seen = true;
    return false;
}

int getch() { return read_char(); }

int ungetch(int ch) {
    if (pushed_back >= 0) return -1;
    pushed_back = ch & 0xFF;
    return pushed_back;
}

uint16_t bios_read_key() {
    wait_for_key();
    return take_key();
}

uint16_t bios_peek_key() {
    clock::poll_step();
    if (buffer.empty()) {
        empty_seen = true;
        return 0;
    }
    return compatible(buffer.front());
}

uint8_t dos_input_status() { return kbhit() ? 0xFF : 0x00; }

uint8_t dos_read_char() { return static_cast<uint8_t>(read_char()); }

}  // namespace pc
