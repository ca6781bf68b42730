// The text console: conio-style direct output, and standard output and error through an ANSI
// console driver, all writing at the BIOS cursor of the one text screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// conio. Columns 1-80 and rows 1-25 (1-50 while the screen shows 50 rows: machine.h's screen_rows).
void textattr(uint8_t attribute);
uint8_t current_textattr();
void clrscr();                  // blank the screen in the current attribute, cursor to 1,1
void gotoxy(int col, int row);  // out-of-range positions are ignored, as conio does
int wherex();
int wherey();
// Write at the cursor in the current attribute and advance, wrapping at column 80 and scrolling at
// the last row. 7 rings the bell, 8 steps back without erasing, 10 moves down, 13 goes to column 1.
int putch(int ch);
void cputs(const char* text);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Standard output and standard error of the DOS program. Both go through the ANSI console
// driver to the emulated screen; "\n" arrives as CR LF.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int eprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));  // fprintf(stderr, ...)
void write_stdout(std::string_view bytes);
void write_stderr(std::string_view bytes);

// The console's speed as if it were reached over a serial line: with `bits_per_second` N above 0,
// each byte of standard output and error and each character of conio output takes 10/N s (one
// start, eight data and one stop bit), measured on the machine's clock; 0 is unlimited, as the
// console is at power-on. Setting it starts the count afresh.
void set_console_baud(uint32_t bits_per_second);
uint32_t console_baud();

// The ANSI console driver on its own: interprets one byte written to the console.
void ansi_driver_write(uint8_t byte);
void reset_console();  // attribute 7, driver state cleared, speed unlimited

}  // namespace pc
