// A small program of ours for testing the hosts: a colour test screen, the key word of every key
// typed, a mode-13h picture, a scrolling screen and the cursor shown ('u').
#include <cstdio>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/console.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"

namespace {

void colour_screen() {
    pc::set_video_mode(pc::mode_text);
    pc::set_cursor_shape(pc::cursor_hidden);
    pc::textattr(0x1F);
    pc::clrscr();
    pc::cprintf(" pc_demo: colour test");
    // Rows 3-10: every foreground on every background.
    for (int bg = 0; bg < 8; ++bg) {
        pc::gotoxy(3, 3 + bg);
        for (int fg = 0; fg < 16; ++fg) {
            pc::textattr(static_cast<uint8_t>(bg << 4 | fg));
            pc::cprintf("%X%X ", bg, fg);
        }
    }
    // Rows 12-15: all 256 characters, 64 a row.
    uint8_t* t = pc::text_memory();
    for (int c = 0; c < 256; ++c) {
        int at = ((12 - 1 + c / 64) * 80 + 8 + c % 64) * 2;
        t[at] = static_cast<uint8_t>(c);
        t[at + 1] = 0x07;
    }
    pc::textattr(0x8E);  // blinking yellow on black
    pc::gotoxy(3, 17);
    pc::cprintf("BLINK");
    pc::textattr(0x07);
    pc::gotoxy(1, 19);
    pc::printf("\033[1;32mANSI driver\033[0m plain\n");
}

void picture() {
    pc::set_video_mode(pc::mode_13h);
    uint8_t* v = pc::vga_memory();
    for (int y = 0; y < pc::vga_height; ++y)
        for (int x = 0; x < pc::vga_width; ++x)
            v[y * pc::vga_width + x] = static_cast<uint8_t>((x / 20) + (y / 25) * 16);
}

void show_key(uint16_t k) {
    pc::textattr(0x70);
    pc::gotoxy(1, 25);
    pc::cprintf("KEY %04X", k);
    pc::textattr(0x07);
}

int demo(int argc, char** argv) {
    (void)argc;
    (void)argv;
    colour_screen();
    for (;;) {
        uint16_t k = pc::bios_read_key();
        uint8_t ch = static_cast<uint8_t>(k & 0xFF);
        if (pc::get_video_mode() == pc::mode_13h) {
            colour_screen();
            show_key(k);
            continue;
        }
        if (ch == 27) {
            pc::set_cursor_shape(pc::cursor_normal);
            pc::textattr(0x07);
            pc::clrscr();
            pc::printf("Goodbye\n");
            return 0;
        }
        if (ch == 'x') pc::exit(3);
        if (ch == 'g') {
            picture();
            continue;
        }
        if (ch == 's') pc::printf("\033[25;1H\n");               // scroll the screen up one row
        if (ch == 'u') pc::set_cursor_shape(pc::cursor_normal);  // the underline cursor, after the key shown
        show_key(k);
    }
}

}  // namespace

int main(int argc, char** argv) {
    static constexpr pc::host::program_info info{"pc_demo", "", {}, demo};
    return pc::host::run(argc, argv, info);
}
